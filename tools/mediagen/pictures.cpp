// The game's pictures, in one pop style: deep violet and blue grounds that
// keep the game's light-coloured, red-edged texts readable, with cards,
// stars, dots and confetti in the four player colours around them.
#include <cmath>
#include <fontconfig/fontconfig.h>

#include "canvas.h"
#include "lettering.h"
#include "media.h"

namespace mediagen {

namespace {

constexpr float PI = 3.14159265f;

// The player colours, softened a little for decoration.
const Rgba PINK = Rgb8(255, 128, 255);
const Rgba CYAN = Rgb8(0, 230, 255);
const Rgba GREEN = Rgb8(60, 230, 90);
const Rgba YELLOW = Rgb8(255, 230, 40);
const Rgba WHITE = Rgb8(255, 255, 255);
const Rgba PLAYER_COLOURS[4] = {PINK, CYAN, GREEN, YELLOW};

Rgba Alpha(Rgba c, float a) {
    c.a = a;
    return c;
}

Paint Vertical(Rgba top, Rgba bottom, float y0, float y1) {
    return [=](float, float y) { return Mix(top, bottom, std::clamp((y - y0) / (y1 - y0), 0.0f, 1.0f)); };
}

// Rays of two colours from a centre, anti-aliased along their edges; the
// light rays fade out towards fadeRadius.
Paint Sunburst(float cx, float cy, int rays, Rgba dark, Rgba light, float fadeRadius) {
    return [=](float x, float y) {
        const float dx = x - cx, dy = y - cy;
        const float r = std::sqrt(dx * dx + dy * dy);
        const float turn = (std::atan2(dy, dx) + PI) / (2 * PI) * rays;
        const float t = turn - std::floor(turn);  // 0..1 across a pair of rays
        const float pixels = r * 2 * PI / rays;  // the pair's width here
        const float edge = std::min(std::abs(t - 0.5f), std::min(t, 1 - t)) * pixels;
        float inLight = t < 0.5f ? 1.0f : 0.0f;
        const float blend = std::clamp(edge, 0.0f, 1.0f);
        inLight = 0.5f + (inLight - 0.5f) * blend;
        const float fade = std::clamp(1.0f - r / fadeRadius, 0.0f, 1.0f);
        return Mix(dark, light, inLight * (0.35f + 0.65f * fade));
    };
}

// A four-pointed twinkle.
void Sparkle(Canvas& c, float x, float y, float size, Rgba colour) {
    c.Fill(Around(x, y, size), Star(x, y, size, size * 0.22f, 4), colour);
}

// How a card's back is drawn: where, how large and turned how far; its
// medallion, the symbol on it and the line round the field.
struct CardLook {
    float cx, cy, w, h, angle;
    Rgba medallion;
    int symbol;  // 0 heart, 1 diamond, 2 dot, 3 star
    Rgba symbolColour, line;
    float shadow;  // how far the shadow falls, in pixels
};

// The back of a card: white rim, an indigo field with a lattice, a line
// round it and a medallion with a symbol. The game's card and the title's
// fan share it.
void CardBack(Canvas& c, const CardLook& k) {
    const Box box = Around(k.cx, k.cy, std::max(k.w, k.h));
    const float corner = k.w * 0.1f;
    c.Fill(box, RoundedBox(k.cx + k.shadow, k.cy + k.shadow, k.w / 2, k.h / 2, corner, k.angle), Rgba{0, 0, 0, 0.4f});
    c.Fill(box, RoundedBox(k.cx, k.cy, k.w / 2, k.h / 2, corner, k.angle), WHITE);
    const float inset = k.w * 0.07f;
    const Sdf field = RoundedBox(k.cx, k.cy, k.w / 2 - inset, k.h / 2 - inset, k.w * 0.05f, k.angle);
    c.Fill(box, field, Vertical(Rgb8(60, 44, 150), Rgb8(36, 26, 110), k.cy - k.h / 2, k.cy + k.h / 2));
    const float cs = std::cos(k.angle), sn = std::sin(k.angle);
    const float cell = k.w * 0.2f;
    c.Fill(box, [=](float x, float y) {
        // Diagonal lattice lines in the card's own frame, inside the field.
        const float dx = x - k.cx, dy = y - k.cy;
        const float u = dx * cs - dy * sn, v = dx * sn + dy * cs;
        const float a = std::abs(std::fmod(std::abs(u + v), cell) - cell / 2);
        const float b = std::abs(std::fmod(std::abs(u - v), cell) - cell / 2);
        return std::max(std::min(a, b) - 0.8f, field(x, y));
    }, Rgb8(96, 84, 200));
    c.Fill(box, Outline(Grow(field, -k.w * 0.05f), std::max(1.2f, k.w * 0.02f)), Alpha(k.line, 0.9f));
    const float s = k.w * 0.24f;
    c.Fill(box, Circle(k.cx, k.cy, s), k.medallion);
    c.Fill(box, Outline(Circle(k.cx, k.cy, s), std::max(1.5f, k.w * 0.025f)), WHITE);
    const float m = s * 0.75f;  // the symbol's size
    switch (k.symbol) {
    case 0: c.Fill(box, Heart(k.cx, k.cy, m * 1.4f, k.angle), k.symbolColour); break;
    case 1: c.Fill(box, Diamond(k.cx, k.cy, m * 0.7f, m, k.angle), k.symbolColour); break;
    case 2: c.Fill(box, Circle(k.cx, k.cy, m * 0.7f), k.symbolColour); break;
    default: c.Fill(box, Star(k.cx, k.cy, m, m * 0.45f, 5, k.angle), k.symbolColour); break;
    }
}

// Confetti: little turned strips, dots and twinkles in the colours given,
// placed where keep() allows, with the given opacity.
void Confetti(Canvas& c, uint32_t seed, int count, float opacity, const std::vector<Rgba>& colours,
              const std::function<bool(float, float)>& keep) {
    Scatter rng(seed);
    for (int i = 0; i < count; ++i) {
        const float x = rng.Uniform(0, static_cast<float>(c.width()));
        const float y = rng.Uniform(0, static_cast<float>(c.height()));
        const Rgba colour = Alpha(colours[static_cast<size_t>(rng.Pick(static_cast<int>(colours.size())))], opacity);
        const float size = rng.Uniform(3, 7);
        const float angle = rng.Uniform(0, PI);
        const int kind = rng.Pick(3);
        if (!keep(x, y)) continue;
        if (kind == 0)
            c.Fill(Around(x, y, size * 2), RoundedBox(x, y, size * 1.3f, size * 0.5f, 1, angle), colour);
        else if (kind == 1)
            c.Fill(Around(x, y, size), Circle(x, y, size * 0.6f), colour);
        else
            Sparkle(c, x, y, size * 1.3f, colour);
    }
}

// Polka dots on a grid, every other row shifted.
void PolkaDots(Canvas& c, Box area, float spacing, float radius, Rgba colour) {
    int row = 0;
    for (float y = area.y0; y <= area.y1; y += spacing, ++row)
        for (float x = area.x0 + (row % 2) * spacing / 2; x <= area.x1; x += spacing)
            c.Fill(Around(x, y, radius), Circle(x, y, radius), colour);
}

bool Save(const Canvas& c, const std::string& file, bool opaque, std::string* note, std::string* error) {
    *note = std::to_string(c.width()) + "x" + std::to_string(c.height());
    return c.SavePng(file, opaque, error);
}

// ---------------------------------------------------------------------------

// The studio's logo, drawn at y 213 on black: a little round potato and the
// label ぽてまる工房, each letter in a player colour with a white rim.
bool Logo(const std::string& file, std::string* note, std::string* error) {
    Lettering font;
    if (!font.Open(FC_WEIGHT_BLACK, error)) return false;
    Canvas c(640, 54);
    const char* letters[] = {"ぽ", "て", "ま", "る", "工", "房"};
    const Rgba orange = Rgb8(255, 150, 50);
    const Rgba colours[] = {PINK, CYAN, GREEN, YELLOW, orange, orange};
    const int size = 42;
    const float stroke = 2.5f;
    std::vector<TextMask> fills, rims;
    int width = 0;
    for (const char* l : letters) {
        fills.push_back(font.Render(l, size, 0));
        rims.push_back(font.Render(l, size, stroke));
        width += fills.back().advance + 2;
    }
    const float mascot = 56;  // the potato and the gap after it
    float x = 320 - (mascot + width) / 2;
    // The potato: a warm round body with a darker rim, eyes, cheeks, smile.
    const float px = x + 24, py = 27;
    c.Fill(Around(px, py, 26), Ellipse(px, py, 24, 22), Rgb8(120, 70, 30));
    c.Fill(Around(px, py, 26), Ellipse(px, py, 22, 20), Rgb8(240, 190, 100));
    c.Fill(Around(px, py, 26), Ellipse(px - 4, py - 6, 10, 6), Rgb8(255, 225, 160, 0.8f));
    for (const auto& spot : {std::pair{-12.0f, 6.0f}, {13.0f, -7.0f}, {9.0f, 11.0f}})
        c.Fill(Around(px + spot.first, py + spot.second, 3), Circle(px + spot.first, py + spot.second, 1.6f),
               Rgb8(190, 130, 60));
    for (float side : {-1.0f, 1.0f}) {
        c.Fill(Around(px + side * 7, py - 1, 5), Ellipse(px + side * 7, py - 1, 2.6f, 3.6f), Rgb8(40, 20, 10));
        c.Fill(Around(px + side * 7, py - 2, 2), Circle(px + side * 7 + 0.8f, py - 2.4f, 1.0f), WHITE);
        c.Fill(Around(px + side * 12, py + 5, 5), Ellipse(px + side * 12, py + 5, 4, 2.5f), Rgb8(255, 110, 150, 0.8f));
    }
    c.Fill(Around(px, py + 5, 6), Cut(Outline(Circle(px, py + 3, 4), 1.6f), RoundedBox(px, py, 6, 3, 0)),
           Rgb8(40, 20, 10));
    x += mascot;
    const int baseline = 42;
    for (size_t i = 0; i < fills.size(); ++i) {
        const TextMask& rim = rims[i];
        const TextMask& fill = fills[i];
        const int left = static_cast<int>(std::lround(x));
        c.FillMask(left - rim.origin + 2, baseline - rim.baseline + 2, rim.width, rim.height, rim.coverage,
                   [](float, float) { return Rgb8(200, 0, 60, 0.9f); });
        c.FillMask(left - rim.origin, baseline - rim.baseline, rim.width, rim.height, rim.coverage,
                   [](float, float) { return WHITE; });
        const Rgba colour = colours[i];
        c.FillMask(left - fill.origin, baseline - fill.baseline, fill.width, fill.height, fill.coverage,
                   Vertical(Mix(colour, WHITE, 0.35f), colour, 8, 40));
        x += fill.advance + 2;
    }
    Sparkle(c, x + 10, 12, 7, YELLOW);
    Sparkle(c, x + 20, 30, 4, CYAN);
    Sparkle(c, 320 - (mascot + width) / 2 - 12, 40, 5, PINK);
    return Save(c, file, false, note, error);
}

// The title: a violet sunburst behind the title, a fan of four cards in the
// quiet middle of the screen, dots and sparkles along the edges, and calm
// ground where the version, credit, prompt and menu stand.
bool TitleBackground(const std::string& file, std::string* note, std::string* error) {
    Canvas c(640, 480);
    c.FillAll(Vertical(Rgb8(52, 24, 112), Rgb8(34, 18, 84), 0, 480));
    c.FillAll([sun = Sunburst(320, 120, 24, Rgb8(52, 24, 112, 0), Rgb8(96, 48, 170, 0.55f), 520)](float x, float y) {
        return sun(x, y);
    });
    PolkaDots(c, {12, 12, 640, 480}, 40, 3, Alpha(PINK, 0.10f));
    // The title's plate: a rounded band with a pink rim.
    c.Fill({90, 70, 550, 170}, RoundedBox(320, 121, 210, 42, 30), Rgb8(28, 10, 60, 0.8f));
    c.Fill({90, 70, 550, 170}, Outline(RoundedBox(320, 121, 210, 42, 30), 3), Alpha(PINK, 0.9f));
    c.Fill({90, 70, 550, 170}, Outline(RoundedBox(320, 121, 216, 48, 34), 2), Alpha(YELLOW, 0.6f));
    // The fan of cards, one per player colour.
    const float angles[4] = {0.42f, 0.14f, -0.14f, -0.42f};
    for (int i = 0; i < 4; ++i) {
        const float a = angles[i];
        const float cx = 320 - std::sin(a) * 150, cy = 400 - std::cos(a) * 150;
        CardBack(c, {cx, cy, 62, 84, a, Rgb8(36, 26, 110), i, PLAYER_COLOURS[i], PLAYER_COLOURS[i], 4});
    }
    // Sparkles and confetti, kept away from every text.
    auto free = [](float x, float y) {
        const bool title = y > 60 && y < 190 && x > 80 && x < 560;
        const bool credits = y > 140 && y < 192 && x > 430;
        const bool menu = y > 330 && x > 150 && x < 490;
        const bool fan = y > 170 && y < 335 && x > 180 && x < 460;
        return !(title || credits || menu || fan);
    };
    Confetti(c, 2026, 160, 0.75f, {PINK, CYAN, GREEN, YELLOW}, free);
    Sparkle(c, 60, 60, 16, YELLOW);
    Sparkle(c, 590, 50, 12, CYAN);
    Sparkle(c, 80, 300, 10, GREEN);
    Sparkle(c, 570, 280, 14, PINK);
    // A quiet panel under the prompt and the menu.
    c.Fill({160, 330, 480, 480}, RoundedBox(320, 412, 150, 76, 24), Rgb8(20, 8, 50, 0.55f));
    return Save(c, file, true, note, error);
}

// The play screen: a teal felt table for the board (y 100 to 388), calm so
// that the card numbers read; violet bands above and below for the slot,
// the turn, the scores and the counters; a slot window at the top left.
bool PlayBackground(const std::string& file, std::string* note, std::string* error) {
    Canvas c(640, 480);
    c.FillAll(Vertical(Rgb8(46, 22, 96), Rgb8(36, 16, 80), 0, 480));
    // The felt, with a faint diamond weave and a soft darkening at its edges.
    const Box felt = {0, 100, 640, 388};
    c.Fill(felt, RoundedBox(320, 244, 320, 144, 0), [](float x, float y) {
        const float u = std::fmod(x + y, 32.0f), v = std::fmod(x - y + 640, 32.0f);
        const float weave = (std::abs(u - 16) < 1 || std::abs(v - 16) < 1) ? 0.035f : 0.0f;
        const float dx = (x - 320) / 320, dy = (y - 244) / 144;
        const float vignette = 0.08f * (dx * dx + dy * dy);
        return Mix(Rgb8(0, 78, 92), Rgb8(0, 40, 52), vignette + weave);
    });
    // The felt's rims: a yellow line and a pink one, a scalloped edge.
    for (float y : {100.0f, 388.0f}) {
        c.Fill({0, y - 4, 640, y + 4}, RoundedBox(320, y, 330, 1.5f, 0), Alpha(YELLOW, 0.85f));
        const float dir = y < 200 ? -1.0f : 1.0f;
        c.Fill({0, y + dir * 4 - 3, 640, y + dir * 4 + 3}, RoundedBox(320, y + dir * 4, 330, 1, 0), Alpha(PINK, 0.7f));
    }
    // Dots in the bands, faint.
    PolkaDots(c, {10, 10, 640, 88}, 28, 2.5f, Alpha(CYAN, 0.10f));
    PolkaDots(c, {10, 400, 640, 480}, 28, 2.5f, Alpha(CYAN, 0.10f));
    // The slot window: three reels behind the digits at the top left, one
    // per digit of the size-100 font, whose digits advance 52 pixels.
    c.Fill({0, 0, 170, 100}, RoundedBox(79, 50, 77, 46, 12), Rgb8(255, 200, 60));
    c.Fill({0, 0, 170, 100}, RoundedBox(79, 50, 73, 42, 9), Rgb8(150, 40, 110));
    for (int i = 0; i < 3; ++i) {
        const float cx = 26 + 52 * i;
        c.Fill({cx - 26, 6, cx + 26, 94}, RoundedBox(cx, 50, 23, 38, 6),
               Vertical(Rgb8(10, 6, 30), Rgb8(30, 16, 60), 12, 88));
    }
    return Save(c, file, true, note, error);
}

// The results: a festive sunburst from the top, confetti and streamers,
// dark enough everywhere for the big heading and the players' lines.
bool ResultBackground(const std::string& file, std::string* note, std::string* error) {
    Canvas c(640, 480);
    c.FillAll(Vertical(Rgb8(70, 18, 90), Rgb8(30, 12, 70), 0, 480));
    c.FillAll([sun = Sunburst(320, -40, 30, Rgb8(0, 0, 0, 0), Rgb8(150, 50, 150, 0.45f), 620)](float x, float y) {
        return sun(x, y);
    });
    // Streamers hanging from the top corners.
    for (int i = 0; i < 8; ++i) {
        const float x0 = i < 4 ? 10.0f + i * 22 : 630.0f - (i - 4) * 22;
        const Rgba colour = Alpha(PLAYER_COLOURS[i % 4], 0.8f);
        for (float y = 0; y < 120 - (i % 4) * 18; y += 2) {
            const float x = x0 + 6 * std::sin(y * 0.09f + i);
            c.Fill(Around(x, y, 3), Circle(x, y, 2.2f), colour);
        }
    }
    Confetti(c, 77, 220, 0.4f, {PINK, CYAN, WHITE}, [](float x, float y) { return !(x < 40 || x > 600 || y > 462); });
    Confetti(c, 78, 160, 0.95f, {PINK, CYAN, GREEN, YELLOW}, [](float x, float y) { return x < 40 || x > 600 || y > 462; });
    return Save(c, file, true, note, error);
}

// The credits: a warm night sky from deep blue to plum, with stars, a
// crescent moon and dark hills, calm behind the rolling names.
bool StaffBackground(const std::string& file, std::string* note, std::string* error) {
    Canvas c(640, 480);
    c.FillAll(Vertical(Rgb8(16, 18, 64), Rgb8(86, 30, 84), 0, 480));
    Scatter rng(45);
    for (int i = 0; i < 90; ++i) {
        const float x = rng.Uniform(0, 640), y = rng.Uniform(0, 400);
        const float size = rng.Uniform(1.0f, 2.2f);
        c.Fill(Around(x, y, 3), Circle(x, y, size * 0.6f), Rgb8(255, 240, 200, rng.Uniform(0.35f, 0.8f)));
    }
    for (int i = 0; i < 12; ++i) {
        const float x = rng.Uniform(10, 630), y = rng.Uniform(10, 380);
        Sparkle(c, x, y, rng.Uniform(4, 8), Alpha(PLAYER_COLOURS[i % 4], 0.55f));
    }
    // The moon, top right, with a soft halo.
    c.Fill({480, 0, 640, 140}, Circle(572, 62, 64), [](float x, float y) {
        const float r = std::sqrt((x - 572) * (x - 572) + (y - 62) * (y - 62)) / 64;
        return Rgb8(255, 230, 160, 0.16f * (1 - r) * (1 - r));
    });
    c.Fill({520, 20, 620, 110}, Cut(Circle(572, 62, 26), Circle(584, 54, 23)), Rgb8(255, 236, 170));
    // Rolling hills, darkest in front.
    c.Fill({0, 360, 640, 480}, [](float x, float y) { return 430 + 18 * std::sin(x * 0.012f + 1.0f) - y; },
           Rgb8(40, 20, 60));
    c.Fill({0, 380, 640, 480}, [](float x, float y) { return 452 + 12 * std::sin(x * 0.018f + 3.0f) - y; },
           Rgb8(24, 12, 40));
    return Save(c, file, true, note, error);
}

// The back of a card, 64 by 72, with a pink medallion and a yellow star; a
// clear margin keeps neighbours apart.
bool Card(const std::string& file, std::string* note, std::string* error) {
    Canvas c(64, 72);
    CardBack(c, {32, 36, 60, 68, 0, Rgb8(230, 70, 170), 3, YELLOW, PINK, 1});
    return Save(c, file, false, note, error);
}

}  // namespace

std::vector<MediaFile> Pictures() {
    return {
        {UnderMedia(IMAGE_LOGO), Logo},
        {UnderMedia(IMAGE_TITLE_BG), TitleBackground},
        {UnderMedia(IMAGE_PLAY_BG), PlayBackground},
        {UnderMedia(IMAGE_RESULT_BG), ResultBackground},
        {UnderMedia(IMAGE_STAFF_BG), StaffBackground},
        {UnderMedia(IMAGE_CARD), Card},
    };
}

}  // namespace mediagen

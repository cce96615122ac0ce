// The text operations: font handles, measuring and drawing Shift-JIS text.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/core.h"
#include "platform/lib.h"
#include "platform/text/font.h"
#include "text/sjis.h"

namespace {

constexpr int MAX_FONTS = 40;  // the default font included
constexpr int DEFAULT_THICKNESS = 6;
constexpr int MAX_SIZE = 1024;  // keeps a glyph's masks within a few megabytes
constexpr int MAX_EDGE = 64;
constexpr int EDGED_TYPE = 35;  // anti-aliased with an edge

core::HandleTable<std::unique_ptr<font::Font>> fonts(3 << 24);
int defaultFont = -1;

void CreateDefaultFont() {
    defaultFont = fonts.Add(
        font::Open("", font::DEFAULT_SIZE, DEFAULT_THICKNESS * 100, false, font::DEFAULT_EDGE));
}

struct Placed {
    const font::Glyph* glyph;
    int pen;
};

// Lays out the characters that lie whole within the first length bytes
// (-1 or beyond the end: all), the first pen at the font's edge. Returns the
// text's width, 0 when no character fits.
int Layout(font::Font& f, const char* text, int length, std::vector<Placed>* placed) {
    const size_t n = std::strlen(text);
    const size_t limit = length < 0 || static_cast<size_t>(length) > n ? n : static_cast<size_t>(length);
    long pen = 0;  // in 1/64 pixels
    bool any = false;
    for (size_t i = 0; i < limit;) {
        char32_t cp;
        const size_t used = sjis::DecodeChar(text + i, n - i, &cp);
        if (i + used > limit) break;
        const font::Glyph& glyph = font::GlyphOf(f, cp);
        if (placed) placed->push_back({&glyph, f.edgeSize + static_cast<int>((pen + 32) >> 6)});
        pen += glyph.advance;
        any = true;
        i += used;
    }
    return any ? static_cast<int>((pen + 32) >> 6) + 2 * f.edgeSize : 0;
}

void Composite(int x, int baseline, const Placed& p, const std::vector<uint8_t>& mask,
               const std::vector<core::MaskRun>& runs, uint32_t color) {
    core::CompositeMask(x + p.pen + p.glyph->left, baseline - p.glyph->top, mask, p.glyph->width, runs,
                        core::Expand5((color >> 11) & 31), core::Expand6((color >> 5) & 63),
                        core::Expand5(color & 31));
}

}  // namespace

namespace font {

void FindRuns(Glyph* glyph) {
    const int w = glyph->width, h = glyph->height;
    const std::vector<uint8_t>&fill = glyph->fill, &edge = glyph->edge;
    glyph->fillRuns = core::FindMaskRuns(w, h, [&](int y, int x) { return fill[y * w + x]; });
    if (edge.empty()) return;
    glyph->edgeRuns = core::FindMaskRuns(w, h, [&](int y, int x) { return edge[y * w + x]; });
    glyph->ringRuns =
        core::FindMaskRuns(w, h, [&](int y, int x) { return fill[y * w + x] == 255 ? 0 : edge[y * w + x]; });
}

Font* FontOfHandle(int handle) {
    auto* entry = fonts.Find(handle);
    return entry ? entry->get() : nullptr;
}

int DefaultFontHandle() { return defaultFont; }

}  // namespace font

bool core::TextStart(std::string* error) {
    if (!font::Start(error)) return false;
    CreateDefaultFont();
    return true;
}

void core::TextStop() {
    fonts.Clear();
    defaultFont = -1;
    ConsoleClear();
    font::Stop();
}

int CreateFontToHandle(const char* face, int size, int thickness, int fontType, int, int edgeSize,
                       int italic, int) {
    if (!core::running || static_cast<int>(fonts.items.size()) >= MAX_FONTS) return -1;
    size = size < 1 ? font::DEFAULT_SIZE : std::min(size, MAX_SIZE);
    thickness = thickness < 0 ? DEFAULT_THICKNESS : std::clamp(thickness, 1, 9);
    edgeSize = fontType != EDGED_TYPE ? 0 : edgeSize < 0 ? 1 : std::min(edgeSize, MAX_EDGE);
    return fonts.Add(font::Open(face ? face : "", size, thickness * 100, italic != 0, edgeSize));
}

int DrawTextWithFont(int x, int y, const char* text, uint32_t color, int handle, uint32_t edgeColor,
                     int) {
    if (!font::FontOfHandle(handle)) return -1;
    if (text && *text && core::drawState.blendParam != 0)
        core::RecordDraw({.kind = core::DRAW_TEXT, .x = x, .y = y, .handle = handle, .color = color,
                          .edgeColor = edgeColor, .state = core::drawState},
                         text);
    return 0;
}

namespace {

// The characters of a text call as placed, and where its baseline is;
// false for a font that is gone.
bool PlaceText(const core::DrawCall& c, const char* text, std::vector<Placed>* placed, int* baseline) {
    font::Font* f = font::FontOfHandle(c.handle);
    if (!f) return false;
    placed->clear();
    Layout(*f, text, -1, placed);
    *baseline = c.y + f->edgeSize + f->ascent;
    return true;
}

}  // namespace

DrawRect core::TextBox(const DrawCall& c, const char* text) {
    static std::vector<Placed> placed;
    int baseline;
    if (!PlaceText(c, text, &placed, &baseline)) return {};
    // Starting past the screen's far edges, so that a text wholly off the
    // screen ends empty.
    long left = SCREEN_WIDTH, top = SCREEN_HEIGHT, right = 0, bottom = 0;
    for (const Placed& p : placed) {
        if (p.glyph->width == 0 || p.glyph->height == 0) continue;
        const long x = static_cast<long>(c.x) + p.pen + p.glyph->left, y = static_cast<long>(baseline) - p.glyph->top;
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + p.glyph->width);
        bottom = std::max(bottom, y + p.glyph->height);
    }
    const DrawRect box{static_cast<int>(std::max(left, 0L)), static_cast<int>(std::max(top, 0L)),
                       static_cast<int>(std::min<long>(right, SCREEN_WIDTH)),
                       static_cast<int>(std::min<long>(bottom, SCREEN_HEIGHT))};
    return box.left < box.right && box.top < box.bottom ? box : DrawRect{};
}

void core::DrawTextNow(const DrawCall& c, const char* text) {
    static std::vector<Placed> placed;
    int baseline;
    if (!PlaceText(c, text, &placed, &baseline)) return;
    // Every edge first, so that no edge covers a neighbouring character.
    // Unblended, a glyph hides its edge wherever it covers a pixel whole, so
    // only the rest of the edge, the ring, is drawn.
    const bool opaque = drawState.blendParam == 255;
    for (const Placed& p : placed)
        Composite(c.x, baseline, p, p.glyph->edge, opaque ? p.glyph->ringRuns : p.glyph->edgeRuns, c.edgeColor);
    for (const Placed& p : placed) Composite(c.x, baseline, p, p.glyph->fill, p.glyph->fillRuns, c.color);
}

int TextWidthWithFont(const char* text, int length, int handle, int) {
    font::Font* f = font::FontOfHandle(handle);
    if (!f) return -1;
    return text ? Layout(*f, text, length, nullptr) : 0;
}

int FormattedTextWidthWithFont(int handle, const char* format, ...) {
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return TextWidthWithFont(text, -1, handle, 0);
}

int DeleteAllFonts() {
    if (!core::running) return -1;
    core::ComposeFrame();  // the frame's calls still use the fonts
    core::ForgetFrames();
    fonts.Clear();
    CreateDefaultFont();
    return 0;
}

// The text operations: font handles, measuring and drawing Shift-JIS text.
#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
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

// The fonts DeleteAllFonts let go, oldest first, each with its glyphs and
// laid-out texts and nothing more (font::Rest): a scene made again finds its
// characters rendered, so its first pictures cost no more than the next.
// Past MAX_RESTING the oldest go.
constexpr size_t MAX_RESTING = 16;
std::vector<std::unique_ptr<font::Font>> resting;

// A font of these arguments: the newest resting one, else a new one.
int AddFont(std::string_view face, int size, int weight, bool italic, int edgeSize) {
    std::string madeAs(face);
    for (int n : {size, weight, italic ? 1 : 0, edgeSize}) madeAs.append(reinterpret_cast<const char*>(&n), sizeof n);
    for (auto f = resting.rbegin(); f != resting.rend(); ++f)
        if ((*f)->madeAs == madeAs) {
            std::unique_ptr<font::Font> found = std::move(*f);
            resting.erase(std::next(f).base());
            return fonts.Add(std::move(found));
        }
    std::unique_ptr<font::Font> made = font::Open(face, size, weight, italic, edgeSize);
    made->madeAs = std::move(madeAs);
    return fonts.Add(std::move(made));
}

void CreateDefaultFont() {
    defaultFont = AddFont("", font::DEFAULT_SIZE, DEFAULT_THICKNESS * 100, false, font::DEFAULT_EDGE);
}

// Texts kept laid out per font; a font past it starts again.
constexpr size_t MAX_LAID = 256;

// Lays out the characters that lie whole within the first length bytes
// (-1 or beyond the end: all), the first pen at the font's edge; the width is
// 0 when no character fits. Whether a character lies whole may take the byte
// after the last, which the key holds with the length.
const font::Laid& Layout(font::Font& f, const char* text, int length) {
    const size_t n = std::strlen(text);
    const size_t limit = length < 0 || static_cast<size_t>(length) > n ? n : static_cast<size_t>(length);
    const size_t keyed = std::min(limit + 1, n);
    const auto tag = static_cast<uint32_t>(limit);
    if (const font::Laid* const* kept = f.recent.Find(text, keyed, tag)) return **kept;
    static std::string key;  // kept, so that looking a text up allocates nothing
    key.assign(reinterpret_cast<const char*>(&limit), sizeof limit).append(text, keyed);
    if (auto found = f.laid.find(key); found != f.laid.end()) {
        f.recent.Keep(text, keyed, tag, &found->second);
        return found->second;
    }
    if (f.laid.size() >= MAX_LAID) {
        f.laid.clear();
        f.recent.Clear();
    }
    font::Laid laid;
    long pen = 0;  // in 1/64 pixels
    bool any = false;
    laid.left = LONG_MAX;
    laid.top = LONG_MAX;
    laid.right = laid.bottom = LONG_MIN;
    for (size_t i = 0; i < limit;) {
        char32_t cp;
        const size_t used = sjis::DecodeChar(text + i, n - i, &cp);
        if (i + used > limit) break;
        const font::Glyph& glyph = font::GlyphOf(f, cp);
        const int at = f.edgeSize + static_cast<int>((pen + 32) >> 6);
        laid.placed.push_back({&glyph, at});
        if (glyph.width != 0 && glyph.height != 0) {
            laid.left = std::min(laid.left, static_cast<long>(at) + glyph.left);
            laid.top = std::min(laid.top, -static_cast<long>(glyph.top));
            laid.right = std::max(laid.right, static_cast<long>(at) + glyph.left + glyph.width);
            laid.bottom = std::max(laid.bottom, static_cast<long>(glyph.height) - glyph.top);
        }
        pen += glyph.advance;
        any = true;
        i += used;
    }
    if (laid.left == LONG_MAX) laid.left = laid.top = laid.right = laid.bottom = 0;
    laid.width = any ? static_cast<int>((pen + 32) >> 6) + 2 * f.edgeSize : 0;
    const font::Laid& made = f.laid.emplace(key, std::move(laid)).first->second;
    f.recent.Keep(text, keyed, tag, &made);
    return made;
}

void Composite(int x, int baseline, const font::Placed& p, const std::vector<uint8_t>& mask,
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
    resting.clear();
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
    return AddFont(face ? face : "", size, thickness * 100, italic != 0, edgeSize);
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

// The text of a call as laid out, and where its baseline is; null for a
// font that is gone.
const font::Laid* PlaceText(const core::DrawCall& c, const char* text, int* baseline) {
    font::Font* f = font::FontOfHandle(c.handle);
    if (!f) return nullptr;
    *baseline = c.y + f->edgeSize + f->ascent;
    return &Layout(*f, text, -1);
}

// Where a text laid out at x and its baseline covers the screen; empty when
// nowhere.
DrawRect BoxOnScreen(const font::Laid& laid, int x, int baseline) {
    if (laid.left == laid.right) return {};
    const DrawRect box{static_cast<int>(std::clamp<long>(x + laid.left, 0, SCREEN_WIDTH)),
                       static_cast<int>(std::clamp<long>(baseline + laid.top, 0, SCREEN_HEIGHT)),
                       static_cast<int>(std::clamp<long>(x + laid.right, 0, SCREEN_WIDTH)),
                       static_cast<int>(std::clamp<long>(baseline + laid.bottom, 0, SCREEN_HEIGHT))};
    return box.left < box.right && box.top < box.bottom ? box : DrawRect{};
}

}  // namespace

DrawRect core::TextBox(const DrawCall& c, const char* text) {
    int baseline;
    const font::Laid* laid = PlaceText(c, text, &baseline);
    return laid ? BoxOnScreen(*laid, c.x, baseline) : DrawRect{};
}

void core::DrawTextNow(const DrawCall& c, const char* text) {
    int baseline;
    const font::Laid* laid = PlaceText(c, text, &baseline);
    if (!laid) return;
    const DrawRect box = BoxOnScreen(*laid, c.x, baseline);
    if (box.left >= clip.right || clip.left >= box.right || box.top >= clip.bottom || clip.top >= box.bottom) return;
    // Every edge first, so that no edge covers a neighbouring character.
    // Unblended, a glyph hides its edge wherever it covers a pixel whole, so
    // only the rest of the edge, the ring, is drawn.
    const bool opaque = drawState.blendParam == 255;
    for (const font::Placed& p : laid->placed)
        Composite(c.x, baseline, p, p.glyph->edge, opaque ? p.glyph->ringRuns : p.glyph->edgeRuns, c.edgeColor);
    for (const font::Placed& p : laid->placed) Composite(c.x, baseline, p, p.glyph->fill, p.glyph->fillRuns, c.color);
}

int TextWidthWithFont(const char* text, int length, int handle, int) {
    font::Font* f = font::FontOfHandle(handle);
    if (!f) return -1;
    return text ? Layout(*f, text, length).width : 0;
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
    for (std::unique_ptr<font::Font>& f : fonts.items) {
        font::Rest(*f);
        resting.push_back(std::move(f));
    }
    if (resting.size() > MAX_RESTING) resting.erase(resting.begin(), resting.end() - MAX_RESTING);
    fonts.Clear();
    CreateDefaultFont();
    return 0;
}

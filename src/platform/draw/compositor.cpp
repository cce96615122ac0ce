// Images and the software compositor: everything is drawn into the 640 by
// 480 back buffer of 5-6-5 pixels by the rule written in lib.h.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

#include "platform/capture.h"
#include "platform/core.h"
#include "platform/draw/picture.h"
#include "platform/lib.h"

namespace core {

uint16_t backBuffer[SCREEN_WIDTH * SCREEN_HEIGHT];
DrawState drawState;
DrawRect clip = WHOLE_SCREEN;

}  // namespace core

namespace {

struct Image {
    int width = 0, height = 0;
    // Planes of red, green, blue and alpha, width * height bytes each, so
    // that eight pixels blend at a time; an opaque picture has no alpha plane.
    // One drawn so that it stands frame after frame is kept as the screen
    // stores it too, but only while it stands (BlendedPicture).
    std::vector<uint8_t> planes;
    bool opaque = false;
};

core::HandleTable<Image> images(1 << 24);

// The span of a w by h rectangle at (x, y) within bounds: sets the first
// source column and row and the visible size; false when nothing shows.
bool Clip(int x, int y, int w, int h, const DrawRect& bounds, int* sx, int* sy, int* cw, int* ch) {
    const long x0 = std::max(x, bounds.left), y0 = std::max(y, bounds.top);
    const long x1 = std::min<long>(static_cast<long>(x) + w, bounds.right);
    const long y1 = std::min<long>(static_cast<long>(y) + h, bounds.bottom);
    if (x1 <= x0 || y1 <= y0) return false;
    *sx = static_cast<int>(x0 - x);
    *sy = static_cast<int>(y0 - y);
    *cw = static_cast<int>(x1 - x0);
    *ch = static_cast<int>(y1 - y0);
    return true;
}

bool DecodePng(const std::vector<uint8_t>& bytes, Image* image) {
    std::vector<uint8_t> rgba;
    if (!picture::DecodePng(bytes, &image->width, &image->height, &rgba)) return false;
    const size_t n = rgba.size() / 4;
    // Plain pointers that cannot alias, and the alpha folded with AND rather
    // than tested pixel by pixel, so that the loops vectorise: a background
    // is split in a fraction of the time a scene's load allows.
    const uint8_t* __restrict src = rgba.data();
    uint8_t alphas = 255;
    for (size_t i = 0; i < n; ++i) alphas &= src[i * 4 + 3];
    const bool opaque = image->opaque = alphas == 255;
    image->planes.resize(n * (opaque ? 3 : 4));
    uint8_t* __restrict r = image->planes.data();
    uint8_t* __restrict g = r + n;
    uint8_t* __restrict b = g + n;
    for (size_t i = 0; i < n; ++i) {
        r[i] = src[i * 4];
        g[i] = src[i * 4 + 1];
        b[i] = src[i * 4 + 2];
    }
    if (!opaque) {
        uint8_t* __restrict a = b + n;
        for (size_t i = 0; i < n; ++i) a[i] = src[i * 4 + 3];
    }
    return true;
}

// BlendPixel on a vector of pixels at a time: eight in CompositeMask's
// glyph runs, sixteen in a picture's rows. No intermediate exceeds 16 bits.
using U16x8 = uint16_t __attribute__((vector_size(16)));
using U16x16 = uint16_t __attribute__((vector_size(32)));
using U8x8 = uint8_t __attribute__((vector_size(8)));
using U8x16 = uint8_t __attribute__((vector_size(16)));

template <typename V>
struct Lanes;
template <>
struct Lanes<U16x8> {
    using Bytes = U8x8;
};
template <>
struct Lanes<U16x16> {
    using Bytes = U8x16;
};
template <typename V>
constexpr int LANE_COUNT = sizeof(V) / sizeof(uint16_t);

// Everything below is inlined into the loops that blend, where a call per
// vector would cost more, and into each processor's copy of them.
template <typename V>
[[gnu::always_inline]] inline V Div255v(V x) {
    return (x + 1 + (x >> 8)) >> 8;
}

template <typename V>
[[gnu::always_inline]] inline V Blend(V dst, V r, V g, V b, V w) {
    const V inv = 255 - w;
    const V r5 = dst >> 11, g6 = (dst >> 5) & 63, b5 = dst & 31;
    const V outR = Div255v(r * w + ((r5 << 3) | (r5 >> 2)) * inv);
    const V outG = Div255v(g * w + ((g6 << 2) | (g6 >> 4)) * inv);
    const V outB = Div255v(b * w + ((b5 << 3) | (b5 >> 2)) * inv);
    return (outR >> 3) << 11 | (outG >> 2) << 5 | outB >> 3;
}

// Blend over black: the destination's share is 0.
template <typename V>
[[gnu::always_inline]] inline V BlendOverBlack(V r, V g, V b, V w) {
    return (Div255v(r * w) >> 3) << 11 | (Div255v(g * w) >> 2) << 5 | Div255v(b * w) >> 3;
}

template <typename V>
[[gnu::always_inline]] inline V Load(const uint16_t* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename V>
[[gnu::always_inline]] inline V Load(const uint8_t* p) {
    typename Lanes<V>::Bytes v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_convertvector(v, V);
}

template <typename V>
[[gnu::always_inline]] inline void Store(uint16_t* p, V v) {
    std::memcpy(p, &v, sizeof v);
}

constexpr U16x8 LANES = {0, 1, 2, 3, 4, 5, 6, 7};
constexpr U16x16 LANES16 = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// The source of one row of a picture: its planes from the first pixel drawn
// (a nullptr for the alpha of an opaque picture, which is never read).
struct RowSource {
    const uint8_t *r, *g, *b, *a;
};

// The row of a picture from the pixel at, in its planes.
RowSource RowAt(const Image& image, size_t at) {
    const size_t plane = static_cast<size_t>(image.width) * image.height;
    const uint8_t* p = image.planes.data() + at;
    return {p, p + plane, p + 2 * plane, image.opaque ? nullptr : p + 3 * plane};
}

// How a picture is blended: the blend parameter, the brightness, each
// pixel's own alpha or not, and whether the destination is known black.
struct PictureBlend {
    int param;
    bool transparent;
    bool overBlack;
    int bright[3];
    bool fullBrightness;
};

// One vector of pixels of a picture over d. PLAIN: an opaque picture at full
// brightness, as a fade draws a background, whose loop tests nothing.
template <typename V, bool OVER_BLACK, bool PLAIN>
[[gnu::always_inline]] inline void BlendPictureLanes(uint16_t* d, const RowSource& s, int i, const PictureBlend& p) {
    V r = Load<V>(s.r + i), g = Load<V>(s.g + i), b = Load<V>(s.b + i);
    if (!PLAIN && !p.fullBrightness) {
        r = Div255v(r * static_cast<uint16_t>(p.bright[0]));
        g = Div255v(g * static_cast<uint16_t>(p.bright[1]));
        b = Div255v(b * static_cast<uint16_t>(p.bright[2]));
    }
    const V w = !PLAIN && p.transparent ? Div255v(Load<V>(s.a + i) * static_cast<uint16_t>(p.param) + 127)
                              : V{} + static_cast<uint16_t>(p.param);
    Store(d + i, OVER_BLACK ? BlendOverBlack(r, g, b, w) : Blend(Load<V>(d + i), r, g, b, w));
}

template <bool OVER_BLACK, bool PLAIN>
[[gnu::always_inline]] inline void BlendPictureRowOf(uint16_t* d, const RowSource& source, int n,
                                                     const PictureBlend& blend) {
    using V = U16x16;
    constexpr int N = LANE_COUNT<V>;
    // Copies that no store through d can change.
    const RowSource s = source;
    const PictureBlend p = blend;
    int i = 0;
    for (; i + N <= n; i += N) BlendPictureLanes<V, OVER_BLACK, PLAIN>(d, s, i, p);
    const int rest = n - i;
    if (rest == 0) return;
    uint8_t r[N] = {}, g[N] = {}, b[N] = {}, a[N] = {};
    uint16_t out[N] = {};
    std::memcpy(r, s.r + i, rest);
    std::memcpy(g, s.g + i, rest);
    std::memcpy(b, s.b + i, rest);
    if (s.a) std::memcpy(a, s.a + i, rest);
    std::memcpy(out, d + i, sizeof(uint16_t) * rest);
    BlendPictureLanes<V, OVER_BLACK, PLAIN>(out, RowSource{r, g, b, a}, 0, p);
    std::memcpy(d + i, out, sizeof(uint16_t) * rest);
}

// One row of n pixels. The last few, short of a vector, go through a copy
// with room for a whole one, so one routine serves every pixel. Built for
// AVX2 too where the processor has it: sixteen pixels an instruction where
// SSE2 takes eight, with the same arithmetic.
#if defined(__x86_64__)
[[gnu::target_clones("avx2", "default")]]
#endif
void BlendPictureRow(uint16_t* d, const RowSource& s, int n, const PictureBlend& p) {
    const bool plain = !p.transparent && p.fullBrightness;
    if (p.overBlack) plain ? BlendPictureRowOf<true, true>(d, s, n, p) : BlendPictureRowOf<true, false>(d, s, n, p);
    else plain ? BlendPictureRowOf<false, true>(d, s, n, p) : BlendPictureRowOf<false, false>(d, s, n, p);
}

// The box of the back buffer that may hold anything but black: whatever
// was drawn since the last clearing of the whole screen.
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // empty when x0 == x1
};
Box inked;

void Ink(int x0, int y0, int x1, int y1) {
    if (inked.x0 == inked.x1) {
        inked = {x0, y0, x1, y1};
        return;
    }
    inked = {std::min(inked.x0, x0), std::min(inked.y0, y0), std::max(inked.x1, x1), std::max(inked.y1, y1)};
}

bool Inked(int x0, int y0, int x1, int y1) {
    return inked.x0 != inked.x1 && x0 < inked.x1 && inked.x0 < x1 && y0 < inked.y1 && inked.y0 < y1;
}

// Pictures drawn whole over black at a blend, kept as the screen stores them
// and copied when drawn so again: a background stands at one blend level
// frame after frame. A key gets its picture the second time it is seen, so
// that the ever-changing levels of a fade keep nothing; at full strength,
// the first.
struct BlendKey {
    int image, param, bright[3], transparent;
    bool operator==(const BlendKey&) const = default;
};
struct Blended {
    BlendKey key;
    std::vector<uint16_t> pixels;
};
constexpr size_t MAX_BLENDED = 1;  // a scene stands on one background; each more is 600 KB
constexpr size_t MISSES_REMEMBERED = 8;
std::vector<Blended> blended;    // the most recently used first
std::vector<BlendKey> missed;  // keys seen without a picture, the newest last

void ForgetBlended() {
    blended.clear();
    missed.clear();
}

// The picture kept for the key, made now when the key was seen before or
// stands at full strength; or nullptr.
const std::vector<uint16_t>* BlendedPicture(const BlendKey& key, const Image& image, const PictureBlend& p) {
    for (size_t i = 0; i < blended.size(); ++i)
        if (blended[i].key == key) {
            std::rotate(blended.begin(), blended.begin() + static_cast<std::ptrdiff_t>(i),
                        blended.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            return &blended[0].pixels;
        }
    // An opaque picture at full strength is what a scene stands on once its
    // fade is over: it is kept the first time.
    const bool standing = p.param == 255 && p.fullBrightness && !p.transparent;
    const auto seen = std::find(missed.begin(), missed.end(), key);
    if (seen != missed.end()) {
        missed.erase(seen);
    } else if (!standing) {
        if (missed.size() == MISSES_REMEMBERED) missed.erase(missed.begin());
        missed.push_back(key);
        return nullptr;
    }
    if (blended.size() == MAX_BLENDED) blended.pop_back();
    Blended made{key, std::vector<uint16_t>(static_cast<size_t>(image.width) * image.height)};
    for (int row = 0; row < image.height; ++row) {
        const size_t at = static_cast<size_t>(row) * image.width;
        BlendPictureRow(made.pixels.data() + at, RowAt(image, at), image.width, p);
    }
    blended.insert(blended.begin(), std::move(made));
    return &blended[0].pixels;
}

// One vector of mask pixels in one colour over d, weighed by the blend.
template <typename V>
[[gnu::always_inline]] inline void BlendMaskLanes(uint16_t* d, const uint8_t* m, int param, const V& r,
                                                  const V& g, const V& b, const V& inRun) {
    const V w = Div255v(Load<V>(m) * static_cast<uint16_t>(param) + 127) & inRun;
    Store(d, Blend(Load<V>(d), r, g, b, w));
}

}  // namespace

// Built for AVX2 too, as BlendPictureRow: a glyph's longer runs take sixteen
// pixels at a time.
#if defined(__x86_64__)
[[gnu::target_clones("avx2", "default")]]
#endif
void core::CompositeMask(int x, int y, const std::vector<uint8_t>& mask, int stride,
                         const std::vector<MaskRun>& runs, int r, int g, int b) {
    const int param = drawState.blendParam;
    if (param == 0) return;
    r = r * drawState.bright[0] / 255;
    g = g * drawState.bright[1] / 255;
    b = b * drawState.bright[2] / 255;
    const uint16_t solid = Pack565(r, g, b);
    const U16x16 r16 = U16x16{} + static_cast<uint16_t>(r), g16 = U16x16{} + static_cast<uint16_t>(g),
                 b16 = U16x16{} + static_cast<uint16_t>(b);
    const U16x8 r8 = U16x8{} + static_cast<uint16_t>(r), g8 = U16x8{} + static_cast<uint16_t>(g),
                b8 = U16x8{} + static_cast<uint16_t>(b);
    const U16x16 all16 = U16x16{} - 1;
    const U16x8 all8 = U16x8{} - 1;
    // The box of the pixels drawn, inked once at the end.
    int left = SCREEN_WIDTH, top = SCREEN_HEIGHT, right = 0, bottom = 0;
    for (size_t k = 0; k < runs.size();) {
        MaskRun run = runs[k++];
        // The runs of a row go as one: the pixels between them weigh 0 and
        // stay as they are, a fully covered one stores what filling it
        // would, and a run's start and short end cost more than sixteen
        // pixels blended (a 64-pixel glyph's row has five runs of four
        // pixels on average). A row that is one solid run is filled.
        for (; k < runs.size() && runs[k].y == run.y; ++k) {
            run.x1 = runs[k].x1;
            run.solid = false;
        }
        const long row = static_cast<long>(y) + run.y;
        if (row < clip.top || row >= clip.bottom) continue;
        const int x0 = std::max<long>(static_cast<long>(x) + run.x0, clip.left) - x;
        const int x1 = std::min<long>(static_cast<long>(x) + run.x1, clip.right) - x;
        if (x0 >= x1) continue;
        left = std::min(left, x + x0);
        right = std::max(right, x + x1);
        top = std::min(top, static_cast<int>(row));
        bottom = std::max(bottom, static_cast<int>(row) + 1);
        const size_t at = static_cast<size_t>(run.y) * stride;
        const uint8_t* m = mask.data() + at;
        uint16_t* d = backBuffer + row * SCREEN_WIDTH + x;
        if (run.solid && param == 255) {
            std::fill(d + x0, d + x1, solid);
            continue;
        }
        int i = x0;
        // The rest of the run, short of a vector, as a whole vector whose
        // lanes past the run weigh 0 and so store back what they read, where
        // both reads stay within their buffers.
        const auto blendRest = [&](const auto& lanes, const auto& rv, const auto& gv,
                                   const auto& bv) [[gnu::always_inline]] {
            using V = std::remove_cvref_t<decltype(lanes)>;
            constexpr int N = LANE_COUNT<V>;
            if (at + i + N > mask.size() || row * SCREEN_WIDTH + x + i + N > SCREEN_WIDTH * SCREEN_HEIGHT) return false;
            BlendMaskLanes(d + i, m + i, param, rv, gv, bv, reinterpret_cast<V>(lanes < static_cast<uint16_t>(x1 - i)));
            return true;
        };
        for (; i + 16 <= x1; i += 16) BlendMaskLanes(d + i, m + i, param, r16, g16, b16, all16);
        if (i == x1 || blendRest(LANES16, r16, g16, b16)) continue;
        for (; i + 8 <= x1; i += 8) BlendMaskLanes(d + i, m + i, param, r8, g8, b8, all8);
        if (i == x1 || blendRest(LANES, r8, g8, b8)) continue;
        for (; i < x1; ++i) d[i] = BlendPixel(d[i], r, g, b, Weight(param, m[i]));
    }
    if (left < right) Ink(left, top, right, bottom);
}

void core::ImagesStop() {
    images.Clear();
    ForgetBlended();
}

int LoadImageFile(const char* path, int) {
    if (!core::running) return -1;
    std::vector<uint8_t> bytes;
    Image image;
    if (!core::ReadMediaFile(path, &bytes)) return -1;
    if (!DecodePng(bytes, &image)) return core::MediaUnusable(path, "not a PNG picture, or damaged");
    return images.Add(std::move(image));
}

int DrawImage(int x, int y, int handle, int transparent) {
    const Image* image = images.Find(handle);
    if (!image) return -1;
    int sx, sy, cw, ch;
    if (core::drawState.blendParam == 0 ||
        !Clip(x, y, image->width, image->height, core::WHOLE_SCREEN, &sx, &sy, &cw, &ch))
        return 0;
    core::RecordDraw({.kind = core::DRAW_IMAGE, .x = x, .y = y, .handle = handle,
                      .transparent = transparent != 0 && !image->opaque, .state = core::drawState});
    return 0;
}

void core::ClearNow(const DrawCall& c, bool paint) {
    const int x0 = std::max(c.x, clip.left), x1 = std::min(c.right, clip.right);
    for (int y = std::max(c.y, clip.top); paint && y < std::min(c.bottom, clip.bottom) && x0 < x1; ++y)
        std::memset(backBuffer + y * SCREEN_WIDTH + x0, 0, sizeof(uint16_t) * (x1 - x0));
    // All that is drawn after it lies within the clip too.
    if (c.x == 0 && c.y == 0 && c.right == SCREEN_WIDTH && c.bottom == SCREEN_HEIGHT) inked = Box();
}

DrawRect core::ImageBox(const DrawCall& c) {
    const Image* image = images.Find(c.handle);
    int sx, sy, cw, ch;
    if (!image || !Clip(c.x, c.y, image->width, image->height, WHOLE_SCREEN, &sx, &sy, &cw, &ch)) return {};
    return {c.x + sx, c.y + sy, c.x + sx + cw, c.y + sy + ch};
}

void core::DrawImageNow(const DrawCall& c) {
    const Image* image = images.Find(c.handle);
    int sx, sy, cw, ch;
    if (!image || !Clip(c.x, c.y, image->width, image->height, clip, &sx, &sy, &cw, &ch)) return;
    const int* bright = drawState.bright;
    const bool full = bright[0] == 255 && bright[1] == 255 && bright[2] == 255;
    const PictureBlend blend{drawState.blendParam, c.transparent != 0,
                             !Inked(c.x + sx, c.y + sy, c.x + sx + cw, c.y + sy + ch),
                             {bright[0], bright[1], bright[2]}, full};
    Ink(c.x + sx, c.y + sy, c.x + sx + cw, c.y + sy + ch);
    // Over black, a picture drawn so before is copied as it was blended then.
    const std::vector<uint16_t>* ready = nullptr;
    if (blend.overBlack)
        ready = BlendedPicture({c.handle, blend.param, {bright[0], bright[1], bright[2]}, c.transparent}, *image,
                               blend);
    for (int row = 0; row < ch; ++row) {
        const size_t at = static_cast<size_t>(sy + row) * image->width + sx;
        uint16_t* d = backBuffer + static_cast<size_t>(c.y + sy + row) * SCREEN_WIDTH + c.x + sx;
        if (ready) {
            std::memcpy(d, ready->data() + at, sizeof(uint16_t) * cw);
        } else {
            BlendPictureRow(d, RowAt(*image, at), cw, blend);
        }
    }
}

int SetBlendMode(int mode, int param) {
    core::drawState.blendParam = mode == 0 ? 255 : core::Clamp255(param);
    return 0;
}

int GetDrawBlendMode(int* mode, int* param) {
    // Mode 0 blends as mode 1 at 255, which is how it is kept.
    *param = core::drawState.blendParam;
    *mode = *param == 255 ? 0 : 1;
    return 0;
}

int GetDrawBrightness(int* r, int* g, int* b) {
    *r = core::drawState.bright[0];
    *g = core::drawState.bright[1];
    *b = core::drawState.bright[2];
    return 0;
}

int SetDrawBrightness(int r, int g, int b) {
    core::drawState.bright[0] = core::Clamp255(r);
    core::drawState.bright[1] = core::Clamp255(g);
    core::drawState.bright[2] = core::Clamp255(b);
    return 0;
}

uint32_t MakeColor(int r, int g, int b) {
    return core::Pack565(core::Clamp255(r), core::Clamp255(g), core::Clamp255(b));
}

int DeleteAllImages(int) {
    if (!core::running) return -1;
    core::ComposeFrame();  // the frame's calls still draw the images
    core::ForgetFrames();
    images.Clear();
    ForgetBlended();
    return 0;
}

const uint16_t* BackBufferPixels() {
    core::ComposeFrame();
    return core::backBuffer;
}

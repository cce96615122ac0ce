// Images and the software compositor: everything is drawn into the 640 by
// 480 back buffer of 5-6-5 pixels by the rule written in lib.h.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core.h"
#include "capture.h"
#include "lib.h"
#include "text/sjis.h"

namespace core {

// Row-major with no padding between rows, so pixel (x, y) sits at y * SCREEN_WIDTH + x. The
// drawing code below clips to the screen before it forms a pointer into this array.
uint16_t backBuffer[SCREEN_WIDTH * SCREEN_HEIGHT];
// The setters further down write this and each draw reads it when called, so a setting lasts until
// it is set again or InitLibrary restores the defaults.
DrawState drawState;

}  // namespace core

namespace {

// Channel c of pixel i is at planes[c * width * height + i]. An empty rgb565 marks a picture with
// at least one alpha below 255, which DrawImage then has to blend.
struct Image {
    int width = 0, height = 0;
    // Planes of red, green, blue and alpha, width * height bytes each, so
    // that eight pixels blend at a time.
    std::vector<uint8_t> planes;
    // An opaque picture also as the screen stores it, copied as it is when
    // drawn whole at full brightness.
    std::vector<uint16_t> rgb565;
};

// Clearing the table moves its first serial forward: after three loads and a clear, the next
// picture gets base + 3, and the three old handles find nothing.
core::HandleTable<Image> images(1 << 24);

// The clipped span of a w by h rectangle at (x, y): sets the first source
// column and row and the visible size; false when nothing shows.
bool Clip(int x, int y, int w, int h, int* sx, int* sy, int* cw, int* ch) {
    // With x = -10 and w = 100, x0 is 0 and x1 is 90, giving source column 10 and a visible width
    // of 90. On false the four outputs are left unset, so callers must return before using them.
    const long x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    const long x1 = std::min<long>(static_cast<long>(x) + w, SCREEN_WIDTH);
    const long y1 = std::min<long>(static_cast<long>(y) + h, SCREEN_HEIGHT);
    if (x1 <= x0 || y1 <= y0) return false;
    *sx = static_cast<int>(x0 - x);
    *sy = static_cast<int>(y0 - y);
    *cw = static_cast<int>(x1 - x0);
    *ch = static_cast<int>(y1 - y0);
    return true;
}

// Decodes to interleaved RGBA first, then splits that into planes. The image is not touched until
// the whole read has succeeded.
bool DecodePng(const std::vector<uint8_t>& bytes, Image* image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return false;
    png.format = PNG_FORMAT_RGBA;
    // Checked before the buffer is sized from these dimensions: at the limit, 16384 by 16384
    // pixels at four bytes each take 1 GiB.
    if (png.width == 0 || png.height == 0 || png.width > 16384 || png.height > 16384) {
        png_image_free(&png);
        return false;
    }
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&png);
        return false;
    }
    image->width = static_cast<int>(png.width);
    image->height = static_cast<int>(png.height);
    const size_t n = rgba.size() / 4;
    image->planes.resize(n * 4);
    bool opaque = true;
    for (size_t i = 0; i < n; ++i) {
        for (size_t c = 0; c < 4; ++c) image->planes[c * n + i] = rgba[i * 4 + c];
        opaque = opaque && rgba[i * 4 + 3] == 255;
    }
    // Needs the finished scan, since a single pixel with alpha below 255 rules the copy out.
    if (opaque) {
        image->rgb565.resize(n);
        for (size_t i = 0; i < n; ++i)
            image->rgb565[i] = core::Pack565(rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2]);
    }
    return true;
}

// BlendPixel on eight pixels at a time. No intermediate exceeds 16 bits.
using U16x8 = uint16_t __attribute__((vector_size(16)));

// The sum must stay below 65536 or the lane wraps. The largest blend input, 255 * 255 = 65025,
// reaches 65025 + 1 + 254 = 65280, which fits and yields 255.
U16x8 Div255x8(U16x8 x) { return (x + 1 + (x >> 8)) >> 8; }

// Weights must be 0..255, or inv wraps around. As w + inv is 255, each weighted sum is at most 255
// * 255, within the range of Div255x8.
U16x8 Blend8(U16x8 dst, U16x8 r, U16x8 g, U16x8 b, U16x8 w) {
    const U16x8 inv = 255 - w;
    const U16x8 r5 = dst >> 11, g6 = (dst >> 5) & 63, b5 = dst & 31;
    const U16x8 outR = Div255x8(r * w + ((r5 << 3) | (r5 >> 2)) * inv);
    const U16x8 outG = Div255x8(g * w + ((g6 << 2) | (g6 >> 4)) * inv);
    const U16x8 outB = Div255x8(b * w + ((b5 << 3) | (b5 >> 2)) * inv);
    return (outR >> 3) << 11 | (outG >> 2) << 5 | outB >> 3;
}

// Copying through memcpy lets p have any alignment; a row may start drawing at any column.
U16x8 Load8(const uint16_t* p) {
    U16x8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Widens each byte to a 16-bit lane, leaving room for the products with weights and brightness.
U16x8 Load8(const uint8_t* p) {
    using U8x8 = uint8_t __attribute__((vector_size(8)));
    U8x8 v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_convertvector(v, U16x8);
}

void Store8(uint16_t* p, U16x8 v) { std::memcpy(p, &v, sizeof v); }

// The source of one row of a picture: its planes from the first pixel drawn.
struct RowSource {
    const uint8_t *r, *g, *b, *a;
};

// Eight pixels of a picture over d, with the blend parameter, the
// brightness and (when transparent) each pixel's own alpha.
void BlendPicture8(uint16_t* d, const RowSource& s, int i, int param, bool transparent, const int bright[3],
                   bool fullBrightness) {
    U16x8 r = Load8(s.r + i), g = Load8(s.g + i), b = Load8(s.b + i);
    // Brightness dims the source colour and not the back buffer: 200 at brightness 128 becomes
    // 25600 / 255, cut to 100.
    if (!fullBrightness) {
        r = Div255x8(r * static_cast<uint16_t>(bright[0]));
        g = Div255x8(g * static_cast<uint16_t>(bright[1]));
        b = Div255x8(b * static_cast<uint16_t>(bright[2]));
    }
    // Adding 127 rounds the division: param 128 with alpha 128 gives 16384 + 127 = 16511, so
    // weight 64. Without transparent the alpha plane is ignored and param alone is the weight.
    const U16x8 w = transparent ? Div255x8(Load8(s.a + i) * static_cast<uint16_t>(param) + 127)
                                : U16x8{} + static_cast<uint16_t>(param);
    Store8(d + i, Blend8(Load8(d + i), r, g, b, w));
}

// One row of n pixels. The last few, short of eight, go through a copy with
// room for eight, so one routine serves every pixel.
void BlendPictureRow(uint16_t* d, const RowSource& s, int n, int param, bool transparent) {
    const int* bright = core::drawState.bright;
    const bool full = bright[0] == 255 && bright[1] == 255 && bright[2] == 255;
    int i = 0;
    for (; i + 8 <= n; i += 8) BlendPicture8(d, s, i, param, transparent, bright, full);
    // For n = 19, two full steps cover 16 pixels and rest is 3. Working on copies keeps the last
    // step from reading past the planes or changing back-buffer pixels beyond the span; the spare
    // lanes are blended too but never copied back.
    const int rest = n - i;
    if (rest == 0) return;
    uint8_t r[8] = {}, g[8] = {}, b[8] = {}, a[8] = {};
    uint16_t out[8] = {};
    std::memcpy(r, s.r + i, rest);
    std::memcpy(g, s.g + i, rest);
    std::memcpy(b, s.b + i, rest);
    std::memcpy(a, s.a + i, rest);
    std::memcpy(out, d + i, sizeof(uint16_t) * rest);
    BlendPicture8(out, RowSource{r, g, b, a}, 0, param, transparent, bright, full);
    std::memcpy(d + i, out, sizeof(uint16_t) * rest);
}

}  // namespace

void core::CompositeMask(int x, int y, const uint8_t* mask, int stride, const std::vector<MaskRun>& runs,
                         int r, int g, int b) {
    const int param = drawState.blendParam;
    // At param 0 every weight is 0, and blending would store each pixel back unchanged.
    if (param == 0) return;
    // The mask has one colour, so brightness is applied once here and the loops below use the
    // dimmed values.
    r = r * drawState.bright[0] / 255;
    g = g * drawState.bright[1] / 255;
    b = b * drawState.bright[2] / 255;
    const uint16_t solid = Pack565(r, g, b);
    const U16x8 rv = U16x8{} + static_cast<uint16_t>(r), gv = U16x8{} + static_cast<uint16_t>(g),
                bv = U16x8{} + static_cast<uint16_t>(b);
    for (const MaskRun& run : runs) {
        const long row = static_cast<long>(y) + run.y;
        if (row < 0 || row >= SCREEN_HEIGHT) continue;
        // x0 and x1 are mask columns, clipped in screen coordinates and shifted back. With x = -5
        // and a run of 2..12 they become 5 and 12, landing on screen columns 0 to 6.
        const int x0 = std::max<long>(static_cast<long>(x) + run.x0, 0) - x;
        const int x1 = std::min<long>(static_cast<long>(x) + run.x1, SCREEN_WIDTH) - x;
        if (x0 >= x1) continue;
        const uint8_t* m = mask + static_cast<size_t>(run.y) * stride;
        uint16_t* d = backBuffer + row * SCREEN_WIDTH;
        // Weight 255 everywhere yields the source colour exactly, so the old pixels need not be
        // read. At a lower param a solid run still has to blend.
        if (run.solid && param == 255) {
            std::fill(d + (x + x0), d + (x + x1), solid);
            continue;
        }
        int i = x0;
        for (; i + 8 <= x1; i += 8) {
            const U16x8 w = Div255x8(Load8(m + i) * static_cast<uint16_t>(param) + 127);
            Store8(d + x + i, Blend8(Load8(d + x + i), rv, gv, bv, w));
        }
        // The last pixels of a run use the scalar forms of the same formulas, so the result does
        // not depend on where the groups of eight fall.
        for (; i < x1; ++i) d[x + i] = BlendPixel(d[x + i], r, g, b, Weight(param, m[i]));
    }
}

void core::ImagesStop() { images.Clear(); }

// Returns a handle for DrawImage, or -1 when the library is not running or the file cannot be read
// or decoded. The pixels are moved into the table, which owns them until it is cleared.
int LoadImageFile(const char* path, int) {
    if (!core::running) return -1;
    std::vector<uint8_t> bytes;
    Image image;
    if (!core::ReadMediaFile(path, &bytes) || !DecodePng(bytes, &image)) return -1;
    return images.Add(std::move(image));
}

int DrawImage(int x, int y, int handle, int transparent) {
    // The pointer refers into the table's vector, so it must not be kept across a load or a clear.
    const Image* image = images.Find(handle);
    if (!image) return -1;
    int sx, sy, cw, ch;
    if (!Clip(x, y, image->width, image->height, &sx, &sy, &cw, &ch)) return 0;
    const int param = core::drawState.blendParam;
    if (param == 0) return 0;
    const int* bright = core::drawState.bright;
    // The transparent flag need not be tested: rgb565 exists just for pictures whose alpha is 255
    // throughout, and there blending at full weight gives the same pixels.
    const bool copy = param == 255 && !image->rgb565.empty() && bright[0] == 255 && bright[1] == 255 &&
                      bright[2] == 255;
    const size_t plane = static_cast<size_t>(image->width) * image->height;
    for (int row = 0; row < ch; ++row) {
        // Offset of the row's first visible pixel within one plane. For a 100 by 50 picture with
        // sx = 10 and sy = 2 it is 210, and the matching alpha byte is at 3 * 5000 + 210 = 15210.
        const size_t at = static_cast<size_t>(sy + row) * image->width + sx;
        uint16_t* d = core::backBuffer + static_cast<size_t>(y + sy + row) * SCREEN_WIDTH + x + sx;
        if (copy) {
            std::memcpy(d, image->rgb565.data() + at, sizeof(uint16_t) * cw);
        } else {
            const uint8_t* p = image->planes.data() + at;
            BlendPictureRow(d, RowSource{p, p + plane, p + 2 * plane, p + 3 * plane}, cw, param, transparent != 0);
        }
    }
    return 0;
}

int SetBlendMode(int mode, int param) {
    // Any nonzero mode is stored as its parameter alone, so mode 2 at 128 reads back as mode 1 at
    // 128, and mode 1 at 255 reads back as mode 0.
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
    // Kept within 0..255 because the 16-bit products in BlendPicture8 rely on it.
    core::drawState.bright[0] = core::Clamp255(r);
    core::drawState.bright[1] = core::Clamp255(g);
    core::drawState.bright[2] = core::Clamp255(b);
    return 0;
}

// Returns the colour already in the screen's format, with the low bits dropped: (255, 128, 0)
// becomes 31, 32, 0, packed as 0xFC00.
uint32_t MakeColor(int r, int g, int b) {
    return core::Pack565(core::Clamp255(r), core::Clamp255(g), core::Clamp255(b));
}

int DeleteAllImages(int) {
    if (!core::running) return -1;
    // Frees the pixels and makes every handle given out so far invalid; drawing with one returns
    // -1.
    images.Clear();
    return 0;
}

namespace {

// Encodes RGB rows as a PNG file at a UTF-8 path. false on any failure, and
// no partial file is left behind.
bool WritePngRgb(const std::string& pathUtf8, const uint8_t* rgb, int width, int height) {
    FILE* f = std::fopen(pathUtf8.c_str(), "wb");
    if (!f) return false;
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    png.format = PNG_FORMAT_RGB;
    const bool written = png_image_write_to_stdio(&png, f, 0, rgb, 0, nullptr) != 0;
    // Closing flushes buffered data and can fail itself, so its result counts as much as the
    // write's. It runs before the remove in either case.
    const bool closed = std::fclose(f) == 0;
    if (written && closed) return true;
    std::remove(pathUtf8.c_str());
    return false;
}

// x2 and y2 are exclusive. An empty region or one reaching off the screen is refused with -1, not
// clipped.
int SaveRegion(int x1, int y1, int x2, int y2, const std::string& pathUtf8) {
    if (!core::running || x1 < 0 || y1 < 0 || x2 > SCREEN_WIDTH ||
        y2 > SCREEN_HEIGHT || x2 <= x1 || y2 <= y1)
        return -1;
    const int w = x2 - x1, h = y2 - y1;
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    uint8_t* o = rgb.data();
    for (int y = y1; y < y2; ++y) {
        // Channels are widened by repeating their top bits, so full 31 or 63 becomes 255 and 0
        // stays 0.
        for (int x = x1; x < x2; ++x) {
            const uint16_t p = core::backBuffer[y * SCREEN_WIDTH + x];
            *o++ = static_cast<uint8_t>(core::Expand5(p >> 11));
            *o++ = static_cast<uint8_t>(core::Expand6((p >> 5) & 63));
            *o++ = static_cast<uint8_t>(core::Expand5(p & 31));
        }
    }
    return WritePngRgb(pathUtf8, rgb.data(), w, h) ? 0 : -1;
}

}  // namespace

int SaveScreenRegionToPng(int x1, int y1, int x2, int y2, const char* path, int) {
    // The null test comes before the path conversion; the Shift-JIS path becomes a native one
    // there.
    if (!path) return -1;
    return SaveRegion(x1, y1, x2, y2, sjis::NativePath(path));
}

const uint16_t* BackBufferPixels() { return core::backBuffer; }

int SaveBackBufferPng(const char* pathUtf8) {
    return SaveRegion(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, pathUtf8);
}

// Images and the software compositor: everything is drawn into the 640 by
// 480 back buffer of 5-6-5 pixels by the rule written in lib.h.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core.h"
#include "headless.h"
#include "lib.h"
#include "sjis.h"

namespace core {

uint16_t backBuffer[kScreenWidth * kScreenHeight];
DrawState drawState;

}  // namespace core

namespace {

struct Image {
    int width = 0, height = 0;
    bool opaque = false;        // every alpha is 255
    std::vector<uint8_t> rgba;  // width * height * 4
};

core::HandleTable<Image> images(1 << 24);

// Brightness as lookup tables: lut[c][v] = v * bright[c] / 255.
struct BrightnessLut {
    uint8_t v[3][256];
    bool identity;
    BrightnessLut() {
        const auto& br = core::drawState.bright;
        identity = br[0] == 255 && br[1] == 255 && br[2] == 255;
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 256; ++i) v[c][i] = static_cast<uint8_t>(i * br[c] / 255);
    }
};

// The clipped span of a w by h rectangle at (x, y): sets the first source
// column and row and the visible size; false when nothing shows.
bool Clip(int x, int y, int w, int h, int* sx, int* sy, int* cw, int* ch) {
    const long x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    const long x1 = std::min<long>(static_cast<long>(x) + w, core::kScreenWidth);
    const long y1 = std::min<long>(static_cast<long>(y) + h, core::kScreenHeight);
    if (x1 <= x0 || y1 <= y0) return false;
    *sx = static_cast<int>(x0 - x);
    *sy = static_cast<int>(y0 - y);
    *cw = static_cast<int>(x1 - x0);
    *ch = static_cast<int>(y1 - y0);
    return true;
}

bool DecodePng(const std::vector<uint8_t>& bytes, Image* image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return false;
    png.format = PNG_FORMAT_RGBA;
    if (png.width == 0 || png.height == 0 || png.width > 16384 || png.height > 16384) {
        png_image_free(&png);
        return false;
    }
    image->width = static_cast<int>(png.width);
    image->height = static_cast<int>(png.height);
    image->rgba.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image->rgba.data(), 0, nullptr)) {
        png_image_free(&png);
        return false;
    }
    image->opaque = true;
    for (size_t i = 3; i < image->rgba.size() && image->opaque; i += 4) image->opaque = image->rgba[i] == 255;
    return true;
}

// One row of an opaque picture at one weight w (0 < w < 255), as a fading
// background is drawn: no branch in the loop, so the compiler vectorises it.
template <bool kBrightness>
void BlendRowUniform(uint16_t* d, const uint8_t* s, int n, int w, const BrightnessLut& lut) {
    for (int i = 0; i < n; ++i, s += 4) {
        int r = s[0], g = s[1], b = s[2];
        if constexpr (kBrightness) {
            r = lut.v[0][r];
            g = lut.v[1][g];
            b = lut.v[2][b];
        }
        d[i] = core::BlendPixel(d[i], r, g, b, w);
    }
}

// One row with each pixel's own alpha.
void BlendRow(uint16_t* d, const uint8_t* s, int n, int param, bool transparent, const BrightnessLut& lut) {
    for (int i = 0; i < n; ++i, s += 4) {
        const int w = core::Weight(param, transparent ? s[3] : 255);
        if (w == 0) continue;
        const int r = lut.v[0][s[0]], g = lut.v[1][s[1]], b = lut.v[2][s[2]];
        d[i] = w == 255 ? core::Pack565(r, g, b) : core::BlendPixel(d[i], r, g, b, w);
    }
}

}  // namespace

void core::CompositeMask(int x, int y, const uint8_t* mask, int stride, const std::vector<MaskRun>& runs,
                         int r, int g, int b) {
    const int param = drawState.blendParam;
    if (param == 0) return;
    r = r * drawState.bright[0] / 255;
    g = g * drawState.bright[1] / 255;
    b = b * drawState.bright[2] / 255;
    const uint16_t solid = Pack565(r, g, b);
    for (const MaskRun& run : runs) {
        const long row = static_cast<long>(y) + run.y;
        if (row < 0 || row >= kScreenHeight) continue;
        const int x0 = std::max<long>(static_cast<long>(x) + run.x0, 0) - x;
        const int x1 = std::min<long>(static_cast<long>(x) + run.x1, kScreenWidth) - x;
        if (x0 >= x1) continue;
        const uint8_t* m = mask + static_cast<size_t>(run.y) * stride;
        uint16_t* d = backBuffer + row * kScreenWidth;
        if (run.solid && param == 255) {
            std::fill(d + (x + x0), d + (x + x1), solid);
            continue;
        }
        for (int i = x0; i < x1; ++i) {
            const int w = Weight(param, m[i]);
            if (w == 255)
                d[x + i] = solid;
            else if (w != 0)
                d[x + i] = BlendPixel(d[x + i], r, g, b, w);
        }
    }
}

void core::ImagesStop() { images.Clear(); }

int LoadImageFile(const char* path, int) {
    if (!core::running) return -1;
    std::vector<uint8_t> bytes;
    Image image;
    if (!core::ReadMediaFile(path, &bytes) || !DecodePng(bytes, &image)) return -1;
    return images.Add(std::move(image));
}

int DrawImage(int x, int y, int handle, int transparent) {
    const Image* image = images.Find(handle);
    if (!image) return -1;
    int sx, sy, cw, ch;
    if (!Clip(x, y, image->width, image->height, &sx, &sy, &cw, &ch)) return 0;
    const int param = core::drawState.blendParam;
    if (param == 0) return 0;
    const BrightnessLut lut;
    const int uniformWeight = image->opaque || !transparent ? param : -1;
    for (int row = 0; row < ch; ++row) {
        const uint8_t* s = image->rgba.data() + (static_cast<size_t>(sy + row) * image->width + sx) * 4;
        uint16_t* d = core::backBuffer + static_cast<size_t>(y + sy + row) * core::kScreenWidth + x + sx;
        if (uniformWeight < 0 || uniformWeight == 255)
            BlendRow(d, s, cw, param, transparent != 0, lut);
        else if (lut.identity)
            BlendRowUniform<false>(d, s, cw, uniformWeight, lut);
        else
            BlendRowUniform<true>(d, s, cw, uniformWeight, lut);
    }
    return 0;
}

int SetBlendMode(int mode, int param) {
    core::drawState.blendParam = mode == 0 ? 255 : core::Clamp255(param);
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
    images.Clear();
    return 0;
}

bool core::WritePngRgb(const std::string& pathUtf8, const uint8_t* rgb, int width, int height) {
    FILE* f = std::fopen(pathUtf8.c_str(), "wb");
    if (!f) return false;
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    png.format = PNG_FORMAT_RGB;
    const bool written = png_image_write_to_stdio(&png, f, 0, rgb, 0, nullptr) != 0;
    const bool closed = std::fclose(f) == 0;
    if (written && closed) return true;
    std::remove(pathUtf8.c_str());
    return false;
}

namespace {

int SaveRegion(int x1, int y1, int x2, int y2, const std::string& pathUtf8) {
    if (!core::running || x1 < 0 || y1 < 0 || x2 > core::kScreenWidth ||
        y2 > core::kScreenHeight || x2 <= x1 || y2 <= y1)
        return -1;
    const int w = x2 - x1, h = y2 - y1;
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    uint8_t* o = rgb.data();
    for (int y = y1; y < y2; ++y) {
        for (int x = x1; x < x2; ++x) {
            const uint16_t p = core::backBuffer[y * core::kScreenWidth + x];
            *o++ = static_cast<uint8_t>(core::Expand5(p >> 11));
            *o++ = static_cast<uint8_t>(core::Expand6((p >> 5) & 63));
            *o++ = static_cast<uint8_t>(core::Expand5(p & 31));
        }
    }
    return core::WritePngRgb(pathUtf8, rgb.data(), w, h) ? 0 : -1;
}

}  // namespace

int SaveScreenRegionToPng(int x1, int y1, int x2, int y2, const char* path, int) {
    if (!path) return -1;
    return SaveRegion(x1, y1, x2, y2, sjis::NativePath(path));
}

const uint16_t* BackBufferPixels() { return core::backBuffer; }

int SaveBackBufferPng(const char* pathUtf8) {
    return SaveRegion(0, 0, core::kScreenWidth, core::kScreenHeight, pathUtf8);
}

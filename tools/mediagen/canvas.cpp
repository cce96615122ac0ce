/*
 * Draws antialiased shapes onto a canvas of float pixels and saves it as a dithered PNG. A shape
 * is a function giving the signed distance to its outline, negative inside; Fill turns the
 * distance at a pixel's centre into coverage, and Blend lays the paint over what is there. The
 * pixels hold colour already multiplied by alpha, which At undoes before SavePng reduces it to 5,
 * 6 and 5 bits. Outline, Grow and Cut wrap other shapes, so they can be nested before filling.
 */
#include "canvas.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace mediagen {

// Only the colour channels are scaled from 0..255; alpha is already 0 to 1.
Rgba Rgb8(int r, int g, int b, float a) { return {r / 255.0f, g / 255.0f, b / 255.0f, a}; }

// t is not clamped: 0 gives x, 1 gives y, and values outside go past them.
Rgba Mix(Rgba x, Rgba y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

Canvas::Canvas(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, Rgba{0, 0, 0, 0}) {}

// Source-over, with c not yet multiplied by alpha. White at half coverage on an empty pixel stores
// 0.5 in all four channels, which At reads back as white with alpha 0.5. The position is not
// checked, so callers must clip.
void Canvas::Blend(int x, int y, Rgba c, float coverage) {
    const float a = std::clamp(c.a * coverage, 0.0f, 1.0f);
    if (a <= 0) return;
    Rgba& d = pixels_[static_cast<size_t>(y) * width_ + x];
    d.r = c.r * a + d.r * (1 - a);
    d.g = c.g * a + d.g * (1 - a);
    d.b = c.b * a + d.b * (1 - a);
    d.a = a + d.a * (1 - a);
}

void Canvas::Fill(const Box& bounds, const Sdf& shape, const Paint& paint) {
    // The box is widened by a pixel on each side so that the soft rim is not cut off: bounds from
    // 2.3 to 5.6 visit pixels 1 to 6. What the shape has beyond that is not drawn.
    const int x0 = std::max(0, static_cast<int>(std::floor(bounds.x0)) - 1);
    const int y0 = std::max(0, static_cast<int>(std::floor(bounds.y0)) - 1);
    const int x1 = std::min(width_, static_cast<int>(std::ceil(bounds.x1)) + 1);
    const int y1 = std::min(height_, static_cast<int>(std::ceil(bounds.y1)) + 1);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const float px = x + 0.5f, py = y + 0.5f;
            // A centre on the outline gets half coverage, one half a pixel inside gets all and
            // half a pixel outside none. This holds only for distances measured in pixels.
            const float coverage = std::clamp(0.5f - shape(px, py), 0.0f, 1.0f);
            if (coverage > 0) Blend(x, y, paint(px, py), coverage);
        }
}

void Canvas::Fill(const Box& bounds, const Sdf& shape, Rgba colour) {
    Fill(bounds, shape, [colour](float, float) { return colour; });
}

void Canvas::FillAll(const Paint& paint) {
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) Blend(x, y, paint(x + 0.5f, y + 0.5f), 1);
}

void Canvas::FillMask(int x, int y, int w, int h, const std::vector<float>& mask, const Paint& paint) {
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const int px = x + i, py = y + j;
            // Pixels off the canvas are skipped one by one, so the mask may hang over any side
            // while its index still follows its own rows.
            if (px < 0 || py < 0 || px >= width_ || py >= height_) continue;
            const float coverage = mask[static_cast<size_t>(j) * w + i];
            if (coverage > 0) Blend(px, py, paint(px + 0.5f, py + 0.5f), coverage);
        }
}

Rgba Canvas::At(int x, int y) const {
    const Rgba& p = pixels_[static_cast<size_t>(y) * width_ + x];
    // An empty pixel has no colour to recover, and dividing by its alpha would fail.
    if (p.a <= 0) return {0, 0, 0, 0};
    return {p.r / p.a, p.g / p.a, p.b / p.a, p.a};
}

namespace {

// 8 by 8 ordered-dither thresholds.
float Bayer(int x, int y) {
    static const int MATRIX[8][8] = {
        {0, 32, 8, 40, 2, 34, 10, 42},   {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
        {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
        {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};
    // The half step keeps thresholds strictly between 0 and 1, from 0.5/64 to 63.5/64, so a colour
    // exactly on a level is not moved. The pattern repeats every 8 pixels.
    return (MATRIX[y & 7][x & 7] + 0.5f) / 64.0f;
}

// One channel on a grid of 2^bits levels, written back as the 8-bit value
// that the back buffer expands that level to, so the game sees exactly the
// dithered level.
uint8_t Quantize(float v, int bits, float threshold) {
    const int top = (1 << bits) - 1;
    // The threshold decides which way a value between levels goes: 0.5 at 5 bits is 15.5, which
    // becomes 15 for thresholds below a half and 16 for the rest, so an even area mixes both
    // equally.
    const int q = std::clamp(static_cast<int>(std::floor(std::clamp(v, 0.0f, 1.0f) * top + threshold)), 0, top);
    // The top bits are repeated below, so the range reaches 255: 5-bit level 16 gives 128 + 4 =
    // 132, and 31 gives 255.
    return static_cast<uint8_t>(bits == 5 ? (q << 3) | (q >> 2) : (q << 2) | (q >> 4));
}

// Rows unfiltered and deflated at the strongest level: the dithered pictures
// repeat their patterns, so this packs them smaller than filtered rows do
// and decodes in about two thirds of the time (no filter to undo, longer
// matches).
bool WritePng(const std::string& path, const uint8_t* bytes, int width, int height, int channels,
              std::string* error) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // On an error libpng jumps back to this setjmp, which then returns non-zero. ok turns false,
    // the writing is skipped and the cleanup below still runs.
    bool ok = png && info && !setjmp(png_jmpbuf(png));
    if (ok) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_compression_level(png, 9);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y)
            png_write_row(png, bytes + static_cast<size_t>(y) * width * channels);
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    // fclose is on the left so that it runs even when writing has already failed.
    ok = std::fclose(file) == 0 && ok;
    if (!ok) *error = path + ": cannot write the picture";
    return ok;
}

}  // namespace

bool Canvas::SavePng(const std::string& path, bool opaque, std::string* error) const {
    const int channels = opaque ? 3 : 4;
    std::vector<uint8_t> bytes(static_cast<size_t>(width_) * height_ * channels);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            const Rgba c = At(x, y);
            const float t = Bayer(x, y);
            uint8_t* out = &bytes[(static_cast<size_t>(y) * width_ + x) * channels];
            out[0] = Quantize(c.r, 5, t);
            out[1] = Quantize(c.g, 6, t);
            out[2] = Quantize(c.b, 5, t);
            // Alpha keeps its 8 bits and is not dithered. In an opaque picture it is dropped, so a
            // half-transparent pixel is written in its full colour and an empty one in black.
            if (!opaque) out[3] = static_cast<uint8_t>(std::lround(std::clamp(c.a, 0.0f, 1.0f) * 255));
        }
    return WritePng(path, bytes.data(), width_, height_, channels, error);
}

// ---------------------------------------------------------------------------
// Shapes, after the usual closed forms for signed distances.

namespace {

struct Local {
    float x, y;
};
// The point in the shape's own frame: centred and turned back by angle.
Local ToLocal(float x, float y, float cx, float cy, float angle) {
    const float dx = x - cx, dy = y - cy;
    const float c = std::cos(angle), s = std::sin(angle);
    // With y pointing down, a positive angle turns the shape counterclockwise on screen: at a
    // quarter turn the point straight above the centre lands on the shape's positive x axis.
    return {dx * c - dy * s, dx * s + dy * c};
}

float Length(float x, float y) { return std::sqrt(x * x + y * y); }

}  // namespace

Sdf Circle(float cx, float cy, float r) {
    return [=](float x, float y) { return Length(x - cx, y - cy) - r; };
}

Sdf Ellipse(float cx, float cy, float rx, float ry) {
    // Scaled circle distance: exact on the axes, close enough elsewhere for
    // the gentle shapes it draws.
    const float k = std::min(rx, ry);
    return [=](float x, float y) {
        const float nx = (x - cx) / rx, ny = (y - cy) / ry;
        return (Length(nx, ny) - 1) * k;
    };
}

Sdf RoundedBox(float cx, float cy, float halfW, float halfH, float radius, float angle) {
    return [=](float x, float y) {
        const Local p = ToLocal(x, y, cx, cy, angle);
        // Distances past an inner box that is smaller by the radius. With halves 10 and 6 and
        // radius 2, the point (12, 0) gives qx = 4 and qy = -4, so the result is 4 + 0 - 2 = 2.
        // The radius should not exceed the smaller half.
        const float qx = std::abs(p.x) - halfW + radius, qy = std::abs(p.y) - halfH + radius;
        return Length(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - radius;
    };
}

Sdf Star(float cx, float cy, float outer, float inner, int points, float angle) {
    const float pi = 3.14159265f;
    // Half the angle from tip to tip, 36 degrees for five points.
    const float sector = pi / points;
    // Outline corner points of one half sector: tip at angle 0, notch at sector.
    const float ax = outer, ay = 0;
    const float bx = inner * std::cos(sector), by = inner * std::sin(sector);
    return [=](float x, float y) {
        // The extra quarter turn makes a tip point straight up when angle is 0.
        const Local p = ToLocal(x, y, cx, cy, angle + pi / 2);
        float a = std::atan2(p.y, p.x);
        const float r = Length(p.x, p.y);
        // Folds every direction into one half sector. With five points 100 degrees becomes 28,
        // while 50 is past the notch and is mirrored to 22.
        a = std::fmod(std::abs(a), 2 * sector);
        if (a > sector) a = 2 * sector - a;
        const float px = r * std::cos(a), py = r * std::sin(a);
        // Distance to segment a-b, signed by which side of it the point is.
        const float ex = bx - ax, ey = by - ay;
        const float t = std::clamp(((px - ax) * ex + (py - ay) * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
        const float d = Length(px - ax - ex * t, py - ay - ey * t);
        // Negative on the centre's side: at the centre it is -outer * by.
        const float side = (px - ax) * ey - (py - ay) * ex;
        return side < 0 ? -d : d;
    };
}

Sdf Heart(float cx, float cy, float size, float angle) {
    return [=](float x, float y) {
        const Local l = ToLocal(x, y, cx, cy, angle);
        // Unit heart with its point at the bottom, about 1 wide and 1 tall.
        float px = std::abs(l.x / size);
        // Flips y so that it grows upwards; the point of the heart lies 0.55 of the size below the
        // centre.
        const float py = 0.55f - l.y / size;
        float d;
        if (py + px > 1.0f) {
            // In the region above this diagonal the nearest outline is the round lobe, a circle
            // about (0.25, 0.75).
            d = Length(px - 0.25f, py - 0.75f) - std::sqrt(2.0f) / 4;
        } else {
            // The nearest place on the straight side, the diagonal from the point of the heart.
            // The max stops it from running below that point.
            const float m = 0.5f * std::max(px + py, 0.0f);
            // The nearer of the notch at (0, 1) and the straight side counts; left of the diagonal
            // is inside.
            d = std::sqrt(std::min(Length(px, py - 1) * Length(px, py - 1), Length(px - m, py - m) * Length(px - m, py - m))) *
                (px - py < 0 ? -1.0f : 1.0f);
        }
        // Back from the unit heart to pixels, which Fill's coverage needs.
        return d * size;
    };
}

Sdf Diamond(float cx, float cy, float halfW, float halfH, float angle) {
    return [=](float x, float y) {
        const Local l = ToLocal(x, y, cx, cy, angle);
        const float px = std::abs(l.x), py = std::abs(l.y);
        // Distance to the edge from (halfW, 0) to (0, halfH).
        const float ex = -halfW, ey = halfH;
        const float t = std::clamp(((px - halfW) * ex + py * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
        const float d = Length(px - halfW - ex * t, py - ey * t);
        // The sum is 1 on the edge: with halves 4 and 8 the point (1, 2) gives 0.25 + 0.25, so it
        // is inside.
        return px / halfW + py / halfH < 1 ? -d : d;
    };
}

Sdf Capsule(float ax, float ay, float bx, float by, float r) {
    return [=](float x, float y) {
        const float ex = bx - ax, ey = by - ay;
        const float len2 = ex * ex + ey * ey;
        // When both ends coincide, t stays 0 instead of dividing by zero, and the capsule is a
        // circle.
        const float t = len2 > 0 ? std::clamp(((x - ax) * ex + (y - ay) * ey) / len2, 0.0f, 1.0f) : 0.0f;
        return Length(x - ax - ex * t, y - ay - ey * t) - r;
    };
}

Sdf Outline(Sdf shape, float w) {
    // The band is centred on the old outline, w / 2 to either side, so it reaches beyond the
    // shape's own bounds.
    return [shape, w](float x, float y) { return std::abs(shape(x, y)) - w / 2; };
}

Sdf Grow(Sdf shape, float d) {
    // A positive d widens the shape by that many pixels and a negative one shrinks it; the bounds
    // given to Fill must allow for it.
    return [shape, d](float x, float y) { return shape(x, y) - d; };
}

Sdf Cut(Sdf a, Sdf b) {
    // Inside only where a is inside and b is not: 3 pixels inside a and 1 inside b gives max(-3,
    // 1) = 1, outside.
    return [a, b](float x, float y) { return std::max(a(x, y), -b(x, y)); };
}

Box Around(float cx, float cy, float r) { return {cx - r, cy - r, cx + r, cy + r}; }

// The state must not be zero, as the shifts would then return zero for ever. The same start gives
// the same sequence.
uint32_t Scatter::Next() {
    // xorshift32
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
}

// Dropping 8 bits leaves 24, which a float holds exactly, and dividing by 2^24 makes a fraction of
// them: 8388608 is a half, so a range of 2 to 6 gives 4.
float Scatter::Uniform(float lo, float hi) { return lo + (hi - lo) * (Next() >> 8) / 16777216.0f; }

}  // namespace mediagen

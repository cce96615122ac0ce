// A small RGBA painter for the game's pictures: shapes given as signed
// distance functions, filled with anti-aliased edges, and PNG output.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mediagen {

// A colour with straight (not premultiplied) alpha, channels 0..1.
struct Rgba {
    float r = 0, g = 0, b = 0, a = 1;
};
// 8-bit channels, as colours are usually written down.
Rgba Rgb8(int r, int g, int b, float a = 1);
Rgba Mix(Rgba x, Rgba y, float t);

// Distance in pixels from the shape's outline: negative inside.
using Sdf = std::function<float(float x, float y)>;
// The colour of a shape at a point.
using Paint = std::function<Rgba(float x, float y)>;

struct Box {
    float x0, y0, x1, y1;
};

class Canvas {
public:
    Canvas(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    // Paints the shape over what is there; only pixels inside bounds are
    // visited. The edge is smoothed over one pixel.
    void Fill(const Box& bounds, const Sdf& shape, const Paint& paint);
    void Fill(const Box& bounds, const Sdf& shape, Rgba colour);
    // Paints every pixel.
    void FillAll(const Paint& paint);
    // Paints a coverage mask (0..1 per pixel, w by h) with its top-left
    // corner at (x, y).
    void FillMask(int x, int y, int w, int h, const std::vector<float>& mask, const Paint& paint);
    Rgba At(int x, int y) const;
    // Writes the picture as 8-bit PNG, RGB when opaque is true, else RGBA.
    // The colours are dithered to the 5-6-5 grid of the game's back buffer,
    // so that gradients do not band there. Returns false and says why on
    // failure.
    bool SavePng(const std::string& path, bool opaque, std::string* error) const;

private:
    void Blend(int x, int y, Rgba c, float coverage);
    int width_, height_;
    std::vector<Rgba> pixels_;  // premultiplied
};

// Shapes. Angles are in radians, counter-clockwise on screen.
Sdf Circle(float cx, float cy, float r);
Sdf RoundedBox(float cx, float cy, float halfW, float halfH, float radius, float angle = 0);
Sdf Star(float cx, float cy, float outer, float inner, int points, float angle = 0);
Sdf Heart(float cx, float cy, float size, float angle = 0);
Sdf Diamond(float cx, float cy, float halfW, float halfH, float angle = 0);
Sdf Capsule(float ax, float ay, float bx, float by, float r);
Sdf Ellipse(float cx, float cy, float rx, float ry);
// The band of width w along the outline of a shape.
Sdf Outline(Sdf shape, float w);
// The shape grown by d pixels (negative shrinks).
Sdf Grow(Sdf shape, float d);
// Everything inside a but outside b.
Sdf Cut(Sdf a, Sdf b);
Box Around(float cx, float cy, float r);

// A small deterministic random source for scattering decorations.
class Scatter {
public:
    explicit Scatter(uint32_t seed) : state_(seed ? seed : 1) {}
    uint32_t Next();
    float Uniform(float lo, float hi);
    int Pick(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }

private:
    uint32_t state_;
};

}  // namespace mediagen

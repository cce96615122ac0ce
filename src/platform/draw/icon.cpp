/*
 * Draws a picture from formulas rather than stored pixels. RenderIcon takes a grid of points in
 * each pixel and asks Sample for the colour at each. Sample layers shapes from back to front with
 * Over, using RoundedBox for the card, and RenderIcon averages the results into RGBA bytes.
 */
#include "platform/draw/icon.h"

#include <algorithm>
#include <cmath>

namespace {

struct Rgba {
    float r, g, b, a;
};

// Paints colour c over *dst with coverage a (0..1).
void Over(Rgba* dst, Rgba c, float a) {
    a *= c.a;
    const float out = a + dst->a * (1 - a);
    // With no coverage at all there is nothing to divide by, so *dst stays as it was.
    if (out <= 0) return;
    dst->r = (c.r * a + dst->r * dst->a * (1 - a)) / out;
    dst->g = (c.g * a + dst->g * dst->a * (1 - a)) / out;
    dst->b = (c.b * a + dst->b * dst->a * (1 - a)) / out;
    dst->a = out;
}

// Signed distance to a rounded rectangle centred at the origin.
float RoundedBox(float x, float y, float hw, float hh, float r) {
    // Negative inside, 0 on the edge. With hw 0.40, hh 0.47 and r 0.10, the point (0.40, 0) gives
    // qx 0.10 and qy -0.37, so 0.10 + 0 - 0.10 = 0.
    const float qx = std::fabs(x) - hw + r, qy = std::fabs(y) - hh + r;
    const float ox = std::max(qx, 0.f), oy = std::max(qy, 0.f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.f) - r;
}

// The icon at a point of the unit square (0..1 both ways).
Rgba Sample(float u, float v) {
    Rgba p{0, 0, 0, 0};
    const float x = u - 0.5f, y = v - 0.5f;
    const Rgba pink{1.f, 0.5f, 1.f, 1}, cream{1.f, 0.97f, 0.88f, 1}, red{0.9f, 0.1f, 0.15f, 1};
    const Rgba potato{0.93f, 0.74f, 0.38f, 1}, dark{0.25f, 0.15f, 0.1f, 1}, cheek{1.f, 0.45f, 0.55f, 1};
    // Later shapes cover earlier ones, so the order matters.
    if (RoundedBox(x, y, 0.40f, 0.47f, 0.10f) < 0) Over(&p, red, 1);
    if (RoundedBox(x, y, 0.36f, 0.43f, 0.07f) < 0) Over(&p, pink, 1);
    if (RoundedBox(x, y, 0.31f, 0.38f, 0.05f) < 0) Over(&p, cream, 1);
    const float bx = x / 0.27f, by = (y - 0.03f) / 0.24f;
    if (bx * bx + by * by < 1) Over(&p, potato, 1);
    for (float side : {-1.f, 1.f}) {
        const float ex = x - side * 0.09f, ey = y + 0.01f;
        if (ex * ex + ey * ey < 0.035f * 0.035f) Over(&p, dark, 1);
        const float cx = x - side * 0.16f, cy = y - 0.08f;
        if (cx * cx + cy * cy < 0.04f * 0.04f) Over(&p, cheek, 0.8f);
    }
    const float mx = x, my = y - 0.08f;  // a small smile
    const float d = std::sqrt(mx * mx + my * my);
    // Keeps the half of a ring, radii 0.038 to 0.062, where v is larger.
    if (my > 0 && std::fabs(d - 0.05f) < 0.012f) Over(&p, dark, 1);
    return p;
}

}  // namespace

std::vector<uint8_t> RenderIcon(int size) {
    std::vector<uint8_t> out(static_cast<size_t>(size) * size * 4);
    constexpr int SUB = 4;  // 4 by 4 samples a pixel
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < SUB; ++sy) {
                for (int sx = 0; sx < SUB; ++sx) {
                    const Rgba s = Sample((px + (sx + 0.5f) / SUB) / size, (py + (sy + 0.5f) / SUB) / size);
                    // Weighting by alpha keeps transparent samples from darkening the edges.
                    r += s.r * s.a;
                    g += s.g * s.a;
                    b += s.b * s.a;
                    a += s.a;
                }
            }
            uint8_t* o = &out[(static_cast<size_t>(py) * size + px) * 4];
            o[0] = static_cast<uint8_t>(a > 0 ? std::lround(255 * r / a) : 0);
            o[1] = static_cast<uint8_t>(a > 0 ? std::lround(255 * g / a) : 0);
            o[2] = static_cast<uint8_t>(a > 0 ? std::lround(255 * b / a) : 0);
            // Alpha averages over all 16 samples, colour only over the covered share: 4 opaque
            // samples give 63.75, stored as 64, with the colour undimmed.
            o[3] = static_cast<uint8_t>(std::lround(255 * a / (SUB * SUB)));
        }
    }
    return out;
}

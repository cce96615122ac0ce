// State and helpers that the files of the library core share. Not for the
// game: the game sees lib.h only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace core {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

// True between a successful InitLibrary and EndLibrary.
extern bool running;

// The back buffer, kScreenWidth * kScreenHeight pixels of 5-6-5.
extern uint16_t backBuffer[kScreenWidth * kScreenHeight];

// The draw state of SetBlendMode and SetDrawBrightness.
struct DrawState {
    int blendParam = 255;  // 0..255; blend mode 0 keeps 255 here
    int bright[3] = {255, 255, 255};
};
extern DrawState drawState;

inline int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// 5-6-5 to 8-bit channels and back, as the compositing rule in lib.h says.
inline int Expand5(int v) { return (v << 3) | (v >> 2); }
inline int Expand6(int v) { return (v << 2) | (v >> 4); }
inline uint16_t Pack565(int r, int g, int b) {
    return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// x / 255 for 0 <= x <= 65280, without a division.
inline int Div255(int x) { return (x + 1 + (x >> 8)) >> 8; }

// The weight of a source pixel, 0..255: param * alpha / 255, rounded.
inline int Weight(int param, int alpha) { return Div255(param * alpha + 127); }

// Blends one source colour (brightness already applied) into a back-buffer
// pixel with weight w, 0..255.
inline uint16_t BlendPixel(uint16_t dst, int r, int g, int b, int w) {
    const int inv = 255 - w;
    const int dr = Expand5(dst >> 11), dg = Expand6((dst >> 5) & 63), db = Expand5(dst & 31);
    return Pack565(Div255(r * w + dr * inv), Div255(g * w + dg * inv), Div255(b * w + db * inv));
}

// Draws a coverage mask (w by h bytes, stride bytes a row, 0..255 each) in
// one colour at (x, y), clipped to the screen, with the blend parameter and
// the brightness of the draw state. Text uses this.
void CompositeMask(int x, int y, int w, int h, const uint8_t* mask, int stride, int r, int g,
                   int b);

// Handles: each kind hands out numbers from its own base upward and never
// reuses one, so a freed handle stays invalid. A table holds the live ones.
template <typename T>
struct HandleTable {
    int base;
    int first = 0;  // serial of items[0]
    std::vector<T> items;

    explicit HandleTable(int kindBase) : base(kindBase) {}
    T* Find(int handle) {
        const long serial = static_cast<long>(handle) - base - first;
        if (handle < base || serial < 0 || serial >= static_cast<long>(items.size())) return nullptr;
        return &items[static_cast<size_t>(serial)];
    }
    int Add(T item) {
        items.push_back(std::move(item));
        return base + first + static_cast<int>(items.size()) - 1;
    }
    void Clear() {
        first += static_cast<int>(items.size());
        items.clear();
    }
};

// Whole-file reads through the library's one file access (fileaccess.h).
bool ReadMediaFile(const char* path, std::vector<uint8_t>* bytes);

// Encodes RGB rows as a PNG file at a UTF-8 path. false on any failure, and
// no partial file is left behind.
bool WritePngRgb(const std::string& pathUtf8, const uint8_t* rgb, int width, int height);

// Called by InitLibrary and EndLibrary for the parts of the core that keep
// resources: each returns false with *error set when it cannot start.
bool TextStart(std::string* error);
void TextStop();
void ConsoleDraw();  // by FlipScreen
bool SoundStart(std::string* error);
void SoundStop();
void ImagesStop();

}  // namespace core

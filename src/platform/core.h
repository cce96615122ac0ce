// State and helpers that the files of the library core share. Not for the
// game: the game sees lib.h only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/lib.h"

namespace core {

// True between a successful InitLibrary and EndLibrary.
extern bool running;

// The back buffer, SCREEN_WIDTH * SCREEN_HEIGHT pixels of 5-6-5.
extern uint16_t backBuffer[SCREEN_WIDTH * SCREEN_HEIGHT];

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

// A run of nonzero coverage in a mask: columns x0 <= x < x1 of row y, all
// fully covered (255) when solid.
struct MaskRun {
    uint16_t y, x0, x1;
    bool solid;
};
// Solid runs at least this long stay apart from the partly covered runs
// they touch, to be filled; shorter ones join them.
constexpr int SOLID_RUN_KEPT = 8;
// Appends a run, joining it to the last one when they touch and either is
// partly covered and no long solid run is among them: the joined run is
// partly covered and blends eight pixels at a time, where the pieces of a
// glyph's rim would go one pixel at a time. Blending a fully covered pixel
// stores what filling it would.
inline void AddMaskRun(std::vector<MaskRun>* runs, MaskRun run) {
    const auto longSolid = [](const MaskRun& r) { return r.solid && r.x1 - r.x0 >= SOLID_RUN_KEPT; };
    if (!runs->empty()) {
        MaskRun& last = runs->back();
        if (last.y == run.y && last.x1 == run.x0 && !(last.solid && run.solid) && !longSolid(last) &&
            !longSolid(run)) {
            last.x1 = run.x1;
            last.solid = false;
            return;
        }
    }
    runs->push_back(run);
}
// The runs of a w by h mask given by coverage(row, column), 0..255: each
// run either solid or partly covered (the latter may hold some fully covered
// pixels).
template <typename Coverage>
std::vector<MaskRun> FindMaskRuns(int w, int h, Coverage coverage) {
    std::vector<MaskRun> runs;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w;) {
            const int c = coverage(y, x);
            if (c == 0) {
                ++x;
                continue;
            }
            const bool solid = c == 255;
            const int x0 = x;
            for (++x; x < w; ++x) {
                const int next = coverage(y, x);
                if (next == 0 || (next == 255) != solid) break;
            }
            AddMaskRun(&runs, {static_cast<uint16_t>(y), static_cast<uint16_t>(x0), static_cast<uint16_t>(x), solid});
        }
    return runs;
}
// Draws the runs of a coverage mask (stride bytes a row, 0..255 each) in one
// colour with the mask's top-left corner at (x, y), clipped to clip,
// with the blend parameter and the brightness of the draw state. Pixels
// outside the runs stay as they are. Text uses this.
void CompositeMask(int x, int y, const std::vector<uint8_t>& mask, int stride, const std::vector<MaskRun>& runs, int r,
                   int g, int b);

// The drawing of a frame is recorded, and composed into the back buffer only
// when something looks at it: FlipScreen, a screenshot, capture.h. A frame
// whose calls, from its clearing of the whole screen on, equal those that
// made the picture standing in the back buffer composes nothing.
enum DrawKind : int32_t { DRAW_CLEAR, DRAW_IMAGE, DRAW_TEXT };
struct DrawCall {
    DrawKind kind = DRAW_CLEAR;
    int32_t x = 0, y = 0;           // the image's or text's corner; a clear's left and top
    int32_t right = 0, bottom = 0;  // a clear's
    int32_t handle = 0;             // the image or font
    int32_t transparent = 0;
    uint32_t color = 0, edgeColor = 0;
    int32_t textAt = 0;             // where its text starts in the frame's text bytes
    DrawState state;                // the draw state at the call
};
constexpr DrawRect WHOLE_SCREEN{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
// What composing may change: the whole screen, or only the part where a
// frame differs from the picture standing in the back buffer. The calls
// below and CompositeMask leave everything outside it alone.
extern DrawRect clip;
// Records a call; text (null-terminated) for DRAW_TEXT.
void RecordDraw(const DrawCall& call, const char* text = nullptr);
// Composes what is recorded and not yet in the back buffer.
void ComposeFrame();
// The box that composing may have changed since the last call (empty: the
// picture stands as it was).
DrawRect TakeComposedBox();
// Drops the record and the memory of the picture standing: the back buffer
// has been set from outside (InitLibrary), or the handles its calls name are
// about to go (compose first to keep the picture).
void ForgetFrames();
// The calls as composed, with the draw state set to the call's. The text of
// a DRAW_TEXT call is in text. A clearing with paint false paints nothing but
// still counts the screen black for the calls after it, which must then
// cover what it would have painted.
void ClearNow(const DrawCall& call, bool paint = true);
void DrawImageNow(const DrawCall& call);
void DrawTextNow(const DrawCall& call, const char* text);
// The rectangle of the screen that a call may change (clipped to the screen).
DrawRect ImageBox(const DrawCall& call);
DrawRect TextBox(const DrawCall& call, const char* text);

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

// Whole-file reads through the library's one file access (files/media_access.h).
// A file that fails is named on stderr with the reason, once per path.
bool ReadMediaFile(const char* path, std::vector<uint8_t>* bytes);
// For a loader whose file was read but cannot be used: names it on stderr
// with the reason, once per path, and returns -1, the failed handle.
int MediaUnusable(const char* path, const char* why);

// The player's files (files/player_files.cpp). A descriptor of a regular
// file opened for reading, never waiting on it, with its size; -1 with *why
// and errno (ENOENT when nothing stands at the name) otherwise.
int OpenRegularFile(const std::string& nativePath, std::string* why, int64_t* size = nullptr);
// SaveFile on a native path; false with FileError() set.
bool SaveFileWhole(std::string nativePath, const void* bytes, size_t size, bool replace);
void SetFileError(const std::string& why);

// Called by InitLibrary and EndLibrary for the parts of the core that keep
// resources: each returns false with *error set when it cannot start.
bool TextStart(std::string* error);
void TextStop();
void ConsoleDraw();   // by FlipScreen
void ConsoleClear();  // by TextStop
// SoundStart always starts the mixer, on the clock until the audio device is
// open; where there is none to play on, the mixer says so on stderr once the
// opening has failed.
void SoundStart();
void SoundStop();
// With no device, brings the mixer up to the clock, by FlipScreen every
// frame: a streamed sound then decodes a frame's worth at a time, not all
// the seconds since the last sound call in one frame.
void SoundKeepUp();
void ImagesStop();
void FilesStop();  // closes the archives no open file holds

}  // namespace core

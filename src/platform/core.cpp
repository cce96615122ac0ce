// The library's life cycle, the frame, the keyboard, the clock and the random
// numbers.
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#ifdef __GLIBC__  // defined by the headers above
#include <malloc.h>
#endif

#include "platform/backends/backend.h"
#include "platform/core.h"
#include "platform/lib.h"
#include "text/sjis.h"

namespace core {
bool running = false;
}

namespace {

BackendConfig config{false, true, "", false};
std::string lastError;
std::mt19937 random32;

}  // namespace

int ChangeWindowMode(int windowed) {
    config.windowed = windowed != 0;
    return 0;
}

int SetRunWhileInactive(int flag) {
    config.runWhileInactive = flag != 0;
    return 0;
}

int SetLogFileOutput(int) { return 0; }

int SetWindowTitle(const char* title) {
    config.titleUtf8 = sjis::ToUtf8(title ? title : "");
    if (core::running) BackendSetTitle(config.titleUtf8);
    return 0;
}

int SetWindowIconId(int id) {
    config.ownIcon = id != 0;
    return 0;
}

int InitLibrary() {
    if (core::running) return 0;
#ifdef __GLIBC__
    // Freed memory stays with the process, big blocks included, so that a
    // scene's load writes its pictures and files into pages it already has:
    // taking fresh pages from the system, a fault each, was a third of the
    // title's load. The game never holds more than a few tens of MB.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
    lastError.clear();
    if (!BackendInit(config, &lastError)) return -1;
    if (!core::TextStart(&lastError)) {
        BackendShutdown();
        return -1;
    }
    core::running = true;
    core::SoundStart();
    random32.seed(BackendSeed());
    core::drawState = core::DrawState();
    core::ForgetFrames();
    core::ClearNow({.kind = core::DRAW_CLEAR, .right = SCREEN_WIDTH, .bottom = SCREEN_HEIGHT, .state = {}});
    return 0;
}

const char* LibraryError() { return lastError.c_str(); }

int EndLibrary() {
    if (!core::running) return 0;
    core::ForgetFrames();
    core::SoundStop();
    core::TextStop();
    core::ImagesStop();
    core::FilesStop();
    BackendShutdown();
    core::running = false;
    return 0;
}

int ProcessWindowMessages() {
    if (!core::running) return -1;
    return BackendPump() ? 0 : -1;
}

int SetDrawTarget(int target) { return core::running && target == -2 ? 0 : -1; }

int ClearDrawTarget(const DrawRect* rect) {
    if (!core::running) return -1;
    const DrawRect whole{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
    if (!rect) rect = &whole;
    const int x0 = std::max(rect->left, 0), x1 = std::min(rect->right, SCREEN_WIDTH);
    const int y0 = std::max(rect->top, 0), y1 = std::min(rect->bottom, SCREEN_HEIGHT);
    if (x0 < x1 && y0 < y1)
        core::RecordDraw({.kind = core::DRAW_CLEAR, .x = x0, .y = y0, .right = x1, .bottom = y1, .state = {}});
    return 0;
}

int FlipScreen() {
    if (!core::running) return -1;
    core::ConsoleDraw();
    core::ComposeFrame();
    const DrawRect changed = core::TakeComposedBox();
    BackendPresent(core::backBuffer, changed.top, changed.bottom);
    core::SoundKeepUp();
    return 0;
}

int ReadKeyboard(uint8_t keys[256]) {
    std::memset(keys, 0, 256);
    if (!core::running) return 0;
    BackendReadKeyboard(keys);
    const uint32_t pad = BackendReadPad();
    for (const auto& p : PAD_BUTTONS)
        if (pad & p.button) keys[p.key] = 1;
    return 0;
}

int ReadMouse(MouseSample* sample) {
    *sample = {-1, -1, 0, 0};
    if (core::running) BackendReadMouse(sample);
    return 0;
}

int TouchOnly() { return core::running && BackendTouchOnly() ? 1 : 0; }

int MillisecondCount(int) { return static_cast<int>(BackendTicks() & 0x7FFFFFFFu); }

void SeedRandom(uint32_t seed) { random32.seed(seed); }

int RandomInt(int max) {
    const uint64_t r = random32();
    if (max < 0) return 0;
    return static_cast<int>((r * (static_cast<uint64_t>(max) + 1)) >> 32);
}

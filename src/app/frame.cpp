// The keyboard and pointer sampling and the frame pacing.
#include "app/game.h"
#include "platform/lib.h"
#include "platform/winapi.h"

namespace {

// The keyboard's own hold counters. keyHoldFrames starts each frame as these;
// a computer's keys may then stand in for some of them (PlayComputerKeys),
// which the people's counting never sees.
int32_t keyboardHoldFrames[256];

// The frame k of a window is due k * 1000 / 60 ms after its start.
constexpr int32_t FRAMES_PER_WINDOW = 60;
constexpr int32_t MAX_WAIT_MS = 1000;

}  // namespace

int UpdateKeyHoldFrames() {
    uint8_t keys[256];
    ReadKeyboard(keys);
    for (int i = 0; i < 256; ++i) {
        int32_t& held = keyboardHoldFrames[i];
        // A key held for years stops counting instead of overflowing.
        held = keys[i] == 0 ? 0 : held == INT32_MAX ? held : held + 1;
        gameState.keyHoldFrames[i] = held;
    }
    return 0;
}

int UpdateMouse() {
    MouseSample mouse;
    ReadMouse(&mouse);
    gameState.mouseX = mouse.x;
    gameState.mouseY = mouse.y;
    gameState.mouseMoved = mouse.moved;
    gameState.mouseClicked = mouse.clicked;
    return 0;
}

bool WaitFrame() {
    if (NetCatchingUp()) return true;
    const int32_t now = MillisecondCount();
    const int32_t due = gameState.frameWindowCount * 1000 / FRAMES_PER_WINDOW;
    // The clock has 31 bits: the elapsed time is taken modulo 2^31, so a wrap
    // inside a window still gives the true time.
    const int32_t elapsed =
        static_cast<int32_t>((static_cast<uint32_t>(now) - static_cast<uint32_t>(gameState.frameWindowStart)) &
                             0x7FFFFFFFu);
    int32_t wait = due - elapsed;
    if (wait > MAX_WAIT_MS) wait = MAX_WAIT_MS;
    if (wait > 0) Sleep(static_cast<DWORD>(wait));
    return true;
}

bool AdvanceFrameWindow() {
    if (gameState.frameWindowCount == 0) gameState.frameWindowStart = MillisecondCount();
    if (gameState.frameWindowCount == FRAMES_PER_WINDOW) {
        gameState.frameWindowCount = 0;
        gameState.frameWindowStart = MillisecondCount();
    }
    gameState.frameWindowCount += 1;
    return true;
}

// The headless backend: no window and no device. The clock is virtual and
// moves only through Sleep and the runner; the keyboard, the game controllers,
// the pointer and the answer to the start-up question come from whoever drives the run.
#include <cstring>
#include <string>

#include "platform/backends/backend.h"
#include "platform/headless.h"
#include "platform/winapi.h"

namespace {

struct Headless {
    int answer = IDYES;
    bool seeded = false;
    uint32_t seed = 0;
    HeadlessKeyboardSource keyboard = nullptr;
    void* keyboardUser = nullptr;
    HeadlessPadSource pad = nullptr;
    void* padUser = nullptr;
    HeadlessMouseSource mouse = nullptr;
    void* mouseUser = nullptr;
    bool quit = false;
    uint64_t clock = 0;
} headless;

}  // namespace

void HeadlessSetAnswer(int answer) { headless.answer = answer; }

void HeadlessSetSeed(uint32_t seed) {
    headless.seeded = true;
    headless.seed = seed;
}

void HeadlessSetKeyboard(HeadlessKeyboardSource source, void* user) {
    headless.keyboard = source;
    headless.keyboardUser = user;
}

void HeadlessSetPad(HeadlessPadSource source, void* user) {
    headless.pad = source;
    headless.padUser = user;
}

void HeadlessSetMouse(HeadlessMouseSource source, void* user) {
    headless.mouse = source;
    headless.mouseUser = user;
}

void HeadlessRequestQuit() { headless.quit = true; }

uint64_t HeadlessClock() { return headless.clock; }

void HeadlessAdvanceClock(uint32_t ms) { headless.clock += ms; }

bool BackendInit(const BackendConfig&, std::string*) {
    headless.quit = false;
    return true;
}

void BackendShutdown() {}

void BackendSetTitle(const std::string&) {}

int BackendAskYesNoCancel(const std::string&, const std::string&, const std::string (&)[3]) {
    return headless.answer;
}

bool BackendPump() { return !headless.quit; }

void BackendPresent(const uint16_t*, int, int) {}

bool BackendFileSaved(const std::string&, std::string*) { return true; }

// The runner's scripts press keys.
bool BackendTouchOnly() { return false; }

void BackendAwaitMedia(const std::string&) {}

void BackendReadKeyboard(uint8_t keys[256]) {
    if (headless.keyboard) headless.keyboard(keys, headless.keyboardUser);
}

uint32_t BackendReadPad() { return headless.pad ? headless.pad(headless.padUser) : 0; }

void BackendReadMouse(MouseSample* sample) {
    if (headless.mouse) headless.mouse(sample, headless.mouseUser);
}

uint64_t BackendTicks() { return headless.clock; }

void BackendSleep(uint32_t ms) { headless.clock += ms; }

// Without a set seed, the virtual clock at start: every run the same.
uint32_t BackendSeed() { return headless.seeded ? headless.seed : static_cast<uint32_t>(headless.clock & 0x7FFFFFFFu); }

// No device: the sound core runs its mixer on the virtual clock.
bool BackendAudioOpen(int, BackendMixFn, std::string*) { return false; }
BackendAudioState BackendAudioPoll(bool, std::string*) { return AUDIO_FAILED; }
void BackendAudioStart() {}
void BackendAudioClose() {}
void BackendAudioLock() {}
void BackendAudioUnlock() {}

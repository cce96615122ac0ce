// The headless backend: no window and no device. The clock is virtual and
// moves only through Sleep and the runner; the keyboard and the answer to the
// start-up question come from whoever drives the run.
#include <cstring>
#include <string>

#include "backend.h"
#include "headless.h"
#include "winapi.h"

namespace {

struct Headless {
    int answer = IDYES;
    bool seeded = false;
    uint32_t seed = 0;
    HeadlessKeyboardSource keyboard = nullptr;
    void* keyboardUser = nullptr;
    std::string failInit;
    bool quit = false;
    uint64_t clock = 0;
    uint64_t slept = 0;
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

void HeadlessFailInit(const char* reason) { headless.failInit = reason ? reason : ""; }

void HeadlessRequestQuit() { headless.quit = true; }

uint64_t HeadlessClock() { return headless.clock; }

void HeadlessAdvanceClock(uint32_t ms) { headless.clock += ms; }

uint64_t HeadlessSleptMs() { return headless.slept; }

bool BackendInit(const BackendConfig&, std::string* error) {
    if (!headless.failInit.empty()) {
        *error = headless.failInit;
        return false;
    }
    headless.quit = false;
    return true;
}

void BackendShutdown() {}

void BackendSetTitle(const std::string&) {}

int BackendAskYesNoCancel(const std::string&, const std::string&) { return headless.answer; }

bool BackendPump() { return !headless.quit; }

void BackendPresent(const uint16_t*) {}

void BackendReadKeyboard(uint8_t keys[256]) {
    if (headless.keyboard) headless.keyboard(keys, headless.keyboardUser);
}

uint64_t BackendTicks() { return headless.clock; }

void BackendSleep(uint32_t ms) {
    headless.clock += ms;
    headless.slept += ms;
}

bool BackendSeedOverride(uint32_t* seed) {
    *seed = headless.seed;
    return headless.seeded;
}

// No device: the sound core runs its mixer on the virtual clock.
bool BackendAudioOpen(int, BackendMixFn, std::string*) { return false; }
void BackendAudioClose() {}
void BackendAudioLock() {}
void BackendAudioUnlock() {}

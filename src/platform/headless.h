// Control of the headless backend, for the runner, the tests and the
// benchmarks: what drives a run. Programs linked with the SDL backend do not
// have these. What a run shows (the back buffer, the mixed sound) is in
// capture.h.
//
// The headless backend has no window and no device: the start-up question
// gets a set answer, the keyboard, the game controllers and the pointer are
// whatever their sources say, and the clock is a virtual millisecond count
// that starts at 0 and moves only through Sleep and HeadlessAdvanceClock.
#pragma once

#include <cstdint>

#include "platform/keys.h"
#include "platform/lib.h"

// The answer MessageBoxA gives: IDYES (the default), IDNO or IDCANCEL.
void HeadlessSetAnswer(int answer);
// Seeds RandomInt with seed at InitLibrary instead of the clock.
void HeadlessSetSeed(uint32_t seed);
// Called by ReadKeyboard to fill the 256 key states; none means no key down.
using HeadlessKeyboardSource = void (*)(uint8_t keys[256], void* user);
void HeadlessSetKeyboard(HeadlessKeyboardSource source, void* user);
// Called by ReadKeyboard right after the keyboard source: the PadButton bits
// (keys.h) held on the game controllers; none means no controller.
using HeadlessPadSource = uint32_t (*)(void* user);
void HeadlessSetPad(HeadlessPadSource source, void* user);
// Called by ReadMouse to fill the pointer's sample; none means no pointer.
using HeadlessMouseSource = void (*)(MouseSample* sample, void* user);
void HeadlessSetMouse(HeadlessMouseSource source, void* user);
// From now on ProcessWindowMessages reports the window closed.
void HeadlessRequestQuit();

// The virtual clock in milliseconds, and moving it on.
uint64_t HeadlessClock();
void HeadlessAdvanceClock(uint32_t ms);

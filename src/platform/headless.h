// Control of the headless backend, for the runner, the tests and the
// benchmarks. Programs linked with the SDL backend do not have these.
//
// The headless backend has no window and no device: the start-up question
// gets a set answer, the keyboard is whatever the keyboard source says, and
// the clock is a virtual millisecond count that starts at 0 and moves only
// through Sleep and HeadlessAdvanceClock.
#pragma once

#include <cstdint>
#include <vector>

// The answer MessageBoxA gives: IDYES (the default), IDNO or IDCANCEL.
void HeadlessSetAnswer(int answer);
// Seeds RandomInt with seed at InitLibrary instead of the clock.
void HeadlessSetSeed(uint32_t seed);
// Called by ReadKeyboard to fill the 256 key states; none means no key down.
using HeadlessKeyboardSource = void (*)(uint8_t keys[256], void* user);
void HeadlessSetKeyboard(HeadlessKeyboardSource source, void* user);
// Makes InitLibrary fail with this reason (tests of the start-up failure).
void HeadlessFailInit(const char* reason);
// From now on ProcessWindowMessages reports the window closed.
void HeadlessRequestQuit();

// The virtual clock in milliseconds, and moving it on.
uint64_t HeadlessClock();
void HeadlessAdvanceClock(uint32_t ms);
// Total milliseconds spent in Sleep since the start.
uint64_t HeadlessSleptMs();

// These work with either backend.
// The back buffer, 640 by 480 pixels of 5-6-5, row by row; valid while the
// library runs.
const uint16_t* BackBufferPixels();
// Saves the whole back buffer as a PNG file at a UTF-8 path. 0, or -1.
int SaveBackBufferPng(const char* pathUtf8);

// What the mixer makes while it runs on the clock (always so headless): once
// capturing is on, every frame it mixes is kept, interleaved stereo 16-bit at
// MixedSoundRate() frames a second. TakeMixedSound brings the mixer up to the
// clock and hands over what was kept. EndLibrary stops capturing.
void CaptureMixedSound(bool on);
std::vector<int16_t> TakeMixedSound();
int MixedSoundRate();

// What tests and the runner observe of a run: the back buffer and the sound
// the mixer made. These work with every backend; the compositor
// (draw/compositor.cpp), the screenshots (draw/screenshot.cpp) and the mixer
// (sound/mixer.cpp) define them.
#pragma once

#include <cstdint>
#include <vector>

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

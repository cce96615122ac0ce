// What the entry keeps in the game's folder, read from the files' bytes
// apart from the files, so that the fuzz target reads them as the game does:
// data.dat's screenshot counter and Sound.txt's sound settings.
#pragma once

#include <cstdint>
#include <string_view>

constexpr int VOLUME_STEP = 10;
constexpr int VOLUME_MAX = 100;

struct SoundSettings {
    int volume = VOLUME_MAX;  // percent, in steps of VOLUME_STEP
    bool muted = false;
};

// data.dat's counter: its first four bytes, little-endian; counter as it is
// when there are fewer or they hold a number below 1. Called by
// LoadScreenshotCounter.
int32_t ReadCounterBytes(std::string_view bytes, int32_t counter);
// Sound.txt's lines "volume N" (0 to 100, rounded down to a step) and
// "mute N" (0: sound on) over settings; each line that reads well counts.
// Called by LoadSoundSettings.
void ReadSoundText(std::string_view text, SoundSettings* settings);

/*
 * Both parsers work on bytes already in memory and leave the caller's values standing where they
 * find nothing usable.
 */
#include "app/kept_files.h"

#include <algorithm>
#include <cstdio>
#include <string>

int32_t ReadCounterBytes(std::string_view bytes, int32_t counter) {
    if (bytes.size() < 4) return counter;
    // Through uint8_t first: a signed char of 0x80 or more would otherwise spread ones over the
    // higher bytes.
    const auto b = [&](int k) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[k])) << (8 * k); };
    const auto n = static_cast<int32_t>(b(0) | b(1) | b(2) | b(3));
    return n > 0 ? n : counter;
}

void ReadSoundText(std::string_view text, SoundSettings* settings) {
    for (size_t start = 0; start < text.size();) {
        // A last line without a newline gives npos, which min cuts to the text's size.
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string line(text.substr(start, end - start));
        start = end + 1;
        int value;
        // 57 / 10 * 10 gives 50; 101 changes nothing.
        if (std::sscanf(line.c_str(), "volume %d", &value) == 1 && value >= 0 && value <= VOLUME_MAX)
            settings->volume = value / VOLUME_STEP * VOLUME_STEP;
        if (std::sscanf(line.c_str(), "mute %d", &value) == 1) settings->muted = value != 0;
    }
}

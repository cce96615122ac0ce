// WAV through SDL's own reader, from memory.
#include <cstring>

#include "platform/sound/codec.h"

namespace sound {

bool IsWav(const std::vector<uint8_t>& file) {
    return file.size() >= 12 && std::memcmp(file.data(), "RIFF", 4) == 0 &&
           std::memcmp(file.data() + 8, "WAVE", 4) == 0;
}

bool DecodeWav(const std::vector<uint8_t>& file, Converter* to) {
    if (file.size() > static_cast<size_t>(SDL_MAX_SINT32)) return false;
    // A data chunk shorter than it says is damaged, not a shorter sound.
    SDL_SetHint(SDL_HINT_WAVE_TRUNCATION, "strict");
    SDL_RWops* rw = SDL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
    SDL_AudioSpec spec;
    Uint8* samples = nullptr;
    Uint32 bytes = 0;
    if (!rw || !SDL_LoadWAV_RW(rw, 1, &spec, &samples, &bytes)) return false;
    const bool ok = ConvertStart(to, spec.format, spec.channels, spec.freq) && ConvertPut(to, samples, bytes);
    SDL_FreeWAV(samples);
    return ok;
}

}  // namespace sound

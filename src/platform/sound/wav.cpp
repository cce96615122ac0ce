// WAV through SDL's own reader, from memory.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/sound/codec.h"

namespace sound {

bool IsWav(const std::vector<uint8_t>& file) {
    return file.size() >= 12 && std::memcmp(file.data(), "RIFF", 4) == 0 &&
           std::memcmp(file.data() + 8, "WAVE", 4) == 0;
}

namespace {

// Whether every chunk after the RIFF header lies inside the file. SDL's reader
// allocates what a data chunk's length states before it finds the bytes
// missing, so a header claiming gigabytes is refused here first.
bool ChunksFit(const std::vector<uint8_t>& file) {
    constexpr size_t RIFF_HEAD = 12, CHUNK_HEAD = 8;
    for (size_t at = RIFF_HEAD; file.size() - at >= CHUNK_HEAD;) {
        const uint64_t size = file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 | uint64_t{file[at + 7]} << 24;
        if (size > file.size() - at - CHUNK_HEAD) return false;
        // A chunk of odd length is padded to an even one; the last may lack its pad.
        at = std::min<uint64_t>(at + CHUNK_HEAD + size + (size & 1), file.size());
    }
    return true;
}

}  // namespace

bool DecodeWav(const std::vector<uint8_t>& file, Converter* to) {
    if (file.size() > static_cast<size_t>(SDL_MAX_SINT32) || !ChunksFit(file)) return false;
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

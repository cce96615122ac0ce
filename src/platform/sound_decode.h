// The sound decoders, one per file (sound_wav.cpp, sound_ogg.cpp,
// sound_mp3.cpp), behind one table. Called by LoadSoundFile: a whole file's
// bytes become the mixer's samples.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace sound {

// The mixer's format: interleaved stereo, signed 16-bit, at this rate. The
// rate of most game audio, so that most files load without resampling, which
// is slow in SDL 2.26 (about 2 ms per second of audio).
constexpr int RATE = 44100;
// The longest sound we keep, ten minutes, so that a small file cannot ask
// for gigabytes.
constexpr int64_t MAX_FRAMES = int64_t{RATE} * 60 * 10;

// A decoder's samples in the file's own format, gathered whole and then
// turned into the mixer's with SDL's audio conversion. (SDL's streaming
// converter is not used: in SDL 2.26 it drops or shifts frames when fed in
// pieces.)
struct Converter {
    SDL_AudioCVT cvt{};
    int frameBytes = 0;  // 0 until started
    int rate = 0;
    std::vector<uint8_t> in;
};
// Once, before the first ConvertPut. false when SDL cannot convert this format.
bool ConvertStart(Converter* c, SDL_AudioFormat format, int channels, int rate);
// false beyond MAX_FRAMES.
bool ConvertPut(Converter* c, const void* data, size_t bytes);
// The samples, once every ConvertPut succeeded; false when there are none or
// the conversion fails.
bool ConvertFinish(Converter* c, std::vector<int16_t>* stereo);

// Each decoder: whether the bytes look like its format, and decoding them
// whole into the converter. false when the file is damaged.
bool IsWav(const std::vector<uint8_t>& file);
bool DecodeWav(const std::vector<uint8_t>& file, Converter* to);
bool IsOgg(const std::vector<uint8_t>& file);
bool DecodeOgg(const std::vector<uint8_t>& file, Converter* to);
bool IsMp3(const std::vector<uint8_t>& file);
bool DecodeMp3(const std::vector<uint8_t>& file, Converter* to);

// The decoder the file's first bytes call for, decoded and converted to the
// mixer's format. false when no decoder takes it or the file is damaged.
bool DecodeSound(const std::vector<uint8_t>& file, std::vector<int16_t>* stereo);

}  // namespace sound

// The parts of our own sound decoders: the conversion to the mixer's format
// through SDL, the compressed codecs and the streams.
#pragma once

// SDL's audio formats, conversion and WAV reading, which need no SDL_Init;
// its devices are the backends'.
#include <SDL_audio.h>
#include <SDL_endian.h>
#include <SDL_hints.h>
#include <SDL_rwops.h>
#include <SDL_stdinc.h>

#include "platform/sound/decode.h"

namespace sound {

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

// What a check of a whole compressed file finds: its own format and its
// length in its own frames, as the stream states it.
struct FileFormat {
    int channels = 0;
    int rate = 0;
    int64_t frames = 0;
};

// A compressed codec: a check of the whole file that decodes nothing, and a
// decoder that gives the file's 16-bit samples in order.
struct Codec {
    bool (*recognise)(const std::vector<uint8_t>& file);
    // false when the file is damaged: cut short, corrupt, or not one format.
    bool (*check)(const std::vector<uint8_t>& file, FileFormat* format);
    // A decoder at the file's start, or null. The bytes outlive it.
    void* (*open)(const uint8_t* file, size_t size, const FileFormat& format);
    // Up to bytes of samples (whole frames, in the file's channels): the
    // count, 0 at the end, below 0 on a decoder error.
    long (*read)(void* decoder, uint8_t* out, size_t bytes);
    void (*close)(void* decoder);
};
extern const Codec OGG;
extern const Codec MP3;

// WAV: whether the bytes look like one, and decoding it whole.
bool IsWav(const std::vector<uint8_t>& file);
bool DecodeWav(const std::vector<uint8_t>& file, Converter* to);

// A file that plays as it decodes: its bytes and what the check found.
struct StreamFile {
    std::vector<uint8_t> bytes;
    const Codec* codec = nullptr;
    FileFormat format;
};

// One playback of a streamed file: its own decoder, and the samples decoded
// but not yet taken, already in the mixer's format.
struct Stream {
    const StreamFile* file = nullptr;
    void* decoder = nullptr;
    SDL_AudioCVT cvt{};                // from the file's channels to stereo, when they differ
    std::vector<uint8_t> chunk;        // the last chunk decoded, converted in place
    const int16_t* pending = nullptr;  // its frames not yet taken
    int64_t pendingFrames = 0;         // 0 only at the end: none follows

    Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    ~Stream();
};
}  // namespace sound

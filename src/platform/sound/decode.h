// The sound decoders behind one interface, called by LoadSoundFile and the
// mixer. decode.cpp chooses among our own (wav.cpp, ogg.cpp, mp3.cpp; their
// parts in codec.h); web.cpp, for the browser, has the browser decode every
// file whole.
//
// Ogg Vorbis and MP3 files at the mixer's rate are streamed: the file's bytes
// stay in memory and each playback buffer decodes them as it plays, a chunk
// at a time, so a load costs a check of the file rather than a decode of all
// of it. Everything else (WAV, and files that must be resampled) is decoded
// whole at load into the mixer's format.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace sound {

// The mixer's format: interleaved stereo, signed 16-bit, at this rate. The
// rate of most game audio, so that most files stream without resampling,
// which is slow in SDL 2.26 (about 2 ms per second of audio).
constexpr int RATE = 44100;
// The longest sound we keep, ten minutes, so that a small file cannot ask
// for gigabytes.
constexpr int64_t MAX_FRAMES = int64_t{RATE} * 60 * 10;

// A file that plays as it decodes, and one playback of it (codec.h).
struct StreamFile;
struct Stream;
struct StreamDelete {
    void operator()(StreamFile* file) const;
    void operator()(Stream* stream) const;
};
using StreamFilePtr = std::unique_ptr<StreamFile, StreamDelete>;
using StreamPtr = std::unique_ptr<Stream, StreamDelete>;

// A stream at the file's start with its first chunk decoded, or null when
// the decoder cannot start. The file outlives it.
StreamPtr OpenStream(const StreamFile& file);
// Up to frames stereo frames into out, in order; fewer only at the end of
// the file or at a decoder error, which ends it too.
int64_t ReadStream(Stream* s, int16_t* out, int64_t frames);
// true once the stream has given its last frame.
bool StreamEnded(const Stream& s);

// What LoadSoundFile keeps of a file: samples decoded whole, or (stream set)
// a file to stream.
struct Loaded {
    std::vector<int16_t> whole;
    StreamFilePtr stream;
    int64_t frames = 0;  // in the mixer's frames; for a stream, as the file states it
};
// The decoder the file's first bytes call for, checked, and decoded now when
// it cannot stream. false when no decoder takes it, the file is damaged, or
// it is longer than MAX_FRAMES.
bool LoadSound(std::vector<uint8_t> file, Loaded* out);

}  // namespace sound

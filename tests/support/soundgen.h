// Sound files made in memory for the sound tests and the benchmarks: sine
// tones as 16-bit WAV, Ogg Vorbis (libvorbisenc) and MP3 (libmp3lame).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Tone {
    int rate;
    int channels;
    double seconds;
    double hz;
    double amplitude;   // 0..1 of full scale
    double noise = 0;   // white noise added, 0..1 of full scale, for music-like content
};

// The tone's interleaved 16-bit samples; every channel carries the same wave.
std::vector<int16_t> ToneSamples(const Tone& tone);

// A 16-bit PCM WAV file of the interleaved samples.
std::string WavFile(int rate, int channels, const std::vector<int16_t>& samples);
// The tone encoded whole, with the exact length stated in the stream (the
// Ogg granule positions, the MP3's LAME tag).
std::string OggFile(const Tone& tone);
std::string Mp3File(const Tone& tone);

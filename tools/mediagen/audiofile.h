// Writing the generated sound: WAV for effects, Ogg Vorbis for the loops,
// MP3 for the tunes that play once. 44100 Hz, 16-bit before encoding.
#pragma once

#include <string>
#include <vector>

#include "synth.h"

namespace mediagen {

// 16-bit PCM, one channel.
bool WriteWav(const std::string& path, const std::vector<float>& mono, std::string* error);
// Ogg Vorbis, stereo, with the title in its comments. serial numbers the
// Ogg stream, fixed so the file comes out the same every time.
bool WriteOgg(const std::string& path, const Audio& audio, const std::string& title, int serial, std::string* error);
// MP3 (MPEG-1 layer III), stereo, constant bit rate, with the encoder tag
// that lets decoders trim the padding.
bool WriteMp3(const std::string& path, const Audio& audio, std::string* error);

}  // namespace mediagen

// MP3 through libmpg123, fed from memory.
#include <mpg123.h>

#include <cstring>

#include "sound_decode.h"

namespace sound {

bool IsMp3(const std::vector<uint8_t>& file) {
    if (file.size() >= 3 && std::memcmp(file.data(), "ID3", 3) == 0) return true;
    if (file.size() < 4) return false;
    // An MPEG audio frame header: sync, a version, a layer, a bit rate and a
    // sample rate that are not reserved.
    const uint8_t b1 = file[1], b2 = file[2];
    return file[0] == 0xFF && (b1 & 0xE0) == 0xE0 && ((b1 >> 3) & 3) != 1 && ((b1 >> 1) & 3) != 0 &&
           (b2 >> 4) != 0xF && ((b2 >> 2) & 3) != 3;
}

bool DecodeMp3(const std::vector<uint8_t>& file, Converter* to) {
    int error = MPG123_OK;
    mpg123_handle* mh = mpg123_new(nullptr, &error);
    if (!mh) return false;
    // Every rate, mono or stereo, always as 16-bit samples.
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_format_none(mh);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i) mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);

    bool ok = mpg123_open_feed(mh) == MPG123_OK && mpg123_feed(mh, file.data(), file.size()) == MPG123_OK;
    long rate = 0;
    int channels = 0;
    int64_t frames = 0;
    unsigned char buffer[16384];
    while (ok) {
        size_t got = 0;
        const int status = mpg123_read(mh, buffer, sizeof buffer, &got);
        if (status == MPG123_NEW_FORMAT) {
            // The stream must keep one format: the converter was set up for the first.
            long newRate = 0;
            int newChannels = 0, encoding = 0;
            ok = mpg123_getformat(mh, &newRate, &newChannels, &encoding) == MPG123_OK &&
                 (channels == 0 ? ConvertStart(to, AUDIO_S16SYS, newChannels, static_cast<int>(newRate))
                                : newRate == rate && newChannels == channels);
            rate = newRate;
            channels = newChannels;
        } else if (status != MPG123_OK && status != MPG123_NEED_MORE && status != MPG123_DONE) {
            ok = false;
        }
        if (ok && got > 0) ok = channels > 0 && ConvertPut(to, buffer, got);
        frames += channels > 0 ? static_cast<int64_t>(got) / (2 * channels) : 0;
        if (status == MPG123_NEED_MORE || status == MPG123_DONE) break;
    }
    // With its length stated (a Xing or LAME tag), a stream that gives fewer
    // frames is cut short or has lost frames; without, the length is what was
    // decoded.
    ok = ok && mpg123_length(mh) <= frames;
    mpg123_delete(mh);
    return ok;
}

}  // namespace sound

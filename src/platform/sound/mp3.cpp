// MP3 through libmpg123, fed from memory a piece at a time; the check parses
// every frame without decoding it.
#include <mpg123.h>

#include <algorithm>
#include <cstring>

#include "platform/sound/codec.h"

namespace sound {

namespace {

// Bytes handed to the decoder at a time.
constexpr size_t FEED = 16384;

struct Decoder {
    mpg123_handle* mh;
    const uint8_t* data;
    size_t size;
    size_t fed;
    FileFormat format;  // what the check found
};

// A handle in feed mode that gives every rate, mono or stereo, always as
// 16-bit samples; null when the library cannot make one.
mpg123_handle* NewHandle() {
    int error = MPG123_OK;
    mpg123_handle* mh = mpg123_new(nullptr, &error);
    if (!mh) return nullptr;
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_format_none(mh);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i) mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open_feed(mh) == MPG123_OK) return mh;
    mpg123_delete(mh);
    return nullptr;
}

// The next piece of the file to the decoder; false once all of it is fed.
bool FeedMore(Decoder* d) {
    if (d->fed == d->size) return false;
    const size_t n = std::min(FEED, d->size - d->fed);
    if (mpg123_feed(d->mh, d->data + d->fed, n) != MPG123_OK) return false;
    d->fed += n;
    return true;
}

// The format the decoder now gives, as a FileFormat without a length.
bool CurrentFormat(mpg123_handle* mh, FileFormat* format) {
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK) return false;
    *format = {channels, static_cast<int>(rate), 0};
    return true;
}

bool IsMp3(const std::vector<uint8_t>& file) {
    if (file.size() >= 3 && std::memcmp(file.data(), "ID3", 3) == 0) return true;
    if (file.size() < 4) return false;
    // An MPEG audio frame header: sync, a version, a layer, a bit rate and a
    // sample rate that are not reserved.
    const uint8_t b1 = file[1], b2 = file[2];
    return file[0] == 0xFF && (b1 & 0xE0) == 0xE0 && ((b1 >> 3) & 3) != 1 && ((b1 >> 1) & 3) != 0 &&
           (b2 >> 4) != 0xF && ((b2 >> 2) & 3) != 3;
}

bool CheckMp3(const std::vector<uint8_t>& file, FileFormat* format) {
    Decoder d{NewHandle(), file.data(), file.size(), 0, {}};
    if (!d.mh) return false;
    bool ok = true, formatKnown = false;
    while (ok) {
        const int status = mpg123_framebyframe_next(d.mh);
        if (status == MPG123_NEED_MORE) {
            if (!FeedMore(&d)) break;
        } else if (status == MPG123_DONE) {
            break;
        } else if (status == MPG123_NEW_FORMAT) {
            // The stream must keep one format: the mixer plays one.
            FileFormat now;
            ok = CurrentFormat(d.mh, &now) &&
                 (!formatKnown || (now.rate == format->rate && now.channels == format->channels));
            *format = now;
            formatKnown = true;
        } else {
            ok = status == MPG123_OK;
        }
    }
    // With its length stated (a Xing or LAME tag), a stream of fewer frames
    // is cut short or has lost frames; without, the length is what is there.
    // (The frame position counts the frames the gapless start passes over.)
    const off_t frames = mpg123_tellframe(d.mh);
    ok = ok && formatKnown && frames > 0 && frames >= mpg123_framelength(d.mh);
    if (ok) format->frames = mpg123_length(d.mh);
    mpg123_delete(d.mh);
    return ok && format->frames > 0;
}

void* OpenMp3(const uint8_t* file, size_t size, const FileFormat& format) {
    mpg123_handle* mh = NewHandle();
    return mh ? new Decoder{mh, file, size, 0, format} : nullptr;
}

long ReadMp3(void* decoder, uint8_t* out, size_t bytes) {
    Decoder& d = *static_cast<Decoder*>(decoder);
    for (;;) {
        size_t got = 0;
        const int status = mpg123_read(d.mh, out, bytes, &got);
        if (status == MPG123_NEW_FORMAT) {
            FileFormat now;
            if (!CurrentFormat(d.mh, &now) || now.rate != d.format.rate || now.channels != d.format.channels) return -1;
        }
        if (got > 0) return static_cast<long>(got);
        if (status == MPG123_NEED_MORE) {
            if (!FeedMore(&d)) return 0;
        } else if (status == MPG123_DONE) {
            return 0;
        } else if (status != MPG123_OK && status != MPG123_NEW_FORMAT) {
            return -1;
        }
    }
}

void CloseMp3(void* decoder) {
    auto* d = static_cast<Decoder*>(decoder);
    mpg123_delete(d->mh);
    delete d;
}

}  // namespace

const Codec MP3 = {IsMp3, CheckMp3, OpenMp3, ReadMp3, CloseMp3};

}  // namespace sound

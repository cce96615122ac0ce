// The choice of our own decoder, the streams, and the conversion to the
// mixer's format.
#include "platform/sound/codec.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace sound {

namespace {

// Frames a stream decodes at a time: about 90 ms, a few of the mixer's
// chunks, so that a decoder runs seldom and each run is short.
constexpr int STREAM_CHUNK = 4096;

// A compressed file decoded whole into the converter, for a file that must
// be resampled.
bool DecodeWhole(const Codec& codec, const std::vector<uint8_t>& file, const FileFormat& format, Converter* to) {
    void* decoder = codec.open(file.data(), file.size(), format);
    bool ok = decoder && ConvertStart(to, AUDIO_S16SYS, format.channels, format.rate);
    uint8_t buffer[16384];
    const size_t whole = ok ? sizeof buffer / (2 * format.channels) * (2 * format.channels) : 0;
    while (ok) {
        const long got = codec.read(decoder, buffer, whole);
        if (got == 0) break;
        ok = got > 0 && ConvertPut(to, buffer, static_cast<size_t>(got));
    }
    if (decoder) codec.close(decoder);
    return ok;
}

// Decodes the stream's next chunk; none pending afterwards means the end.
void Refill(Stream* s) {
    const FileFormat& f = s->file->format;
    const size_t frameBytes = static_cast<size_t>(2 * f.channels);
    s->pending = nullptr;
    s->pendingFrames = 0;
    const long got = s->file->codec->read(s->decoder, s->chunk.data(), STREAM_CHUNK * frameBytes);
    const size_t bytes = got > 0 ? static_cast<size_t>(got) / frameBytes * frameBytes : 0;
    if (bytes == 0) return;
    if (s->cvt.needed) {
        s->cvt.buf = s->chunk.data();
        s->cvt.len = static_cast<int>(bytes);
        if (SDL_ConvertAudio(&s->cvt) != 0) return;
    }
    s->pending = reinterpret_cast<const int16_t*>(s->chunk.data());
    s->pendingFrames = s->cvt.needed ? s->cvt.len_cvt / 4 : static_cast<int64_t>(bytes / 4);
}

}  // namespace

bool ConvertStart(Converter* c, SDL_AudioFormat format, int channels, int rate) {
    if (c->frameBytes != 0 || channels < 1 || channels > 8 || rate < 1) return false;
    if (SDL_BuildAudioCVT(&c->cvt, format, static_cast<Uint8>(channels), rate, AUDIO_S16SYS, 2, RATE) < 0)
        return false;
    c->frameBytes = SDL_AUDIO_BITSIZE(format) / 8 * channels;
    c->rate = rate;
    return true;
}

bool ConvertPut(Converter* c, const void* data, size_t bytes) {
    if (c->frameBytes == 0) return false;
    const auto frames = static_cast<int64_t>((c->in.size() + bytes) / static_cast<size_t>(c->frameBytes));
    if (frames > MAX_FRAMES * c->rate / RATE) return false;
    const auto* p = static_cast<const uint8_t*>(data);
    c->in.insert(c->in.end(), p, p + bytes);
    return true;
}

bool ConvertFinish(Converter* c, std::vector<int16_t>* stereo) {
    const size_t frameBytes = static_cast<size_t>(c->frameBytes);
    const size_t bytes = frameBytes ? c->in.size() / frameBytes * frameBytes : 0;
    if (bytes == 0 || static_cast<int64_t>(bytes) * c->cvt.len_mult > SDL_MAX_SINT32) return false;
    // Room for the conversion's widest step; pages it does not use stay untouched.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[bytes * static_cast<size_t>(c->cvt.len_mult)]);
    if (!buffer) return false;
    std::memcpy(buffer.get(), c->in.data(), bytes);
    std::vector<uint8_t>().swap(c->in);
    c->cvt.buf = buffer.get();
    c->cvt.len = static_cast<int>(bytes);
    if (SDL_ConvertAudio(&c->cvt) != 0 || c->cvt.len_cvt < 4) return false;
    const auto* samples = reinterpret_cast<const int16_t*>(buffer.get());
    stereo->assign(samples, samples + c->cvt.len_cvt / 4 * 2);
    return true;
}

Stream::~Stream() {
    if (decoder) file->codec->close(decoder);
}

void StreamDelete::operator()(StreamFile* file) const { delete file; }
void StreamDelete::operator()(Stream* stream) const { delete stream; }

StreamPtr OpenStream(const StreamFile& file) {
    StreamPtr s(new Stream);
    s->file = &file;
    const FileFormat& f = file.format;
    // Only the channels change: the rate is the mixer's, so no conversion
    // keeps anything from one chunk to the next.
    if (SDL_BuildAudioCVT(&s->cvt, AUDIO_S16SYS, static_cast<Uint8>(f.channels), RATE, AUDIO_S16SYS, 2, RATE) < 0)
        return nullptr;
    s->chunk.resize(static_cast<size_t>(STREAM_CHUNK) * 2 * f.channels * static_cast<size_t>(std::max(1, s->cvt.len_mult)));
    s->decoder = file.codec->open(file.bytes.data(), file.bytes.size(), f);
    if (!s->decoder) return nullptr;
    Refill(s.get());
    return s;
}

int64_t ReadStream(Stream* s, int16_t* out, int64_t frames) {
    int64_t done = 0;
    while (done < frames && s->pendingFrames > 0) {
        const int64_t n = std::min(frames - done, s->pendingFrames);
        std::memcpy(out + done * 2, s->pending, static_cast<size_t>(n) * 4);
        s->pending += n * 2;
        s->pendingFrames -= n;
        done += n;
        if (s->pendingFrames == 0) Refill(s);
    }
    return done;
}

bool StreamEnded(const Stream& s) { return s.pendingFrames == 0; }

bool LoadSound(std::vector<uint8_t> file, Loaded* out) {
    Converter converter;
    if (IsWav(file)) {
        if (!DecodeWav(file, &converter) || !ConvertFinish(&converter, &out->whole)) return false;
        out->frames = static_cast<int64_t>(out->whole.size() / 2);
        return true;
    }
    for (const Codec* codec : {&OGG, &MP3}) {
        if (!codec->recognise(file)) continue;
        FileFormat format;
        if (!codec->check(file, &format) || format.channels < 1 || format.channels > 8 || format.rate < 1 ||
            format.frames > MAX_FRAMES * format.rate / RATE)
            return false;
        if (format.rate != RATE) {
            if (!DecodeWhole(*codec, file, format, &converter) || !ConvertFinish(&converter, &out->whole)) return false;
            out->frames = static_cast<int64_t>(out->whole.size() / 2);
            return true;
        }
        StreamFilePtr stream(new StreamFile);
        stream->bytes = std::move(file);
        stream->codec = codec;
        stream->format = format;
        // The first chunk must decode: a file whose frames all check out can
        // still be one no decoder takes.
        const StreamPtr first = OpenStream(*stream);
        if (!first || first->pendingFrames == 0) return false;
        out->stream = std::move(stream);
        out->frames = format.frames;
        return true;
    }
    return false;
}

}  // namespace sound

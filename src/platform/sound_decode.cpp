// The decoder table and the conversion to the mixer's format.
#include "sound_decode.h"

#include <cstring>
#include <memory>
#include <new>

namespace sound {

namespace {

// One format's pair of functions: recognise looks only at the bytes, and decode is called only
// after it said yes.
struct DecoderRow {
    bool (*recognise)(const std::vector<uint8_t>& file);
    bool (*decode)(const std::vector<uint8_t>& file, Converter* to);
};

// Order decides: DecodeSound takes the first row that recognises the file and tries no other, even
// when that row's decoder then fails.
const DecoderRow DECODERS[] = {
    {IsWav, DecodeWav},
    {IsOgg, DecodeOgg},
    {IsMp3, DecodeMp3},
};

}  // namespace

// A nonzero frameBytes marks the converter as started, so a second call is refused. It is set only
// once SDL accepts the format, so after a failure ConvertPut still refuses data. The channel check
// also keeps the cast to Uint8 exact.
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
    // The limit is counted in frames at the source's rate: at 22050 Hz, 26460000 * 22050 / 44100
    // allows 13230000. Checking before the insert keeps the buffer from growing past it.
    if (frames > MAX_FRAMES * c->rate / RATE) return false;
    const auto* p = static_cast<const uint8_t*>(data);
    c->in.insert(c->in.end(), p, p + bytes);
    return true;
}

bool ConvertFinish(Converter* c, std::vector<int16_t>* stereo) {
    const size_t frameBytes = static_cast<size_t>(c->frameBytes);
    // Drops an incomplete last frame: with 4-byte frames, 10 bytes become 8. A converter never
    // started gives 0 and fails below.
    const size_t bytes = frameBytes ? c->in.size() / frameBytes * frameBytes : 0;
    // SDL converts in place and holds lengths in int, so the fully widened size must fit one.
    if (bytes == 0 || static_cast<int64_t>(bytes) * c->cvt.len_mult > SDL_MAX_SINT32) return false;
    // Room for the conversion's widest step; pages it does not use stay untouched.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[bytes * static_cast<size_t>(c->cvt.len_mult)]);
    if (!buffer) return false;
    std::memcpy(buffer.get(), c->in.data(), bytes);
    // Swapping with an empty vector releases the input's memory before the conversion, which
    // clear() would not.
    std::vector<uint8_t>().swap(c->in);
    c->cvt.buf = buffer.get();
    c->cvt.len = static_cast<int>(bytes);
    if (SDL_ConvertAudio(&c->cvt) != 0 || c->cvt.len_cvt < 4) return false;
    const auto* samples = reinterpret_cast<const int16_t*>(buffer.get());
    stereo->assign(samples, samples + c->cvt.len_cvt / 4 * 2);
    return true;
}

bool DecodeSound(const std::vector<uint8_t>& file, std::vector<int16_t>* stereo) {
    for (const DecoderRow& row : DECODERS) {
        if (!row.recognise(file)) continue;
        Converter converter;
        return row.decode(file, &converter) && ConvertFinish(&converter, stereo);
    }
    return false;
}

}  // namespace sound

// Sounds in the browser: the browser decodes every file whole (WAV, Ogg
// Vorbis, MP3 and whatever else it plays) at the mixer's rate, so nothing
// streams.
#include <emscripten.h>

#include "platform/sound/decode.h"

namespace {

// Decodes the file at the rate and leaves its frames, made stereo, in
// Module.potemaruDecoded: their count, or -1 when the browser cannot decode
// it or it is longer than maxFrames.
EM_ASYNC_JS(int, WebDecodeAudio, (const uint8_t* file, size_t size, int rate, double maxFrames), {
    try {
        const context = new OfflineAudioContext(2, 1, rate);
        const audio = await context.decodeAudioData(HEAPU8.slice(file, file + size).buffer);
        if (audio.length > maxFrames) return -1;
        const left = audio.getChannelData(0);
        const right = audio.getChannelData(audio.numberOfChannels > 1 ? 1 : 0);
        const frames = new Int16Array(audio.length * 2);
        const sample = (v) => Math.max(-32768, Math.min(32767, Math.round(v * 32768)));
        for (let i = 0; i < audio.length; ++i) {
            frames[2 * i] = sample(left[i]);
            frames[2 * i + 1] = sample(right[i]);
        }
        Module.potemaruDecoded = frames;
        return audio.length;
    } catch (e) {
        return -1;
    }
});

// Moves the frames WebDecodeAudio left into out.
EM_JS(void, WebTakeDecoded, (int16_t* out), {
    HEAP16.set(Module.potemaruDecoded, out >> 1);
    Module.potemaruDecoded = null;
});

}  // namespace

namespace sound {

// No file streams here, so these meet only null pointers.
struct StreamFile {};
struct Stream {};
void StreamDelete::operator()(StreamFile* file) const { delete file; }
void StreamDelete::operator()(Stream* stream) const { delete stream; }
StreamPtr OpenStream(const StreamFile&) { return nullptr; }
int64_t ReadStream(Stream*, int16_t*, int64_t) { return 0; }
bool StreamEnded(const Stream&) { return true; }

bool LoadSound(std::vector<uint8_t> file, Loaded* out) {
    const int frames = WebDecodeAudio(file.data(), file.size(), RATE, static_cast<double>(MAX_FRAMES));
    if (frames <= 0) return false;
    out->whole.resize(static_cast<size_t>(frames) * 2);
    WebTakeDecoded(out->whole.data());
    out->frames = frames;
    return true;
}

}  // namespace sound

// Sound: the sound operations and our own mixer, which plays stereo 16-bit at
// sound::RATE. A sound is either decoded whole at load or streamed: each of
// its playing buffers then decodes the file as the mixer takes its frames
// (decode.h), on whichever side runs the mixer.
//
// The mixer runs either on the audio device's thread, which pulls frames
// through Mix, or, with no device, on the clock: before every sound operation
// it catches up with the time that has passed, so sounds take their
// durations, silently. The headless backend has no device, so there the
// mixer runs on the virtual clock and is exact and repeatable.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/backends/backend.h"
#include "platform/capture.h"
#include "platform/core.h"
#include "platform/lib.h"
#include "platform/sound/decode.h"

namespace {

constexpr int MAX_BUFFERS = 10;
constexpr int32_t UNITY = 1 << 15;  // the gain of full volume
constexpr int CHUNK = 1024;         // frames mixed at a time

struct Buffer {
    bool playing = false;
    bool loop = false;
    int64_t pos = 0;  // the next frame to sound
    sound::StreamPtr stream;  // a streamed sound's decoder, while playing
};

struct Sound {
    std::vector<int16_t> pcm;  // decoded whole: interleaved stereo
    sound::StreamFilePtr file;  // else the file it streams from
    int64_t frames = 0;  // for a streamed sound, as the file states it
    int32_t gain = UNITY;
    int buffers = 1;
    int next = 0;  // the buffer the next play takes
    Buffer buffer[MAX_BUFFERS];
};

struct Mixer {
    bool started = false;
    bool opening = false;     // the device is being opened; the clock drives the mixer meanwhile
    bool device = false;      // the device pulls frames; else the clock drives the mixer
    uint64_t clockStart = 0;  // BackendTicks when the mixer started
    uint64_t framesDone = 0;  // frames the clock has driven since then
    int32_t masterGain = UNITY;  // the player's volume over the whole mix
} mixer;

core::HandleTable<Sound> sounds(2 << 24);

// The mixer's output on the clock, kept for the tests while capturing.
struct Capture {
    bool on = false;
    std::vector<int16_t> frames;
} capture;

// Moves a buffer on by n frames; each run of consecutive frames of the sound
// goes to take(its samples, frames, offset from the start). A streamed sound
// decodes as it goes (but not where nobody hears it: see Skip).
template <typename Take>
void Step(Buffer& b, const Sound& s, int64_t n, Take take) {
    int16_t decoded[CHUNK * 2];
    int64_t done = 0;
    while (b.playing && done < n) {
        int64_t run;
        bool ended;
        if (b.stream) {
            run = sound::ReadStream(b.stream.get(), decoded, std::min<int64_t>(n - done, CHUNK));
            ended = sound::StreamEnded(*b.stream);
            take(decoded, run, done);
        } else {
            run = std::min(n - done, s.frames - b.pos);
            ended = b.pos + run == s.frames;
            take(s.pcm.data() + b.pos * 2, run, done);
        }
        b.pos += run;
        done += run;
        if (ended) {
            b.pos = 0;
            b.playing = b.loop;  // a loop goes on from its first frame: no gap, no click
            if (s.file) b.stream = b.playing ? sound::OpenStream(*s.file) : nullptr;
            b.playing = b.playing && (!s.file || b.stream);
        }
    }
}

// Mixes count frames of every sounding buffer into out, clipping the sum.
// Called on the device's thread with the device locked, or on the clock.
void Mix(int16_t* out, int count) {
    int32_t sum[CHUNK * 2];
    for (int at = 0; at < count; at += CHUNK) {
        const int n = std::min(CHUNK, count - at);
        std::fill(sum, sum + n * 2, 0);
        for (Sound& s : sounds.items) {
            for (int i = 0; i < s.buffers; ++i) {
                Step(s.buffer[i], s, n, [&](const int16_t* src, int64_t run, int64_t offset) {
                    int32_t* dst = sum + offset * 2;
                    if (s.gain == UNITY) {
                        for (int64_t k = 0; k < run * 2; ++k) dst[k] += src[k];
                    } else {
                        for (int64_t k = 0; k < run * 2; ++k) dst[k] += (src[k] * s.gain) >> 15;
                    }
                });
            }
        }
        if (mixer.masterGain != UNITY)
            for (int k = 0; k < n * 2; ++k)
                sum[k] = static_cast<int32_t>((static_cast<int64_t>(sum[k]) * mixer.masterGain) >> 15);
        for (int k = 0; k < n * 2; ++k) out[at * 2 + k] = static_cast<int16_t>(std::clamp(sum[k], -32768, 32767));
    }
}

// A streamed sound that nobody hears is not decoded: Skip keeps only its
// place and ends it where the file states its length, which the file's check
// has held to the frames it holds.
bool Unheard(const Buffer& b, const Sound& s) { return b.playing && s.file && s.frames > 0; }

// Moves every buffer on by n frames when nobody listens. A whole loop that
// is decoded whole need not be gone round.
void Skip(int64_t n) {
    for (Sound& s : sounds.items)
        for (int i = 0; i < s.buffers; ++i) {
            Buffer& b = s.buffer[i];
            if (!Unheard(b, s)) {
                Step(b, s, b.loop && !s.file ? n % s.frames : n, [](const int16_t*, int64_t, int64_t) {});
            } else if (b.loop) {
                b.pos = (b.pos + n) % s.frames;
            } else if (b.pos + n < s.frames) {
                b.pos += n;
            } else {
                b.pos = 0;
                b.playing = false;
                b.stream = nullptr;
            }
        }
}

// Brings the decoder of a stream that Skip moved on to the place it keeps,
// for a listener from now on or a play that goes on where it is.
void Resume(Buffer& b, const Sound& s) {
    if (mixer.device || capture.on || !Unheard(b, s)) return;
    b.stream = sound::OpenStream(*s.file);
    b.playing = b.stream != nullptr;
    int16_t skipped[CHUNK * 2];
    for (int64_t left = b.pos; b.stream && left > 0 && !sound::StreamEnded(*b.stream);)
        left -= sound::ReadStream(b.stream.get(), skipped, std::min<int64_t>(left, CHUNK));
}

// Brings the mixer on the clock up to the present.
void RunToClock() {
    const uint64_t target = (BackendTicks() - mixer.clockStart) * sound::RATE / 1000;
    if (target <= mixer.framesDone) return;
    const auto n = static_cast<int64_t>(target - mixer.framesDone);
    mixer.framesDone = target;
    if (!capture.on) {
        Skip(n);
        return;
    }
    for (int64_t done = 0; done < n; done += CHUNK) {
        const int run = static_cast<int>(std::min<int64_t>(CHUNK, n - done));
        const size_t at = capture.frames.size();
        capture.frames.resize(at + static_cast<size_t>(run) * 2);
        Mix(capture.frames.data() + at, run);
    }
}

// Takes the device once it is open, waiting for the outcome when wait is
// set: the mixer leaves the clock where the clock has brought it, each stream
// decoding from its place on. Without a device the game goes on silently,
// sounds still taking their time.
void AwaitDevice(bool wait) {
    if (!mixer.opening) return;
    std::string error;
    const BackendAudioState state = BackendAudioPoll(wait, &error);
    if (state == AUDIO_OPENING) return;
    mixer.opening = false;
    if (state == AUDIO_FAILED) {
        if (!error.empty()) std::fprintf(stderr, "potemaru: no sound device, playing silently: %s\n", error.c_str());
        return;
    }
    RunToClock();
    for (Sound& s : sounds.items)
        for (int i = 0; i < s.buffers; ++i) Resume(s.buffer[i], s);
    mixer.device = true;
    BackendAudioStart();
}

// Every look at or change of the mixer's state goes through this: with the
// device the audio thread is kept out meanwhile; on the clock the mixer first
// catches up with the time.
struct MixerAccess {
    MixerAccess() {
        AwaitDevice(false);
        if (mixer.device) BackendAudioLock();
        else RunToClock();
    }
    ~MixerAccess() {
        if (mixer.device) BackendAudioUnlock();
    }
    MixerAccess(const MixerAccess&) = delete;
    MixerAccess& operator=(const MixerAccess&) = delete;
};

// 0 is silence; otherwise 1000 * log10(volume / 255) hundredths of a
// decibel, truncated toward zero, as a gain of UNITY for 0 dB.
int32_t GainOfVolume(int volume) {
    volume = std::clamp(volume, 0, 255);
    if (volume == 0) return 0;
    const double centiBel = std::trunc(1000.0 * std::log10(volume / 255.0));
    return static_cast<int32_t>(std::lround(UNITY * std::pow(10.0, centiBel / 2000.0)));
}

// For a play that returns when the sound has ended: sleeps until buffer i of
// the handle has stopped.
void WaitForBuffer(int handle, int i) {
    for (;;) {
        int64_t left;
        {
            MixerAccess access;
            const Sound* s = sounds.Find(handle);
            if (!s || !s->buffer[i].playing) return;
            // A stream may run past the length its file states: then a
            // millisecond at a time.
            left = std::max<int64_t>(s->frames - s->buffer[i].pos, 1);
        }
        BackendSleep(static_cast<uint32_t>((left * 1000 + sound::RATE - 1) / sound::RATE));
    }
}

}  // namespace

void core::SoundKeepUp() {
    AwaitDevice(false);
    if (mixer.started && !mixer.device) RunToClock();
}

void core::SoundStart() {
    mixer = Mixer();
    mixer.started = true;
    mixer.clockStart = BackendTicks();
    std::string error;
    mixer.opening = BackendAudioOpen(sound::RATE, Mix, &error);
    if (!mixer.opening && !error.empty())
        std::fprintf(stderr, "potemaru: no sound device, playing silently: %s\n", error.c_str());
    AwaitDevice(false);
}

void core::SoundStop() {
    const bool opened = mixer.opening || mixer.device;
    AwaitDevice(true);
    if (opened) BackendAudioClose();
    sounds.Clear();
    mixer = Mixer();
    capture = Capture();
}

int LoadSoundFile(const char* path, int buffers, int) {
    if (!mixer.started) return -1;
    std::vector<uint8_t> bytes;
    if (!core::ReadMediaFile(path, &bytes)) return -1;
    sound::Loaded loaded;
    if (!sound::LoadSound(std::move(bytes), &loaded))
        return core::MediaUnusable(path, "not a sound we play, damaged, or longer than ten minutes");
    Sound s;
    s.pcm = std::move(loaded.whole);
    s.file = std::move(loaded.stream);
    s.frames = loaded.frames;
    s.buffers = std::clamp(buffers, 1, MAX_BUFFERS);
    MixerAccess access;
    return sounds.Add(std::move(s));
}

int PlaySoundHandle(int handle, int playType, int fromStart) {
    if (playType != 0 && playType != 1 && playType != 3) return -1;
    // What is played first is heard on the device, from its start.
    AwaitDevice(true);
    // Only this thread adds or frees sounds, so the table may be read here
    // unlocked: a stream's decoder starts before the mixer is held up.
    const Sound* found = sounds.Find(handle);
    sound::StreamPtr start = found && found->file ? sound::OpenStream(*found->file) : nullptr;
    int taken;
    {
        MixerAccess access;
        Sound* s = sounds.Find(handle);
        if (!s) return -1;
        taken = s->next;
        s->next = (s->next + 1) % s->buffers;
        Buffer& b = s->buffer[taken];
        if (!fromStart) Resume(b, *s);
        if (fromStart || !b.playing) {
            b.pos = 0;
            if (s->file) std::swap(b.stream, start);  // the old decoder is freed after the mixer goes on
        }
        b.playing = !s->file || b.stream;
        b.loop = playType == 3;
    }
    if (playType == 0) WaitForBuffer(handle, taken);
    return 0;
}

int IsSoundPlaying(int handle) {
    MixerAccess access;
    const Sound* s = sounds.Find(handle);
    if (!s) return -1;
    return std::any_of(s->buffer, s->buffer + s->buffers, [](const Buffer& b) { return b.playing; }) ? 1 : 0;
}

int SetSoundVolume(int volume, int handle) {
    MixerAccess access;
    Sound* s = sounds.Find(handle);
    if (!s) return -1;
    s->gain = GainOfVolume(volume);
    return 0;
}

int DeleteAllSounds(int) {
    if (!mixer.started) return -1;
    MixerAccess access;
    sounds.Clear();
    return 0;
}

int SetMasterVolume(int percent) {
    if (!mixer.started) return -1;
    const int p = std::clamp(percent, 0, 100);
    MixerAccess access;
    mixer.masterGain = UNITY * p * p / (100 * 100);
    return 0;
}

void CaptureMixedSound(bool on) {
    MixerAccess access;
    if (on)
        for (Sound& s : sounds.items)
            for (int i = 0; i < s.buffers; ++i) Resume(s.buffer[i], s);
    capture.on = on;
}

std::vector<int16_t> TakeMixedSound() {
    MixerAccess access;
    return std::exchange(capture.frames, {});
}

int MixedSoundRate() { return sound::RATE; }

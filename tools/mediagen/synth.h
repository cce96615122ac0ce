// The little synthesizer behind the game's music and sound effects:
// oscillators, envelopes, a filter, drums, a reverb and the mastering.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mediagen {

constexpr int RATE = 44100;

// Stereo sound, full scale at +-1.
struct Audio {
    std::vector<float> left, right;
    size_t frames() const { return left.size(); }
    void Resize(size_t frames) {
        left.resize(frames);
        right.resize(frames);
    }
};

enum class Wave { Sine, Triangle, Square, Pulse, Saw, Pluck };

// Attack and release in seconds; decay is the time constant of the fall
// from the peak to the sustain level.
struct Envelope {
    float attack = 0.005f, decay = 0.2f, sustain = 0.7f, release = 0.1f;
};

struct Instrument {
    Wave wave = Wave::Sine;
    float pulseWidth = 0.25f;
    int unison = 1;            // oscillators per note, spread over detune
    float detuneCents = 0;     // spread between the outer oscillators
    float sub = 0;             // level of a sine an octave below
    Envelope amp;
    float cutoff = 0;          // low-pass corner in Hz, 0: no filter
    float cutoffEnv = 0;       // extra Hz at the onset, falling off with filterDecay
    float filterDecay = 0.15f;
    float resonance = 0;       // 0..0.9
    float keyTrack = 0;        // how far the corner follows the pitch, 0..1
    float fmRatio = 0;         // frequency modulation: modulator / carrier
    float fmIndex = 0;         // modulation index at the onset
    float fmDecay = 0.4f;      // time constant of the index
    float fmSustain = 0;       // index left after the decay
    float vibrato = 0;         // depth in semitones
    float vibratoRate = 5.5f;
    float vibratoDelay = 0.25f;
    float glide = 0;           // semitones the pitch rises into the note from below
    float glideTime = 0.03f;
    float gain = 1;
};

// One note of the instrument: midi pitch (69 = A 440 Hz), held for gate
// seconds, then released; velocity 0..1. Mono samples, release included.
// seed varies the noise of plucked strings.
std::vector<float> RenderNote(const Instrument& inst, float midi, float gate, float velocity, uint32_t seed);

enum class Drum { Kick, Snare, Clap, HatClosed, HatOpen, Shaker, Tambourine, TomLow, TomHigh, Crash, Block, Brush };
constexpr int DRUM_COUNT = 12;
// One hit of the drum at full strength, mono.
std::vector<float> RenderDrum(Drum drum);

float MidiToHz(float midi);

// Adds mono samples into the sound from frame at on, with a constant-power
// pan (-1 left .. 1 right).
void MixInto(Audio& out, size_t at, const std::vector<float>& mono, float gain, float pan);

// A room reverb of comb and all-pass filters: returns the stereo reverb of
// the mono send (wet signal only). room 0..1 sets the tail, damp 0..1 its
// darkness.
Audio Reverb(const std::vector<float>& send, float room, float damp);

// Sounds that ring on past length are folded back onto the start, so that a
// loop of length frames plays on without a seam.
void FoldLoop(Audio& audio, size_t length);

// Changes the level by db decibels.
void Scale(Audio& audio, double db);
// Holds the peaks under ceiling (dBFS) with a look-ahead limiter; a loop is
// limited as a ring, so its seam stays clean.
void Limit(Audio& audio, float ceilingDb, bool loop);

}  // namespace mediagen

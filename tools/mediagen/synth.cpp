/*
 * Synthesizes notes and drums sample by sample and supplies the mixing, reverb and level stages
 * that make a stereo tune of them. RenderNote and RenderDrum return mono buffers, which MixInto
 * pans and adds to the stereo audio. Reverb makes a stereo signal from a mono send, FoldLoop wraps
 * what rings past a loop's end, and Scale and Limit change the level in place. Phases, filters and
 * delay lines live within one call, and noise is seeded from the arguments, so the same input
 * gives the same sound.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace mediagen {

namespace {

// Kept as double, since phases and filter coefficients are computed in double and narrowed to
// float at the output.
constexpr double PI = 3.14159265358979323846;

// Band-limited step correction for the saw and pulse waves.
float PolyBlep(double t, double dt) {
    // t is the phase in turns and dt its advance per sample, so just the samples beside the wrap
    // are touched. The result is -1 at t = 0 and nears +1 as t nears 1; taken from a saw 2t - 1,
    // it makes both sides of the jump meet at 0.
    if (t < dt) {
        t /= dt;
        return static_cast<float>(t + t - t * t - 1.0);
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return static_cast<float>(t * t + t + t + 1.0);
    }
    return 0.0f;
}

// A xorshift generator, repeatable for a given seed. A state of zero would stay zero for good, so
// seed 0 is replaced.
class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
    float Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        // The upper 24 bits fit a float exactly; over 2^23 they span 0 to just under 2, so the
        // result runs from -1 to just under 1.
        return static_cast<float>(state_ >> 8) / 8388608.0f - 1.0f;
    }

private:
    uint32_t state_;
};

// A state-variable filter (trapezoidal form), stable under fast sweeps.
class Svf {
public:
    // Changes the coefficients and leaves the signal state alone, so the cutoff can move during a
    // note. It must come before the first Run, because zero coefficients let nothing through.
    void Set(double hz, double resonance) {
        // The tangent grows without bound towards half the sample rate, so the cutoff stops short
        // of it however far envelope and key tracking push.
        hz = std::clamp(hz, 20.0, 0.45 * RATE);
        const double g = std::tan(PI * hz / RATE);
        // The damping falls from 2 at resonance 0 to 0 at resonance 1, where the filter would ring
        // without dying away.
        k_ = 2.0 - 2.0 * resonance;
        a1_ = 1.0 / (1.0 + g * (g + k_));
        a2_ = g * a1_;
        a3_ = g * a2_;
    }
    // Runs one sample; returns the low-pass output, band and high in the others.
    float Run(float in, float* band = nullptr, float* high = nullptr) {
        const double v3 = in - ic2_;
        const double v1 = a1_ * ic1_ + a2_ * v3;
        const double v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
        // Carries the two integrators on to the next sample, so each sample has to pass exactly
        // once and in order.
        ic1_ = 2 * v1 - ic1_;
        ic2_ = 2 * v2 - ic2_;
        if (band) *band = static_cast<float>(v1);
        if (high) *high = static_cast<float>(in - k_ * v1 - v2);
        return static_cast<float>(v2);
    }

private:
    double k_ = 2, a1_ = 0, a2_ = 0, a3_ = 0, ic1_ = 0, ic2_ = 0;
};

// A straight rise to 1, then an exponential fall towards sustain; the two meet at 1 when t equals
// attack. With attack 0 the first test fails at t = 0, so nothing is divided by it.
float HeldLevel(const Envelope& e, float t) {
    if (t < e.attack) return t / e.attack;
    return e.sustain + (1.0f - e.sustain) * std::exp(-(t - e.attack) / e.decay);
}

// A short fade at the very end, so no note stops with a click.
void FadeTail(std::vector<float>& s) {
    // Counted back from the end: the last sample is multiplied by 0, the 64th from the end by
    // 63/64. A shorter buffer fades over its whole length and an empty one is left alone.
    const size_t n = std::min<size_t>(s.size(), 64);
    for (size_t i = 0; i < n; ++i) s[s.size() - 1 - i] *= static_cast<float>(i) / n;
}

}  // namespace

// Twelve steps double the frequency: 69 gives 440 Hz, 81 gives 880 and 60 about 261.63. Fractions
// of a step work too.
float MidiToHz(float midi) { return 440.0f * std::pow(2.0f, (midi - 69.0f) / 12.0f); }

namespace {

// Pitch, modulation, filter and envelope move at this rate: every this many
// samples, the envelope interpolated in between.
constexpr size_t CONTROL = 16;

// sin(2 pi turns) from a table, for the oscillators.
float SinTurns(double turns) {
    constexpr int SIZE = 4096;
    static const std::vector<float> table = [] {
        // The extra entry closes the circle, so table[i + 1] exists for the last i as well.
        std::vector<float> t(SIZE + 1);
        for (int i = 0; i <= SIZE; ++i) t[i] = static_cast<float>(std::sin(2 * PI * i / SIZE));
        return t;
    }();
    // The cast cuts towards zero, so negative turns, which frequency modulation can produce, leave
    // a negative part: -0.25 becomes 0.75.
    double part = turns - static_cast<double>(static_cast<long long>(turns));
    if (part < 0) part += 1.0;
    const double x = part * SIZE;
    const int i = std::min(static_cast<int>(x), SIZE - 1);  // part may round up to 1
    const auto f = static_cast<float>(x - i);
    return table[i] + (table[i + 1] - table[i]) * f;
}

}  // namespace

// Each control step refreshes pitch, filter and envelope; the samples between run oscillators or
// string, then filter, then envelope. gate is how many seconds the key is held. The buffer goes on
// for five release times after it, so the caller mixes it over whatever follows.
std::vector<float> RenderNote(const Instrument& in, float midi, float gate, float velocity, uint32_t seed) {
    // At least 3 ms, which also keeps the divisions by release finite.
    const float release = std::max(in.amp.release, 0.003f);
    // The release is cut 43 dB down, where FadeTail ends it unheard.
    const size_t total = static_cast<size_t>((gate + release * 5.0f) * RATE) + 1;
    std::vector<float> out(total);
    const double baseHz = MidiToHz(midi);
    const int count = std::max(1, in.unison);
    std::vector<double> phase(count), ratio(count);
    for (int k = 0; k < count; ++k) {
        // Spreads the voices evenly about the pitch: three voices at 12 cents sit at -6, 0 and +6.
        // A single voice stays at 0 and avoids dividing by count - 1.
        const double cents = count == 1 ? 0.0 : in.detuneCents * (static_cast<double>(k) / (count - 1) - 0.5);
        ratio[k] = std::pow(2.0, cents / 1200.0);
        // Fixed, scattered starting phases (0, 0.371, 0.742, 0.113 ...) keep the voices from
        // beginning in step and adding up to one peak.
        phase[k] = std::fmod(k * 0.371, 1.0);
    }
    double subPhase = 0, modPhase = 0;
    Svf filter;
    Noise noise(seed * 2654435761u + static_cast<uint32_t>(midi * 16));
    // The release falls from the level reached at the gate, so a key let go during the attack
    // causes no jump. A plucked string carries its own decay, so its envelope stays at 1 until
    // then.
    const float gateLevel = HeldLevel(in.amp, gate);
    auto envelope = [&](float t) {
        if (in.wave == Wave::Pluck) return t < gate ? 1.0f : std::exp(-(t - gate) / release);
        return t < gate ? HeldLevel(in.amp, t) : gateLevel * std::exp(-(t - gate) / release);
    };
    // Multiplies the cutoff: keyTrack 1 moves it along with the pitch relative to middle C, 0
    // ignores the pitch. Softer notes are duller, velocity 1 giving a factor of 1 and 0.55 about
    // 0.80.
    const double keyScale = std::pow(baseHz / 261.63, in.keyTrack) * (0.55 + 0.45 * velocity);
    // Plucked strings: Karplus-Strong on the output itself, with a loss per
    // period that lets the string ring for about amp.decay seconds.
    const double period = RATE / baseHz;
    // Chosen so that baseHz * decay periods bring the string down to 0.001, or 60 dB. At 220 Hz
    // and 2 seconds that is 440 periods, each keeping about 0.984. The floor on decay avoids a
    // division by zero.
    const double loss = std::pow(0.001, 1.0 / (baseHz * std::max(in.amp.decay, 0.05f)));
    std::vector<float> string(in.wave == Wave::Pluck ? total : 0);
    double hz = baseHz, index = 0;
    std::vector<double> dts(count);
    float envFrom = 0, envTo = 0;
    for (size_t i = 0; i < total; ++i) {
        const size_t step = i % CONTROL;
        if (step == 0) {
            const float t = static_cast<float>(i) / RATE;
            double semis = 0;
            // The depth, in semitones, grows from nothing over 0.3 seconds once the delay has
            // passed.
            if (in.vibrato > 0 && t > in.vibratoDelay)
                semis += in.vibrato * std::min(1.0f, (t - in.vibratoDelay) / 0.3f) * SinTurns(in.vibratoRate * t);
            // Starts glide semitones below the note and closes the gap exponentially: after one
            // glideTime about 37% of it is left.
            if (in.glide > 0) semis -= in.glide * std::exp(-t / in.glideTime);
            hz = semis != 0 ? baseHz * std::pow(2.0, semis / 12.0) : baseHz;
            for (int k = 0; k < count; ++k) dts[k] = hz * ratio[k] / RATE;
            if (in.fmIndex > 0) index = in.fmSustain + (in.fmIndex - in.fmSustain) * std::exp(-t / in.fmDecay);
            if (in.cutoff > 0) filter.Set((in.cutoff + in.cutoffEnv * std::exp(-t / in.filterDecay)) * keyScale,
                                          in.resonance);
            envFrom = envelope(t);
            // The next control step computes its envFrom for this same moment, so the straight
            // segments join without a step.
            envTo = envelope(static_cast<float>(i + CONTROL) / RATE);
        }
        float s = 0;
        if (in.wave == Wave::Pluck) {
            // One period of noise sets the string going; after that it lives on its own echo.
            const float excite = i < static_cast<size_t>(period) ? noise.Next() : 0.0f;
            // The delay comes from baseHz, so vibrato and glide do not reach a string. A period is
            // rarely a whole number of samples, and reading between two of them keeps the note in
            // tune. Asking for pos of at least 1 keeps i0 - 1 inside the buffer.
            const double pos = static_cast<double>(i) - period;
            if (pos >= 1) {
                const auto i0 = static_cast<size_t>(pos);
                const float frac = static_cast<float>(pos - static_cast<double>(i0));
                const float a = string[i0] + (string[i0 + 1] - string[i0]) * frac;
                // The same reading one sample earlier. Averaging it with a is a gentle low pass on
                // each round, so the high partials die first, as on a real string.
                const float b = string[i0 - 1] + (string[i0] - string[i0 - 1]) * frac;
                s = excite + static_cast<float>(loss) * 0.5f * (a + b);
            } else {
                s = excite;
            }
            // Stored before filter and envelope, so neither of them feeds back into the string.
            string[i] = s;
        } else {
            for (int k = 0; k < count; ++k) {
                const double dt = dts[k];
                double& p = phase[k];
                switch (in.wave) {
                case Wave::Sine:
                    // The index is in radians while SinTurns takes turns, hence the division by 2
                    // pi.
                    s += in.fmIndex > 0 ? SinTurns(p + index * SinTurns(modPhase) / (2 * PI)) : SinTurns(p);
                    break;
                case Wave::Triangle:
                    // Falls from 1 to -1 over the first half turn and climbs back. It has no jump
                    // in value, so it goes without PolyBlep.
                    s += static_cast<float>(4.0 * std::abs(p - 0.5) - 1.0);
                    break;
                case Wave::Saw:
                    s += static_cast<float>(2.0 * p - 1.0) - PolyBlep(p, dt);
                    break;
                case Wave::Square:
                case Wave::Pulse: {
                    const double width = in.wave == Wave::Square ? 0.5 : in.pulseWidth;
                    // q is the phase counted from the falling edge, 0 where p equals width, so the
                    // second PolyBlep smooths that edge. With width 0.25 the mean is 2 * 0.25 - 1
                    // = -0.5, and taking it away leaves levels of 1.5 and -0.5.
                    double q = p + 1.0 - width;
                    if (q >= 1.0) q -= 1.0;
                    // Less its mean, so narrow pulses carry no offset.
                    s += (p < width ? 1.0f : -1.0f) + PolyBlep(p, dt) - PolyBlep(q, dt) -
                         static_cast<float>(2.0 * width - 1.0);
                    break;
                }
                case Wave::Pluck:
                    break;
                }
                p += dt;
                if (p >= 1.0) p -= 1.0;
            }
            // One modulator serves all the voices, so it advances once per sample, outside their
            // loop. A high ratio can pass more than a full turn at once, which is why floor is
            // used for the wrap.
            modPhase += hz * in.fmRatio / RATE;
            if (modPhase >= 1.0) modPhase -= std::floor(modPhase);
            // Averaged before the sub is added, so the sub, an octave down, keeps its level
            // whatever the number of voices.
            s /= static_cast<float>(count);
            if (in.sub > 0) {
                s += in.sub * SinTurns(subPhase);
                subPhase += hz * 0.5 / RATE;
                if (subPhase >= 1.0) subPhase -= 1.0;
            }
        }
        if (in.cutoff > 0) s = filter.Run(s);
        const float env = envFrom + (envTo - envFrom) * static_cast<float>(step) / CONTROL;
        out[i] = s * env * velocity * in.gain;
    }
    FadeTail(out);
    return out;
}

// ---------------------------------------------------------------------------
// Drums, each from noise and sine partials.

std::vector<float> RenderDrum(Drum drum) {
    // Seconds, indexed by the drum's number, so the order must follow the enum. A sound still
    // audible at its end is closed by FadeTail.
    const float lengths[DRUM_COUNT] = {0.45f, 0.3f, 0.3f, 0.08f, 0.4f, 0.12f, 0.25f, 0.45f, 0.35f, 1.6f, 0.12f, 0.25f};
    const auto total = static_cast<size_t>(lengths[static_cast<int>(drum)] * RATE);
    std::vector<float> out(total);
    // The seed depends on the drum alone, so each rendering of it is identical and a caller may
    // keep one copy.
    Noise noise(0x1234567u + static_cast<uint32_t>(drum) * 977u);
    Svf filter, filter2;
    double phase = 0, phase2 = 0;
    float lastNoise = 0;
    switch (drum) {
    case Drum::Kick: filter.Set(3000, 0); break;
    case Drum::Snare: filter.Set(1800, 0.2); break;
    case Drum::Clap: filter.Set(1200, 0.55); break;
    case Drum::HatClosed:
    case Drum::HatOpen: filter.Set(7500, 0.3); break;
    case Drum::Shaker: filter.Set(5500, 0.5); break;
    case Drum::Tambourine: filter.Set(8000, 0.4); break;
    case Drum::Crash: filter.Set(5000, 0.1); break;
    case Drum::Brush: filter.Set(3500, 0.3); break;
    default: filter.Set(2000, 0); break;
    }
    filter2.Set(9000, 0);
    for (size_t i = 0; i < total; ++i) {
        const float t = static_cast<float>(i) / RATE;
        const float n = noise.Next();
        float band = 0, high = 0, s = 0;
        const float low = filter.Run(n, &band, &high);
        switch (drum) {
        case Drum::Kick: {
            // The pitch drops from 158 Hz towards 48 with a time constant of 35 ms. Phase is
            // summed sample by sample because the frequency moves; multiplying the current
            // frequency by t would give a different sweep.
            const double hz = 48 + 110 * std::exp(-t / 0.035);
            phase += hz / RATE;
            s = static_cast<float>(std::sin(2 * PI * phase)) * std::exp(-t / 0.28f) * 1.1f +
                low * std::exp(-t / 0.004f) * 0.35f;
            break;
        }
        case Drum::Snare: {
            phase += (185 + 40 * std::exp(-t / 0.02)) / RATE;
            phase2 += 330.0 / RATE;
            const float tone = static_cast<float>(std::sin(2 * PI * phase) * 0.7 + std::sin(2 * PI * phase2) * 0.3);
            s = tone * std::exp(-t / 0.06f) * 0.55f + high * std::exp(-t / 0.11f) * 0.9f;
            break;
        }
        case Drum::Clap: {
            // Three quick slaps and a short room behind them.
            const float slaps[3] = {0.0f, 0.011f, 0.022f};
            // The largest of the overlapping envelopes counts, not their sum, so e stays within 1.
            // The room at 0.6 outlasts the third slap from about 3 ms after it.
            float e = 0;
            for (float at : slaps)
                if (t >= at) e = std::max(e, std::exp(-(t - at) / 0.006f));
            if (t >= 0.022f) e = std::max(e, 0.6f * std::exp(-(t - 0.022f) / 0.09f));
            s = band * e * 2.2f;
            break;
        }
        case Drum::HatClosed:
            // A second high pass on the output of the first cuts the lows more steeply than one
            // alone.
            filter2.Run(high, nullptr, &lastNoise);
            s = lastNoise * std::exp(-t / 0.018f) * 0.9f;
            break;
        case Drum::HatOpen:
            filter2.Run(high, nullptr, &lastNoise);
            s = lastNoise * std::exp(-t / 0.12f) * 0.75f;
            break;
        case Drum::Shaker: {
            // The 12 ms rise takes the edge off the start, so it swishes instead of clicking; the
            // brush below does the same over 20 ms.
            const float e = std::min(1.0f, t / 0.012f) * std::exp(-t / 0.035f);
            s = band * e * 1.6f;
            break;
        }
        case Drum::Tambourine: {
            phase += 5200.0 / RATE;
            phase2 += 7300.0 / RATE;
            // Two partials that form no simple chord; the noise below varies their strength
            // between 0.2 and 1.0 to roughen them.
            const float jingle = static_cast<float>(std::sin(2 * PI * phase) + std::sin(2 * PI * phase2)) * 0.25f;
            s = (band * 1.2f + jingle * (0.6f + 0.4f * n)) * std::exp(-t / 0.07f);
            break;
        }
        case Drum::TomLow:
        case Drum::TomHigh: {
            const double base = drum == Drum::TomLow ? 98 : 146;
            // Starts half as high again and settles: 147 down to 98 Hz for the low tom, 219 down
            // to 146 for the high one.
            phase += (base * (1 + 0.5 * std::exp(-t / 0.04))) / RATE;
            s = static_cast<float>(std::sin(2 * PI * phase)) * std::exp(-t / 0.16f) +
                low * std::exp(-t / 0.01f) * 0.2f;
            break;
        }
        case Drum::Crash:
            s = (high * 0.8f + band * 0.3f) * std::exp(-t / 0.55f) * std::min(1.0f, t / 0.002f);
            break;
        case Drum::Block:
            phase += 820.0 / RATE;
            phase2 += 1710.0 / RATE;
            s = static_cast<float>(std::sin(2 * PI * phase) * 0.8 + std::sin(2 * PI * phase2) * 0.35) *
                std::exp(-t / 0.03f);
            break;
        case Drum::Brush: {
            const float e = std::min(1.0f, t / 0.02f) * std::exp(-t / 0.07f);
            s = band * e * 1.3f;
            break;
        }
        }
        out[i] = s;
    }
    FadeTail(out);
    return out;
}

void MixInto(Audio& out, size_t at, const std::vector<float>& mono, float gain, float pan) {
    // Constant-power panning: the centre gives both sides 0.707 of the gain, and full left gives
    // all of it to the left. Values beyond -1 .. 1 count as the ends.
    const float angle = static_cast<float>((std::clamp(pan, -1.0f, 1.0f) + 1.0f) * PI / 4);
    const float gl = gain * std::cos(angle), gr = gain * std::sin(angle);
    // Grows the target when the sound runs past its end, so callers need not reserve room.
    if (out.frames() < at + mono.size()) out.Resize(at + mono.size());
    for (size_t i = 0; i < mono.size(); ++i) {
        out.left[at + i] += mono[i] * gl;
        out.right[at + i] += mono[i] * gr;
    }
}

// ---------------------------------------------------------------------------
// Reverb: eight damped combs in parallel, four all-passes in series, with
// the right channel's delays a little longer than the left's.

namespace {

// An echo that returns every n samples. Each round is quieter by feedback and, with damp above 0,
// duller; feedback has to stay below 1 or the echoes would build up.
class Comb {
public:
    explicit Comb(size_t n) : buffer_(n) {}
    float Run(float in, float feedback, float damp) {
        // Read before the slot is overwritten, so this value is n samples old.
        const float out = buffer_[index_];
        store_ = out * (1 - damp) + store_ * damp;
        buffer_[index_] = in + store_ * feedback;
        if (++index_ == buffer_.size()) index_ = 0;
        return out;
    }

private:
    std::vector<float> buffer_;
    size_t index_ = 0;
    float store_ = 0;
};

// Follows the inverted input with echoes n samples apart, each half the one before. Four in series
// blur the separate echoes of the combs into a dense tail.
class AllPass {
public:
    explicit AllPass(size_t n) : buffer_(n) {}
    float Run(float in) {
        const float delayed = buffer_[index_];
        buffer_[index_] = in + delayed * 0.5f;
        if (++index_ == buffer_.size()) index_ = 0;
        return delayed - in;
    }

private:
    std::vector<float> buffer_;
    size_t index_ = 0;
};

}  // namespace

// Gives back as many frames as it gets, so the caller appends silence for the tail to ring in.
Audio Reverb(const std::vector<float>& in, float room, float damp) {
    const size_t combs[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    const size_t passes[4] = {556, 441, 341, 225};
    Audio out;
    out.Resize(in.size());
    // Maps room 0 .. 1 to a feedback of 0.7 .. 0.98, which keeps the combs decaying; the default
    // room of 0.7 gives 0.896.
    const float feedback = room * 0.28f + 0.7f, damping = damp * 0.4f;
    for (int side = 0; side < 2; ++side) {
        std::vector<Comb> c;
        std::vector<AllPass> a;
        // Each side has its own delay lines, the right ones 23 samples longer, so a mono input
        // comes out differently left and right.
        for (size_t n : combs) c.emplace_back(n + side * 23);
        for (size_t n : passes) a.emplace_back(n + side * 23);
        std::vector<float>& dst = side ? out.right : out.left;
        for (size_t i = 0; i < in.size(); ++i) {
            // Turned down first, because eight combs, each piling up its own echoes, are summed.
            const float x = in[i] * 0.021f;
            float s = 0;
            for (Comb& comb : c) s += comb.Run(x, feedback, damping);
            for (AllPass& pass : a) s = pass.Run(s);
            dst[i] = s;
        }
    }
    return out;
}

void FoldLoop(Audio& audio, size_t length) {
    // Sources lie at or past length and targets before it, so no frame is read after being
    // changed. A tail longer than the loop wraps several times: with length 100, frame 250 is
    // added to frame 50.
    for (size_t i = length; i < audio.frames(); ++i) {
        audio.left[i % length] += audio.left[i];
        audio.right[i % length] += audio.right[i];
    }
    audio.Resize(length);
}

void Scale(Audio& audio, double db) {
    // Decibels of amplitude: 0 leaves the audio as it is, -20 gives a factor of 0.1.
    const auto gain = static_cast<float>(std::pow(10.0, db / 20.0));
    for (size_t i = 0; i < audio.frames(); ++i) {
        audio.left[i] *= gain;
        audio.right[i] *= gain;
    }
}

void Limit(Audio& audio, float ceilingDb, bool loop) {
    const size_t n = audio.frames();
    if (n == 0) return;
    // The gain each sample needs, the least of it over a look-ahead window,
    // then averaged over the same window: the average never exceeds what the
    // sample itself needs, and it moves smoothly. A slow release follows.
    const float ceiling = static_cast<float>(std::pow(10.0, ceilingDb / 20.0));
    const size_t look = 64;
    // needs[k] is what sample k - look needs; outside a tune nothing is
    // needed, a loop reads around its ring.
    std::vector<float> needs(n + 2 * look);
    for (size_t k = 0; k < needs.size(); ++k) {
        const auto s = static_cast<long long>(k) - static_cast<long long>(look);
        const auto count = static_cast<long long>(n);
        if (!loop && (s < 0 || s >= count)) {
            needs[k] = 1.0f;
            continue;
        }
        // The second modulo lifts negative positions into the ring, even when the loop is shorter
        // than the look-ahead: with n = 10, s = -3 reads sample 7.
        const auto i = static_cast<size_t>(((s % count) + count) % count);
        // The louder channel sets one gain for both, so the stereo image does not shift. With a
        // ceiling of 0.5, a peak of 0.8 needs 0.625.
        const float peak = std::max(std::abs(audio.left[i]), std::abs(audio.right[i]));
        needs[k] = peak > ceiling ? ceiling / peak : 1.0f;
    }
    // h[k] is the least need over samples k - look .. k, that is, the
    // look-ahead minimum of sample k - look.
    std::vector<float> h(n + look);
    std::deque<size_t> window;  // indices into needs, increasing need
    // An entry is dropped once a later one is as small, since it can no longer be the minimum. The
    // front is then the least need in the window, and each index enters and leaves at most once.
    for (size_t k = 0; k < needs.size(); ++k) {
        while (!window.empty() && needs[window.back()] >= needs[k]) window.pop_back();
        window.push_back(k);
        if (k >= look) {
            while (window.front() + look < k) window.pop_front();
            h[k - look] = needs[window.front()];
        }
    }
    std::vector<float> g(n);
    // Per sample, the share of the way back to full level, with a time constant of 80 ms.
    const float release = 1.0f - std::exp(-1.0f / (0.08f * RATE));
    float level = 1.0f;
    // A loop runs twice: the first pass finds the level at its end, and the second starts from it,
    // so the gain matches across the seam. A tune that ends needs one pass from full level.
    for (int pass = loop ? 0 : 1; pass < 2; ++pass) {
        // A double, because the running sum adds and subtracts a value at each sample and rounding
        // would pile up in a float.
        double sum = 0;
        for (size_t j = 0; j < look; ++j) sum += h[j];
        for (size_t i = 0; i < n; ++i) {
            sum += h[i + look];  // window h[i .. i + look], i.e. samples i - look .. i
            const float average = static_cast<float>(sum / (look + 1));
            sum -= h[i];
            // Follows the average down at once but climbs back slowly. Taking the smaller of the
            // two keeps the gain at or below what the sample needs.
            level = std::min(average, level + (1.0f - level) * release);
            g[i] = level;
        }
    }
    for (size_t i = 0; i < n; ++i) {
        audio.left[i] *= g[i];
        audio.right[i] *= g[i];
    }
}

}  // namespace mediagen

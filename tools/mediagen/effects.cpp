// The ten sound effects: short and crisp for keys, a chime for a match, a
// buzz for a miss, a jingle for the logo.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audiofile.h"
#include "instruments.h"
#include "loudness.h"
#include "media.h"
#include "synth.h"

namespace mediagen {

namespace {

// A short, filtered pulse for key sounds.
Instrument Blip(float width) {
    Instrument b = ChipPulse(width);
    b.amp = {0.002f, 0.08f, 0.35f, 0.04f};
    b.cutoff = 5000;
    b.gain = 0.5f;
    return b;
}

class Effect {
public:
    // A note of the instrument at seconds at.
    Effect& Note(const Instrument& inst, float midi, float at, float gate, float gain = 1) {
        return Add(RenderNote(inst, midi, gate, 0.9f, static_cast<uint32_t>(midi * 7 + at * 1000)), at, gain);
    }
    Effect& Hit(Drum drum, float at, float gain = 1) { return Add(RenderDrum(drum), at, gain); }
    Effect& Add(const std::vector<float>& s, float at, float gain) {
        const auto start = static_cast<size_t>(at * RATE);
        if (samples_.size() < start + s.size()) samples_.resize(start + s.size());
        for (size_t i = 0; i < s.size(); ++i) samples_[start + i] += s[i] * gain;
        return *this;
    }
    // Fades the effect out so that it has ended at seconds end.
    Effect& EndBy(float end, float fade) {
        samples_.resize(std::min(samples_.size(), static_cast<size_t>(end * RATE)));
        const auto n = std::min(samples_.size(), static_cast<size_t>(fade * RATE));
        for (size_t i = 0; i < n; ++i) {
            const float x = static_cast<float>(i) / n;  // 0 at the very end
            samples_[samples_.size() - 1 - i] *= x * x;
        }
        return *this;
    }
    // Brings the effect to its loudness (its loudest 400 ms, as heard on
    // both speakers), holds its peaks under -1.5 dBFS, trims the silence
    // at its end and writes it.
    bool Write(const std::string& path, float targetLufs, std::string* note, std::string* error) {
        Audio a;
        a.left = samples_;
        a.right = samples_;
        Scale(a, targetLufs - MaxMomentaryLoudness({a.left, a.right}, RATE));
        Limit(a, -1.5f, false);
        std::vector<float>& s = a.left;
        while (!s.empty() && std::abs(s.back()) < 1e-4f) s.pop_back();
        const size_t fade = std::min<size_t>(s.size(), 256);
        for (size_t i = 0; i < fade; ++i) s[s.size() - 1 - i] *= static_cast<float>(i) / fade;
        char text[96];
        std::snprintf(text, sizeof text, "%.2f s, peak %.1f dBFS, loudest %.1f LUFS",
                      static_cast<double>(s.size()) / RATE, PeakDb({s}),
                      MaxMomentaryLoudness({s, s}, RATE));
        *note = text;
        return WriteWav(path, s, error);
    }

private:
    std::vector<float> samples_;
};

MediaFile Make(const char* gamePath, float targetLufs, Effect (*build)()) {
    return {UnderMedia(gamePath), [=](const std::string& file, std::string* note, std::string* error) {
                return build().Write(file, targetLufs, note, error);
            }};
}

// F5: a camera shutter, click and clack.
Effect Screenshot() {
    Effect e;
    e.Hit(Drum::HatClosed, 0.0f, 1.0f).Hit(Drum::Block, 0.0f, 0.5f);
    e.Hit(Drum::HatClosed, 0.075f, 0.8f).Hit(Drum::Shaker, 0.07f, 0.9f);
    Instrument thump;
    thump.amp = {0.001f, 0.03f, 0.0f, 0.02f};
    e.Note(thump, 52, 0.075f, 0.03f, 0.6f);
    return e.EndBy(0.3f, 0.05f);
}

// The logo: a harp run up into a ringing major-ninth chord, about two
// seconds, long enough to outlast the logo's one-second fade-in.
Effect LogoJingle() {
    Effect e;
    Instrument harp = Guitar();
    harp.amp = {0.0f, 1.4f, 1.0f, 0.3f};
    harp.cutoff = 6000;
    const float run[] = {60, 64, 67, 71, 72, 76, 79, 84};
    for (int i = 0; i < 8; ++i) e.Note(harp, run[i], 0.06f * i, 1.3f - 0.06f * i, 0.4f);
    Instrument bell = Bell();
    bell.amp = {0.002f, 0.8f, 0.0f, 0.35f};
    bell.fmIndex = 1.4f;
    bell.fmDecay = 0.5f;
    for (float m : {72.0f, 76.0f, 79.0f, 83.0f, 86.0f}) e.Note(bell, m, 0.5f, 1.0f, 0.3f);
    Instrument pad;
    pad.wave = Wave::Saw;
    pad.unison = 3;
    pad.detuneCents = 14;
    pad.cutoff = 1800;
    pad.amp = {0.25f, 0.6f, 0.6f, 0.4f};
    pad.gain = 0.35f;
    for (float m : {48.0f, 55.0f, 64.0f, 71.0f}) e.Note(pad, m, 0.45f, 0.9f, 0.6f);
    e.Hit(Drum::Crash, 0.48f, 0.25f);
    return e.EndBy(2.2f, 0.6f);
}

// Enter on the title screen: a bright four-note sparkle.
Effect TitleEnter() {
    Effect e;
    const Instrument bell = Bell();
    const float notes[] = {72, 76, 79, 84};
    for (int i = 0; i < 4; ++i) e.Note(bell, notes[i], 0.04f * i, 0.12f, i == 3 ? 1.0f : 0.7f);
    e.Note(Blip(0.25f), 84, 0.12f, 0.1f, 0.35f);
    e.Hit(Drum::Shaker, 0.0f, 0.5f);
    return e.EndBy(0.9f, 0.4f);
}

// A cursor step: one soft, short pip.
Effect Cursor() {
    Effect e;
    Instrument pip;
    pip.fmRatio = 2.0f;
    pip.fmIndex = 1.2f;
    pip.fmDecay = 0.015f;
    pip.amp = {0.001f, 0.03f, 0.0f, 0.02f};
    e.Note(pip, 88, 0.0f, 0.03f);
    return e.EndBy(0.12f, 0.04f);
}

// A choice made, or the first card of a draw turned: a quick rising pair.
Effect Decide() {
    Effect e;
    e.Note(Blip(0.5f), 79, 0.0f, 0.045f, 0.8f).Note(Blip(0.5f), 84, 0.05f, 0.09f);
    e.Note(Marimba(), 84, 0.05f, 0.05f, 0.5f);
    return e.EndBy(0.35f, 0.15f);
}

// Backspace in the menu: a falling pair, softer than the choice.
Effect Cancel() {
    Effect e;
    Instrument soft = Blip(0.5f);
    soft.wave = Wave::Triangle;
    soft.gain = 0.9f;
    e.Note(soft, 76, 0.0f, 0.05f).Note(soft, 69, 0.06f, 0.08f);
    return e.EndBy(0.3f, 0.12f);
}

// A slot reel stopping: a wooden clack with a short metallic ring.
Effect ReelStop() {
    Effect e;
    e.Hit(Drum::Block, 0.0f, 1.0f).Hit(Drum::TomHigh, 0.0f, 0.35f).Hit(Drum::HatClosed, 0.0f, 0.5f);
    Instrument ring = Bell();
    ring.amp = {0.001f, 0.08f, 0.0f, 0.05f};
    ring.fmIndex = 1.0f;
    e.Note(ring, 91, 0.005f, 0.05f, 0.35f);
    return e.EndBy(0.25f, 0.1f);
}

// A pair matched: a bright chime running up two octaves.
Effect Match() {
    Effect e;
    const Instrument bell = Bell();
    const float notes[] = {72, 76, 79, 84, 88, 91};
    for (int i = 0; i < 6; ++i) e.Note(bell, notes[i], 0.055f * i, 0.25f, 0.75f);
    Instrument glow = Bell();
    glow.fmIndex = 0.8f;
    glow.amp = {0.005f, 0.6f, 0.0f, 0.4f};
    for (float m : {84.0f, 88.0f, 91.0f}) e.Note(glow, m, 0.3f, 0.5f, 0.35f);
    e.Hit(Drum::Tambourine, 0.0f, 0.6f);
    return e.EndBy(1.3f, 0.6f);
}

// A miss: a low two-step buzz, falling.
Effect Miss() {
    Effect e;
    Instrument buzz;
    buzz.wave = Wave::Saw;
    buzz.unison = 2;
    buzz.detuneCents = 25;
    buzz.sub = 0.4f;
    buzz.cutoff = 700;
    buzz.resonance = 0.3f;
    buzz.amp = {0.005f, 0.3f, 0.8f, 0.06f};
    buzz.vibrato = 0.25f;
    buzz.vibratoRate = 18;
    buzz.vibratoDelay = 0.0f;
    e.Note(buzz, 47, 0.0f, 0.13f).Note(buzz, 42, 0.17f, 0.33f);
    return e.EndBy(0.65f, 0.15f);
}

// The turn passes: a friendly two-note call on the marimba.
Effect Turn() {
    Effect e;
    const Instrument m = Marimba();
    e.Note(m, 79, 0.0f, 0.1f, 0.8f).Note(m, 84, 0.12f, 0.2f).Note(m, 72, 0.12f, 0.2f, 0.5f);
    e.Hit(Drum::Shaker, 0.1f, 0.4f);
    return e.EndBy(0.6f, 0.25f);
}

}  // namespace

std::vector<MediaFile> Effects() {
    return {
        Make(SE_SCREENSHOT, -19, Screenshot),
        Make(SE_LOGO_JINGLE, -16, LogoJingle),
        Make(SE_TITLE_ENTER, -16, TitleEnter),
        Make(SE_CURSOR, -21, Cursor),
        Make(SE_DECIDE, -18, Decide),
        Make(SE_CANCEL, -19, Cancel),
        Make(SE_REEL_STOP, -18, ReelStop),
        Make(SE_MATCH, -15, Match),
        Make(SE_MISS, -16, Miss),
        Make(SE_TURN, -17, Turn),
    };
}

}  // namespace mediagen

/*
 * Builds the presets from which music and effects render their notes. Each function fills in a
 * fresh Instrument and returns it by value, so a caller may change its copy, as LogoJingle does
 * with Guitar's amp and cutoff, without altering the preset for others. Fields a function leaves
 * out keep what Instrument starts with, so a new default there can be heard in many presets at
 * once. No state is kept between calls.
 */
#include "instruments.h"

namespace mediagen {

// Sets no wave, like Bell, Marimba, Organ and SoftBass, so these five depend on the wave that
// Instrument starts with.
Instrument ElectricPiano() {
    Instrument i;
    i.fmRatio = 1.0f;
    i.fmIndex = 1.6f;
    i.fmDecay = 0.35f;
    i.fmSustain = 0.25f;
    i.amp = {0.003f, 0.9f, 0.3f, 0.25f};
    return i;
}

// TitleEnter and Match play this preset as it is, while LogoJingle, ReelStop and Match's glow
// replace amp and fmIndex on a copy. A new fmRatio reaches them all, a new amp only the unchanged
// uses.
Instrument Bell() {
    Instrument i;
    i.fmRatio = 3.5f;
    i.fmIndex = 2.0f;
    i.fmDecay = 0.3f;
    i.amp = {0.002f, 0.6f, 0.0f, 0.4f};
    return i;
}

Instrument Marimba() {
    Instrument i;
    i.fmRatio = 4.0f;
    i.fmIndex = 1.5f;
    i.fmDecay = 0.03f;
    i.amp = {0.001f, 0.25f, 0.0f, 0.2f};
    return i;
}

Instrument Flute() {
    Instrument i;
    i.wave = Wave::Triangle;
    i.cutoff = 2600;
    i.amp = {0.04f, 0.4f, 0.8f, 0.15f};
    i.vibrato = 0.12f;
    i.vibratoRate = 5.0f;
    return i;
}

Instrument Pad() {
    Instrument i;
    i.wave = Wave::Saw;
    i.unison = 3;
    i.detuneCents = 14;
    i.cutoff = 1300;
    i.keyTrack = 0.3f;
    i.amp = {0.35f, 1.0f, 0.8f, 0.7f};
    return i;
}

Instrument Strings() {
    // Takes wave, unison, detuneCents and keyTrack from Pad, so an edit of those is heard here
    // too; cutoff and amp are replaced below.
    Instrument i = Pad();
    i.cutoff = 2400;
    i.amp = {0.12f, 0.8f, 0.85f, 0.4f};
    i.vibrato = 0.08f;
    return i;
}

Instrument SquareLead() {
    Instrument i;
    i.wave = Wave::Square;
    i.cutoff = 3800;
    i.keyTrack = 0.3f;
    i.amp = {0.004f, 0.25f, 0.6f, 0.08f};
    i.vibrato = 0.15f;
    i.vibratoDelay = 0.18f;
    return i;
}

// Blip in effects.cpp starts from this and sets its own amp, cutoff and gain, so the key sounds
// keep only the wave and the width.
Instrument ChipPulse(float width) {
    Instrument i;
    i.wave = Wave::Pulse;
    i.pulseWidth = width;
    i.amp = {0.002f, 0.12f, 0.4f, 0.04f};
    return i;
}

Instrument Brass() {
    Instrument i;
    i.wave = Wave::Saw;
    i.unison = 2;
    i.detuneCents = 9;
    i.cutoff = 900;
    i.cutoffEnv = 2600;
    i.filterDecay = 0.12f;
    i.keyTrack = 0.4f;
    i.amp = {0.02f, 0.4f, 0.75f, 0.1f};
    i.vibrato = 0.1f;
    i.vibratoDelay = 0.3f;
    i.glide = 0.6f;
    i.glideTime = 0.025f;
    return i;
}

Instrument Organ() {
    Instrument i;
    i.fmRatio = 2.0f;
    i.fmIndex = 0.9f;
    i.fmSustain = 0.7f;
    i.fmDecay = 0.1f;
    i.sub = 0.3f;
    i.amp = {0.006f, 0.3f, 0.85f, 0.06f};
    i.vibrato = 0.08f;
    i.vibratoRate = 6.5f;
    i.vibratoDelay = 0.0f;
    return i;
}

Instrument Guitar() {
    Instrument i;
    i.wave = Wave::Pluck;
    i.amp = {0.0f, 1.2f, 1.0f, 0.12f};
    i.cutoff = 3500;
    i.gain = 4.0f;  // a plucked string starts from one short burst
    return i;
}

Instrument Clav() {
    Instrument i;
    i.wave = Wave::Pulse;
    i.pulseWidth = 0.2f;
    i.cutoff = 700;
    i.cutoffEnv = 3500;
    i.filterDecay = 0.05f;
    i.resonance = 0.35f;
    i.amp = {0.001f, 0.12f, 0.2f, 0.04f};
    return i;
}

Instrument WahLead() {
    Instrument i;
    i.wave = Wave::Saw;
    i.cutoff = 600;
    i.cutoffEnv = 3000;
    i.filterDecay = 0.09f;
    i.resonance = 0.6f;
    i.amp = {0.005f, 0.3f, 0.7f, 0.08f};
    i.vibrato = 0.12f;
    return i;
}

Instrument SoftBass() {
    Instrument i;
    i.fmRatio = 1.0f;
    i.fmIndex = 0.7f;
    i.fmDecay = 0.15f;
    i.amp = {0.006f, 0.6f, 0.5f, 0.12f};
    return i;
}

Instrument SynthBass() {
    Instrument i;
    i.wave = Wave::Saw;
    i.sub = 0.5f;
    i.cutoff = 420;
    i.cutoffEnv = 1300;
    i.filterDecay = 0.07f;
    i.resonance = 0.25f;
    i.amp = {0.003f, 0.25f, 0.6f, 0.05f};
    return i;
}

Instrument ChipBass() {
    Instrument i;
    i.wave = Wave::Triangle;
    i.amp = {0.002f, 0.2f, 0.8f, 0.03f};
    return i;
}

Instrument UprightBass() {
    Instrument i;
    i.wave = Wave::Pluck;
    i.amp = {0.0f, 0.9f, 1.0f, 0.08f};
    i.cutoff = 900;
    // Raised as in Guitar, because the wave is Pluck here too; if the level of that wave changes,
    // both gains need adjusting.
    i.gain = 4.0f;
    return i;
}

}  // namespace mediagen

// The synthesizer's instruments, shared by the music and the effects.
#pragma once

#include "synth.h"

namespace mediagen {

// A tine piano by frequency modulation.
Instrument ElectricPiano();
// A bright bell.
Instrument Bell();
// A wooden bar, struck.
Instrument Marimba();
// A soft flute with a little vibrato.
Instrument Flute();
// A warm, slow pad of detuned saws.
Instrument Pad();
// Strings: the pad, quicker and brighter.
Instrument Strings();
// A square-wave lead.
Instrument SquareLead();
// A bare pulse wave of the given width, as old game machines had.
Instrument ChipPulse(float width);
// Brass: saws whose filter opens on every note.
Instrument Brass();
// An organ, bright and steady.
Instrument Organ();
// A plucked nylon string.
Instrument Guitar();
// A clavinet: a snappy, filtered pulse.
Instrument Clav();
// A lead with a resonant filter that sweeps on every note.
Instrument WahLead();
// A round, soft bass.
Instrument SoftBass();
// A punchy synthesizer bass.
Instrument SynthBass();
// A plain triangle bass, as old game machines had.
Instrument ChipBass();
// A plucked upright bass.
Instrument UprightBass();

}  // namespace mediagen

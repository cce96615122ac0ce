// A simple sequencer: tunes written as text, one token a step, turned into
// notes, chords and drum hits, and rendered with the synthesizer.
//
// Note tokens: a pitch such as C5, F#4 or Bb3 (octave 4 holds middle C),
// "." holds the note before, "-" rests, "|" marks a bar line (checked).
// A pitch may end in "!" (accent) or "~" (soft).
// Chord tokens: C, Cm, C7, Cmaj7, Cm7, C6, Cm6, C9, Cadd9, Csus4, Csus2,
// Cdim, Caug, optionally with a bass such as C/E; each bar's chords share
// the bar equally.
// Accompaniment tokens, against the chord of the moment: R root, T third,
// F fifth, S seventh (the chord's, else the minor seventh), O octave, L the
// fifth below, A the note a semitone under the next chord's root; x the
// whole chord; digits 0-9 pick chord tones upwards for arpeggios.
// Drum tokens, one character a step: x accent, o normal, g ghost, . none.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "synth.h"

namespace mediagen {

constexpr int BEATS_PER_BAR = 4;

// A mistake in a written tune.
struct ScoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Note {
    double beat, length;  // in beats from the start of the tune
    float midi, velocity;
};

struct Chord {
    double beat, length;
    int root;                // pitch class 0 (C) .. 11
    std::vector<int> tones;  // semitones above the root, the root included
    int bass;                // pitch class of the bass
};

struct Hit {
    double beat;
    Drum drum;
    float velocity;
};

// Where a pattern goes: steps per beat and the bars [from, to) it fills.
struct Span {
    int stepsPerBeat;
    int fromBar, toBar;
};

std::vector<Note> Melody(const std::string& text, int stepsPerBeat, int fromBar = 0);
std::vector<Chord> Chords(const std::string& text);
// Repeats the pattern (one bar or more, split by "|") over the span, each
// token taken against the chord that sounds at its step. low is the lowest
// midi pitch the voicing starts from.
std::vector<Note> Accompany(const std::vector<Chord>& chords, const std::string& pattern, Span span, int low);
// Repeats a drum pattern over the span.
void Drums(std::vector<Hit>& hits, Drum drum, const std::string& pattern, Span span);

void Append(std::vector<Note>& to, const std::vector<Note>& more);

struct Part {
    Instrument inst;
    std::vector<Note> notes;
    float gain = 1, pan = 0, reverb = 0.15f;
    float legato = 0.92f;  // part of each note's length that the key is held
};

struct Arrangement {
    double bpm = 120;
    double swing = 0.5;  // where the off-beat eighth falls; 0.5 straight, 2/3 shuffle
    int bars = 16;
    bool loop = true;    // a loop repeats without a seam; otherwise the tune rings out
    double tail = 3.0;   // seconds after the last bar for a tune that ends
    std::vector<Part> parts;
    std::vector<Hit> hits;
    float humanize = 0.06f;  // how much the strength of notes and hits wavers, 0: not at all
    float drumGain = 1, drumReverb = 0.08f;
    float room = 0.7f, damp = 0.4f;
};

// The whole tune, unmastered. A loop is exactly its bars long.
Audio Render(const Arrangement& song);

}  // namespace mediagen

// The game's music: a calm title tune, five lively loops for the card game,
// a festive loop for the results and a warm tune for the credits. Each has
// a melody, a bass, chords and a rhythm of its own.
#include <cstdio>

#include "audiofile.h"
#include "loudness.h"
#include "media.h"
#include "instruments.h"
#include "score.h"

namespace mediagen {

namespace {

// Every tune is mastered to this loudness, so none stands out from another.
constexpr float MUSIC_LUFS = -18.0f;
// Peaks before encoding; the encoders may add a few tenths of a decibel.
constexpr float MUSIC_CEILING_DB = -2.0f;

// Gathers the choices that set one part apart, so a tune can list its parts in one line each. The
// notes come in by value and are moved on, so a tune can hand the same const melody to several
// parts and each gets its own copy. Part fields not set here keep their defaults.
Part Voice(const Instrument& inst, std::vector<Note> notes, float gain, float pan, float reverb) {
    Part p;
    p.inst = inst;
    p.notes = std::move(notes);
    p.gain = gain;
    p.pan = pan;
    p.reverb = reverb;
    return p;
}

// Notes an octave away, for doubling a line.
std::vector<Note> Shift(std::vector<Note> notes, int semitones) {
    // The notes are the function's own copy, so the caller's line stays as it was and can still be
    // played beside the shifted one. Twelve semitones make an octave: a note at 69 goes to 81 with
    // 12 and to 57 with -12.
    for (Note& n : notes) n.midi += static_cast<float>(semitones);
    return notes;
}

// ---------------------------------------------------------------------------
// Title: calm, in F, 92 beats a minute, played once and ending on a chord.

Arrangement Title() {
    Arrangement a;
    a.bpm = 92;
    a.bars = 23;
    // Bars are counted from 0, and this number has to agree with the chord and note strings below.
    // At four beats a bar, 23 bars are 92 beats, exactly one minute at this tempo, before the
    // tail.
    a.loop = false;
    // The tune doesn't loop, so the last chord needs time after the final bar to die away.
    a.tail = 3.0;
    a.room = 0.8f;
    // One chord symbol fills a bar, and two share it, as in "Gm7 C7". The rows hold 2, 8, 8 and 5
    // bars, which makes the 23 of a.bars; the ranges given to Accompany and Drums below follow
    // these sections.
    const auto chords = Chords(
        "Fmaj7 | Bbmaj7 |"
        "Fmaj7 | Am7 | Bbmaj7 | C7 | Fmaj7 | Am7 | Gm7 | C7 |"
        "Bbmaj7 | Am7 | Gm7 | C7 | Dm7 | Am7 | Bbmaj7 | Csus4 C |"
        "Fmaj7 | Am7 | Gm7 C7 | F | Fmaj7");
    // Twenty bars of eight steps, two to the beat. The last argument starts them after the two-bar
    // introduction, so they cover bars 2 to 21 and leave bar 22 to the closing figure of the
    // bells.
    const auto melody = Melody(
        "A4 . C5 . F5 . . . | E5 . . D5 C5 . . . | D5 . F5 . A5 . . G5 | G5 . . . - . E5 . |"
        "F5 . E5 . C5 . A4 . | G4 . A4 . C5 . E5 . | D5 . . C5 Bb4 . . . | G4 . . . . . - . |"
        "F5 . . . D5 . F5 . | E5 . . . C5 . E5 . | D5 . F5 . Bb5 . . . | G5 . . . . . E5 . |"
        "F5 . . . A5 . . . | G5 . . E5 C5 . . . | D5 . C5 . Bb4 . A4 . | G4 . . . A4 . Bb4 . |"
        "A4 . C5 . F5 . . . | E5 . . D5 C5 . . . | D5 . C5 . Bb4 . G4 . | F4 . . . . . . . |",
        2, 2);
    // This line starts at bar 0, so the bars in which the bells rest are written out too. Dropping
    // one would pull each later phrase a bar forward, off the chords it was written for: the
    // answers to the melody belong at bars 10 to 17 and the last figure at bar 22.
    const auto bells = Melody(
        "C6 . A5 . F5 . . . | D6 . Bb5 . F5 . . . |"
        "- . . . . . . . | - . . . . . . . | - . . . . . . . | - . . . . . . . |"
        "- . . . . . . . | - . . . . . . . | - . . . . . . . | - . . . . . . . |"
        "- . . . A5 . Bb5 . | - . . . G5 . A5 . | - . . . F5 . G5 . | - . . . E5 . G5 . |"
        "- . . . F5 . A5 . | - . . . E5 . G5 . | - . . . D5 . F5 . | - . . . E5 . G5 . |"
        "- . . . . . . . | - . . . . . . . | - . . . . . . . | - . . . . . . . |"
        "F5 A5 C6 E6 . . . . |",
        2);
    a.parts.push_back(Voice(Flute(), melody, 0.55f, 0.0f, 0.3f));
    a.parts.push_back(Voice(Bell(), bells, 0.28f, 0.3f, 0.45f));
    // In the braces stand the steps per beat, the first bar and the bar after the last. The four
    // stretches meet at bars 10, 18 and 22, so the piano never drops out and never sounds twice;
    // moving one border means moving its neighbour as well.
    std::vector<Note> keys = Accompany(chords, "x . . . x . . .", {2, 0, 10}, 57);
    Append(keys, Accompany(chords, "x . . x . . x .", {2, 10, 18}, 57));
    Append(keys, Accompany(chords, "x . . . x . . .", {2, 18, 22}, 57));
    Append(keys, Accompany(chords, "x . . . . . . .", {2, 22, 23}, 57));
    a.parts.push_back(Voice(ElectricPiano(), keys, 0.2f, -0.2f, 0.3f));
    // The guitar plays only the outer sections, bars 2 to 9 here and 18 to 21 in the next part,
    // and leaves the middle to the bells and the busier piano. Both parts need the same gain, pan
    // and reverb to sound like one player.
    a.parts.push_back(Voice(Guitar(), Accompany(chords, "0 1 2 3 4 3 2 1", {2, 2, 10}, 60), 0.3f, 0.35f, 0.3f));
    a.parts.push_back(Voice(Guitar(), Accompany(chords, "0 1 2 3 4 3 2 1", {2, 18, 22}, 60), 0.3f, 0.35f, 0.3f));
    a.parts.push_back(Voice(Pad(), Accompany(chords, "x . . . . . . .", {2, 10, 23}, 53), 0.11f, 0.0f, 0.4f));
    // The bass changes its pattern at the same bars as the piano, with one border more at bar 2,
    // where the melody and the drums come in.
    std::vector<Note> bass = Accompany(chords, "R . . . . . . .", {2, 0, 2}, 36);
    Append(bass, Accompany(chords, "R . . . F . . .", {2, 2, 10}, 36));
    Append(bass, Accompany(chords, "R . . F O . F .", {2, 10, 18}, 36));
    Append(bass, Accompany(chords, "R . . . F . . .", {2, 18, 22}, 36));
    Append(bass, Accompany(chords, "R . . . . . . .", {2, 22, 23}, 36));
    a.parts.push_back(Voice(SoftBass(), bass, 0.4f, 0.0f, 0.1f));
    // Drum patterns here have sixteen steps to a bar, four to the beat. The beat keeps out of the
    // introduction and stops before bar 22, where a single crash marks the final chord.
    Drums(a.hits, Drum::Kick, "o.......o.......", {4, 2, 22});
    Drums(a.hits, Drum::Brush, "....o.......o...", {4, 2, 22});
    Drums(a.hits, Drum::Shaker, "g.g.g.g.g.g.g.g.", {4, 2, 10});
    Drums(a.hits, Drum::Shaker, "g.o.g.o.g.o.g.o.", {4, 10, 22});
    Drums(a.hits, Drum::Crash, "o...............", {4, 22, 23});
    a.drumGain = 0.7f;
    return a;
}

// Game 1: bouncy pop in C, 140 beats a minute.
Arrangement GamePop() {
    Arrangement a;
    a.bpm = 140;
    // Sixteen bars are 64 beats, about 27.4 seconds at this tempo. The loop, swing, room and
    // humanize settings aren't touched and stay at the defaults of Arrangement.
    a.bars = 16;
    // The last bar is G7, the dominant of C, so the end pulls back to the opening chord when the
    // tune starts over. The other loops turn round in the same way, and a new ending should keep
    // that.
    const auto chords = Chords(
        "C | G/B | Am | F G | C | G/B | Am | F G |"
        "F | G | Em | Am | Dm7 | Em7 | F | G7");
    const auto melody = Melody(
        "G5 . E5 . G5 . C6 . | B5 . G5 . D5 . . . | C5 . E5 . A5 . G5 . | F5 . C5 . D5 . - . |"
        "G5 . E5 . G5 . C6 . | D6 . B5 . G5 . . . | A5 . C6 . B5 . A5 . | G5 . F5 . E5 . D5 . |"
        "C5 . . F5 . . A5 . | B5 . . A5 G5 . . . | E5 . . G5 . . B5 . | C6 . . B5 A5 . . . |"
        "F5 . A5 . C6 . A5 . | G5 . B5 . D6 . B5 . | C6 . A5 . F5 . A5 . | B5 . . . D6 . . . |",
        2);
    a.parts.push_back(Voice(SquareLead(), melody, 0.42f, 0.0f, 0.18f));
    a.parts.push_back(Voice(Bell(), Shift(melody, 12), 0.1f, 0.25f, 0.25f));
    a.parts.push_back(Voice(Clav(), Accompany(chords, "- x - x - x - x", {2, 0, 16}, 60), 0.3f, -0.3f, 0.12f));
    // The arpeggio waits until bar 8, so the second half of the loop sounds fuller than the first.
    a.parts.push_back(Voice(ChipPulse(0.125f),
                            Accompany(chords, "0 1 2 4 0 1 2 4 0 1 2 4 0 1 2 4", {4, 8, 16}, 72), 0.15f,
                            0.4f, 0.2f));
    a.parts.push_back(Voice(SynthBass(), Accompany(chords, "R . O . R . O .", {2, 0, 16}, 36), 0.5f, 0.0f, 0.03f));
    Drums(a.hits, Drum::Kick, "x...x...x...x...", {4, 0, 16});
    // A pattern longer than a bar is split by '|' and repeats through its range. This one has four
    // bars, the last with extra claps on steps 14 and 15, so the fill comes in bars 3, 7, 11 and
    // 15. Its length divides the 16 bars, so no pass is cut short at the loop point.
    Drums(a.hits, Drum::Clap, "....x.......x...|....x.......x...|....x.......x...|....x.......x.xx", {4, 0, 16});
    Drums(a.hits, Drum::HatClosed, "g.o.g.o.g.o.g.o.", {4, 0, 16});
    Drums(a.hits, Drum::HatOpen, "..............o.", {4, 0, 16});
    // Eight bars with one stroke: the crash sounds at bars 0 and 8, the starts of the two halves.
    Drums(a.hits, Drum::Crash, "x...............|................|................|................|"
                               "................|................|................|................", {4, 0, 16});
    a.drumGain = 0.65f;
    return a;
}

// Game 2: a swinging shuffle in F with an organ and a walking bass.
Arrangement GameSwing() {
    Arrangement a;
    a.bpm = 124;
    // Every line of this tune, the drums included, is written at two steps to the beat, unlike the
    // sixteen-step drums of the other tunes. The off-beats of all the parts therefore fall on the
    // same steps and swing together.
    a.swing = 0.64;
    a.bars = 16;
    a.room = 0.6f;
    const auto chords = Chords(
        "F6 | D7 | Gm7 | C7 | F6 | D7 | Gm7 C7 | F6 C7 |"
        "Bb6 | Bdim7 | F/C | D7 | Gm7 | C7 | F6 D7 | Gm7 C7");
    const auto melody = Melody(
        "A4 . C5 . D5 . F5 . | F#5 . A5 . C6 . A5 . | Bb5 . . G5 . . D5 . | E5 . G5 . Bb5 . A5 . |"
        "A5 . . . F5 . D5 . | C5 . D5 . F#5 . A5 . | G5 . F5 . E5 . D5 . | F5 . . . - . C5 . |"
        "D5 . F5 . G5 . Bb5 . | Ab5 . . F5 . . D5 . | C6 . A5 . F5 . C5 . | D5 . F#5 . A5 . C6 . |"
        "Bb5 . A5 . G5 . F5 . | E5 . G5 . C6 . Bb5 . | A5 . . F5 F#5 . A5 . | G5 . Bb5 . E5 . C5 . |",
        2);
    a.parts.push_back(Voice(Organ(), melody, 0.4f, 0.1f, 0.2f));
    a.parts.push_back(Voice(ElectricPiano(), Accompany(chords, "x . . x - . x .", {2, 0, 16}, 58), 0.22f, -0.3f, 0.15f));
    a.parts.push_back(Voice(UprightBass(), Accompany(chords, "R . T . F . A .", {2, 0, 16}, 36), 1.0f, 0.0f, 0.05f));
    Drums(a.hits, Drum::HatClosed, "x.xgx.xg", {2, 0, 16});
    Drums(a.hits, Drum::Brush, "..o...o.", {2, 0, 16});
    Drums(a.hits, Drum::Kick, "g...g...", {2, 0, 16});
    // Seven empty bars and a short pick-up, so the snare is heard only in bars 7 and 15, leading
    // into the second half and back to the start.
    Drums(a.hits, Drum::Snare, "........|........|........|........|........|........|........|.....g.o", {2, 0, 16});
    a.drumGain = 1.3f;
    return a;
}

// Game 3: a sunny calypso in G with a marimba and a clave.
Arrangement GameCalypso() {
    Arrangement a;
    a.bpm = 116;
    a.bars = 16;
    const auto chords = Chords(
        "G | C | D | G | Em | C | D7 | G |"
        "C | D | Bm | Em | Am7 | D | C D | G D7");
    const auto melody = Melody(
        "B4 . D5 . G5 . D5 . | E5 . . G5 . . E5 . | F#5 . A5 . D6 . A5 . | B5 . . . G5 . - . |"
        "G5 . B5 . E5 . G5 . | E5 . . C5 . . E5 . | D5 . F#5 . A5 . C6 . | B5 . . . - . D5 . |"
        "E5 . G5 . C6 . . B5 | A5 . F#5 . D5 . . . | D5 . F#5 . B5 . A5 . | G5 . . . E5 . - . |"
        "C5 . E5 . G5 . A5 . | F#5 . . D5 . . A5 . | G5 . E5 . F#5 . A5 . | G5 . . . - . D5 . |",
        2);
    // The marimba carries the tune, with a flute an octave above it at under a quarter of its
    // gain, as colour more than as a second voice.
    a.parts.push_back(Voice(Marimba(), melody, 0.6f, 0.0f, 0.2f));
    a.parts.push_back(Voice(Flute(), Shift(melody, 12), 0.14f, -0.2f, 0.25f));
    a.parts.push_back(Voice(Guitar(), Accompany(chords, "- x - x - x - x", {2, 0, 16}, 55), 0.3f, 0.35f, 0.15f));
    a.parts.push_back(Voice(Pad(), Accompany(chords, "x . . . . . . .", {2, 8, 16}, 55), 0.08f, -0.2f, 0.3f));
    a.parts.push_back(Voice(SynthBass(), Accompany(chords, "R . . R . . F .", {2, 0, 16}, 36), 0.5f, 0.0f, 0.03f));
    Drums(a.hits, Drum::Kick, "x.....x.x.....x.", {4, 0, 16});
    // Strokes on steps 0, 3, 6, 10 and 12: the 3-2 son clave, fitted into one bar of sixteenths.
    Drums(a.hits, Drum::Block, "x..x..x...x.x...", {4, 0, 16});
    Drums(a.hits, Drum::Shaker, "oggooggooggooggo", {4, 0, 16});
    Drums(a.hits, Drum::Tambourine, "....o.......o...", {4, 0, 16});
    // The two toms share one fill at the end of each fourth bar: the high one strikes steps 12 and
    // 14, and the low one joins it on 14. Change the two patterns together.
    Drums(a.hits, Drum::TomHigh, "................|................|................|............o.o.", {4, 0, 16});
    Drums(a.hits, Drum::TomLow, "................|................|................|..............o.", {4, 0, 16});
    a.drumGain = 0.55f;
    return a;
}

// Game 4: a quick chiptune in A minor.
Arrangement GameChip() {
    Arrangement a;
    a.bpm = 150;
    a.bars = 16;
    a.room = 0.5f;
    a.humanize = 0;  // a machine plays it, evenly
    const auto chords = Chords(
        "Am | F | G | Em | Am | F | G | E |"
        "F | G | Em | Am | Dm | G | C | E");
    const auto melody = Melody(
        "A5 . E5 . A5 . C6 . | C6 . A5 . F5 . . . | G5 . D5 . G5 . B5 . | A5 . G5 . E5 . . . |"
        "A5 . E5 . A5 . C6 . | D6 . C6 . A5 . F5 . | G5 . A5 . B5 . D6 . | E6 . . . G#5 . B5 . |"
        "C6 . . A5 . . F5 . | D6 . . B5 . . G5 . | E6 . D6 . B5 . G5 . | A5 . . . E5 . A5 . |"
        "F5 . A5 . D6 . F6 . | E6 . D6 . B5 . G5 . | C6 . E6 . G6 . E6 . | G#5 . B5 . E6 . D6 . |",
        2);
    a.parts.push_back(Voice(ChipPulse(0.5f), melody, 0.5f, 0.0f, 0.15f));
    // The melody again an octave lower, at a fifth of the lead's gain and with a narrower pulse,
    // which thickens the lead without competing with it.
    a.parts.push_back(Voice(ChipPulse(0.25f), Shift(melody, -12), 0.1f, -0.3f, 0.1f));
    a.parts.push_back(Voice(ChipPulse(0.125f),
                            Accompany(chords, "0 1 2 3 4 3 2 1 0 1 2 3 4 3 2 1", {4, 0, 16}, 57), 0.11f, 0.35f,
                            0.12f));
    // As a MIDI number 33 is A1, the tune's home note, where the basses of most other loops are
    // given 36.
    a.parts.push_back(Voice(ChipBass(), Accompany(chords, "R O R O R O R O", {2, 0, 16}, 33), 0.45f, 0.0f, 0.0f));
    Drums(a.hits, Drum::Kick, "x.......x.x.....", {4, 0, 16});
    Drums(a.hits, Drum::Snare, "....x.......x...|....x.......x...|....x.......x...|....x.......x.xx", {4, 0, 16});
    Drums(a.hits, Drum::HatClosed, "o.o.o.o.o.o.o.o.", {4, 0, 16});
    a.drumGain = 0.6f;
    return a;
}

// Game 5: a funky groove in D minor with a clavinet and a wah lead.
Arrangement GameFunk() {
    Arrangement a;
    a.bpm = 108;
    // Twelve bars, not sixteen: eight of groove and four that turn back to D minor through A7.
    // Patterns here should be one, two, three, four, six or twelve bars long to come out even at
    // the loop point.
    a.bars = 12;
    a.room = 0.55f;
    const auto chords = Chords(
        "Dm7 | G7 | Dm7 | G7 | Dm7 | G7 | Bbmaj7 | A7 |"
        "Gm7 | C7 | Fmaj7 Bbmaj7 | Em7 A7");
    const auto melody = Melody(
        "- . D5 F5 A5 . G5 . | F5 . D5 . - . - . | - . D5 F5 A5 . C6 . | B5 . A5 . G5 . - . |"
        "D6 . . C6 A5 . G5 . | F5 . . D5 F5 . G5 . | A5 . . F5 D5 . F5 . | E5 . . . C#5 . E5 . |"
        "Bb5 . A5 . G5 . F5 . | E5 . G5 . Bb5 . . . | A5 . . . D6 . . . | G5 . E5 . C#5 . E5 . |",
        2);
    a.parts.push_back(Voice(WahLead(), melody, 0.6f, 0.05f, 0.15f));
    // The stabs and the bass are written in sixteenths, finer than the eighths of the melody, so
    // they can fall between its notes.
    a.parts.push_back(Voice(Clav(), Accompany(chords, "- x - x - - x - - x - x - - x -", {4, 0, 12}, 62), 0.3f,
                            -0.35f, 0.1f));
    // The brass enters at bar 8, together with the change of chords, and sets off the last four
    // bars.
    a.parts.push_back(Voice(Brass(), Accompany(chords, "x . - x - - x .", {2, 8, 12}, 58), 0.2f, 0.3f, 0.2f));
    a.parts.push_back(Voice(SynthBass(), Accompany(chords, "R . . O - R - . F . - R O - S .", {4, 0, 12}, 38), 0.55f,
                            0.0f, 0.03f));
    Drums(a.hits, Drum::Kick, "x..x......x..x..", {4, 0, 12});
    Drums(a.hits, Drum::Snare, "....x..g.g..x..g", {4, 0, 12});
    Drums(a.hits, Drum::HatClosed, "ogogogogogogogog", {4, 0, 12});
    Drums(a.hits, Drum::HatOpen, "................|..............o.", {4, 0, 12});
    a.drumGain = 0.6f;
    return a;
}

// Results: a festive fanfare in B flat with brass, glockenspiel and a
// marching snare.
Arrangement Results() {
    Arrangement a;
    a.bpm = 126;
    a.bars = 16;
    const auto chords = Chords(
        "Bb | Eb | F | Bb | Gm | Eb | F7 | Bb |"
        "Eb | F | Dm | Gm | Eb | F | Cm7 F7 | Bb F7");
    const auto melody = Melody(
        "F5 . . D5 F5 . Bb5 . | G5 . . Eb5 G5 . Bb5 . | A5 . . F5 A5 . C6 . | D6 . . . Bb5 . - . |"
        "Bb5 . A5 . G5 . D5 . | Eb5 . G5 . Bb5 . Eb6 . | Eb6 . C6 . A5 . F5 . | Bb5 . . . - . F5 . |"
        "G5 . Bb5 . Eb6 . . . | C6 . A5 . F5 . . . | F5 . A5 . D6 . C6 . | Bb5 . . . G5 . . . |"
        "Eb6 . . Bb5 G5 . Bb5 . | C6 . D6 . C6 . A5 . | G5 . Bb5 . A5 . C6 . | Bb5 . . . - . F5 . |",
        2);
    // Brass plays both the melody here and the chords two parts down; the chords have a fifth of
    // the gain and sit to the left, so the tune stays in front.
    a.parts.push_back(Voice(Brass(), melody, 0.8f, 0.0f, 0.2f));
    a.parts.push_back(Voice(Bell(), Shift(melody, 12), 0.12f, 0.3f, 0.3f));
    a.parts.push_back(Voice(Brass(), Accompany(chords, "x . - x - . x .", {2, 0, 16}, 58), 0.16f, -0.3f, 0.2f));
    a.parts.push_back(Voice(Strings(), Accompany(chords, "x . . . . . . .", {2, 8, 16}, 53), 0.08f, 0.2f, 0.3f));
    a.parts.push_back(Voice(SynthBass(), Accompany(chords, "R . F . R . F .", {2, 0, 16}, 34), 0.4f, 0.0f, 0.05f));
    Drums(a.hits, Drum::Snare, "x.ggo.g.x.ggo.gg", {4, 0, 16});
    Drums(a.hits, Drum::Kick, "x.......x.......", {4, 0, 16});
    Drums(a.hits, Drum::Tambourine, "..o...o...o...o.", {4, 0, 16});
    Drums(a.hits, Drum::Crash, "x...............|................|................|................|"
                               "................|................|................|................", {4, 0, 16});
    Drums(a.hits, Drum::TomLow, "................|................|................|............x.x.", {4, 0, 16});
    a.drumGain = 0.5f;
    return a;
}

// Credits: warm and slow, in D, with guitar, piano and strings; it rings
// out on its last chord at about the end of the roll.
Arrangement Credits() {
    Arrangement a;
    a.bpm = 80;
    // Fourteen bars are 56 beats, 42 seconds at this tempo, before the tail. A change of tempo or
    // length moves the final chord against the credits roll.
    a.bars = 14;
    a.loop = false;
    a.tail = 3.5;
    a.room = 0.85f;
    // Both of the last two bars hold Dmaj7. The melody's eleven bars start at bar 2 and end in bar
    // 12, and the bells close over the chord in bar 13.
    const auto chords = Chords(
        "Dmaj7 | Gmaj7 |"
        "D | A/C# | Bm7 | F#m7 | Gmaj7 | D/F# | Em7 | A7 |"
        "Gmaj7 | A7sus4 A7 | Dmaj7 | Dmaj7");
    const auto melody = Melody(
        "F#5 . . . E5 . D5 . | E5 . . . A4 . . . | D5 . . C#5 D5 . F#5 . | E5 . . . . . C#5 . |"
        "B4 . . . D5 . G5 . | F#5 . . E5 D5 . . . | G5 . F#5 . E5 . D5 . | C#5 . . . E5 . A5 . |"
        "B5 . . . A5 . G5 . | D5 . . . C#5 . . . | D5 . . . . . . . |",
        2, 2);
    const auto bells = Melody(
        "A5 . F#5 . D5 . . . | B5 . G5 . D5 . . . |"
        "- . . . . . . . | - . . . . . . . | - . . . . . . . | - . . . . . . . |"
        "- . . . . . . . | - . . . . . . . | - . . . . . . . | - . . . . . . . |"
        "- . . . . . . . | - . . . . . . . | - . . . . . . . | A5 . D6 . F#6 . . . |",
        2);
    a.parts.push_back(Voice(Strings(), melody, 0.45f, 0.0f, 0.35f));
    a.parts.push_back(Voice(Flute(), melody, 0.2f, 0.0f, 0.35f));
    a.parts.push_back(Voice(Bell(), bells, 0.22f, -0.3f, 0.45f));
    a.parts.push_back(Voice(Guitar(), Accompany(chords, "0 2 1 3 2 4 3 2", {2, 0, 14}, 50), 0.2f, 0.35f, 0.3f));
    a.parts.push_back(Voice(ElectricPiano(), Accompany(chords, "x . . . x . . .", {2, 2, 13}, 57), 0.14f, -0.25f, 0.35f));
    a.parts.push_back(Voice(Pad(), Accompany(chords, "x . . . . . . .", {2, 0, 14}, 50), 0.09f, 0.0f, 0.4f));
    // The moving bass ends with the drums at bar 12, and from there one note a bar carries the
    // last chord.
    std::vector<Note> bass = Accompany(chords, "R . . . F . . .", {2, 0, 12}, 38);
    Append(bass, Accompany(chords, "R . . . . . . .", {2, 12, 14}, 38));
    a.parts.push_back(Voice(SoftBass(), bass, 0.3f, 0.0f, 0.1f));
    Drums(a.hits, Drum::Kick, "o.......o.......", {4, 2, 12});
    Drums(a.hits, Drum::Brush, "....o.......o...", {4, 2, 12});
    Drums(a.hits, Drum::Shaker, "g.g.g.g.g.g.g.g.", {4, 4, 12});
    a.drumGain = 0.6f;
    return a;
}

// Which encoder Make uses for a tune; it has to suit the extension of the path given with it.
enum class Format { Ogg, Mp3 };

// Pairs a path with a job that composes, masters and encodes the tune. The tune is passed as a
// function and not as a finished Arrangement, so building the list costs little and the heavy work
// falls to the threads in main.
MediaFile Make(const char* gamePath, Format format, int serial, Arrangement (*tune)()) {
    // Cut after its last '/', a path such as "bgm/x.ogg" gives the name "x.ogg". Only the Ogg
    // writer uses the name.
    const std::string path = UnderMedia(gamePath);
    // The stream's title is the file's name.
    const std::string name = path.substr(path.rfind('/') + 1);
    // Captured by value, because the job runs long after Make has returned. The song and its audio
    // are local to each call, so two tunes can be made at the same time.
    return {path, [=](const std::string& file, std::string* note, std::string* error) {
                const Arrangement song = tune();
                Audio audio = Render(song);
                // The gain is the distance to the target in decibels: a tune measured at -23 LUFS
                // is raised by 5. This comes before the limiter, since a gain applied afterwards
                // could lift peaks over the ceiling again.
                Scale(audio, MUSIC_LUFS - IntegratedLoudness({audio.left, audio.right}, RATE));
                Limit(audio, MUSIC_CEILING_DB, song.loop);
                // The figures are measured again after limiting, so --verbose shows what goes to
                // the encoder and not just the target.
                char text[96];
                std::snprintf(text, sizeof text, "%.1f s, peak %.1f dBFS, %.1f LUFS",
                              static_cast<double>(audio.frames()) / RATE, PeakDb({audio.left, audio.right}),
                              IntegratedLoudness({audio.left, audio.right}, RATE));
                *note = text;
                return format == Format::Ogg ? WriteOgg(file, audio, name, serial, error)
                                             : WriteMp3(file, audio, error);
            }};
}

}  // namespace

// The order here is the order in which the threads in main take up the tunes, with the long title
// tune first. The serials differ between the Ogg files and are fixed, as varying ones would change
// the bytes from build to build; the MP3 writer takes none, hence the zeros. A new tune also needs
// its path in MEDIA_FILES, or main stops before making anything.
std::vector<MediaFile> Music() {
    return {
        Make(BGM_TITLE, Format::Mp3, 0, Title),
        Make(BGM_STAFF, Format::Mp3, 0, Credits),
        Make(BGM_GAME_SWING, Format::Ogg, 9, GameSwing),
        Make(BGM_GAME_CALYPSO, Format::Ogg, 11, GameCalypso),
        Make(BGM_RESULT, Format::Ogg, 7, Results),
        Make(BGM_GAME_POP, Format::Ogg, 6, GamePop),
        Make(BGM_GAME_FUNK, Format::Ogg, 13, GameFunk),
        Make(BGM_GAME_CHIP, Format::Ogg, 12, GameChip),
    };
}

}  // namespace mediagen

/*
 * Turns tunes written as text into timed events and renders them to stereo audio. Text is cut into
 * tokens and bars; Melody, Chords, Accompany and Drums walk the bars and produce notes, chords and
 * hits placed in beats. Chords comes before Accompany, which looks up the sounding chord at each
 * step. Render then converts beats to seconds with tempo and swing, gets the sounds from the
 * synthesizer, mixes them dry and into a mono reverb send, and finishes with a folded loop or a
 * faded ending. Unknown tokens and bars with a wrong number of steps throw ScoreError.
 */
#include "score.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>

namespace mediagen {

namespace {

// Whitespace separates tokens; a bar line stands alone even when written
// against a neighbour.
std::vector<std::string> Tokens(const std::string& text) {
    std::string spaced;
    for (char c : text) {
        if (c == '|')
            spaced += " | ";
        else
            spaced += c;
    }
    std::istringstream in(spaced);
    std::vector<std::string> out;
    for (std::string t; in >> t;) out.push_back(t);
    return out;
}

// The tokens of each bar ("|" between bars); empty bars are dropped.
std::vector<std::vector<std::string>> SplitBars(const std::string& text) {
    // Begins with one open bar, so text without a bar line still forms a bar.
    std::vector<std::vector<std::string>> bars(1);
    for (const std::string& t : Tokens(text)) {
        if (t == "|")
            bars.emplace_back();
        else
            bars.back().push_back(t);
    }
    // A leading, trailing or doubled "|" opens a bar that receives no token. Dropping it lets a
    // pattern be framed by bar lines and keeps Chords from dividing by an empty bar.
    std::erase_if(bars, [](const std::vector<std::string>& b) { return b.empty(); });
    return bars;
}

// The bars of a pattern, each checked to have its number of steps.
std::vector<std::vector<std::string>> Bars(const std::string& text, int stepsPerBar, const char* what) {
    const auto bars = SplitBars(text);
    // The bar number in the message starts at 1 and counts bars that hold tokens, as the empty
    // ones are already gone.
    for (size_t i = 0; i < bars.size(); ++i)
        if (static_cast<int>(bars[i].size()) != stepsPerBar)
            throw ScoreError(std::string(what) + ": bar " + std::to_string(i + 1) + " has " +
                             std::to_string(bars[i].size()) + " steps, not " + std::to_string(stepsPerBar) +
                             " (\"" + text.substr(0, 40) + "...\")");
    return bars;
}

// Pitch class of a note letter with its accidentals; pos moves past them.
int PitchClass(const std::string& t, size_t& pos) {
    // Semitones above C but indexed from A, hence the 9 and 11 in front.
    static const int LETTERS[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
    if (pos >= t.size() || t[pos] < 'A' || t[pos] > 'G') throw ScoreError("not a pitch: " + t);
    int pc = LETTERS[t[pos++] - 'A'];
    while (pos < t.size() && (t[pos] == '#' || t[pos] == 'b')) pc += t[pos++] == '#' ? 1 : -1;
    // Cb arrives here as -1 and B# as 12; they become 11 and 0. The 12 is added first because %
    // keeps the sign of a negative number.
    return (pc + 12) % 12;
}

// Strength comes from the last character, so this needs the token before Bare strips the mark.
float Velocity(const std::string& t) {
    if (!t.empty() && t.back() == '!') return 1.0f;
    if (!t.empty() && t.back() == '~') return 0.55f;
    return 0.8f;
}

// Strips one trailing mark, so "C5!" is read as the pitch "C5".
std::string Bare(const std::string& t) {
    return !t.empty() && (t.back() == '!' || t.back() == '~') ? t.substr(0, t.size() - 1) : t;
}

// Octave n begins at 12 * (n + 1), so C4 is 60 and A4 is 12 * 5 + 9 = 69. A chord name such as Cm
// in a melody throws, because no digit follows the letter.
int Pitch(const std::string& token) {
    const std::string t = Bare(token);
    size_t pos = 0;
    const int pc = PitchClass(t, pos);
    if (pos >= t.size() || !std::isdigit(static_cast<unsigned char>(t[pos]))) throw ScoreError("no octave: " + token);
    const int octave = std::stoi(t.substr(pos));
    // The accidental may cross an octave (B#4 is C5), so count from the letter.
    size_t letter = 0;
    const int natural = PitchClass(std::string(1, t[0]), letter);
    // Brings the difference of pitch classes into -6 .. 5, a signed shift. For B#4, (0 - 11 + 18)
    // % 12 - 6 = 1, giving 60 + 11 + 1 = 72; for Cb4, (11 - 0 + 18) % 12 - 6 = -1, giving 59.
    const int shift = ((pc - natural + 18) % 12) - 6;
    return 12 * (octave + 1) + natural + shift;
}

// Notes being held while a pattern runs.
class Held {
public:
    explicit Held(std::vector<Note>& out) : out_(out) {}
    // The length stays 0 until Close knows it. Several Starts at one beat form a chord that ends
    // together.
    void Start(double beat, int midi, float velocity) { open_.push_back({beat, 0, static_cast<float>(midi), velocity}); }
    // Does nothing when no note is open, so callers can close before each strike or rest without
    // asking. Notes reach the output when they end, not when they start.
    void Close(double beat) {
        for (Note& n : open_) {
            n.length = beat - n.beat;
            out_.push_back(n);
        }
        open_.clear();
    }

private:
    // The caller's vector, which must outlive this object. Notes still open when the object goes
    // are lost, hence the last Close in Melody and Accompany.
    std::vector<Note>& out_;
    std::vector<Note> open_;
};

// Chord starts and steps are sums of fractions such as 4/3 or 1/3, so a step meant for a change of
// chord may come out a hair early; the slack of 1e-9 puts it in the new chord. Beats before the
// list take the first chord and beats after it the last, so a span may outrun its chords. The
// reference points into the caller's list.
const Chord& ChordAt(const std::vector<Chord>& chords, double beat) {
    for (const Chord& c : chords)
        if (beat >= c.beat - 1e-9 && beat < c.beat + c.length - 1e-9) return c;
    if (chords.empty()) throw ScoreError("accompaniment without chords");
    return beat < chords.front().beat ? chords.front() : chords.back();
}

// The lowest pitch at or above low with the pitch class.
int Above(int low, int pc) { return low + ((pc - low) % 12 + 12) % 12; }

// The chord's tones upwards from low, for arpeggios and voicings.
std::vector<int> Ladder(const Chord& c, int low) {
    // Folded into one octave, a ninth (14) becomes 2 and falls between root and third: C9 from 60
    // climbs 60, 62, 64, 67, 70, 72. The first rung is the chord tone nearest above low, not
    // necessarily the root.
    std::set<int> classes;
    for (int t : c.tones) classes.insert((c.root + t) % 12);
    std::vector<int> out;
    // Ends once 24 tones are found, so the chord needs at least one tone. The digit tokens reach
    // no further than index 9.
    for (int m = low; out.size() < 24; ++m)
        if (classes.count(m % 12)) out.push_back(m);
    return out;
}

}  // namespace

std::vector<Note> Melody(const std::string& text, int stepsPerBeat, int fromBar) {
    std::vector<Note> out;
    Held held(out);
    const double step = 1.0 / stepsPerBeat;
    const auto bars = Bars(text, stepsPerBeat * BEATS_PER_BAR, "melody");
    // One running beat places all the notes, so fromBar moves the whole melody: bar 2 starts at
    // beat 8.
    double beat = fromBar * BEATS_PER_BAR;
    for (const auto& bar : bars)
        for (const std::string& t : bar) {
            // A "." falls through both branches and just lets time pass: "C5 . . -" at two steps a
            // beat gives one note of 1.5 beats.
            if (t == "-") {
                held.Close(beat);
            } else if (t != ".") {
                held.Close(beat);
                held.Start(beat, Pitch(t), Velocity(t));
            }
            beat += step;
        }
    held.Close(beat);
    return out;
}

std::vector<Chord> Chords(const std::string& text) {
    // Keyed by what stands between root and slash; an empty key is the major triad. The order of
    // the tones matters, since Accompany takes index 1 as the third and index 2 as the fifth.
    static const std::map<std::string, std::vector<int>> QUALITIES = {
        {"", {0, 4, 7}},           {"m", {0, 3, 7}},          {"7", {0, 4, 7, 10}},      {"maj7", {0, 4, 7, 11}},
        {"m7", {0, 3, 7, 10}},     {"6", {0, 4, 7, 9}},       {"m6", {0, 3, 7, 9}},      {"9", {0, 4, 7, 10, 14}},
        {"add9", {0, 4, 7, 14}},   {"maj9", {0, 4, 7, 11, 14}}, {"m9", {0, 3, 7, 10, 14}}, {"sus4", {0, 5, 7}},
        {"sus2", {0, 2, 7}},       {"7sus4", {0, 5, 7, 10}},  {"dim", {0, 3, 6}},        {"dim7", {0, 3, 6, 9}},
        {"m7b5", {0, 3, 6, 10}},   {"aug", {0, 4, 8}}};
    std::vector<Chord> out;
    double beat = 0;
    for (const auto& bar : SplitBars(text)) {
        // Two chords in a bar get 2 beats each, three get 4/3.
        const double length = static_cast<double>(BEATS_PER_BAR) / bar.size();
        for (const std::string& name : bar) {
            size_t pos = 0;
            const int root = PitchClass(name, pos);
            // For "Cm7/E" pos is 1 and the slash is at 3, which leaves the quality "m7" and the
            // bass 4. Without a slash the bass is the root.
            const size_t slash = name.find('/', pos);
            const std::string quality = name.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
            const auto q = QUALITIES.find(quality);
            if (q == QUALITIES.end()) throw ScoreError("unknown chord: " + name);
            int bass = root;
            if (slash != std::string::npos) {
                size_t bpos = slash + 1;
                bass = PitchClass(name, bpos);
            }
            out.push_back({beat, length, root, q->second, bass});
            beat += length;
        }
    }
    return out;
}

// Resolves each token against the chord sounding at its step, so one pattern can serve a whole
// progression. Pattern bars repeat from the span's first bar: two bars placed from bar 4 put the
// second one in bar 7.
std::vector<Note> Accompany(const std::vector<Chord>& chords, const std::string& pattern, Span span, int low) {
    std::vector<Note> out;
    Held held(out);
    const int stepsPerBar = span.stepsPerBeat * BEATS_PER_BAR;
    const auto bars = Bars(pattern, stepsPerBar, "accompaniment");
    const double step = 1.0 / span.stepsPerBeat;
    const Chord* struck = nullptr;  // the chord the held notes belong to
    std::string strike;             // and the token that struck them
    for (int bar = span.fromBar; bar < span.toBar; ++bar) {
        const auto& tokens = bars[static_cast<size_t>(bar - span.fromBar) % bars.size()];
        for (int s = 0; s < stepsPerBar; ++s) {
            const double beat = bar * BEATS_PER_BAR + s * step;
            const Chord& c = ChordAt(chords, beat);
            std::string token = tokens[static_cast<size_t>(s)];
            // A held note follows a change of chord: struck again on the new one.
            if (token == ".") {
                // With nothing struck there is nothing to hold, and within the same chord the note
                // goes on. Chords are compared by address, so the same chord written again in the
                // next bar counts as a change and is struck anew.
                if (!struck || struck == &c) continue;
                // The stored token still has its "!" or "~", so the new strike is as strong as the
                // first.
                token = strike;
            }
            held.Close(beat);
            // Cleared before the rest is handled, so a "." after "-" stays silent.
            struck = nullptr;
            if (token == "-") continue;
            struck = &c;
            strike = token;
            const float velocity = Velocity(token);
            const std::string t = Bare(token);
            const int root = Above(low, c.root);
            // Tones are taken by position: T on Csus4 gives the fourth (5), F on Cdim gives 6.
            const auto tone = [&](size_t i, int fallback) { return i < c.tones.size() ? c.tones[i] : fallback; };
            // A sixth stands in for the seventh, so S on Cm6 is 9 semitones above the root; a
            // plain triad keeps 10.
            int seventh = 10;
            for (int x : c.tones)
                if (x == 9 || x == 10 || x == 11) seventh = x;
            if (t == "x") {
                // As many rungs as distinct tones, so each tone sounds once in the inversion
                // nearest above low: C from 64 gives 64, 67, 72.
                const std::vector<int> ladder = Ladder(c, low);
                std::set<int> classes;
                for (int x : c.tones) classes.insert(x % 12);
                for (size_t i = 0; i < classes.size(); ++i) held.Start(beat, ladder[i], velocity);
            } else if (t.size() == 1 && std::isdigit(static_cast<unsigned char>(t[0]))) {
                held.Start(beat, Ladder(c, low)[static_cast<size_t>(t[0] - '0')], velocity);
            } else if (t == "R") {
                held.Start(beat, Above(low, c.bass), velocity);
            } else if (t == "O") {
                held.Start(beat, Above(low, c.bass) + 12, velocity);
            } else if (t == "T") {
                held.Start(beat, root + tone(1, 4), velocity);
            } else if (t == "F") {
                held.Start(beat, root + tone(2, 7), velocity);
            } else if (t == "S") {
                held.Start(beat, root + seventh, velocity);
            } else if (t == "L") {
                held.Start(beat, root + tone(2, 7) - 12, velocity);
            } else if (t == "A") {
                // Leads up by a semitone to the next chord's bass, slash included, so it can lie
                // one below low. On the last chord the lookup returns that chord itself.
                const Chord& next = ChordAt(chords, c.beat + c.length);
                held.Start(beat, Above(low, next.bass) - 1, velocity);
            } else {
                throw ScoreError("unknown accompaniment token: " + token);
            }
        }
    }
    // Notes still held end with the span and do not run into what follows.
    held.Close(span.toBar * BEATS_PER_BAR);
    return out;
}

void Drums(std::vector<Hit>& hits, Drum drum, const std::string& pattern, Span span) {
    const int stepsPerBar = span.stepsPerBeat * BEATS_PER_BAR;
    std::string spaced;  // one token a character
    // Spaces in a drum pattern are for the eye; a "|" survives as its own token, so Bars can still
    // check the steps.
    for (char c : pattern)
        if (c != ' ') spaced += std::string(1, c) + " ";
    const auto bars = Bars(spaced, stepsPerBar, "drums");
    for (int bar = span.fromBar; bar < span.toBar; ++bar) {
        const auto& tokens = bars[static_cast<size_t>(bar - span.fromBar) % bars.size()];
        for (int s = 0; s < stepsPerBar; ++s) {
            const char c = tokens[static_cast<size_t>(s)][0];
            if (c == '.') continue;
            const float velocity = c == 'x' ? 1.0f : c == 'o' ? 0.75f : c == 'g' ? 0.4f : -1.0f;
            if (velocity < 0) throw ScoreError(std::string("unknown drum token: ") + c);
            hits.push_back({bar * BEATS_PER_BAR + static_cast<double>(s) / span.stepsPerBeat, drum, velocity});
        }
    }
}

void Append(std::vector<Note>& to, const std::vector<Note>& more) { to.insert(to.end(), more.begin(), more.end()); }

// ---------------------------------------------------------------------------

namespace {

// Seconds from the start to a beat, the off-beat eighths moved by the swing.
double BeatSeconds(const Arrangement& song, double beat) {
    // Swing bends time inside a beat in two straight pieces and leaves whole beats in place. With
    // swing 2/3, beat 1.25 lands at 1.333 and beat 1.5 at 1.667, which is 0.833 seconds at 120
    // bpm.
    const double whole = std::floor(beat);
    double f = beat - whole;
    f = f < 0.5 ? f * 2 * song.swing : song.swing + (f - 0.5) * 2 * (1 - song.swing);
    return (whole + f) * 60.0 / song.bpm;
}

size_t Frame(double seconds) { return static_cast<size_t>(std::llround(seconds * RATE)); }

// A small, repeatable unevenness of strength, as a player's hands have:
// a factor within 1 +- amount.
float Humanize(uint32_t i, float amount) {
    // An integer hash of the running number, the same in each render. Its remainder 0 .. 999 maps
    // to -1 .. 0.998, so an amount of 0.06 gives factors from 0.94 to just under 1.06.
    i = (i ^ 61u) ^ (i >> 16);
    i *= 9u;
    i ^= i >> 4;
    i *= 0x27d4eb2du;
    i ^= i >> 15;
    return 1.0f + amount * (static_cast<float>(i % 1000) / 500.0f - 1.0f);
}

}  // namespace

Audio Render(const Arrangement& song) {
    const size_t length = Frame(BeatSeconds(song, song.bars * BEATS_PER_BAR));
    Audio dry;
    dry.Resize(length);
    std::vector<float> send(length);
    auto toReverb = [&send](size_t at, const std::vector<float>& s, float gain) {
        if (send.size() < at + s.size()) send.resize(at + s.size());
        for (size_t i = 0; i < s.size(); ++i) send[at + i] += s[i] * gain;
    };
    uint32_t count = 0;
    for (const Part& part : song.parts)
        for (const Note& n : part.notes) {
            const double start = BeatSeconds(song, n.beat);
            // Taken from two swung times, since equal lengths last differently within a beat: with
            // swing 2/3 an eighth on the beat gets 2/3 of it, one off the beat 1/3.
            const double gate = (BeatSeconds(song, n.beat + n.length) - start) * part.legato;
            // The count runs on through all parts and then the hits, and also seeds RenderNote.
            // Adding a note therefore shifts the variation of the sounds after it.
            const float velocity = std::min(1.0f, n.velocity * Humanize(++count, song.humanize));
            const std::vector<float> s =
                RenderNote(part.inst, n.midi, static_cast<float>(gate), velocity, count);
            MixInto(dry, Frame(start), s, part.gain, part.pan);
            toReverb(Frame(start), s, part.gain * part.reverb);
        }
    struct Kit {
        float gain, pan;
    };
    // Indexed by the drum's number, so the rows must keep the order of the enum.
    const Kit kit[DRUM_COUNT] = {{1.0f, 0.0f},  {0.75f, 0.05f}, {0.6f, -0.05f}, {0.3f, 0.3f},
                                 {0.25f, 0.3f}, {0.3f, -0.35f}, {0.3f, 0.4f},   {0.7f, -0.3f},
                                 {0.6f, 0.3f},  {0.3f, -0.2f},  {0.45f, -0.25f}, {0.35f, 0.15f}};
    std::vector<std::vector<float>> sounds(DRUM_COUNT);
    for (const Hit& h : song.hits) {
        const int d = static_cast<int>(h.drum);
        // Rendered at the first hit and reused, as RenderDrum depends on nothing but the drum.
        if (sounds[d].empty()) sounds[d] = RenderDrum(h.drum);
        const float g = song.drumGain * kit[d].gain * h.velocity * Humanize(++count, song.humanize);
        const size_t at = Frame(BeatSeconds(song, h.beat));
        MixInto(dry, at, sounds[d], g, kit[d].pan);
        toReverb(at, sounds[d], g * song.drumReverb);
    }
    // Room for the reverb to ring out: folded back into a loop, or the
    // ending of a tune.
    const size_t tail = Frame(song.loop ? 4.0 : song.tail);
    // Reverb returns as many frames as it is given, so the send needs its silence beforehand; dry
    // and wet then match in the sum below.
    dry.Resize(std::max({dry.frames(), send.size(), length + tail}));
    send.resize(dry.frames());
    const Audio wet = Reverb(send, song.room, song.damp);
    // Dry and wet together, through a high pass at about 20 Hz that keeps
    // any offset out of the tune.
    const float pole = 1.0f - 2.0f * 3.14159265f * 20.0f / RATE;
    float inL = 0, inR = 0, outL = 0, outR = 0;
    for (size_t i = 0; i < dry.frames(); ++i) {
        const float l = dry.left[i] + wet.left[i], r = dry.right[i] + wet.right[i];
        // A steady offset cancels in l - inL, and what remains of it shrinks by pole with each
        // sample.
        outL = l - inL + pole * outL;
        outR = r - inR + pole * outR;
        inL = l;
        inR = r;
        dry.left[i] = outL;
        dry.right[i] = outR;
    }
    if (song.loop) {
        // Folding follows reverb and filter, so echoes past the last bar sound under the first.
        FoldLoop(dry, length);
    } else {
        dry.Resize(length + tail);
        const size_t fade = Frame(0.5);
        // Works back from the last frame, which is multiplied by 0.
        for (size_t i = 0; i < fade; ++i) {
            const float g = static_cast<float>(i) / fade;
            dry.left[dry.frames() - 1 - i] *= g;
            dry.right[dry.frames() - 1 - i] *= g;
        }
    }
    return dry;
}

}  // namespace mediagen

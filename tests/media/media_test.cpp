// The media the build makes, checked as the game and a player meet them:
// every file the game loads is there, loads through the game's library, has
// its size or length, keeps its texts readable, and sounds at the level the
// set is mastered to.
#include <mpg123.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "loudness.h"
#include "media.h"
#include "score.h"
#include "platform/lib.h"
#include "support/png.h"
#include "support/replay.h"

namespace {

using mediagen::Channels;

// ---------------------------------------------------------------------------
// Decoding, independent of the game's own loaders.

struct Sound {
    Channels channels;
    int rate = 0;
    std::string error;  // empty when decoded
    double Seconds() const { return channels.empty() ? 0.0 : static_cast<double>(channels[0].size()) / rate; }
};

uint32_t Le(const std::string& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
}

// 16-bit PCM WAV; every chunk length is checked against the file.
Sound DecodeWav(const std::string& path) {
    Sound s;
    std::ifstream in(path, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) {
        s.error = "not a RIFF WAVE file";
        return s;
    }
    int channels = 0, bits = 0, format = 0;
    for (size_t at = 12; at + 8 <= b.size();) {
        const std::string id = b.substr(at, 4);
        const size_t size = Le(b, at + 4, 4);
        if (size > b.size() - at - 8) {
            s.error = "chunk " + id + " runs past the end";
            return s;
        }
        if (id == "fmt " && size >= 16) {
            format = static_cast<int>(Le(b, at + 8, 2));
            channels = static_cast<int>(Le(b, at + 10, 2));
            s.rate = static_cast<int>(Le(b, at + 12, 4));
            bits = static_cast<int>(Le(b, at + 22, 2));
        } else if (id == "data") {
            if (format != 1 || bits != 16 || channels < 1 || s.rate <= 0) {
                s.error = "not 16-bit PCM";
                return s;
            }
            s.channels.assign(static_cast<size_t>(channels), {});
            for (size_t i = 0; i + 2 * channels <= size; i += 2 * channels)
                for (int c = 0; c < channels; ++c)
                    s.channels[c].push_back(static_cast<int16_t>(Le(b, at + 8 + i + 2 * c, 2)) / 32768.0f);
            return s;
        }
        at += 8 + size + (size & 1);
    }
    s.error = "no data chunk";
    return s;
}

Sound DecodeOgg(const std::string& path) {
    Sound s;
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) {
        s.error = "not Ogg Vorbis";
        return s;
    }
    const vorbis_info* info = ov_info(&vf, -1);
    s.rate = static_cast<int>(info->rate);
    s.channels.assign(static_cast<size_t>(info->channels), {});
    for (;;) {
        float** pcm;
        int section;
        const long n = ov_read_float(&vf, &pcm, 4096, &section);
        if (n < 0) s.error = "damaged stream";
        if (n <= 0) break;
        for (size_t c = 0; c < s.channels.size(); ++c) s.channels[c].insert(s.channels[c].end(), pcm[c], pcm[c] + n);
    }
    ov_clear(&vf);
    return s;
}

Sound DecodeMp3(const std::string& path) {
    Sound s;
    int err = 0;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    mpg123_format_none(mh);
    mpg123_format(mh, 44100, MPG123_STEREO, MPG123_ENC_FLOAT_32);
    if (mpg123_open(mh, path.c_str()) != MPG123_OK) {
        s.error = "cannot be opened";
        mpg123_delete(mh);
        return s;
    }
    s.rate = 44100;
    s.channels.assign(2, {});
    std::vector<float> buffer(8192);
    for (;;) {
        size_t done = 0;
        const int r = mpg123_read(mh, reinterpret_cast<unsigned char*>(buffer.data()), buffer.size() * sizeof(float),
                                  &done);
        for (size_t i = 0; i + 1 < done / sizeof(float); i += 2) {
            s.channels[0].push_back(buffer[i]);
            s.channels[1].push_back(buffer[i + 1]);
        }
        if (r == MPG123_DONE) break;
        if (r != MPG123_OK && r != MPG123_NEW_FORMAT) {
            s.error = mpg123_strerror(mh);
            break;
        }
    }
    mpg123_close(mh);
    mpg123_delete(mh);
    return s;
}

std::string Built(const char* gamePath) { return BuiltMediaDir() + "/" + mediagen::UnderMedia(gamePath); }

// As it plays: a mono effect sounds on both speakers.
Channels AsHeard(const Channels& c) { return c.size() == 1 ? Channels{c[0], c[0]} : c; }

// ---------------------------------------------------------------------------
// The files, as the game names them.

struct Effect {
    const char* path;
    double minSeconds, maxSeconds;
};
const Effect EFFECTS[] = {
    {SE_SCREENSHOT, 0.05, 0.5},
    {SE_LOGO_JINGLE, 1.5, 3.0},  // outlasts the 1 s fade-in
    {SE_TITLE_ENTER, 0.1, 1.0},
    {SE_CURSOR, 0.03, 0.25},
    {SE_DECIDE, 0.05, 0.4},  // also the first card of a draw
    {SE_CANCEL, 0.05, 0.4},
    {SE_REEL_STOP, 0.05, 0.4},
    {SE_MATCH, 0.3, 1.5},
    {SE_MISS, 0.3, 1.0},
    {SE_TURN, 0.2, 1.0},  // the turn passes
};

struct Tune {
    const char* path;
    bool loop;
    double minSeconds, maxSeconds;
};
const Tune TUNES[] = {
    {BGM_TITLE, false, 55, 66},  // played once
    {BGM_GAME_POP, true, 20, 40},
    {BGM_GAME_SWING, true, 20, 40},
    {BGM_GAME_CALYPSO, true, 20, 40},
    {BGM_GAME_CHIP, true, 20, 40},
    {BGM_GAME_FUNK, true, 20, 40},
    {BGM_RESULT, true, 20, 40},
    {BGM_STAFF, false, 42.9, 50},  // credits: the 60-frame fade-in and the 2511-frame roll
};

struct Picture {
    const char* path;
    int width, height;
};
const Picture PICTURES[] = {
    {IMAGE_LOGO, 640, 54},          {IMAGE_TITLE_BG, 640, 480}, {IMAGE_PLAY_BG, 640, 480},
    {IMAGE_RESULT_BG, 640, 480},    {IMAGE_STAFF_BG, 640, 480}, {IMAGE_CARD, 64, 72},
};

Sound Decode(const char* gamePath) {
    const std::string file = Built(gamePath);
    const std::string ext = file.substr(file.size() - 3);
    return ext == "wav" ? DecodeWav(file) : ext == "ogg" ? DecodeOgg(file) : DecodeMp3(file);
}

// The music, decoded once for all the tests that listen to it.
const std::map<std::string, Sound>& Music() {
    static const std::map<std::string, Sound> music = [] {
        std::map<std::string, Sound> m;
        for (const Tune& t : TUNES) m[t.path] = Decode(t.path);
        return m;
    }();
    return music;
}

double MusicLoudness() {
    double sum = 0;
    for (const Tune& t : TUNES) sum += mediagen::IntegratedLoudness(Music().at(t.path).channels, 44100);
    return sum / std::size(TUNES);
}

// ---------------------------------------------------------------------------

// A file added to the game's list is checked here, with the use that sets its
// size or length, before the game loads it.
TEST(MediaList, EveryFileIsCheckedOnce) {
    std::multiset<std::string> checked;
    for (const Effect& e : EFFECTS) checked.insert(e.path);
    for (const Tune& t : TUNES) checked.insert(t.path);
    for (const Picture& p : PICTURES) checked.insert(p.path);
    EXPECT_EQ(checked, std::multiset<std::string>(std::begin(MEDIA_FILES), std::end(MEDIA_FILES)));
    for (const char* path : MEDIA_FILES) EXPECT_TRUE(std::filesystem::is_regular_file(Built(path))) << path;
}

TEST(LoudnessMeter, ReadsReferenceTones) {
    // A full-scale 997 Hz sine reads -3.01 LUFS on one channel, 0 on two.
    std::vector<float> sine(44100 * 5);
    for (size_t i = 0; i < sine.size(); ++i) sine[i] = static_cast<float>(std::sin(2 * M_PI * 997 * i / 44100.0));
    EXPECT_NEAR(mediagen::IntegratedLoudness({sine}, 44100), -3.01, 0.05);
    EXPECT_NEAR(mediagen::IntegratedLoudness({sine, sine}, 44100), 0.0, 0.05);
    EXPECT_NEAR(mediagen::MaxMomentaryLoudness({sine}, 44100), -3.01, 0.05);
    EXPECT_NEAR(mediagen::PeakDb({sine}), 0.0, 0.01);
    // Half of it silent: the gates keep the silence out (the three blocks
    // across the edge still count, a quarter of a decibel).
    std::vector<float> half = sine;
    std::fill(half.begin(), half.begin() + half.size() / 2, 0.0f);
    EXPECT_NEAR(mediagen::IntegratedLoudness({half}, 44100), -3.28, 0.05);
    // 100 ms of it padded to one 400 ms window: a quarter of the energy.
    const std::vector<float> blip(sine.begin(), sine.begin() + 4410);
    EXPECT_NEAR(mediagen::MaxMomentaryLoudness({blip}, 44100), -3.01 - 6.02, 0.1);
    EXPECT_EQ(mediagen::IntegratedLoudness({std::vector<float>(44100)}, 44100), -70.0);
}

// The game's own library, headless, reading the plain files.
class GameLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(chdir(POTEMARU_BINARY_DIR), 0);
        ASSERT_EQ(InitLibrary(), 0);
        EnableArchiveLookup(FLAG_OFF);
    }
    void TearDown() override { EndLibrary(); }
};

TEST_F(GameLibrary, EveryPictureHasItsSizeAndLoads) {
    for (const Picture& p : PICTURES) {
        const PngPicture picture = ReadPng(Built(p.path), PNG_FORMAT_RGBA);
        ASSERT_FALSE(picture.pixels.empty()) << p.path;
        EXPECT_EQ(picture.width, p.width) << p.path;
        EXPECT_EQ(picture.height, p.height) << p.path;
        EXPECT_NE(LoadImageFile(p.path, IMAGE_FLAG_DEFAULT), -1) << p.path;
    }
}

TEST_F(GameLibrary, EverySoundLoads) {
    for (const Effect& e : EFFECTS) EXPECT_NE(LoadSoundFile(e.path, SOUND_BUFFERS, SOUND_NOT_SHARED), -1) << e.path;
    for (const Tune& t : TUNES) EXPECT_NE(LoadSoundFile(t.path, SOUND_BUFFERS, SOUND_NOT_SHARED), -1) << t.path;
}

// ---------------------------------------------------------------------------
// Pictures as a player sees them.

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

Image ReadPicture(const char* gamePath) {
    PngPicture picture = ReadPng(Built(gamePath), PNG_FORMAT_RGBA);
    return Image{picture.width, picture.height, std::move(picture.pixels)};
}

double Linear(double c) {
    c /= 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double Luminance(int r, int g, int b) { return 0.2126 * Linear(r) + 0.7152 * Linear(g) + 0.0722 * Linear(b); }
double Contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

// Luminance of the background inside a rectangle, at a percentile.
double LuminanceAt(const Image& img, int x0, int y0, int x1, int y1, double percentile) {
    std::vector<double> l;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = img.At(x, y);
            l.push_back(Luminance(p[0], p[1], p[2]));
        }
    std::sort(l.begin(), l.end());
    return l[static_cast<size_t>(percentile * (l.size() - 1))];
}

TEST(Pictures, TextsStandOutFromTheBackgrounds) {
    // Where each scene writes, and in which colours; the brightest tenth of
    // the ground there must still leave a contrast of 3:1, the rule for
    // large text, to the darkest of the colours (their red edges aside).
    const int pink[3] = {255, 128, 255}, cyan[3] = {0, 255, 255}, green[3] = {0, 255, 0}, yellow[3] = {255, 255, 0},
              white[3] = {255, 255, 255};
    struct Region {
        const char* picture;
        const char* what;
        int x0, y0, x1, y1;
        std::vector<const int*> colours;
    };
    const std::vector<const int*> players = {pink, cyan, green, yellow};
    const Region regions[] = {
        {IMAGE_TITLE_BG, "title", 140, 90, 500, 150, {yellow}},
        {IMAGE_TITLE_BG, "version and credit", 470, 150, 640, 182, {white}},
        {IMAGE_TITLE_BG, "prompt", 190, 345, 450, 375, {pink}},
        {IMAGE_TITLE_BG, "menu", 220, 360, 420, 480, players},
        {IMAGE_PLAY_BG, "board", 0, 100, 640, 388, players},
        {IMAGE_PLAY_BG, "slot reels", 8, 10, 150, 90, players},
        {IMAGE_PLAY_BG, "turn and slot message", 190, 0, 640, 100, players},
        {IMAGE_PLAY_BG, "scores and counters", 0, 388, 640, 480, players},
        {IMAGE_RESULT_BG, "heading", 0, 0, 640, 158, {yellow}},
        {IMAGE_RESULT_BG, "players' lines", 0, 158, 640, 474, players},
        {IMAGE_STAFF_BG, "credits", 0, 0, 640, 480, {yellow, green}},
    };
    for (const Region& r : regions) {
        const Image img = ReadPicture(r.picture);
        ASSERT_FALSE(img.rgba.empty()) << r.picture;
        const double ground = LuminanceAt(img, r.x0, r.y0, r.x1, r.y1, 0.9);
        for (const int* c : r.colours)
            EXPECT_GE(Contrast(Luminance(c[0], c[1], c[2]), ground), 3.0)
                << r.picture << ", " << r.what << ", text colour " << c[0] << "," << c[1] << "," << c[2];
    }
    // The board itself is calm: little change of brightness across it.
    const Image play = ReadPicture(IMAGE_PLAY_BG);
    EXPECT_LT(LuminanceAt(play, 0, 104, 640, 384, 0.95) - LuminanceAt(play, 0, 104, 640, 384, 0.05), 0.02);
}

TEST(Pictures, LogoStandsCentredAndTheCardHasARim) {
    const Image logo = ReadPicture(IMAGE_LOGO);
    ASSERT_EQ(logo.width, 640);
    double mass = 0, moment = 0;
    int left = logo.width, right = 0;
    for (int y = 0; y < logo.height; ++y)
        for (int x = 0; x < logo.width; ++x) {
            const int a = logo.At(x, y)[3];
            mass += a;
            moment += a * (x + 0.5);
            if (a > 128) left = std::min(left, x), right = std::max(right, x);
        }
    ASSERT_GT(mass, 0) << "the logo shows something";
    EXPECT_NEAR(moment / mass, 320, 24) << "centred on the screen";
    EXPECT_GT(right - left, 200) << "wide enough to read";

    // The card: clear corners, a light rim all round, a darker field inside.
    const Image card = ReadPicture(IMAGE_CARD);
    ASSERT_EQ(card.width, 64);
    EXPECT_EQ(card.At(0, 0)[3], 0);
    EXPECT_EQ(card.At(63, 71)[3], 0);
    auto light = [&](int x, int y) {
        const uint8_t* p = card.At(x, y);
        return p[3] == 255 && Luminance(p[0], p[1], p[2]) > 0.8;
    };
    for (int x = 10; x < 54; x += 4) EXPECT_TRUE(light(x, 3) && light(x, 68)) << "rim at x " << x;
    for (int y = 10; y < 62; y += 4) EXPECT_TRUE(light(3, y) && light(60, y)) << "rim at y " << y;
    EXPECT_LT(LuminanceAt(card, 10, 10, 54, 24, 0.5), 0.2) << "the field is darker than the rim";
}

// ---------------------------------------------------------------------------
// Sound as a player hears it.

TEST(Sounds, EffectsFitTheirUseAndSitWithTheMusic) {
    const double music = MusicLoudness();
    for (const Effect& e : EFFECTS) {
        const Sound s = Decode(e.path);
        ASSERT_EQ(s.error, "") << e.path;
        EXPECT_EQ(s.rate, 44100) << e.path;
        EXPECT_GE(s.Seconds(), e.minSeconds) << e.path;
        EXPECT_LE(s.Seconds(), e.maxSeconds) << e.path;
        EXPECT_LE(mediagen::PeakDb(s.channels), -1.0) << e.path;
        const double loudest = mediagen::MaxMomentaryLoudness(AsHeard(s.channels), s.rate);
        EXPECT_GE(loudest, music - 8) << e.path << " is lost under the music";
        EXPECT_LE(loudest, music + 5) << e.path << " is much louder than the music";
    }
}

// How often the wave crosses zero, a rough measure of its pitch.
double CrossingsPerSecond(const Sound& s) {
    int n = 0;
    const std::vector<float>& c = s.channels[0];
    for (size_t i = 1; i < c.size(); ++i) n += (c[i - 1] < 0) != (c[i] < 0);
    return n / s.Seconds();
}

TEST(Sounds, MatchChimesHighAndMissBuzzesLow) {
    const double match = CrossingsPerSecond(Decode(SE_MATCH));
    const double miss = CrossingsPerSecond(Decode(SE_MISS));
    EXPECT_GT(match, 1500);
    EXPECT_LT(miss, 600);
}

TEST(Sounds, MusicHasItsLengthAndOneLoudness) {
    double quietest = 0, loudest = -100;
    for (const Tune& t : TUNES) {
        const Sound& s = Music().at(t.path);
        ASSERT_EQ(s.error, "") << t.path;
        ASSERT_EQ(s.channels.size(), 2u) << t.path;
        EXPECT_EQ(s.rate, 44100) << t.path;
        EXPECT_GE(s.Seconds(), t.minSeconds) << t.path;
        EXPECT_LE(s.Seconds(), t.maxSeconds) << t.path;
        EXPECT_LE(mediagen::PeakDb(s.channels), -1.0) << t.path;
        const double lufs = mediagen::IntegratedLoudness(s.channels, s.rate);
        quietest = std::min(quietest == 0 ? lufs : quietest, lufs);
        loudest = std::max(loudest, lufs);
        // Tunes that play once ring out instead of stopping short.
        if (!t.loop) {
            double tail = 0;
            const std::vector<float>& l = s.channels[0];
            for (size_t i = l.size() - 4410; i < l.size(); ++i) tail = std::max(tail, std::abs(double(l[i])));
            EXPECT_LT(20 * std::log10(tail + 1e-9), -40) << t.path << " ends abruptly";
        }
    }
    EXPECT_LE(loudest - quietest, 3.0) << "the tunes' loudness spreads over more than 3 dB";
}

// A loop played round sounds as if its tune played on: the notes and the
// reverb that ring past its end are heard at its start.
TEST(Loops, PlayRoundAsIfTheTunePlayedOn) {
    mediagen::Arrangement loop;
    loop.bpm = 120;
    loop.bars = 2;
    loop.humanize = 0;
    mediagen::Part part;
    part.inst.amp = {0.01f, 0.3f, 0.6f, 0.4f};
    part.reverb = 0.4f;
    for (double beat : {0.0, 2.0, 4.0, 6.0}) part.notes.push_back({beat, 1.5, 60, 0.8f});
    part.notes.push_back({7.0, 1.0, 76, 0.8f});  // rings past the end
    loop.parts.push_back(part);
    loop.hits = {{0.0, mediagen::Drum::Kick, 1.0f}, {7.5, mediagen::Drum::Crash, 1.0f}};
    // The same bars three times over, as a tune that ends.
    mediagen::Arrangement thrice = loop;
    thrice.loop = false;
    thrice.bars = 6;
    thrice.tail = 4;
    thrice.parts[0].notes.clear();
    thrice.hits.clear();
    for (double shift : {0.0, 8.0, 16.0}) {
        for (mediagen::Note n : part.notes) thrice.parts[0].notes.push_back({n.beat + shift, n.length, n.midi, n.velocity});
        for (mediagen::Hit h : loop.hits) thrice.hits.push_back({h.beat + shift, h.drum, h.velocity});
    }
    const mediagen::Audio round = mediagen::Render(loop), on = mediagen::Render(thrice);
    const size_t n = round.frames();
    ASSERT_EQ(n, 176400u) << "two bars at 120 beats a minute, exactly";
    float worst = 0, level = 0;
    for (size_t i = 0; i < n; ++i) {
        worst = std::max(worst, std::abs(round.left[i] - on.left[n + i]));
        worst = std::max(worst, std::abs(round.right[i] - on.right[n + i]));
        level = std::max(level, std::abs(on.left[n + i]));
    }
    EXPECT_LT(worst, level * 1e-4f);
}

TEST(Loops, LimiterTreatsALoopAsARing) {
    // A peak just after the start is seen coming from the end: the gain is
    // already down there, so the seam stays smooth.
    mediagen::Audio a;
    a.Resize(44100);
    std::fill(a.left.begin(), a.left.end(), 0.4f);
    a.left[10] = 1.0f;
    a.right = a.left;
    mediagen::Limit(a, -6.0f, true);
    EXPECT_LE(mediagen::PeakDb({a.left, a.right}), -6.0 + 1e-3);
    EXPECT_LT(a.left.back(), 0.399f) << "the look-ahead reaches round the end";
    float ramp = 0;  // the largest step while the gain comes down
    for (size_t i = a.left.size() - 60; i < a.left.size(); ++i) ramp = std::max(ramp, std::abs(a.left[i] - a.left[i - 1]));
    EXPECT_LE(std::abs(a.left[0] - a.left.back()), ramp * 1.01f);
}

// The same generator makes the same bytes.
TEST(Generator, MakesTheSameFilesEveryTime) {
    ReplayDir dir;
    const std::string out = dir.File("media");
    ASSERT_EQ(std::system((std::string(POTEMARU_MEDIAGEN) + " " + out).c_str()), 0);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(BuiltMediaDir())) {
        if (!entry.is_regular_file()) continue;
        const std::string rel = std::filesystem::relative(entry.path(), BuiltMediaDir());
        std::ifstream a(entry.path(), std::ios::binary), b(out + "/" + rel, std::ios::binary);
        const std::string x((std::istreambuf_iterator<char>(a)), {}), y((std::istreambuf_iterator<char>(b)), {});
        EXPECT_TRUE(!x.empty() && x == y) << rel;
    }
}

}  // namespace

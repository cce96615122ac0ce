// The sound operations and the mixer, through the headless backend where the
// mixer runs on the virtual clock: timing, playback buffers, the volume law,
// clipping, loops, the three decoders, streamed sounds and damaged files; and the logo scene
// waiting for its jingle in the real game.
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/state.h"
#include "platform/capture.h"
#include "platform/headless.h"
#include "platform/lib.h"
#include "scenes/opening/logo.h"
#include "support/memory.h"
#include "support/replay.h"
#include "support/soundgen.h"

namespace {

// A sound of one constant sample value, at the mixer's rate so the mixer
// plays exactly these samples.
std::string ConstantWav(int16_t value, double seconds) {
    const auto frames = static_cast<size_t>(std::lround(seconds * MixedSoundRate()));
    return WavFile(MixedSoundRate(), 2, std::vector<int16_t>(frames * 2, value));
}

class Sound : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(InitLibrary(), 0);
        CaptureMixedSound(true);
    }
    void TearDown() override { EndLibrary(); }

    int Load(const std::string& bytes, int buffers = 3) {
        const std::string name = "sound" + std::to_string(files_++);
        dir_.Write(name, bytes);
        return LoadSoundFile(dir_.File(name).c_str(), buffers, SOUND_NOT_SHARED);
    }
    // Frames of the mixer for a time in ms.
    static size_t Frames(double ms) { return static_cast<size_t>(ms * MixedSoundRate() / 1000); }
    // Moves the virtual clock on and returns what the mixer made meanwhile.
    static std::vector<int16_t> Listen(uint32_t ms) {
        HeadlessAdvanceClock(ms);
        return TakeMixedSound();
    }

    ReplayDir dir_;
    int files_ = 0;
};

TEST_F(Sound, OneSecondSoundPlaysForExactlyOneSecond) {
    const int h = Load(ConstantWav(1000, 1.0));
    ASSERT_NE(h, -1);
    HeadlessAdvanceClock(7);  // not on a whole frame of the clock's start
    EXPECT_EQ(IsSoundPlaying(h), 0);
    ASSERT_EQ(PlaySoundHandle(h, SOUND_PLAY_ONCE, SOUND_FROM_START), 0);
    EXPECT_EQ(IsSoundPlaying(h), 1);
    HeadlessAdvanceClock(999);
    EXPECT_EQ(IsSoundPlaying(h), 1);
    HeadlessAdvanceClock(1);
    EXPECT_EQ(IsSoundPlaying(h), 0);
    const std::vector<int16_t> mixed = TakeMixedSound();
    ASSERT_EQ(mixed.size(), Frames(1007) * 2);
    EXPECT_EQ(mixed[Frames(7) * 2 - 1], 0);
    EXPECT_EQ(mixed[Frames(7) * 2], 1000) << "sounds from the moment it was played";
    EXPECT_EQ(mixed[Frames(1007) * 2 - 1], 1000);
}

TEST_F(Sound, PlayTypeZeroReturnsWhenTheSoundHasEnded) {
    const int h = Load(ConstantWav(1000, 0.5));
    const uint64_t before = HeadlessClock();
    ASSERT_EQ(PlaySoundHandle(h, SOUND_PLAY_WAIT, SOUND_FROM_START), 0);
    EXPECT_EQ(HeadlessClock() - before, 500u);
    EXPECT_EQ(IsSoundPlaying(h), 0);
}

TEST_F(Sound, FourthPlayRestartsTheOldestBuffer) {
    // Each buffer adds 1000 to the mix, so the mix counts the buffers sounding.
    const int h = Load(ConstantWav(1000, 1.0));
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(PlaySoundHandle(h, SOUND_PLAY_ONCE, SOUND_FROM_START), 0);
        HeadlessAdvanceClock(100);
    }
    const std::vector<int16_t> mixed = Listen(1100);
    // Buffers started at 0, 100 and 200 ms; the fourth play, at 300 ms,
    // restarts the first, which then ends at 1300 ms.
    const struct {
        int ms, sounding;
    } expected[] = {{50, 1}, {150, 2}, {250, 3}, {350, 3}, {1050, 3}, {1150, 2}, {1250, 1}, {1350, 0}};
    for (const auto& e : expected) EXPECT_EQ(mixed[Frames(e.ms) * 2], 1000 * e.sounding) << e.ms << " ms";
    EXPECT_EQ(IsSoundPlaying(h), 0);
}

TEST_F(Sound, VolumeFollowsTheAttenuationLawOnEveryBuffer) {
    constexpr int16_t LEVEL = 20000;
    for (const int volume : {0, 1, 128, 255, -5, 300}) {
        const int h = Load(ConstantWav(LEVEL, 0.1));
        ASSERT_EQ(SetSoundVolume(volume, h), 0);
        ASSERT_EQ(PlaySoundHandle(h, SOUND_PLAY_ONCE, SOUND_FROM_START), 0);
        const std::vector<int16_t> mixed = Listen(100);
        const int v = std::clamp(volume, 0, 255);
        const double gain = v == 0 ? 0 : std::pow(10.0, std::trunc(1000 * std::log10(v / 255.0)) / 2000);
        for (size_t i = 0; i < mixed.size(); i += 997)
            ASSERT_NEAR(mixed[i], LEVEL * gain, 1.0) << "volume " << volume << ", sample " << i;
    }
    // A change reaches the buffer that plays, and the one that plays later.
    const int h = Load(ConstantWav(LEVEL, 1.0));
    PlaySoundHandle(h, SOUND_PLAY_ONCE, SOUND_FROM_START);
    const int16_t before = Listen(10).back();
    SetSoundVolume(128, h);
    const int16_t after = Listen(10).back();
    PlaySoundHandle(h, SOUND_PLAY_ONCE, SOUND_FROM_START);
    const int16_t both = Listen(10).back();
    const double gain128 = std::pow(10.0, -299 / 2000.0);
    EXPECT_EQ(before, LEVEL);
    EXPECT_NEAR(after, LEVEL * gain128, 1.0);
    EXPECT_NEAR(both, 2 * LEVEL * gain128, 2.0);
}

// The master volume scales the whole mix, after each sound's own volume and
// before clipping, and leaves the sounds' volumes and timing alone.
TEST_F(Sound, MasterVolumeScalesTheMixBeforeClipping) {
    constexpr int16_t LEVEL = 20000;
    const int h = Load(ConstantWav(LEVEL, 1.0));
    SetSoundVolume(128, h);
    PlaySoundHandle(h, SOUND_PLAY_ONCE, SOUND_FROM_START);
    PlaySoundHandle(h, SOUND_PLAY_ONCE, SOUND_FROM_START);  // two buffers: 2 * 20000 * -2.99 dB clips nowhere yet
    const double gain128 = std::pow(10.0, -299 / 2000.0);
    const struct {
        int percent;
        double gain;
    } cases[] = {{100, 1.0}, {50, 0.25}, {10, 0.01}, {0, 0.0}, {-5, 0.0}, {150, 1.0}, {90, 0.81}};
    for (const auto& c : cases) {
        ASSERT_EQ(SetMasterVolume(c.percent), 0);
        const std::vector<int16_t> mixed = Listen(20);
        EXPECT_NEAR(mixed.back(), std::min(32767.0, 2 * LEVEL * gain128) * c.gain, 2.0) << c.percent;
    }
    // Loud enough to clip at full volume, the sum is scaled first.
    SetSoundVolume(255, h);
    SetMasterVolume(50);
    EXPECT_NEAR(Listen(20).back(), 2 * LEVEL * 0.25, 1.0);
    SetMasterVolume(100);
    EXPECT_EQ(Listen(20).back(), 32767);
    EXPECT_EQ(IsSoundPlaying(h), 1);
    HeadlessAdvanceClock(1000);
    EXPECT_EQ(IsSoundPlaying(h), 0) << "the master volume keeps the sounds' timing";
}

TEST_F(Sound, MixingClipsInsteadOfWrapping) {
    for (const int16_t level : {30000, -30000}) {
        const int h = Load(ConstantWav(level, 0.1));
        PlaySoundHandle(h, SOUND_PLAY_ONCE, SOUND_FROM_START);
        PlaySoundHandle(h, SOUND_PLAY_ONCE, SOUND_FROM_START);
        EXPECT_EQ(Listen(50).back(), level > 0 ? 32767 : -32768);
        HeadlessAdvanceClock(100);
    }
}

TEST_F(Sound, LoopPlaysOnWithoutASeam) {
    // 0.1 s of a 50 Hz sine: five whole periods, so the loop is one wave.
    const Tone tone{MixedSoundRate(), 2, 0.1, 50, 0.5};
    const std::vector<int16_t> once = ToneSamples(tone);
    const int h = Load(WavFile(tone.rate, tone.channels, once));
    ASSERT_EQ(PlaySoundHandle(h, SOUND_PLAY_LOOP, SOUND_FROM_START), 0);
    const std::vector<int16_t> mixed = Listen(350);
    ASSERT_EQ(mixed.size(), once.size() * 7 / 2);
    for (size_t i = 0; i < mixed.size(); ++i) ASSERT_EQ(mixed[i], once[i % once.size()]) << "sample " << i;
    HeadlessAdvanceClock(60000);
    EXPECT_EQ(IsSoundPlaying(h), 1);
}

// Zero crossings of the left channel, as a frequency.
double Frequency(const std::vector<int16_t>& mixed, size_t from, size_t to) {
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i) crossings += (mixed[2 * i - 2] < 0) != (mixed[2 * i] < 0);
    return crossings / 2.0 * MixedSoundRate() / static_cast<double>(to - from);
}

TEST_F(Sound, DecodersKeepLengthAndPitch) {
    enum Kind { WAV, OGG, MP3 };
    const struct {
        Kind kind;
        int rate, channels;
    } cases[] = {
        {WAV, 48000, 2}, {WAV, 22050, 1}, {WAV, 44100, 2}, {OGG, 44100, 2}, {OGG, 22050, 1},
        {OGG, 48000, 2}, {MP3, 44100, 2}, {MP3, 24000, 1}, {MP3, 48000, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", " << c.rate << " Hz, " << c.channels << " ch");
        const Tone tone{c.rate, c.channels, 1.0, 441, 0.5};
        const std::string bytes = c.kind == WAV   ? WavFile(tone.rate, tone.channels, ToneSamples(tone))
                                  : c.kind == OGG ? OggFile(tone)
                                                  : Mp3File(tone);
        const int h = Load(bytes);
        ASSERT_NE(h, -1);
        TakeMixedSound();
        PlaySoundHandle(h, SOUND_PLAY_ONCE, SOUND_FROM_START);
        HeadlessAdvanceClock(999);
        EXPECT_EQ(IsSoundPlaying(h), 1);
        HeadlessAdvanceClock(2);
        EXPECT_EQ(IsSoundPlaying(h), 0);
        const std::vector<int16_t> mixed = TakeMixedSound();
        EXPECT_NEAR(Frequency(mixed, Frames(100), Frames(900)), 441, 3);
        // Both channels carry the tone.
        double left = 0, right = 0;
        for (size_t i = Frames(100); i < Frames(900); ++i) {
            left += std::abs(mixed[2 * i]);
            right += std::abs(mixed[2 * i + 1]);
        }
        EXPECT_NEAR(right / left, 1.0, 0.05);
    }
}

// Ogg Vorbis and MP3 at the mixer's rate stream: each playback buffer decodes
// on its own as the mixer goes, and a loop starts its decoder again.
TEST_F(Sound, StreamedSoundsLoopAndOverlapSampleForSample) {
    const Tone stereo{44100, 2, 1.0, 441, 0.3, 0.05}, mono{44100, 1, 1.0, 441, 0.3, 0.05};
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {{"ogg", OggFile(stereo)}, {"mp3", Mp3File(stereo)}, {"mono ogg", OggFile(mono)}, {"mono mp3", Mp3File(mono)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int h = Load(c.bytes);
        ASSERT_NE(h, -1);
        TakeMixedSound();
        PlaySoundHandle(h, SOUND_PLAY_ONCE, SOUND_FROM_START);
        const std::vector<int16_t> once = Listen(1000);
        ASSERT_EQ(once.size(), Frames(1000) * 2);
        ASSERT_EQ(IsSoundPlaying(h), 0);

        PlaySoundHandle(h, SOUND_PLAY_LOOP, SOUND_FROM_START);
        const std::vector<int16_t> looped = Listen(2500);
        for (size_t i = 0; i < looped.size(); ++i) ASSERT_EQ(looped[i], once[i % once.size()]) << "sample " << i;
        EXPECT_EQ(IsSoundPlaying(h), 1);
        DeleteAllSounds();

        // A second play 100 ms in takes the next buffer: both sound whole.
        const int again = Load(c.bytes);
        TakeMixedSound();
        PlaySoundHandle(again, SOUND_PLAY_ONCE, SOUND_FROM_START);
        HeadlessAdvanceClock(100);
        PlaySoundHandle(again, SOUND_PLAY_ONCE, SOUND_FROM_START);
        const std::vector<int16_t> both = Listen(1000);
        const size_t shift = Frames(100) * 2;
        for (size_t i = 0; i < both.size(); ++i) {
            const int expected = (i < once.size() ? once[i] : 0) + (i >= shift ? once[i - shift] : 0);
            ASSERT_EQ(both[i], expected) << "sample " << i;
        }
        EXPECT_EQ(IsSoundPlaying(again), 0);
    }
}

// With nobody listening a streamed sound is not decoded, yet a listener from
// then on hears it where it would be; a play that goes on without the loop
// ends where the loop's turn does, and a play once where its length does.
TEST_F(Sound, AStreamNobodyHearsGoesOnWhereItWould) {
    const Tone tone{44100, 2, 1.0, 441, 0.3, 0.05};
    for (const std::string& bytes : {OggFile(tone), Mp3File(tone)}) {
        const int h = Load(bytes, 1);  // every play on the same buffer
        ASSERT_NE(h, -1);
        TakeMixedSound();
        PlaySoundHandle(h, SOUND_PLAY_ONCE, SOUND_FROM_START);
        const std::vector<int16_t> once = Listen(1000);

        CaptureMixedSound(false);
        PlaySoundHandle(h, SOUND_PLAY_LOOP, SOUND_FROM_START);
        HeadlessAdvanceClock(2300);
        CaptureMixedSound(true);
        const std::vector<int16_t> heard = Listen(500);
        const size_t at = Frames(2300) * 2;
        for (size_t i = 0; i < heard.size(); ++i) ASSERT_EQ(heard[i], once[(at + i) % once.size()]) << "sample " << i;

        CaptureMixedSound(false);
        HeadlessAdvanceClock(100);  // 900 ms into the loop's turn
        PlaySoundHandle(h, SOUND_PLAY_ONCE, SOUND_GO_ON);
        HeadlessAdvanceClock(99);
        EXPECT_EQ(IsSoundPlaying(h), 1);
        HeadlessAdvanceClock(2);
        EXPECT_EQ(IsSoundPlaying(h), 0);

        PlaySoundHandle(h, SOUND_PLAY_ONCE, SOUND_FROM_START);
        HeadlessAdvanceClock(400);
        CaptureMixedSound(true);
        const std::vector<int16_t> rest = Listen(700);
        EXPECT_EQ(IsSoundPlaying(h), 0);
        const size_t from = Frames(400) * 2;
        for (size_t i = 0; i < rest.size(); ++i)
            ASSERT_EQ(rest[i], from + i < once.size() ? once[from + i] : 0) << "sample " << i;
        CaptureMixedSound(false);
        PlaySoundHandle(h, SOUND_PLAY_ONCE, SOUND_FROM_START);
        HeadlessAdvanceClock(999);
        EXPECT_EQ(IsSoundPlaying(h), 1);
        HeadlessAdvanceClock(2);
        EXPECT_EQ(IsSoundPlaying(h), 0);
        CaptureMixedSound(true);
        DeleteAllSounds();
    }
}

TEST_F(Sound, DamagedFilesGiveMinusOne) {
    // Three seconds, so that a cut in the middle leaves whole pages and frames.
    const Tone tone{44100, 2, 3.0, 441, 0.5};
    const std::string wav = WavFile(tone.rate, tone.channels, ToneSamples(tone));
    const std::string ogg = OggFile(tone);
    const std::string mp3 = Mp3File(tone);
    std::mt19937 random(7);
    std::string noise(20000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    std::string mp3Hole = mp3;
    for (size_t i = mp3.size() / 2; i < mp3.size() / 2 + 400; ++i) mp3Hole[i] = noise[i];

    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"noise", noise},
        {"a picture", "\x89PNG\r\n\x1a\n" + noise},
        {"wav header only", wav.substr(0, 44)},
        {"wav without data", wav.substr(0, 36)},
        {"wav cut in half", wav.substr(0, wav.size() / 2)},
        {"wav with no channels", wav.substr(0, 22) + std::string(2, '\0') + wav.substr(24)},
        {"wav of noise", "RIFF" + noise.substr(0, 4) + "WAVE" + noise},
        {"ogg cut in its headers", ogg.substr(0, 200)},
        {"ogg cut in half", ogg.substr(0, ogg.size() / 2)},
        {"ogg without its last page", ogg.substr(0, ogg.rfind("OggS"))},
        {"ogg of noise", "OggS" + noise},
        {"mp3 cut in its first frame", mp3.substr(0, 100)},
        {"mp3 cut in half", mp3.substr(0, mp3.size() / 2)},
        {"mp3 with a hole", mp3Hole},
        {"mp3 of noise", "ID3" + noise},
        {"mp3 frame header then noise", "\xff\xfb\x90\x64" + noise},
    };
    for (const auto& c : cases) EXPECT_EQ(Load(c.bytes), -1) << c.what;
    EXPECT_EQ(LoadSoundFile(dir_.File("missing.wav").c_str(), SOUND_BUFFERS, SOUND_NOT_SHARED), -1);
    // The whole files load, and so does an MP3 with an ID3v1 tag at its end.
    for (const std::string& whole : {wav, ogg, mp3, mp3 + "TAG" + std::string(125, ' ')}) EXPECT_NE(Load(whole), -1);
}

// A chunk whose length the file cannot hold is refused before anything is
// set aside for it: the data chunk claiming 0xEF00C97A bytes costs no 4 GB.
TEST_F(Sound, AWavClaimingMoreThanItHoldsIsRefusedBeforeAnyLargeAllocation) {
    // Mono, as the game's effects are.
    const std::string wav = WavFile(MixedSoundRate(), 1, std::vector<int16_t>(4410, 1000));
    const size_t data = wav.find("data");
    ASSERT_NE(data, std::string::npos);
    const auto claim = [&](size_t chunk, uint32_t length) {
        std::string w = wav;
        for (int k = 0; k < 4; ++k) w[chunk + 4 + k] = static_cast<char>(length >> (8 * k));
        return w;
    };
    const size_t before = PeakVirtualBytes();
    EXPECT_EQ(Load(claim(data, 0xEF00C97A)), -1) << "the data chunk";
    EXPECT_EQ(Load(claim(12, 0xEF00C97A)), -1) << "the format chunk";
    EXPECT_LT(PeakVirtualBytes() - before, size_t{256} << 20) << "set aside for the claimed length";
    EXPECT_NE(Load(wav), -1) << "the file as it was written";
}

TEST_F(Sound, BadAndFreedHandlesDoNothing) {
    const int h = Load(ConstantWav(1000, 1.0));
    ASSERT_NE(h, -1);
    EXPECT_EQ(PlaySoundHandle(h, 2, SOUND_FROM_START), -1) << "no such play type";
    EXPECT_EQ(IsSoundPlaying(h), 0);
    PlaySoundHandle(h, SOUND_PLAY_ONCE, SOUND_FROM_START);
    ASSERT_EQ(DeleteAllSounds(), 0);
    for (const int bad : {h, -1, 0, h + 1}) {
        EXPECT_EQ(PlaySoundHandle(bad, SOUND_PLAY_ONCE, SOUND_FROM_START), -1) << bad;
        EXPECT_EQ(IsSoundPlaying(bad), -1) << bad;
        EXPECT_EQ(SetSoundVolume(255, bad), -1) << bad;
    }
    EXPECT_EQ(Listen(10).back(), 0) << "a freed sound is silent";
    const int again = Load(ConstantWav(1000, 1.0));
    EXPECT_NE(again, h) << "handles are never reused";
    EndLibrary();
    EXPECT_EQ(DeleteAllSounds(), -1) << "sound is not set up";
    EXPECT_EQ(IsSoundPlaying(again), -1);
    EXPECT_EQ(Load(ConstantWav(1000, 1.0)), -1);
}

// The real game: the logo holds its picture until the jingle has ended.
TEST(LogoJingle, LogoHoldsUntilTheJingleEnds) {
    ReplayDir dir;
    std::filesystem::create_directories(dir.File("media/se"));
    dir.Write("media/se/se_zuvorin_effect11.wav", ConstantWav(1000, 3.0));
    const ReplayResult r = dir.Run("", {"--frames", "300"});
    ASSERT_EQ(r.status, 0) << r.err;
    const int started = 2;  // the frame that plays the jingle
    const int hold = r.FirstFrame([](const Json& f) { return f["scene"].i() == SCENE_LOGO && f["sub"].i() == LOGO_FADE_OUT; });
    ASSERT_GT(hold, started + 60);
    const int startMs = r.Frame(started)["ms"].i();
    EXPECT_GE(r.Frame(hold)["ms"].i(), startMs + 3000);
    EXPECT_LT(r.Frame(hold - 1)["ms"].i(), startMs + 3000);
}

}  // namespace

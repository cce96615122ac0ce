// The scene fade every scene uses: its levels, and a fade-out taking the
// scene's music down with the picture.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/capture.h"
#include "platform/headless.h"
#include "platform/lib.h"
#include "scenes/fade.h"
#include "support/replay.h"
#include "support/soundgen.h"

// Steps the fade by hand, first as bare numbers and then with a looping sound. The second test
// goes through each frame in the order step, clock, captured sound, so the samples taken already
// carry the volume that step has just set.
TEST(SceneFade, SixtyFramesEachWayInTruncatedLevels) {
    float fade = 0;
    std::vector<int> in;
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(FadeInStep(fade), i == 59) << "frame " << i + 1;
        in.push_back(static_cast<int>(fade));
    }
    // A step is 255 / 60 = 4.25 and the float keeps the fraction: 4.25, 8.5, 12.75 and 17 truncate
    // to these levels.
    EXPECT_EQ(std::vector<int>(in.begin(), in.begin() + 4), (std::vector<int>{4, 8, 12, 17}));
    EXPECT_EQ(in[58], 250);
    EXPECT_EQ(in[59], 255);
    std::vector<int> out;
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(FadeOutStep(fade), i == 59) << "frame " << i + 1;
        out.push_back(static_cast<int>(fade));
    }
    EXPECT_EQ(std::vector<int>(out.begin(), out.begin() + 4), (std::vector<int>{250, 246, 242, 238}));
    EXPECT_EQ(out[58], 4);
    EXPECT_EQ(out[59], 0);
}

TEST(SceneFade, FadeOutSetsTheMusicVolumeToTheLevel) {
    ASSERT_EQ(InitLibrary(), 0);
    CaptureMixedSound(true);
    ReplayDir dir;
    const int rate = MixedSoundRate();
    constexpr int16_t LOUD = 8000;
    // Every sample has the same value, so the last one heard shows the gain directly.
    dir.Write("music.wav", WavFile(rate, 2, std::vector<int16_t>(static_cast<size_t>(rate) * 2 * 3, LOUD)));
    const int music = LoadSoundFile(dir.File("music.wav").c_str(), SOUND_BUFFERS, SOUND_NOT_SHARED);
    ASSERT_NE(music, -1);
    ASSERT_EQ(PlaySoundHandle(music, SOUND_PLAY_LOOP, SOUND_FROM_START), 0);
    float fade = 255;
    bool done = false;
    for (int frame = 1; !done; ++frame) {
        done = FadeOutStep(fade, music);
        HeadlessAdvanceClock(16);
        const std::vector<int16_t> heard = TakeMixedSound();
        ASSERT_FALSE(heard.empty());
        // The level, truncated, is the volume: 1000 * log10(v / 255)
        // hundredths of a decibel, truncated.
        const int v = static_cast<int>(fade);
        // Zero is set apart because its logarithm is minus infinity. Level 127 gives -302.7,
        // truncated to -302, so a gain of about 0.706 and a sample near 5650.
        const double gain = v == 0 ? 0 : std::pow(10.0, std::trunc(1000 * std::log10(v / 255.0)) / 2000);
        EXPECT_NEAR(heard.back(), LOUD * gain, 2) << "frame " << frame << " level " << v;
        // Stops the loop if the fade never reports its end.
        ASSERT_LE(frame, 60);
    }
    EXPECT_EQ(fade, 0);
    EndLibrary();
}

// What a player hears, sample for sample: the mixer's whole output over the
// bench tour and over a whole game, run here through the real frame loop on
// the virtual clock with the generated media, against the hashes taken when
// every sound was still decoded whole at load. Any change to how sounds are
// decoded, converted, looped or mixed must leave these hashes as they are.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/game.h"
#include "platform/capture.h"
#include "platform/headless.h"
#include "replay/script.h"
#include "support/replay.h"

namespace {

struct Listener {
    ScriptKeyboard* keys = nullptr;
    long frames = 0;
    long limit = 0;
    uint64_t samples = 0;
    uint64_t hash = 14695981039346656037ull;  // FNV-1a over the samples' little-endian bytes
};

void FillKeys(uint8_t keys[256], void* user) {
    Listener& l = *static_cast<Listener*>(user);
    l.keys->Fill(static_cast<int>(l.frames + 1), keys);
}

uint32_t PadButtons(void* user) {
    Listener& l = *static_cast<Listener*>(user);
    return l.keys->Pad(static_cast<int>(l.frames + 1));
}

void AfterFrameBody(const SceneRecords&, int, void* user) {
    Listener& l = *static_cast<Listener*>(user);
    for (const int16_t sample : TakeMixedSound()) {
        const auto u = static_cast<uint16_t>(sample);
        for (const uint8_t byte : {static_cast<uint8_t>(u & 0xFF), static_cast<uint8_t>(u >> 8)})
            l.hash = (l.hash ^ byte) * 1099511628211ull;
        ++l.samples;
    }
    if (++l.frames >= l.limit) HeadlessRequestQuit();
}

// Runs the game with the script for frames frame bodies (0: up to 600 frames
// after its last line), as potemaru-replay would with --seed 0, and listens
// to all of it.
Listener Listen(const std::string& scriptPath, long frames) {
    std::ifstream in(scriptPath);
    std::stringstream text;
    text << in.rdbuf();
    Script script;
    std::string error;
    EXPECT_TRUE(ParseScript(text.str(), &script, &error)) << scriptPath << ": " << error;

    ReplayDir dir;
    dir.LinkMedia();
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    ScriptKeyboard keys(script.keys);
    Listener l;
    l.keys = &keys;
    l.limit = frames > 0 ? frames : script.lastFrame + 600;
    HeadlessSetSeed(0);
    HeadlessSetKeyboard(FillKeys, &l);
    HeadlessSetPad(PadButtons, &l);
    CaptureMixedSound(true);
    const FrameHooks hooks{AfterFrameBody, nullptr, &l};
    EXPECT_EQ(GameMain(&hooks, DISPLAY_ASK), 0);
    std::filesystem::current_path(previous);
    return l;
}

struct Heard {
    uint64_t samples = 0, hash = 0;
};

// Listens in a child process, where the virtual clock starts at 0 as in the
// runner whatever ran before in this one.
Heard ListenTo(const std::string& scriptPath, long frames) {
    int fds[2];
    Heard heard;
    if (pipe(fds) != 0) {
        ADD_FAILURE() << "no pipe";
        return heard;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const Listener l = Listen(scriptPath, frames);
        const Heard h{l.samples, ::testing::Test::HasFailure() ? 0 : l.hash};
        const bool written = write(fds[1], &h, sizeof h) == static_cast<ssize_t>(sizeof h);
        _exit(written ? 0 : 1);
    }
    close(fds[1]);
    const bool got = child > 0 && read(fds[0], &heard, sizeof heard) == static_cast<ssize_t>(sizeof heard);
    close(fds[0]);
    int status = -1;
    if (child > 0) waitpid(child, &status, 0);
    EXPECT_TRUE(got && status == 0) << "the game did not run to its end";
    return heard;
}

TEST(MixedSound, BenchTourSoundsAsBefore) {
    const Heard l = ListenTo(POTEMARU_SOURCE_DIR "/scripts/bench-tour.txt", 1800);
    EXPECT_EQ(l.samples, 2644500u);  // 1800 frames of 1/60 s, in stereo
    EXPECT_EQ(l.hash, 2367506535890053454u);
}

TEST(MixedSound, WholeGameSoundsAsBefore) {
    const Heard l = ListenTo(POTEMARU_SOURCE_DIR "/tests/platform/whole-game.txt", 0);
    EXPECT_EQ(l.samples, 2087340u);
    EXPECT_EQ(l.hash, 8203825646744756050u);
}

}  // namespace

// The SDL backend's start on this machine's devices: the random seed of each
// start, and the lines said when there is no sound card. SDL's dummy display
// stands in for the screen.
#include <SDL.h>

#include <climits>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "platform/lib.h"

namespace {

// One start of the library as the game makes it, and its end with SDL's own,
// as at the end of a process.
void Start(const char* audioDriver) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", audioDriver, 1);
    ChangeWindowMode(WINDOW_MODE_WINDOWED);
    ASSERT_EQ(InitLibrary(), 0) << LibraryError();
}

void Stop() {
    EndLibrary();
    SDL_Quit();
}

TEST(StartSdl, EveryStartDrawsItsOwnGame) {
    constexpr int STARTS = 20;
    std::set<std::pair<int, int>> draws;
    for (int i = 0; i < STARTS; ++i) {
        Start("dummy");
        draws.insert({RandomInt(INT_MAX - 1), RandomInt(INT_MAX - 1)});
        Stop();
    }
    EXPECT_EQ(draws.size(), static_cast<size_t>(STARTS)) << "no two starts seeded alike";
}

TEST(StartSdl, WithoutASoundDeviceOneLineAtMost) {
    testing::internal::CaptureStderr();
    Start("alsa");
    Stop();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("ALSA lib"), std::string::npos) << err;
    EXPECT_LE(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(err.empty() || err.rfind("potemaru: no sound device", 0) == 0) << err;
}

}  // namespace

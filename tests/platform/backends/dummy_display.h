// The SDL backend's tests run the library on SDL's dummy display and audio
// driver, in a window.
#pragma once

#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/lib.h"

inline void StartOnDummyDisplay() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ChangeWindowMode(WINDOW_MODE_WINDOWED);
    ASSERT_EQ(InitLibrary(), 0) << LibraryError();
}

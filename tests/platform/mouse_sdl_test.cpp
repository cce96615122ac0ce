// The pointer and the display keys in the SDL backend, on SDL's dummy display:
// mouse events reach ReadMouse in the picture's pixels through the letterbox
// of an enlarged window, and F11 and Alt+Enter switch between window and full
// screen.
#include <SDL.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/lib.h"

namespace {

class MouseSdl : public testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ChangeWindowMode(1);
        ASSERT_EQ(InitLibrary(), 0) << LibraryError();
        for (Uint32 id = 1; id < 1000 && !window; ++id) window = SDL_GetWindowFromID(id);
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(ProcessWindowMessages(), 0);
    }
    void TearDown() override { EndLibrary(); }

    // Window events, as SDL would send them, then the frame's sample.
    void Motion(int x, int y) {
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = SDL_GetWindowID(window);
        e.motion.x = x;
        e.motion.y = y;
        SDL_PushEvent(&e);
    }
    void Button(int x, int y, Uint8 button) {
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.windowID = SDL_GetWindowID(window);
        e.button.button = button;
        e.button.state = SDL_PRESSED;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
    void Key(SDL_Scancode key, Uint16 mod) {
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_KEYDOWN;
        e.key.windowID = SDL_GetWindowID(window);
        e.key.state = SDL_PRESSED;
        e.key.keysym.scancode = key;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
    static MouseSample Sample() {
        EXPECT_EQ(ProcessWindowMessages(), 0);
        MouseSample s;
        ReadMouse(&s);
        return s;
    }
    bool FullScreen() const { return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0; }

    SDL_Window* window = nullptr;
};

void ExpectSample(const MouseSample& s, int x, int y, int moved, int clicked) {
    EXPECT_EQ(s.x, x);
    EXPECT_EQ(s.y, y);
    EXPECT_EQ(s.moved, moved);
    EXPECT_EQ(s.clicked, clicked);
}

// A window of 1000 by 600 shows the picture 1.25 times as large, 800 by 600,
// between bars of 100 pixels on the left and the right.
TEST_F(MouseSdl, ThePointerIsInThePicturesPixelsThroughTheLetterbox) {
    ExpectSample(Sample(), -1, -1, 0, 0);  // not seen yet
    SDL_SetWindowSize(window, 1000, 600);
    ASSERT_EQ(ProcessWindowMessages(), 0);

    Motion(500, 300);
    ExpectSample(Sample(), 320, 240, 1, 0);
    ExpectSample(Sample(), 320, 240, 0, 0);  // no move since
    Motion(100, 0);
    ExpectSample(Sample(), 0, 0, 1, 0);
    Motion(899, 599);
    ExpectSample(Sample(), 639, 479, 1, 0);
    Motion(50, 300);
    const MouseSample bar = Sample();
    EXPECT_LT(bar.x, 0) << "the bar left of the picture";

    // The first click of a frame is where it counts, wherever the pointer
    // goes after it; the right button is no click.
    Button(600, 100, SDL_BUTTON_LEFT);
    Motion(700, 200);
    Button(800, 300, SDL_BUTTON_LEFT);
    ExpectSample(Sample(), 400, 80, 1, 1);
    ExpectSample(Sample(), 560, 240, 0, 0);  // then where the pointer is
    Button(500, 300, SDL_BUTTON_RIGHT);
    ExpectSample(Sample(), 560, 240, 0, 0);
}

TEST_F(MouseSdl, F11AndAltEnterSwitchBetweenWindowAndFullScreen) {
    ASSERT_FALSE(FullScreen());
    Key(SDL_SCANCODE_F11, KMOD_NONE);
    Sample();
    EXPECT_TRUE(FullScreen());
    Key(SDL_SCANCODE_RETURN, KMOD_LALT);
    Sample();
    EXPECT_FALSE(FullScreen());
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, SCREEN_WIDTH) << "back to the window it was";
    EXPECT_EQ(h, SCREEN_HEIGHT);
    Key(SDL_SCANCODE_RETURN, KMOD_NONE);
    Sample();
    EXPECT_FALSE(FullScreen()) << "Enter alone is the game's";
}

}  // namespace

// The pointer and the display keys in the SDL backend, on SDL's dummy display:
// mouse events reach ReadMouse in the picture's pixels through the letterbox
// of an enlarged window, and F11 and Alt+Enter switch between window and full
// screen.
#include <SDL.h>

#include <gtest/gtest.h>

#include "dummy_display.h"
#include "platform/lib.h"

namespace {

class MouseSdl : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartOnDummyDisplay());
        for (Uint32 id = 1; id < 1000 && !window; ++id) window = SDL_GetWindowFromID(id);
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(ProcessWindowMessages(), 0);
    }
    void TearDown() override { EndLibrary(); }

    // Events of the window, as SDL would send them; Sample reads them.
    void Motion(int x, int y) {
        SDL_Event e;
        e.motion = {SDL_MOUSEMOTION, 0, SDL_GetWindowID(window), 0, 0, x, y, 0, 0};
        SDL_PushEvent(&e);
    }
    void Button(int x, int y, Uint8 button) {
        SDL_Event e;
        e.button = {SDL_MOUSEBUTTONDOWN, 0, SDL_GetWindowID(window), 0, button, SDL_PRESSED, 1, 0, x, y};
        SDL_PushEvent(&e);
    }
    void Key(SDL_Scancode key, Uint16 mod) {
        SDL_Event e;
        e.key = {SDL_KEYDOWN, 0, SDL_GetWindowID(window), SDL_PRESSED, 0, 0, 0, {key, 0, mod, 0}};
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

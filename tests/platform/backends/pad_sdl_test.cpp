// Game controllers in the SDL backend: a controller plugged in while the game
// runs drives the keys at once, and its buttons are let go when it is pulled.
// A virtual controller of SDL's stands in for the hardware, on SDL's dummy
// display.
#include <SDL.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "dummy_display.h"
#include "platform/lib.h"
#include "support/virtual_pad.h"

namespace {

class PadSdl : public testing::Test {
protected:
    void SetUp() override {
        // The dummy display's window never has the focus, without which SDL
        // lets controller buttons go down only when this is set.
        setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
        StartOnDummyDisplay();
    }
    void TearDown() override { EndLibrary(); }

    // Sets the buttons of the virtual controller and reads the keyboard after
    // the next message pump, as the frame loop does.
    static void Read(SDL_Joystick* pad, std::initializer_list<SDL_GameControllerButton> down, uint8_t keys[256]) {
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) SDL_JoystickSetVirtualButton(pad, b, 0);
        for (SDL_GameControllerButton b : down) SDL_JoystickSetVirtualButton(pad, b, 1);
        ASSERT_EQ(ProcessWindowMessages(), 0);
        ReadKeyboard(keys);
    }
};

TEST_F(PadSdl, PluggedInWhileRunningEachButtonIsItsKey) {
    uint8_t keys[256];
    ASSERT_EQ(ProcessWindowMessages(), 0);
    const int index = PlugVirtualController();
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* pad = SDL_JoystickOpen(index);  // our handle on the virtual device, to set its buttons
    ASSERT_NE(pad, nullptr) << SDL_GetError();

    const struct {
        SDL_GameControllerButton button;
        int key;
    } cases[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, 200},   {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 208},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 203}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 205},
        {SDL_CONTROLLER_BUTTON_A, 28},          {SDL_CONTROLLER_BUTTON_START, 28},
        {SDL_CONTROLLER_BUTTON_B, 14},          {SDL_CONTROLLER_BUTTON_Y, 31},
        {SDL_CONTROLLER_BUTTON_BACK, 1},        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 88},
        {SDL_CONTROLLER_BUTTON_X, 46},          {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 49},
    };
    for (const auto& c : cases) {
        Read(pad, {c.button}, keys);
        for (int k = 0; k < 256; ++k) EXPECT_EQ(keys[k], k == c.key ? 1 : 0) << "button " << c.button << " key " << k;
    }
    // The sticks' buttons stand for nothing.
    Read(pad, {SDL_CONTROLLER_BUTTON_LEFTSTICK, SDL_CONTROLLER_BUTTON_RIGHTSTICK}, keys);
    for (int k = 0; k < 256; ++k) EXPECT_EQ(keys[k], 0) << k;

    // Pulled while A is held: Enter is let go.
    Read(pad, {SDL_CONTROLLER_BUTTON_A}, keys);
    ASSERT_EQ(keys[28], 1);
    SDL_JoystickClose(pad);
    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0) << SDL_GetError();
    ASSERT_EQ(ProcessWindowMessages(), 0);
    ReadKeyboard(keys);
    EXPECT_EQ(keys[28], 0);
}

TEST_F(PadSdl, TwoControllersHoldTheirKeysTogether) {
    uint8_t keys[256];
    const int first = PlugVirtualController(), second = PlugVirtualController();
    ASSERT_GE(second, 0) << SDL_GetError();
    SDL_Joystick* a = SDL_JoystickOpen(first);
    SDL_Joystick* b = SDL_JoystickOpen(second);
    ASSERT_TRUE(a && b) << SDL_GetError();
    SDL_JoystickSetVirtualButton(b, SDL_CONTROLLER_BUTTON_Y, 1);
    Read(a, {SDL_CONTROLLER_BUTTON_DPAD_LEFT}, keys);
    EXPECT_EQ(keys[203], 1);
    EXPECT_EQ(keys[31], 1);
    SDL_JoystickClose(a);
    SDL_JoystickClose(b);
    SDL_JoystickDetachVirtual(second);
    SDL_JoystickDetachVirtual(first);
}

}  // namespace

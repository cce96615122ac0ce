// The game controller buttons the game listens to, as bits of one mask. The
// backends report the buttons held on any connected controller (backend.h);
// ReadKeyboard turns them into the keys they stand for (core.cpp).
#pragma once

#include <cstdint>

enum PadButton : uint32_t {
    PAD_A = 1u << 0,
    PAD_B = 1u << 1,
    PAD_Y = 1u << 2,
    PAD_START = 1u << 3,
    PAD_BACK = 1u << 4,
    PAD_UP = 1u << 5,
    PAD_DOWN = 1u << 6,
    PAD_LEFT = 1u << 7,
    PAD_RIGHT = 1u << 8,
    PAD_R1 = 1u << 9,  // the right shoulder
};

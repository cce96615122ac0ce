// The keyboard as the game knows it: DirectInput scan codes, the indexes of
// ReadKeyboard's 256 entries. The game's keys by name, the letters, and the
// names the runner's scripts use; the SDL backend, the controller map, the
// game and the runner all take their codes from here.
#pragma once

#include <cstdint>

// The keys the game tests.
enum : int {
    KEY_ESCAPE = 0x01,
    KEY_MINUS = 0x0C,
    KEY_EQUALS = 0x0D,  // carries + on most keyboards
    KEY_BACK = 0x0E,
    KEY_RETURN = 0x1C,
    KEY_S = 0x1F,
    KEY_SEMICOLON = 0x27,  // carries + on a Japanese keyboard
    KEY_M = 0x32,
    KEY_F1 = 0x3B,
    KEY_F5 = 0x3F,
    KEY_NUMPAD_MINUS = 0x4A,
    KEY_NUMPAD_PLUS = 0x4E,
    KEY_F12 = 0x58,
    KEY_UP = 0xC8,
    KEY_LEFT = 0xCB,
    KEY_RIGHT = 0xCD,
    KEY_DOWN = 0xD0,
};

// A to Z in alphabetical order.
constexpr uint8_t KEY_LETTERS[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
static_assert(KEY_LETTERS['S' - 'A'] == KEY_S && KEY_LETTERS['M' - 'A'] == KEY_M);

// The game's keys by the names the runner's scripts give them.
constexpr struct {
    const char* name;
    int code;
} KEY_NAMES[] = {
    {"ESCAPE", KEY_ESCAPE}, {"BACK", KEY_BACK}, {"RETURN", KEY_RETURN}, {"F5", KEY_F5},     {"F12", KEY_F12},
    {"UP", KEY_UP},         {"DOWN", KEY_DOWN}, {"LEFT", KEY_LEFT},     {"RIGHT", KEY_RIGHT},
    {"F1", KEY_F1},         {"MINUS", KEY_MINUS}, {"EQUALS", KEY_EQUALS}, {"SEMICOLON", KEY_SEMICOLON},
    {"NUMPAD_MINUS", KEY_NUMPAD_MINUS}, {"NUMPAD_PLUS", KEY_NUMPAD_PLUS},
};

// The game controller buttons the game listens to, as bits of one mask. The
// backends report the buttons held on any connected controller (backend.h);
// ReadKeyboard turns them into the keys they stand for.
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

// Each button, its name in the runner's scripts, and the key it stands for: a
// controller is one more keyboard.
constexpr struct {
    PadButton button;
    const char* name;
    int key;
} PAD_BUTTONS[] = {
    {PAD_A, "PAD_A", KEY_RETURN},   {PAD_B, "PAD_B", KEY_BACK},       {PAD_Y, "PAD_Y", KEY_S},
    {PAD_START, "PAD_START", KEY_RETURN}, {PAD_BACK, "PAD_BACK", KEY_ESCAPE}, {PAD_UP, "PAD_UP", KEY_UP},
    {PAD_DOWN, "PAD_DOWN", KEY_DOWN}, {PAD_LEFT, "PAD_LEFT", KEY_LEFT}, {PAD_RIGHT, "PAD_RIGHT", KEY_RIGHT},
    {PAD_R1, "PAD_R1", KEY_F12},
};

// The keyboard as the game knows it: DirectInput scan codes, the indexes of
// ReadKeyboard's 256 entries. Every key by name, the keys the game reads with
// the names the runner's scripts use, and the controller's buttons; the
// backends, the game, the runner and the tests all take their codes from here.
#pragma once

#include <cstdint>

// Every key of the keyboard by its DirectInput scan code. The backends map
// their own codes onto these names; nothing else spells a scan code.
enum : int {
    KEY_ESCAPE = 0x01,
    KEY_1 = 0x02, KEY_2, KEY_3, KEY_4, KEY_5, KEY_6, KEY_7, KEY_8, KEY_9, KEY_0,
    KEY_MINUS = 0x0C,
    KEY_EQUALS = 0x0D,  // carries + on most keyboards
    KEY_BACK = 0x0E,
    KEY_TAB = 0x0F,
    KEY_Q = 0x10, KEY_W, KEY_E, KEY_R, KEY_T, KEY_Y, KEY_U, KEY_I, KEY_O, KEY_P,
    KEY_LEFT_BRACKET = 0x1A,
    KEY_RIGHT_BRACKET = 0x1B,
    KEY_RETURN = 0x1C,
    KEY_LEFT_CONTROL = 0x1D,
    KEY_A = 0x1E, KEY_S, KEY_D, KEY_F, KEY_G, KEY_H, KEY_J, KEY_K, KEY_L,
    KEY_SEMICOLON = 0x27,  // carries + on a Japanese keyboard
    KEY_APOSTROPHE = 0x28,
    KEY_GRAVE = 0x29,
    KEY_LEFT_SHIFT = 0x2A,
    KEY_BACKSLASH = 0x2B,
    KEY_Z = 0x2C, KEY_X, KEY_C, KEY_V, KEY_B, KEY_N, KEY_M,
    KEY_COMMA = 0x33,
    KEY_PERIOD = 0x34,
    KEY_SLASH = 0x35,
    KEY_RIGHT_SHIFT = 0x36,
    KEY_NUMPAD_MULTIPLY = 0x37,
    KEY_LEFT_ALT = 0x38,
    KEY_SPACE = 0x39,
    KEY_CAPS_LOCK = 0x3A,
    KEY_F1 = 0x3B, KEY_F2, KEY_F3, KEY_F4, KEY_F5, KEY_F6, KEY_F7, KEY_F8, KEY_F9, KEY_F10,
    KEY_NUM_LOCK = 0x45,
    KEY_SCROLL_LOCK = 0x46,
    KEY_NUMPAD_7 = 0x47, KEY_NUMPAD_8, KEY_NUMPAD_9, KEY_NUMPAD_MINUS,
    KEY_NUMPAD_4 = 0x4B, KEY_NUMPAD_5, KEY_NUMPAD_6, KEY_NUMPAD_PLUS,
    KEY_NUMPAD_1 = 0x4F, KEY_NUMPAD_2, KEY_NUMPAD_3, KEY_NUMPAD_0, KEY_NUMPAD_PERIOD,
    KEY_INTL_BACKSLASH = 0x56,
    KEY_F11 = 0x57,
    KEY_F12 = 0x58,
    KEY_F13 = 0x64, KEY_F14, KEY_F15,
    KEY_KANA = 0x70,
    KEY_RO = 0x73,
    KEY_CONVERT = 0x79,
    KEY_NO_CONVERT = 0x7B,
    KEY_YEN = 0x7D,
    KEY_NUMPAD_EQUALS = 0x8D,
    KEY_PREVIOUS_TRACK = 0x90,
    KEY_NEXT_TRACK = 0x99,
    KEY_NUMPAD_ENTER = 0x9C,
    KEY_RIGHT_CONTROL = 0x9D,
    KEY_MUTE = 0xA0,
    KEY_CALCULATOR = 0xA1,
    KEY_PLAY_PAUSE = 0xA2,
    KEY_MEDIA_STOP = 0xA4,
    KEY_VOLUME_DOWN = 0xAE,
    KEY_VOLUME_UP = 0xB0,
    KEY_WEB_HOME = 0xB2,
    KEY_NUMPAD_COMMA = 0xB3,
    KEY_NUMPAD_DIVIDE = 0xB5,
    KEY_PRINT_SCREEN = 0xB7,
    KEY_RIGHT_ALT = 0xB8,
    KEY_PAUSE = 0xC5,
    KEY_HOME = 0xC7,
    KEY_UP = 0xC8,
    KEY_PAGE_UP = 0xC9,
    KEY_LEFT = 0xCB,
    KEY_RIGHT = 0xCD,
    KEY_END = 0xCF,
    KEY_DOWN = 0xD0,
    KEY_PAGE_DOWN = 0xD1,
    KEY_INSERT = 0xD2,
    KEY_DELETE = 0xD3,
    KEY_LEFT_META = 0xDB,
    KEY_RIGHT_META = 0xDC,
    KEY_CONTEXT_MENU = 0xDD,
    KEY_POWER = 0xDE,
    KEY_SLEEP = 0xDF,
    KEY_WEB_SEARCH = 0xE5,
    KEY_WEB_FAVORITES = 0xE6,
    KEY_WEB_REFRESH = 0xE7,
    KEY_WEB_STOP = 0xE8,
    KEY_WEB_FORWARD = 0xE9,
    KEY_WEB_BACK = 0xEA,
    KEY_MY_COMPUTER = 0xEB,
    KEY_MAIL = 0xEC,
    KEY_MEDIA_SELECT = 0xED,
};

// A to Z in alphabetical order.
constexpr int KEY_LETTERS[26] = {KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I,
                                 KEY_J, KEY_K, KEY_L, KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R,
                                 KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};

// The keys the game reads, by the names the runner's scripts give them. The
// test that plays the real window presses every one of them.
constexpr struct {
    const char* name;
    int code;
} GAME_KEYS[] = {
    {"ESCAPE", KEY_ESCAPE}, {"BACK", KEY_BACK}, {"RETURN", KEY_RETURN}, {"S", KEY_S}, {"M", KEY_M}, {"C", KEY_C},
    {"F1", KEY_F1},         {"F5", KEY_F5},     {"F12", KEY_F12},       {"UP", KEY_UP}, {"DOWN", KEY_DOWN},
    {"LEFT", KEY_LEFT},     {"RIGHT", KEY_RIGHT}, {"MINUS", KEY_MINUS}, {"EQUALS", KEY_EQUALS},
    {"SEMICOLON", KEY_SEMICOLON}, {"NUMPAD_MINUS", KEY_NUMPAD_MINUS}, {"NUMPAD_PLUS", KEY_NUMPAD_PLUS},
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
    PAD_X = 1u << 10,
    PAD_L1 = 1u << 11,  // the left shoulder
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
    {PAD_R1, "PAD_R1", KEY_F12},     {PAD_X, "PAD_X", KEY_C},       {PAD_L1, "PAD_L1", KEY_N},
};

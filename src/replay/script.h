// The runner's scripts: which keys are down in which frame, when to save a
// picture of the back buffer, and how long each frame body takes on the
// virtual clock. Frame N is the pass whose frame body raises frameCounter to N.
//
//   N down KEY       down in the keyboard sample of frame N and after
//   N up KEY         up from frame N
//   N press KEY      down in frame N, up from frame N + 1
//   N hold KEY K     down for K frames from frame N
//   N shot FILE      after frame N's body, the back buffer as the PNG FILE
//   N view FILE      after frame N, the picture as the player sees it: the
//                    back buffer with the help, the notes and hints over it
//   N cost MS        from frame N on, every frame body costs MS more ms
//   N move X Y       the pointer moves to (X, Y) of the picture in frame N
//   N click X Y      the pointer moves there and clicks in frame N
//
// KEY is ESCAPE, BACK, RETURN, F1, F5, F12, UP, DOWN, LEFT, RIGHT, MINUS,
// EQUALS, SEMICOLON, NUMPAD_MINUS, NUMPAD_PLUS, a letter A-Z,
// a decimal scan code 0-255, or a game controller button: PAD_A, PAD_B,
// PAD_Y, PAD_START, PAD_BACK, PAD_UP, PAD_DOWN, PAD_LEFT, PAD_RIGHT, PAD_L1,
// PAD_R1 (the shoulders), held on one controller that is connected throughout.
// The library reads a button as the key it stands for (lib.h, ReadKeyboard),
// so a button and its key held together are one key held. Blank lines and
// lines starting with '#' are ignored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/lib.h"

struct ScriptKeyChange {
    int frame;
    int code;         // a scan code, or -1 for a controller button
    uint32_t button;  // the PadButton bit when code is -1
    bool down;
};

struct ScriptShot {
    int frame;
    std::string file;
};

struct ScriptCost {
    int frame;
    int ms;
};

struct ScriptPointer {
    int frame;
    int x, y;
    bool click;
};

struct Script {
    std::vector<ScriptKeyChange> keys;  // in frame order, script order within a frame
    std::vector<ScriptShot> shots;
    std::vector<ScriptShot> views;
    std::vector<ScriptCost> costs;
    std::vector<ScriptPointer> pointer;
    int lastFrame = 0;  // the largest frame a line names
};

// Parses a script. false with *error naming the line when it cannot.
bool ParseScript(const std::string& text, Script* script, std::string* error);

// Follows a script's key and button changes frame by frame. frame never goes
// back from one call to the next.
class ScriptKeyboard {
public:
    explicit ScriptKeyboard(const std::vector<ScriptKeyChange>& changes) : changes_(changes) {}
    // The key states of frame.
    void Fill(int frame, uint8_t keys[256]);
    // The controller buttons held in frame.
    uint32_t Pad(int frame);

private:
    void Advance(int frame);

    const std::vector<ScriptKeyChange>& changes_;
    size_t next_ = 0;
    uint8_t state_[256] = {};
    uint32_t pad_ = 0;
};

// Follows a script's pointer lines frame by frame, as ScriptKeyboard does its
// keys. Before its first line there is no pointer.
class ScriptMouse {
public:
    explicit ScriptMouse(const std::vector<ScriptPointer>& lines) : lines_(lines) {}
    // What the pointer did in frame.
    void Fill(int frame, MouseSample* sample);

private:
    const std::vector<ScriptPointer>& lines_;
    size_t next_ = 0;
    int x_ = -1, y_ = -1;
};

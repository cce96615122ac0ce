// The game's shared state: the one global GameState, the globals beside it,
// the keys the game reads, the player colours and the game's font, and the
// entry that runs the whole game.
#pragma once

#include <cstdint>

// The scenes, in the order of SceneId.
enum : int32_t {
    SCENE_LOGO = 0,
    SCENE_TITLE = 1,
    SCENE_GAME = 2,
    SCENE_RESULT = 3,
    SCENE_STAFF = 4,
};

// Keyboard scan codes of the keys the game tests (indexes of keyHoldFrames).
enum : int {
    KEY_ESCAPE = 1,
    KEY_BACK = 14,
    KEY_RETURN = 28,
    KEY_S = 31,
    KEY_F5 = 63,
    KEY_F12 = 88,
    KEY_UP = 200,
    KEY_LEFT = 203,
    KEY_RIGHT = 205,
    KEY_DOWN = 208,
};

// Frames a key must be held before it counts as held long (Escape, key repeat).
constexpr int KEY_HOLD_LONG = 30;

struct GameState {
    int32_t scores[4];
    int32_t keyHoldFrames[256];  // consecutive frames each key has been down
    int32_t subState;            // the current scene's step
    int32_t frameCounter;        // frames run since the loop started; never reset
    int32_t screenshotSound;
    int32_t frameWindowStart;    // MillisecondCount at the start of the pacing window
    int32_t frameWindowCount;    // frames begun in the window, 0 before the first
};

extern GameState gameState;
extern int32_t SceneId;
extern int32_t playerCount;
extern int32_t screenshotCounter;

// Pressed in this frame: down now and not in the previous sample.
inline bool KeyPressed(int code) { return gameState.keyHoldFrames[code] == 1; }
inline bool KeyHeld(int code) { return gameState.keyHoldFrames[code] > 0; }

// Player k + 1's colour (red, green, blue); the menu, the card game and the
// results all use it.
constexpr int PLAYER_COLOR[4][3] = {{255, 128, 255}, {0, 255, 255}, {0, 255, 0}, {255, 255, 0}};

// Every text of the game: this face, anti-aliased with a red edge.
extern const char FONT_FACE[];
constexpr int FONT_TYPE_EDGED = 35;
int CreateGameFont(int size);
uint32_t EdgeColor();
uint32_t ColorOf(const int (&rgb)[3]);
// Where centred text (x = 320 - w / 2) and right-aligned text (x = 640 - w)
// stand, w being the width of the first length bytes (-1: all) in the font.
int CentredX(const char* text, int font, int length = -1);
int RightAlignedX(const char* text, int font, int length = -1);
// Draws text with the game's red edge.
void DrawGameText(int x, int y, const char* text, int font, uint32_t color);

// The end of a scene's release step: every image, sound and font freed,
// subState back to 0, and the next scene.
void EndScene(int32_t nextScene);

// The samples of the keyboard, once a frame (the loop's fifth test).
int UpdateKeyHoldFrames();
// Sleeps out the rest of the frame (the loop's second test).
bool WaitFrame();
// Moves the 60-frame pacing window on (the loop's seventh test).
bool AdvanceFrameWindow();

// data.dat into screenshotCounter, at start-up.
void LoadScreenshotCounter();
// Makes sure the screenshot folder exists, at start-up.
void EnsureScreenshotFolder();
// F5: the back buffer as the next numbered picture in the screenshot folder.
void SaveScreenshot();

struct SceneRecords;

// Watches the run from outside; the headless runner uses it, the game passes
// none. Called after every frame body with the scene that body dispatched.
struct FrameHooks {
    void (*afterFrameBody)(const SceneRecords& scenes, int dispatchedScene, void* user);
    void* user;
};

// The whole life of the program: the start-up question, the library, the
// frame loop, the end. Returns the program's exit status: 0, or 1 with one
// line on stderr when the library cannot start.
int GameMain(const FrameHooks* hooks);

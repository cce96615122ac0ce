// What every scene uses: the one global GameState and the globals beside it,
// the keys, the player colours, the game's font and text helpers, and the end
// of a scene. The scenes include this; the loop is in game.h.
#pragma once

#include <cstdint>

#include "platform/keys.h"
#include "platform/lib.h"

// The scenes, in the order of SceneId.
enum : int32_t {
    SCENE_LOGO = 0,
    SCENE_TITLE = 1,
    SCENE_GAME = 2,
    SCENE_RESULT = 3,
    SCENE_STAFF = 4,
};

// Who plays a seat: a person, or the computer at one of its strengths.
enum : int32_t {
    SEAT_PERSON = 0,
    SEAT_WEAK = 1,
    SEAT_MEDIUM = 2,
    SEAT_STRONG = 3,
};
constexpr int SEAT_COUNT = 4;

// Every scene starts at its load step, its subState 0 (LOGO_LOAD, TITLE_LOAD
// and so on), and EndScene leaves subState there for the next.
constexpr int32_t SCENE_FIRST_STEP = 0;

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
    // The pointer this frame, in the picture's pixels (lib.h, MouseSample).
    int32_t mouseX, mouseY;
    int32_t mouseMoved;
    int32_t mouseClicked;
};

extern GameState gameState;
extern int32_t SceneId;
extern int32_t playerCount;
extern int32_t screenshotCounter;
// Who plays each seat of the next game, player k + 1 at index k; all people
// unless the title menu chose otherwise.
extern int32_t seatKinds[SEAT_COUNT];
// True while a game of a room runs: the room, not the title menu, says how
// many play and who plays each seat, and the slot has its default weights.
extern bool roomSeats;
// True when the computer plays one of the seats of a game of playerCount.
bool ComputerInGame();

// Pressed in this frame: down now and not in the previous sample.
inline bool KeyPressed(int code) { return gameState.keyHoldFrames[code] == 1; }
inline bool KeyHeld(int code) { return gameState.keyHoldFrames[code] > 0; }
// A click, or a move of the pointer, in this frame; the pointer over the w by
// h box whose top-left corner is (x, y).
inline bool MouseClicked() { return gameState.mouseClicked != 0; }
inline bool MouseMoved() { return gameState.mouseMoved != 0; }
inline bool MouseOver(int x, int y, int w, int h) {
    return gameState.mouseX >= x && gameState.mouseX < x + w && gameState.mouseY >= y && gameState.mouseY < y + h;
}

// Player k + 1's colour (red, green, blue); the menu, the card game and the
// results all use it.
constexpr int PLAYER_COLOR[4][3] = {{255, 128, 255}, {0, 255, 255}, {0, 255, 0}, {255, 255, 0}};
// The other colours of the game's texts, and the red of their edge.
constexpr int COLOR_WHITE[3] = {255, 255, 255};
constexpr int COLOR_YELLOW[3] = {255, 255, 0};
constexpr int COLOR_GREEN[3] = {0, 255, 0};
constexpr int COLOR_RED[3] = {255, 0, 0};

// Every text of the game: this face, anti-aliased with a red edge.
extern const char FONT_FACE[];
// A font of the game's face at size (FONT_SIZE_DEFAULT: 16), for a scene's
// load step.
int CreateGameFont(int size);
uint32_t EdgeColor();
uint32_t ColorOf(const int (&rgb)[3]);
// Where centred text (x = 320 - w / 2) and right-aligned text (x = 640 - w)
// stand, w being the width of the first length bytes (TEXT_WHOLE: all) in the
// font.
int CentredX(const char* text, int font, int length = TEXT_WHOLE);
int RightAlignedX(const char* text, int font, int length = TEXT_WHOLE);
// Draws text with the game's red edge.
void DrawGameText(int x, int y, const char* text, int font, uint32_t color);
// A text and the font it will be drawn in, for WarmTexts.
struct WarmText {
    const char* text;
    int font;
};
// Called in each frame of a wait before the texts show (the title's
// fade-in), numbered from 0: lays out the next WARM_BYTES_A_FRAME bytes of
// the texts, taken one after another, so that their characters are rendered
// a few a frame rather than all in the frame that first shows them.
constexpr int WARM_BYTES_A_FRAME = 4;
void WarmTexts(const WarmText* texts, int count, int frame);
// A text made from a format and up to two numbers, kept in the scene's record
// so that a text drawn every frame is formatted again only when its format or
// a number changes.
struct NumberText {
    const char* format = nullptr;
    int a = 0;
    int b = 0;
    char text[32] = "";
};
// The text of format with a and b (a format may use fewer), formatted into
// kept only when they differ from the last call's. The scenes' draw steps.
const char* NumberTextOf(NumberText& kept, const char* format, int a, int b = 0);

// The player's language. The game's own Japanese texts are the message ids
// of its catalogues: Tr gives the text in the player's language, the id
// itself for Japanese or when the catalogue lacks it. N_ marks a text for the
// catalogues where it stands in a table that is looked up later.
const char* Tr(const char* text);
constexpr const char* N_(const char* text) { return text; }
// Called once at start-up: the language from the environment (LANGUAGE,
// LC_ALL, LC_MESSAGES, LANG, as gettext reads them), and its catalogue from
// locale/LANG/LC_MESSAGES/potemaru.mo beside the media. Japanese where the
// language is Japanese, English elsewhere.
void LoadLanguage();

// The end of a scene's release step: every image, sound and font freed,
// subState back to SCENE_FIRST_STEP, and the next scene.
void EndScene(int32_t nextScene);

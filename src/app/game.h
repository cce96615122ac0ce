// The frame loop and what drives it: the entry (main.cpp) and the headless
// runner call GameMain; the scenes never include this (they use state.h).
#pragma once

#include <string>

#include "app/state.h"

// Called by the loop once a frame, in this order after FlipScreen.
// Sleeps out the rest of the frame.
bool WaitFrame();
// Samples the keyboard into keyHoldFrames.
int UpdateKeyHoldFrames();
// Samples the pointer into gameState's mouse fields.
int UpdateMouse();
// Moves the 60-frame pacing window on.
bool AdvanceFrameWindow();

// Called by GameMain at start-up, before the loop.
// data.dat into screenshotCounter.
void LoadScreenshotCounter();
// Makes sure the screenshot folder exists, without pictures left unfinished.
void EnsureScreenshotFolder();
// Called by the frame body when F5 was pressed in this frame: the back
// buffer as the next numbered picture in the screenshot folder.
struct ScreenshotSaved {
    int32_t number;  // of the picture saved or tried
    bool saved;
};
ScreenshotSaved SaveScreenshot();

// Over every scene (overlay.cpp, volume.cpp). Called by the frame body
// before the step: F1 shows or hides the help (on its page of keys), ← and →
// turn its pages while it shows, Escape let go before it quits leaves a note
// of what its hold does, M mutes and unmutes, - and + step the master volume.
void OverlayKeys();
void SoundKeys();
// While the help shows the game waits: no scene step runs.
bool HelpShown();
// A note shown for a second over the picture.
void ShowNote(const char* text);
struct SceneRecords;
// Called after the frame body: the help, the note or Escape's gauge while it
// is held, the title's hint of F1 and the menu's seats, never part of a
// screenshot.
void DrawOverlay(const SceneRecords& scenes);
// Called at start-up: the master volume from Sound.txt, if it is there.
void LoadSoundSettings();


// Watches the run from outside; the headless runner uses it, the game passes
// none.
// Called after every frame body with the scene that body dispatched, and
// (when given) again once the overlay is drawn over the picture.
struct FrameHooks {
    void (*afterFrameBody)(const SceneRecords& scenes, int dispatchedScene, void* user);
    void (*afterOverlay)(void* user);
    void* user;
};

// How the game is shown: as the player answers the start-up question, or
// chosen on the command line beforehand.
enum DisplayChoice : int {
    DISPLAY_ASK = 0,
    DISPLAY_WINDOW = 1,       // --window
    DISPLAY_FULL_SCREEN = 2,  // --fullscreen
};
// Called by the programs' option parsing at each --window or --fullscreen:
// takes the choice into *display, or returns false when the other one was
// given before.
bool ChooseDisplay(DisplayChoice chosen, DisplayChoice* display);
// Called by the programs' option parsing when getopt_long (with opterr 0 and
// long options' values from 256 up) refuses an option: the option as the
// command line gave it, or "-x" for a short one, for the line that refuses it.
std::string RefusedOption(char** argv);

// The whole life of the program: the start-up question (unless the display
// was chosen), the library, the frame loop, the end. Returns the program's
// exit status: 0, or 1 with one line on stderr when the library cannot start.
int GameMain(const FrameHooks* hooks, DisplayChoice display);

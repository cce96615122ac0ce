// The frame loop and what drives it: the entry (main.cpp) and the headless
// runner call GameMain; the scenes never include this (they use state.h).
#pragma once

#include "app/state.h"

// Called by the loop once a frame, in this order after FlipScreen.
// Sleeps out the rest of the frame.
bool WaitFrame();
// Samples the keyboard into keyHoldFrames.
int UpdateKeyHoldFrames();
// Moves the 60-frame pacing window on.
bool AdvanceFrameWindow();

// Called by GameMain at start-up, before the loop.
// data.dat into screenshotCounter.
void LoadScreenshotCounter();
// Makes sure the screenshot folder exists, without pictures left unfinished.
void EnsureScreenshotFolder();
// Called by the frame body when F5 was pressed in this frame: the back
// buffer as the next numbered picture in the screenshot folder.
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

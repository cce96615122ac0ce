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
// While the help or the room menu shows the game waits: no scene step runs
// (but for a game of a room, whose frames are everyone's).
bool GamePaused();
// The room menu over the title's menu (lobby.cpp): whether it shows; its
// keys, called by OverlayKeys; its panel (or, closed, the tag that opens
// it), drawn by DrawOverlay.
bool LobbyShown();
void LobbyKeys();
void LobbyDraw();
// A note shown over the picture for frames (a second unless told).
void ShowNote(const char* text, int frames = 60);
struct SceneRecords;
// Called after the frame body: the help, the note or Escape's gauge while it
// is held, the title's hint of F1 and the menu's seats, never part of a
// screenshot.
void DrawOverlay(const SceneRecords& scenes);
// Called at start-up: the master volume from Sound.txt, if it is there.
void LoadSoundSettings();


// Network play (net_play.cpp): a room on the relay server, and its game in
// lockstep with the other machines'.
struct NetSession;
// Called by the title's room menu and the runner: connects to the server
// (ws://HOST:PORT) and hosts a room (code null) or joins the room of code
// (six letters). -1 with one line on stderr when the address is no use.
int NetOpenRoom(const char* server, const char* code);
// Called by the host's room menu or runner once the seats are there: the
// game of the room starts on every machine, frame 0 its card game's load.
void NetStartRoom(uint8_t players, const uint8_t kinds[4], uint32_t seed);
// Sends what the room's session queued and reads what came, waiting at most
// waitMs. For the lobby and the runner before the game; the loop does it.
void NetService(int waitMs);
// The room as this machine knows it; NetLinked false once it ended.
const NetSession& NetRoom();
bool NetLinked();
// True while a game of a room runs on this machine.
bool NetFrameRuns();
// True while this machine is behind the room (back from a drop): WaitFrame
// does not pace the frames.
bool NetCatchingUp();
// Called by the loop after ProcessWindowMessages, before the frame is
// cleared: in a game of a room, waits until every seat's keys of the frame
// are in, keeping the window alive and naming the seats after half a
// second. false when the window was closed meanwhile. A room that ended
// leaves its note and the title.
bool NetWaitFrame(const SceneRecords& scenes);
// Called by the frame body first: our shared keys go out for a later frame,
// and in the game of a room the keys and pointer of the seat whose keys act
// stand in for ours (the board's and slot's: the seat whose turn it is; the
// menus': the lowest seat a person plays). F1, F5, F11 and the sound keys
// stay ours.
void NetFrameKeys(SceneRecords& scenes);
// Called by the frame body last: the frame's hash for the comparison.
void NetFrameDone(const SceneRecords& scenes);
// Called at the end of the run, or when the player leaves the room: what is
// queued goes out (for a second at most), then the connection closes.
void NetCloseRoom();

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

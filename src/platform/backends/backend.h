// The small interface between the library core and its backends, the
// files beside this one: sdl.cpp (a real window, keyboard, audio device and
// message box), headless.cpp (none of them; a virtual clock and scripted
// keys) and web.cpp (a page's canvas, input and Web Audio, files kept in the
// browser's storage).
// Exactly one backend is linked into a program. Only the library core calls
// these functions.
#pragma once

#include <cstdint>
#include <string>

#include "platform/keys.h"
#include "platform/lib.h"

struct BackendConfig {
    bool windowed;         // false: desktop full screen
    bool runWhileInactive;
    std::string titleUtf8;
    bool ownIcon;          // the program's 48 by 48 icon, else the desktop's default
};

// Called by InitLibrary. Opens the window. false with *error set when it
// cannot.
bool BackendInit(const BackendConfig& config, std::string* error);
// Called by EndLibrary.
void BackendShutdown();
// Called by SetWindowTitle while the window exists.
void BackendSetTitle(const std::string& titleUtf8);

// Called by MessageBoxA, before InitLibrary: a Yes/No/Cancel question with
// these button texts, in that order. Returns IDYES, IDNO or IDCANCEL, or 0
// when no question can be shown.
int BackendAskYesNoCancel(const std::string& textUtf8, const std::string& captionUtf8,
                          const std::string (&buttonsUtf8)[3]);

// Called by ProcessWindowMessages. false once the window has been closed.
bool BackendPump();
// Called by FlipScreen: shows the 640 by 480 5-6-5 picture, of which only
// the rows top <= y < bottom may differ from the picture last shown.
void BackendPresent(const uint16_t* pixels, int top, int bottom);
// Called by the library core once a file it wrote stands whole at its
// native path: a player's file, a screenshot, a runner's picture. false when
// the backend cannot keep it (the browser's storage refused it), with *why
// saying so: the write has then failed.
bool BackendFileSaved(const std::string& nativePath, std::string* why);
// Called by MediaOpen before it looks for a media file (its native path):
// returns once the file is in the game's folder. The browser's page fetches
// the media while the game runs, a file the game asks for first; the other
// backends have every file already and return at once.
void BackendAwaitMedia(const std::string& nativePath);
// Called by ReadKeyboard: entry i is 1 while DirectInput scan code i is down.
void BackendReadKeyboard(uint8_t keys[256]);
// Called by ReadKeyboard, right after BackendReadKeyboard: the PadButton bits
// held on any connected game controller.
uint32_t BackendReadPad();
// Called by ReadMouse: the pointer since the previous call, in the picture's
// pixels.
void BackendReadMouse(MouseSample* sample);
// Called by TouchOnly: true while the player has a touch screen and no
// keyboard.
bool BackendTouchOnly();

// Called by MillisecondCount: a millisecond clock (not yet masked).
uint64_t BackendTicks();
// Called by Sleep.
void BackendSleep(uint32_t ms);
// Called by InitLibrary: the seed of the random numbers.
uint32_t BackendSeed();

// The audio device. The mixer hands it interleaved stereo 16-bit frames at
// the rate it asks for; the device pulls them on a thread of its own.
using BackendMixFn = void (*)(int16_t* frames, int count);
// Called by the sound core at InitLibrary: starts opening the device, which
// may take a while on a thread of its own (SDL's, without a sound card, a
// tenth of a second), so that the first picture need not wait for it. false
// when there is no device (the mixer then runs on the clock), with *error
// saying why; empty when the backend has none by design.
bool BackendAudioOpen(int rate, BackendMixFn mix, std::string* error);
// Called by the sound core while the device is opening, before each of its
// operations, waiting for the outcome when wait is set: AUDIO_OPEN once the
// device is open, which pulls frames from mix from BackendAudioStart on;
// AUDIO_FAILED with *error saying why.
enum BackendAudioState { AUDIO_OPENING, AUDIO_OPEN, AUDIO_FAILED };
BackendAudioState BackendAudioPoll(bool wait, std::string* error);
void BackendAudioStart();
// Called by the sound core at EndLibrary once BackendAudioOpen has returned
// true, the outcome known.
void BackendAudioClose();
// Called by the sound core around every look at or change of the mixer's
// state while the device is open: mix does not run in between.
void BackendAudioLock();
void BackendAudioUnlock();

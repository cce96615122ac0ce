// The game library: window, drawing, text, sound, keyboard, time, random
// numbers, PNG saving and archive-aware file access for the game.
//
// This header is the manual. Every operation is called from the game's one
// thread. Handles are 32-bit signed integers; -1 means that loading failed.
// An operation given -1, or a handle that has been freed, does nothing and
// returns -1. Handles are never reused, so a freed handle stays invalid.
// Texts, paths and face names are Shift-JIS (code page 932); lengths are in
// bytes. The library turns Shift-JIS into Unicode for drawing and into UTF-8
// with '/' separators for file names.
//
// Three backends stand behind these operations (backends/): a real window
// with sound (SDL2) for the game, a headless one (no window, no device, a
// virtual clock) for the runner, the tests and the benchmarks, and the
// browser's page (its canvas, input and Web Audio) for the game on the web.
#pragma once

#include <cstdint>

// The back buffer, and so the game's picture, is this many pixels; a window
// or screen of another size shows it scaled with its aspect kept.
constexpr int SCREEN_WIDTH = 640;
constexpr int SCREEN_HEIGHT = 480;

// ---------------------------------------------------------------------------
// Window, life cycle and frame. Called by the entry.

// The int flags of the library's settings (SetRunWhileInactive,
// SetLogFileOutput, EnableArchiveLookup).
constexpr int FLAG_OFF = 0;
constexpr int FLAG_ON = 1;

// Before InitLibrary: WINDOW_MODE_WINDOWED runs in a window of 640 by 480,
// WINDOW_MODE_FULL_SCREEN (the default) in desktop full screen. Returns 0.
constexpr int WINDOW_MODE_FULL_SCREEN = 0;
constexpr int WINDOW_MODE_WINDOWED = 1;
int ChangeWindowMode(int windowed);
// FLAG_ON: the frame loop and sound go on while the window is inactive.
// FLAG_OFF holds the program inside ProcessWindowMessages while the window is
// inactive. Returns 0.
int SetRunWhileInactive(int flag);
// The library writes no log file in any case; kept for the entry's start-up
// order. Returns 0.
int SetLogFileOutput(int flag);
// The window caption; may be called before the window exists. Returns 0.
int SetWindowTitle(const char* title);
// WINDOW_ICON_GAME gives the window the program's own 48 by 48 icon;
// WINDOW_ICON_DEFAULT the desktop's default. Returns 0.
constexpr int WINDOW_ICON_DEFAULT = 0;
constexpr int WINDOW_ICON_GAME = 1;
int SetWindowIconId(int id);
// The buttons of the start-up question (MessageBoxA's Yes/No/Cancel box),
// Shift-JIS, in the player's language; "Yes", "No" and "Cancel" until set.
// Returns 0.
int SetQuestionButtons(const char* yes, const char* no, const char* cancel);
// Opens the window (or full screen), sets up drawing, sound and keyboard,
// seeds RandomInt afresh (headless: as the runner says) and creates the
// default font.
// 0, or -1 when the library cannot start; LibraryError() then says why.
// A second call returns 0 and does nothing.
int InitLibrary();
// Why the last InitLibrary failed, as one line of UTF-8 text.
const char* LibraryError();
// Frees everything and closes the window. Returns 0.
int EndLibrary();
// Handles pending window events. 0, or -1 once the window has been closed.
int ProcessWindowMessages();
// DRAW_TARGET_BACK_BUFFER selects the back buffer, the only target. 0, or -1
// (library not running, or another target).
constexpr int DRAW_TARGET_BACK_BUFFER = -2;
int SetDrawTarget(int target);

struct DrawRect {
    int left, top, right, bottom;
};
// Clears the rectangle (or the whole target when none) to black. Returns 0,
// or -1 when the library is not running.
int ClearDrawTarget(const DrawRect* rect = nullptr);
// Draws the on-screen console (DebugPrint) over the back buffer, unblended
// and at full brightness, then presents the back buffer. 0, or -1 when the
// library is not running.
int FlipScreen();

// ---------------------------------------------------------------------------
// Images and the draw state. The back buffer is 640 by 480, 16-bit 5-6-5.
//
// Compositing, per channel, with the source already multiplied by the
// brightness (s = src * bright / 255, truncated) and the destination expanded
// from 5 or 6 bits to 8 (d = x << 3 | x >> 2 for 5 bits):
//     w   = (param * srcAlpha + 127) / 255   (param 255 in blend mode 0)
//     out = (s * w + d * (255 - w)) / 255, truncated
// and out is stored back by dropping its low bits (out >> 3 for 5 bits).
// w = 0 leaves the pixel as it was; w = 255 stores the source.

// Reads a PNG picture of any colour type. flag is ignored (the game passes
// IMAGE_FLAG_DEFAULT, the default kind of image). An image handle, or -1.
constexpr int IMAGE_FLAG_DEFAULT = 0;
int LoadImageFile(const char* path, int flag);
// Draws the whole image unscaled with its top-left corner at (x, y), clipped
// to the screen. transparent DRAW_TRANSPARENT honours the image's own alpha
// channel; DRAW_OPAQUE treats it as opaque. 0, or -1 for a bad handle.
constexpr int DRAW_OPAQUE = 0;
constexpr int DRAW_TRANSPARENT = 1;
int DrawImage(int x, int y, int image, int transparent);
// BLEND_NONE: no blending, param unused. BLEND_ALPHA: alpha blending, param
// clamped to 0..255 is the opacity. Stays in force across frames. Returns 0.
constexpr int BLEND_NONE = 0;
constexpr int BLEND_ALPHA = 1;
int SetBlendMode(int mode, int param = 0);
// The blend mode and parameter in force, as SetBlendMode would set them
// again. Returns 0.
int GetDrawBlendMode(int* mode, int* param);
// Multiplies each channel of later drawing, images and text, by value / 255
// (each clamped to 0..255); BRIGHTNESS_FULL leaves the colours as they are.
// Returns 0.
constexpr int BRIGHTNESS_FULL = 255;
int SetDrawBrightness(int r, int g, int b);
// The brightness in force. Returns 0.
int GetDrawBrightness(int* r, int* g, int* b);
// A colour in the screen's 5-6-5 format, for DrawTextWithFont.
uint32_t MakeColor(int r, int g, int b);
// Frees every image handle. Returns 0, or -1 when the library is not running.
int DeleteAllImages(int unused = 0);

// ---------------------------------------------------------------------------
// Text.

// A font of the face (Shift-JIS name), asked of fontconfig at the weight of
// the thickness. A face that is not installed gives way to the substitute,
// M PLUS 1 Code (fonts-mplus) at the nearest weight; a character that the
// face lacks comes from the next face of fontconfig's fallback list that has
// it. A font is usable whatever is installed: with no face at all it draws
// nothing. size: pixels to the em, FONT_SIZE_DEFAULT (or below 1) = 16, at
// most 1024. thickness 1..9 is weight 100..900, FONT_THICKNESS_DEFAULT (any
// negative) = 6 (weight 600), 0 counts as 1. fontType
// FONT_TYPE_ANTIALIASED_EDGE: anti-aliased with an edge of edgeSize pixels
// (FONT_EDGE_DEFAULT = 1, at most 64); other types draw no edge. italic
// nonzero asks for an italic face, FONT_UPRIGHT an upright one. charset
// (FONT_CHARSET_DEFAULT) and handle (FONT_NEW_HANDLE) are ignored: every call
// makes a new handle. At most 40 fonts exist at once, the default font
// included. A font handle, or -1 (40 fonts, or the library not running).
constexpr int FONT_SIZE_DEFAULT = -1;
constexpr int FONT_THICKNESS_DEFAULT = -1;
constexpr int FONT_TYPE_ANTIALIASED_EDGE = 35;
constexpr int FONT_CHARSET_DEFAULT = -1;
constexpr int FONT_EDGE_DEFAULT = -1;
constexpr int FONT_UPRIGHT = 0;
constexpr int FONT_NEW_HANDLE = -1;
int CreateFontToHandle(const char* face, int size, int thickness, int fontType, int charset,
                       int edgeSize, int italic, int handle);
// Draws the text with its top-left corner at (x, y) in the colour, with the
// font's edge in the edge colour under the glyphs (every edge of the text
// first, then every glyph). The text's box is its width by size + 2 * edge
// pixels: the characters' em boxes stand the edge in from x and y. vertical
// is TEXT_HORIZONTAL. Empty text draws nothing. The blend mode and the
// brightness apply to glyph and edge alike. 0, or -1 for a bad font handle.
constexpr int TEXT_HORIZONTAL = 0;
int DrawTextWithFont(int x, int y, const char* text, uint32_t color, int font, uint32_t edgeColor,
                     int vertical);
// The drawn width in pixels of the first length bytes of text; TEXT_WHOLE
// (-1), or a length beyond the end, measures the whole text. A double-byte
// character that the length cuts is left out. The width counts the edge on
// both sides; it is 0 when no character is measured. Drawing places the
// characters exactly as measured, so x = 320 - w / 2 centres a text and
// x = 640 - w ends it at the right edge. vertical is TEXT_HORIZONTAL. -1 for
// a bad font handle.
constexpr int TEXT_WHOLE = -1;
int TextWidthWithFont(const char* text, int length, int font, int vertical);
// Formats like printf into 2048 bytes, then measures as TextWidthWithFont.
int FormattedTextWidthWithFont(int font, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// Formats (at most 1023 bytes) and appends to the on-screen console, which
// FlipScreen draws over every later frame: the default font, white on a
// black edge, lines of 18 pixels from the top-left corner. '\n' starts a new
// line; the newest 26 lines stay, the older scroll off; a line keeps its
// first 1024 bytes. The console lasts until EndLibrary. Returns 0.
int DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Frees every font and creates the default font again. 0, or -1 when the
// library is not running.
int DeleteAllFonts();

// ---------------------------------------------------------------------------
// Sound.

// Sounds play with or without a sound device: without one they are silent
// but still take their time, so IsSoundPlaying keeps its meaning.
//
// Reads a WAV, Ogg Vorbis or MP3 file into memory, with buffers playback
// buffers (1..10; others are clamped); the game gives every sound
// SOUND_BUFFERS, so one sound is heard up to three times at once. shared is
// SOUND_NOT_SHARED and otherwise ignored.
// WAV files, and files at another rate than 44.1 kHz, are decoded whole now;
// Ogg Vorbis and MP3 at 44.1 kHz are checked whole now (every Ogg page's
// checksum and sequence, every MP3 frame against the stated length) and
// decoded as they play, so a load does not hold the frame up. A sound handle,
// or -1 when the file is missing, is not one of these formats, is damaged (a
// decoder error at its start, a broken page or frame, or shorter than its
// header says) or is longer than ten minutes. A streamed file that a decoder
// fails on further in, past these checks, ends there when it plays.
constexpr int SOUND_BUFFERS = 3;
constexpr int SOUND_NOT_SHARED = -1;
int LoadSoundFile(const char* path, int buffers, int shared);
// playType SOUND_PLAY_ONCE: once in the background; SOUND_PLAY_LOOP: endless
// loop in the background; SOUND_PLAY_WAIT: plays and returns when the sound
// has ended; others give -1. fromStart SOUND_FROM_START: from the beginning;
// SOUND_GO_ON: a buffer that still sounds goes on where it is. Each play
// takes the next playback buffer in turn and restarts it if it still sounds.
// 0, or -1 for a bad handle.
constexpr int SOUND_PLAY_WAIT = 0;
constexpr int SOUND_PLAY_ONCE = 1;
constexpr int SOUND_PLAY_LOOP = 3;
constexpr int SOUND_GO_ON = 0;
constexpr int SOUND_FROM_START = 1;
int PlaySoundHandle(int sound, int playType, int fromStart);
// 1 while any buffer of the sound plays, 0 when none does, -1 for a bad handle.
int IsSoundPlaying(int sound);
// volume clamped to 0..255; 0 is silence, otherwise the attenuation is
// 1000 * log10(volume / 255) hundredths of a decibel, truncated toward zero.
// Applies to every buffer, playing or not, and to later plays. 0, or -1.
int SetSoundVolume(int volume, int sound);
// Frees every sound handle. 0, or -1 when sound is not set up.
int DeleteAllSounds(int unused = 0);
// The master volume, percent clamped to 0..100 (100 at start): the mix of
// every sound is multiplied by (percent / 100) squared at mix time, after
// each sound's own volume, so 50 is about -12 dB and 0 silence. It changes
// no sound's volume and no timing; InitLibrary sets it to 100. 0, or -1 when
// sound is not set up.
int SetMasterVolume(int percent);

// ---------------------------------------------------------------------------
// Input, time, random numbers, pictures.


// Fills all 256 entries: entry i is 1 while the key with the DirectInput
// scan code i is down, else 0. Each game controller is one more keyboard: its
// D-pad the cursor keys, A and Start Enter, B Backspace, Y S, Back Escape and
// the right shoulder F12. Returns 0.
int ReadKeyboard(uint8_t keys[256]);
// The pointer, the mouse or a finger on a touch screen (a touch acts as the
// mouse), as it was since the previous ReadMouse.
struct MouseSample {
    // In the picture's own pixels: (0, 0) its top-left corner, (639, 479) its
    // bottom-right, whatever the size of the window or screen; over the black
    // bars around a scaled picture they fall outside that range. After a
    // click, where the click was; -1, -1 until the pointer is first seen.
    int x, y;
    int moved;    // 1 when the pointer moved
    int clicked;  // 1 when the left button went down, or a finger touched
};
// Fills the sample; the game reads it once a frame, beside the keyboard. A
// click between two reads counts once, however short. Returns 0.
int ReadMouse(MouseSample* sample);
// 1 while the player has a touch screen and no keyboard (a phone's page, until
// a key is pressed), so that the prompts say tap; else 0.
int TouchOnly();
// The millisecond clock masked to 31 bits. The argument is ignored.
int MillisecondCount(int unused = 0);
// A uniform integer 0..max: (r * (max + 1)) >> 32 in 64-bit arithmetic, r the
// next output of MT19937. A negative max gives 0.
int RandomInt(int max);
// Seeds RandomInt's generator afresh: a game of a room, on every machine
// from the host's seed.
void SeedRandom(uint32_t seed);
// Writes the rectangle x1 <= x < x2, y1 <= y < y2 of the back buffer to a PNG
// file at the default compression level (level is ignored: the game passes
// PNG_LEVEL_DEFAULT), never over a file (files/player_files.h). 0, or -1 when
// the rectangle is empty, outside the screen, or the file cannot be written.
constexpr int PNG_LEVEL_DEFAULT = -1;
int SaveScreenRegionToPng(int x1, int y1, int x2, int y2, const char* path, int level);

// ---------------------------------------------------------------------------
// Archive settings. With lookup on (the default), every file the library
// opens for pictures and sounds is looked for inside an archive that stands
// in for one of the folders on its path, else as a plain file.

// Nonzero (FLAG_ON): lookup on. Returns 0.
int EnableArchiveLookup(int on);
// The archive extension without its dot; 1 to 63 characters are stored,
// anything else clears it. Returns 0.
int SetArchiveExtension(const char* extension);
// The archive key string; its first 12 characters are stored. Null clears
// it. Returns 0.
int SetArchiveKey(const char* key);

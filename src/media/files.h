// The game's media: every picture, sound effect and piece of music it loads,
// named once. The scenes and the entry load them by these names; the media
// generator (tools/mediagen) makes each of them, its build step lists them as
// its outputs, and the media test checks them.
//
// MEDIA_FILE(NAME, "folder", "file") names media\folder\file. The build reads
// the entries from this text (tools/mediagen/CMakeLists.txt), so each stands
// on a line of its own, in this form.
#pragma once

#define POTEMARU_MEDIA_FILES(MEDIA_FILE)                          \
    MEDIA_FILE(IMAGE_LOGO, "image", "logo.png")                   \
    MEDIA_FILE(IMAGE_TITLE_BG, "image", "titlebg.png")            \
    MEDIA_FILE(IMAGE_PLAY_BG, "image", "playbg.png")              \
    MEDIA_FILE(IMAGE_RESULT_BG, "image", "resultbg.png")          \
    MEDIA_FILE(IMAGE_STAFF_BG, "image", "staffbg.png")            \
    MEDIA_FILE(IMAGE_CARD, "image", "card.png")                   \
    MEDIA_FILE(SE_SCREENSHOT, "se", "se_zuvorin_onepoint09.wav")  \
    MEDIA_FILE(SE_LOGO_JINGLE, "se", "se_zuvorin_effect11.wav")   \
    MEDIA_FILE(SE_TITLE_ENTER, "se", "se_zuvorin_system46.wav")   \
    MEDIA_FILE(SE_CURSOR, "se", "se_zuvorin_system48.wav")        \
    MEDIA_FILE(SE_DECIDE, "se", "se_zuvorin_system47.wav")        \
    MEDIA_FILE(SE_CANCEL, "se", "se_zuvorin_system37.wav")        \
    MEDIA_FILE(SE_REEL_STOP, "se", "se_zuvorin_system49.wav")     \
    MEDIA_FILE(SE_MATCH, "se", "se_zuvorin_onepoint23.wav")       \
    MEDIA_FILE(SE_MISS, "se", "se_zuvorin_onepoint33.wav")        \
    MEDIA_FILE(SE_TURN, "se", "se_zuvorin_onepoint15.wav")        \
    MEDIA_FILE(BGM_TITLE, "bgm", "qelau03.mp3")                   \
    MEDIA_FILE(BGM_GAME_POP, "bgm", "qel-n06loop.ogg")            \
    MEDIA_FILE(BGM_GAME_SWING, "bgm", "qel-n09loop.ogg")          \
    MEDIA_FILE(BGM_GAME_CALYPSO, "bgm", "qel-n11_loop.ogg")       \
    MEDIA_FILE(BGM_GAME_CHIP, "bgm", "qel-n12loop.ogg")           \
    MEDIA_FILE(BGM_GAME_FUNK, "bgm", "qel-n13loop.ogg")           \
    MEDIA_FILE(BGM_RESULT, "bgm", "qelsp07_loop.ogg")             \
    MEDIA_FILE(BGM_STAFF, "bgm", "qelsp15.mp3")

// Each file's path as the game gives it to the library: Shift-JIS (the names
// are ASCII) with '\' separators, from the working directory.
#define POTEMARU_MEDIA_PATH(name, folder, file) constexpr char name[] = "media\\" folder "\\" file;
POTEMARU_MEDIA_FILES(POTEMARU_MEDIA_PATH)
#undef POTEMARU_MEDIA_PATH

// Every file, in the order above, for the generator and the test.
#define POTEMARU_MEDIA_ENTRY(name, folder, file) name,
constexpr const char* MEDIA_FILES[] = {POTEMARU_MEDIA_FILES(POTEMARU_MEDIA_ENTRY)};
#undef POTEMARU_MEDIA_ENTRY

#include "scenes/opening/title.h"

#include <cstring>
#include <iterator>

#include "app/state.h"
#include "media/files.h"
#include "platform/lib.h"
#include "scenes/fade.h"
#include "scenes/opening/seats.h"

namespace {

const char VERSION_TEXT[] = "VER:1.00";
const char TITLE_TEXT[] = "ぽてまるぺあ";
const char* const CREDIT_LINE = N_("(C) 2026 ぽてまる工房");
const char* const PROMPT_TEXT = N_("PRESS ENTER KEY!");
// The prompt where the page has a touch screen and no keyboard.
const char* const TAP_PROMPT_TEXT = N_("画面をタップしてね！");

// Where the title screen's texts stand, and their sizes.
constexpr int TITLE_Y = 90;
constexpr int VERSION_Y = 150;
constexpr int CREDIT_Y = 166;
constexpr int PROMPT_Y = 345;
constexpr int TITLE_SIZE = 60;
constexpr int PROMPT_SIZE = 30;  // the menu's too
constexpr int TITLE_FONT_SIZES[TITLE_FONT_COUNT] = {TITLE_SIZE, PROMPT_SIZE, FONT_SIZE_DEFAULT};
// The prompt shows for the first half of every period, in phase with frameCounter.
constexpr int PROMPT_BLINK_FRAMES = 60;

const char* const MENU_TEXT[MENU_ENTRIES] = {N_("1人で遊ぶ"), N_("2人で遊ぶ"), N_("3人で遊ぶ"), N_("4人で遊ぶ")};
// The step after the menu. Enter and S each lead one step on, to the
// fade-out, Backspace one back, to the title screen; pressed in the same
// frame they add up: Enter with Backspace stays in the menu, Enter with S
// goes on to the release at once.
constexpr int MENU_NEXT_STEP[] = {TITLE_WAIT_ENTER, TITLE_MENU, TITLE_FADE_OUT, TITLE_RELEASE};
constexpr int MENU_STAY = 1;  // the index of TITLE_MENU

void Play(int sound) { PlaySoundHandle(sound, SOUND_PLAY_ONCE, SOUND_FROM_START); }

// The menu entry whose row the pointer is over, or -1. A row spans the
// screen's width, from its entry's line to the next.
int MenuEntryUnderMouse() {
    for (int i = 0; i < MENU_ENTRIES; ++i)
        if (MouseOver(0, MENU_Y[i], SCREEN_WIDTH, MENU_ROW_HEIGHT)) return i;
    return -1;
}

void DrawCentred(int y, const char* text, int font, uint32_t color) {
    DrawGameText(CentredX(text, font), y, text, font, color);
}

void DrawRightAligned(int y, const char* text, int font, uint32_t color) {
    DrawGameText(RightAlignedX(text, font), y, text, font, color);
}

// Background, version label, title and the maker's credit line.
void DrawCommonLayer(const TitleScene& scene) {
    const uint32_t white = ColorOf(COLOR_WHITE);
    DrawImage(0, 0, scene.backgroundImage, DRAW_TRANSPARENT);
    DrawRightAligned(VERSION_Y, scene.versionText, scene.smallFont, white);
    DrawCentred(TITLE_Y, TITLE_TEXT, scene.titleFont, ColorOf(COLOR_YELLOW));
    DrawRightAligned(CREDIT_Y, Tr(CREDIT_LINE), scene.smallFont, white);
}

// The title's texts in the order they first show, each in its font, for
// WarmTexts.
void WarmTitleTexts(const int (&fonts)[TITLE_FONT_COUNT], int frame) {
    const int prompt = fonts[TITLE_FONT_PROMPT], small = fonts[TITLE_FONT_SMALL];
    const WarmText texts[] = {{TITLE_TEXT, fonts[TITLE_FONT_NAME]},
                              {VERSION_TEXT, small},
                              {Tr(CREDIT_LINE), small},
                              {Tr(TouchOnly() ? TAP_PROMPT_TEXT : PROMPT_TEXT), prompt},
                              {Tr(MENU_TEXT[0]), prompt},
                              {Tr(MENU_TEXT[1]), prompt},
                              {Tr(MENU_TEXT[2]), prompt},
                              {Tr(MENU_TEXT[3]), prompt}};
    WarmTexts(texts, static_cast<int>(std::size(texts)), frame);
}

}  // namespace

void TitleWarm(TitleWarmth& warmth, int frame) {
    if (frame < TITLE_FONT_COUNT)
        warmth.fonts[frame] = CreateGameFont(TITLE_FONT_SIZES[frame]);
    else
        WarmTitleTexts(warmth.fonts, frame - TITLE_FONT_COUNT);
}

void TitleLoad(TitleScene& scene) {
    std::strcpy(scene.versionText, VERSION_TEXT);
    scene.fade = 0;
    scene.cursor = 0;
    scene.startGame = 0;
    scene.showStaff = 0;
    SeatsLoad(scene.seats);
    scene.titleFont = CreateGameFont(TITLE_FONT_SIZES[TITLE_FONT_NAME]);
    scene.promptFont = CreateGameFont(TITLE_FONT_SIZES[TITLE_FONT_PROMPT]);
    scene.smallFont = CreateGameFont(TITLE_FONT_SIZES[TITLE_FONT_SMALL]);
    scene.backgroundImage = LoadImageFile(IMAGE_TITLE_BG, IMAGE_FLAG_DEFAULT);
    scene.music = LoadSoundFile(BGM_TITLE, SOUND_BUFFERS, SOUND_NOT_SHARED);
    scene.enterSound = LoadSoundFile(SE_TITLE_ENTER, SOUND_BUFFERS, SOUND_NOT_SHARED);
    scene.cursorSound = LoadSoundFile(SE_CURSOR, SOUND_BUFFERS, SOUND_NOT_SHARED);
    scene.decideSound = LoadSoundFile(SE_DECIDE, SOUND_BUFFERS, SOUND_NOT_SHARED);
    scene.cancelSound = LoadSoundFile(SE_CANCEL, SOUND_BUFFERS, SOUND_NOT_SHARED);
    gameState.subState = TITLE_START_MUSIC;
}

void TitleStartMusic(TitleScene& scene) {
    Play(scene.music);
    gameState.subState = TITLE_FADE_IN;
}

// What the logo has not rendered of the prompt and the menu is rendered
// during the fade-in.
void TitleFadeIn(TitleScene& scene) {
    const int fonts[TITLE_FONT_COUNT] = {scene.titleFont, scene.promptFont, scene.smallFont};
    WarmTitleTexts(fonts, static_cast<int>(scene.fade / FADE_STEP));
    SceneFadeIn(scene.fade, TITLE_WAIT_ENTER);
}

// Both tests act in the same frame: Enter in the frame the music ends goes
// straight to the release, without the menu or a fade-out.
void TitleWaitEnter(TitleScene& scene) {
    const bool entered = KeyPressed(KEY_RETURN) || MouseClicked();
    if (entered) {
        Play(scene.enterSound);
        gameState.subState = TITLE_MENU;
    }
    if (IsSoundPlaying(scene.music) == 0) gameState.subState = entered ? TITLE_RELEASE : TITLE_FADE_OUT;
}

void TitleMenu(TitleScene& scene) {
    int next = MENU_STAY;  // into MENU_NEXT_STEP
    if (IsSoundPlaying(scene.music) == 0) Play(scene.music);
    const int pointed = MenuEntryUnderMouse();
    if ((MouseMoved() || MouseClicked()) && pointed >= 0 && pointed != scene.cursor) {
        Play(scene.cursorSound);
        scene.cursor = pointed;
    }
    if (KeyPressed(KEY_UP)) {
        Play(scene.cursorSound);
        scene.cursor = (scene.cursor + MENU_ENTRIES - 1) % MENU_ENTRIES;
    }
    if (KeyPressed(KEY_DOWN)) {
        Play(scene.cursorSound);
        scene.cursor = (scene.cursor + 1) % MENU_ENTRIES;
    }
    // In a room the room says who plays: the menu's seats and Seats.txt stay as they are.
    const bool onSeats = !roomSeats && SeatsStep(scene.seats, scene.cursor, scene.cursorSound);
    if (KeyPressed(KEY_RETURN) || (MouseClicked() && pointed >= 0 && !onSeats)) {
        Play(scene.decideSound);
        scene.startGame = 1;
        next += 1;
    }
    // Back at the prompt nothing is chosen, even a choice made in this frame.
    if (KeyPressed(KEY_BACK)) {
        Play(scene.cancelSound);
        scene.cursor = 0;
        scene.startGame = 0;
        scene.showStaff = 0;
        next -= 1;
    }
    if (KeyPressed(KEY_S)) {
        Play(scene.decideSound);
        scene.showStaff = 1;
        next += 1;
    }
    gameState.subState = MENU_NEXT_STEP[next];
}

void TitleFadeOut(TitleScene& scene) { SceneFadeOut(scene.fade, scene.music, TITLE_RELEASE); }

void TitleRelease(TitleScene& scene) {
    if (scene.showStaff == 1) {
        EndScene(SCENE_STAFF);
    } else if (scene.startGame != 0) {
        if (!roomSeats) {
            playerCount = scene.cursor + 1;
            SeatsApply(scene.seats, scene.cursor);
        }
        EndScene(SCENE_GAME);
    } else {
        EndScene(SCENE_LOGO);
    }
}

void TitleDraw(TitleScene& scene) {
    switch (gameState.subState) {
        case TITLE_FADE_IN:
        case TITLE_FADE_OUT:
            BlendWithFade(scene.fade);
            DrawCommonLayer(scene);
            break;
        case TITLE_WAIT_ENTER:
            DrawCommonLayer(scene);
            if (gameState.frameCounter % PROMPT_BLINK_FRAMES < PROMPT_BLINK_FRAMES / 2)
                DrawCentred(PROMPT_Y, Tr(TouchOnly() ? TAP_PROMPT_TEXT : PROMPT_TEXT), scene.promptFont, ColorOf(PLAYER_COLOR[0]));
            break;
        case TITLE_MENU:
            DrawCommonLayer(scene);
            for (int i = 0; i < MENU_ENTRIES; ++i) {
                const int b = i == scene.cursor ? BRIGHTNESS_FULL : MENU_DIMMED;
                SetDrawBrightness(b, b, b);
                DrawCentred(MENU_Y[i], Tr(MENU_TEXT[i]), scene.promptFont, ColorOf(PLAYER_COLOR[i]));
            }
            SetDrawBrightness(BRIGHTNESS_FULL, BRIGHTNESS_FULL, BRIGHTNESS_FULL);
            break;
        default:
            break;
    }
}

// The title scene: the title screen with its blinking prompt, then the menu
// that chooses one to four players, or S for the staff credits. When nobody
// presses Enter before the title music ends, it goes back to the logo.
#pragma once

// The menu: entry k starts a game for k + 1 players; its rows, from each
// entry's line to the next, span the screen's width.
constexpr int MENU_ENTRIES = 4;
constexpr int MENU_Y[MENU_ENTRIES] = {360, 390, 420, 450};
constexpr int MENU_ROW_HEIGHT = 30;
constexpr int MENU_DIMMED = 64;  // the brightness of the entries not under the cursor

// Who plays each seat of each entry (seats.h).
struct SeatChoice {
    int computers[MENU_ENTRIES];  // per entry: bit k set when the computer plays seat k + 1
    int strength;                 // SEAT_WEAK, SEAT_MEDIUM or SEAT_STRONG
};

struct TitleScene {
    float fade;
    char versionText[16];
    int startGame;  // 1 once a menu entry was chosen
    int titleFont;
    int promptFont;
    int smallFont;
    int backgroundImage;
    int music;
    int cursor;  // menu entry 0..3: entry k starts a game for k + 1 players
    int enterSound;
    int cursorSound;
    int decideSound;
    int cancelSound;
    int showStaff;  // 1 once S was pressed in the menu
    SeatChoice seats;
};

// The scene's steps, by subState.
enum : int {
    TITLE_LOAD = 0,
    TITLE_START_MUSIC = 1,
    TITLE_FADE_IN = 2,
    TITLE_WAIT_ENTER = 3,  // the title screen with its blinking prompt
    TITLE_MENU = 4,
    TITLE_FADE_OUT = 5,
    TITLE_RELEASE = 6,
};

// The title's fonts: its name's, the prompt's and the menu's, and the small
// texts'.
enum : int { TITLE_FONT_NAME, TITLE_FONT_PROMPT, TITLE_FONT_SMALL, TITLE_FONT_COUNT };
struct TitleWarmth {
    int fonts[TITLE_FONT_COUNT];
};
// Called by the logo in each frame it shows, numbered from 0, with a record
// of its own: the title's fonts made one a frame, then its texts laid out a
// few bytes a frame (WarmTexts). The logo's release lets the fonts go, and
// DeleteAllFonts keeps them, so the title's load takes them back made and
// its first pictures find their characters rendered.
void TitleWarm(TitleWarmth& warmth, int frame);

void TitleLoad(TitleScene& scene);
void TitleStartMusic(TitleScene& scene);
void TitleFadeIn(TitleScene& scene);
void TitleWaitEnter(TitleScene& scene);
void TitleMenu(TitleScene& scene);
void TitleFadeOut(TitleScene& scene);
void TitleRelease(TitleScene& scene);
void TitleDraw(TitleScene& scene);

// What the game shows over every scene for the player alone: the help panel
// (F1), a note of a second (the sound keys, a saved screenshot), the hint of
// F1 on the title's first screen and the seats beside the menu. It is drawn after the frame body, so
// neither the screenshots (F5) nor the runner's shots hold it.
#include <cstdio>

#include "app/game.h"
#include "app/scenes.h"
#include "platform/lib.h"
#include "scenes/opening/seats.h"

namespace {

constexpr int NOTE_BYTES = 128;

struct Overlay {
    bool helpShown = false;
    char note[NOTE_BYTES] = "";
    int noteFrames = 0;  // frames the note has still to show
    int textFont = -1;
    int headingFont = -1;
} overlay;

constexpr int TEXT_SIZE = 16;
constexpr int HEADING_SIZE = 24;

// The panel: a key or button on the left, what it does on the right.
constexpr DrawRect HELP_PANEL = {24, 24, SCREEN_WIDTH - 24, SCREEN_HEIGHT - 24};
constexpr int HELP_KEY_X = 48;
constexpr int HELP_WHAT_X = 264;
constexpr int HELP_FIRST_ROW_Y = 80;
constexpr int HELP_ROW_HEIGHT = 26;
constexpr int HELP_FOOTER_Y = 418;
constexpr int HINT_MARGIN = 8;
constexpr int NOTE_TOP = 8;
constexpr int NOTE_PADDING = 8;

struct HelpRow {
    const char* keys;
    const char* what;
};

const HelpRow HELP_ROWS[] = {
    {N_("Enter / A・Start"), N_("決定（長押しでクレジット早送り）")},
    {N_("矢印キー / 十字キー"), N_("メニューとカードのカーソル")},
    {"Backspace / B", N_("メニューからタイトルへ")},
    {"S / Y", N_("メニューからスタッフクレジットへ")},
    {N_("F12 / RB・R1"), N_("ゲームを終えて結果へ")},
    {N_("Esc（長押し） / Back"), N_("終了")},
    {"F5", N_("スクリーンショット")},
    {"M", N_("消音・解除")},
    {"- / +", N_("音量を下げる・上げる")},
    {"F1", N_("このヘルプ（ゲームは止まる）")},
    {N_("← → / C・X"), N_("メニューでコンピュータの席と強さ")},
    {N_("マウス"), N_("クリック: タイトル（Enter）、メニュー、")},
    {"", N_("カード、スロット、結果画面")},
};

// The row of F1, whose words differ in a game of a room.
constexpr int HELP_ROW_F1 = 9;

// The fonts go with every scene's release (DeleteAllFonts); made again when
// next needed.
int Font(int& font, int size) {
    if (TextWidthWithFont("", TEXT_WHOLE, font, TEXT_HORIZONTAL) < 0) font = CreateGameFont(size);
    return font;
}

void DrawHelp() {
    const uint32_t yellow = ColorOf(COLOR_YELLOW), white = ColorOf(COLOR_WHITE);
    ClearDrawTarget(&HELP_PANEL);
    const int heading = Font(overlay.headingFont, HEADING_SIZE), text = Font(overlay.textFont, TEXT_SIZE);
    const char* title = Tr("ヘルプ");
    DrawGameText(CentredX(title, heading), HELP_PANEL.top + 12, title, heading, yellow);
    int y = HELP_FIRST_ROW_Y;
    for (const HelpRow& row : HELP_ROWS) {
        DrawGameText(HELP_KEY_X, y, Tr(row.keys), text, yellow);
        const bool roomHelp = NetFrameRuns() && row.what == HELP_ROWS[HELP_ROW_F1].what;
        DrawGameText(HELP_WHAT_X, y, Tr(roomHelp ? N_("このヘルプ（ネット対戦では止まらない）") : row.what), text, white);
        y += HELP_ROW_HEIGHT;
    }
    // In a game of a room the help stops nothing, and the keys it lists
    // beside F1 stay this machine's.
    const char* footer = Tr(NetFrameRuns() ? N_("F1・F5・F11・M・- + はこの機械だけに効く") : N_("F1 でゲームに戻る"));
    DrawGameText(CentredX(footer, text), HELP_FOOTER_Y, footer, text, yellow);
}

void DrawNote() {
    const int font = Font(overlay.textFont, TEXT_SIZE);
    const int w = TextWidthWithFont(overlay.note, TEXT_WHOLE, font, TEXT_HORIZONTAL);
    const int x = SCREEN_WIDTH / 2 - w / 2;
    const DrawRect box = {x - NOTE_PADDING, NOTE_TOP, x + w + NOTE_PADDING, NOTE_TOP + TEXT_SIZE + 2 * NOTE_PADDING};
    ClearDrawTarget(&box);
    DrawGameText(x, NOTE_TOP + NOTE_PADDING - 1, overlay.note, font, ColorOf(COLOR_WHITE));
}

void DrawHint() {
    const int font = Font(overlay.textFont, TEXT_SIZE);
    DrawGameText(HINT_MARGIN, SCREEN_HEIGHT - HINT_MARGIN - TEXT_SIZE - 2, Tr("F1: ヘルプ"), font,
                 ColorOf(COLOR_WHITE));
}

}  // namespace

void OverlayKeys() {
    if (KeyPressed(KEY_F1)) overlay.helpShown = !overlay.helpShown;
    SoundKeys();
    if (!overlay.helpShown) LobbyKeys();
}

bool GamePaused() { return (overlay.helpShown || LobbyShown()) && !NetFrameRuns(); }

void ShowNote(const char* text, int frames) {
    std::snprintf(overlay.note, sizeof overlay.note, "%s", text);
    overlay.noteFrames = frames;
}

void DrawOverlay(const SceneRecords& scenes) {
    const bool hint = SceneId == SCENE_TITLE && gameState.subState == TITLE_WAIT_ENTER;
    // In a room the room's seats stand: the menu's choice does not show.
    const bool seats = SceneId == SCENE_TITLE && gameState.subState == TITLE_MENU && !roomSeats;
    if (!overlay.helpShown && overlay.noteFrames == 0 && !hint && !seats && !LobbyShown()) return;
    // The scenes' blend and brightness stay in force across frames.
    int mode, param, r, g, b;
    GetDrawBlendMode(&mode, &param);
    GetDrawBrightness(&r, &g, &b);
    SetBlendMode(BLEND_NONE);
    SetDrawBrightness(BRIGHTNESS_FULL, BRIGHTNESS_FULL, BRIGHTNESS_FULL);
    if (overlay.helpShown) DrawHelp();
    else if (LobbyShown()) LobbyDraw();
    else if (hint) DrawHint();
    else if (seats) {
        SeatsDraw(scenes.title.seats, scenes.title.cursor, Font(overlay.textFont, TEXT_SIZE));
        LobbyDraw();
    }
    if (overlay.noteFrames > 0) {
        DrawNote();
        --overlay.noteFrames;
    }
    SetBlendMode(mode, param);
    SetDrawBrightness(r, g, b);
}

// What the game shows over every scene for the player alone: the help panel
// (F1) with its pages of keys and of rules (naming the page's touch controls
// on a touch screen without keys), a note of a second (the sound keys, a
// screenshot), how far a hold of Escape has come, the hint of F1 (of the
// page's ? button on a touch screen) on the title's first screen and the
// seats and the room menu beside the menu. It is drawn after the frame body,
// so neither the screenshots (F5) nor the runner's shots hold it.
#include <cstdio>
#include <iterator>

#include "app/game.h"
#include "app/scenes.h"
#include "platform/lib.h"
#include "scenes/fade.h"
#include "scenes/opening/seats.h"

namespace {

constexpr int NOTE_BYTES = 128;

struct Overlay {
    bool helpShown = false;
    int helpPage = 0;  // index of HELP_PAGES; the keys whenever the help opens
    int escapeHeld = 0;  // Escape's hold counter in the frame before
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
constexpr int HELP_ROW_HEIGHT = 24;
constexpr int HELP_FOOTER_Y = 418;
constexpr int HINT_MARGIN = 8;
constexpr int NOTE_TOP = 8;
constexpr int NOTE_PADDING = 8;
constexpr const char* ESCAPE_HINT = N_("Esc を押し続けると終了");
constexpr const char* ESCAPE_TAP_HINT = N_("押し続けると終了");  // the page's button of the hold

// Escape's gauge: one block fills for every few frames of the hold that quits.
constexpr int ESCAPE_GAUGE_BLOCKS = 10;
constexpr int LINE_BYTES = 128;  // a formatted line of the panel or the gauge

// On a touch screen without keys the left column names the page's touch
// controls (in brackets, as labelled) or the tap, and tapWhat, where given,
// replaces what.
struct HelpRow {
    const char* keys;  // on the rules' page, what the row is about
    const char* what;
    const char* tapKeys = nullptr;  // on a touch screen without keys, where it differs
    const char* tapWhat = nullptr;
    const int (*keysColor)[3] = &COLOR_YELLOW;
};

const HelpRow KEY_ROWS[] = {
    {N_("Enter / A・Start"), N_("決定（長押しでクレジット早送り）"), N_("［決定］")},
    {N_("矢印キー / 十字キー"), N_("メニューとカードのカーソル"), N_("画面をタップ"), N_("メニューの行とカードを選ぶ")},
    {"Backspace / B", N_("メニューからタイトルへ"), N_("［戻る］")},
    {"S / Y", N_("メニューからスタッフクレジットへ"), N_("［クレジット］")},
    {N_("F12 / RB・R1"), N_("ゲームを終えて結果へ"), N_("［終える］")},
    {N_("Esc（長押し） / Back"), N_("終了"), N_("［長押しで終了］")},
    {"F5", N_("スクリーンショット"), N_("［撮影］")},
    {"M", N_("消音・解除"), N_("［消音］")},
    {"- / +", N_("音量を下げる・上げる"), N_("［音量 -］［音量 +］")},
    {"F1", N_("このヘルプ（ゲームは止まる）"), N_("［？ ヘルプ］")},
    {N_("← → / C・X"), N_("メニューでコンピュータの席と強さ"), N_("席と強さの行をタップ")},
    {"F11 / Alt+Enter", N_("ウィンドウと全画面の切り替え")},
    {N_("マウス"), N_("クリック: タイトル（Enter）、メニュー、"), N_("タップ"), N_("タイトル（決定）、メニュー、")},
    {"", N_("カード、スロット、結果画面")},
};

// What the game does, as the turn, the slot (its digits in the reels'
// colours) and the cards do it.
const HelpRow RULE_ROWS[] = {
    {N_("スロット"), N_("ターンの始めに回る。Enter で左から止める"), nullptr, N_("ターンの始めに回る。タップで左から止める")},
    {"000", N_("裏のカードを混ぜ直す、1回引ける"), nullptr, nullptr, &PLAYER_COLOR[2]},
    {"111 333 555 999", N_("2回引ける"), nullptr, nullptr, &PLAYER_COLOR[0]},
    {"222 444 666 888", N_("ポイント2倍、1回引ける"), nullptr, nullptr, &PLAYER_COLOR[1]},
    {"777", N_("ポイント10倍、3回引ける"), nullptr, nullptr, &PLAYER_COLOR[3]},
    {N_("そろわない"), N_("1回引ける")},
    {N_("1回引く"), N_("Enter で2枚めくり、3回目の Enter で終わる"), nullptr, N_("2枚タップでめくり、もう1回タップで終わる")},
    {N_("ペア"), N_("数字×倍率の得点、カードは取れる")},
    {N_("ペアでない"), N_("2枚とも裏に戻る")},
    {N_("ターン"), N_("ペアでも1回使う。使い切ると次の人へ")},
    {"", N_("倍率はそのターンのすべての回に効く")},
    {N_("終わり"), N_("カードがなくなると得点順に結果発表")},
};

struct HelpPage {
    const char* title;
    const HelpRow* rows;
    int rowCount;
};

// ← and → turn the pages, the keys' first.
const HelpPage HELP_PAGES[] = {
    {N_("ヘルプ"), KEY_ROWS, static_cast<int>(std::size(KEY_ROWS))},
    {N_("ルール"), RULE_ROWS, static_cast<int>(std::size(RULE_ROWS))},
};
constexpr int HELP_PAGE_COUNT = static_cast<int>(std::size(HELP_PAGES));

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
    const HelpPage& page = HELP_PAGES[overlay.helpPage];
    const char* title = Tr(page.title);
    DrawGameText(CentredX(title, heading), HELP_PANEL.top + 12, title, heading, yellow);
    const bool tap = TouchOnly(), room = NetFrameRuns();
    for (int i = 0; i < page.rowCount; ++i) {
        const HelpRow& row = page.rows[i];
        const int y = HELP_FIRST_ROW_Y + i * HELP_ROW_HEIGHT;
        DrawGameText(HELP_KEY_X, y, Tr(tap && row.tapKeys ? row.tapKeys : row.keys), text, ColorOf(*row.keysColor));
        const char* what = tap && row.tapWhat ? row.tapWhat : row.what;
        if (room && row.what == KEY_ROWS[HELP_ROW_F1].what) what = N_("このヘルプ（ネット対戦では止まらない）");
        DrawGameText(HELP_WHAT_X, y, Tr(what), text, white);
    }
    // In a game of a room the help stops nothing, F1 turns its pages, and the
    // keys it lists beside F1 stay this machine's.
    const char* format = room  ? Tr("F1: ページ %d/%d　F1・F5・F11・M・- + はこの機械だけに効く")
                         : tap ? Tr("画面をタップ: ページ %d/%d　？ボタン: ゲームに戻る")
                               : Tr("← →: ページ %d/%d　F1: ゲームに戻る");
    char footer[LINE_BYTES];
    std::snprintf(footer, sizeof footer, format, overlay.helpPage + 1, HELP_PAGE_COUNT);
    DrawGameText(CentredX(footer, text), HELP_FOOTER_Y, footer, text, yellow);
}

// A line in a black box at the top of the picture: a note, or Escape's gauge.
void DrawNoteLine(const char* line) {
    const int font = Font(overlay.textFont, TEXT_SIZE);
    const int w = TextWidthWithFont(line, TEXT_WHOLE, font, TEXT_HORIZONTAL);
    const int x = SCREEN_WIDTH / 2 - w / 2;
    const DrawRect box = {x - NOTE_PADDING, NOTE_TOP, x + w + NOTE_PADDING, NOTE_TOP + TEXT_SIZE + 2 * NOTE_PADDING};
    ClearDrawTarget(&box);
    DrawGameText(x, NOTE_TOP + NOTE_PADDING - 1, line, font, ColorOf(COLOR_WHITE));
}

const char* EscapeHint() { return Tr(TouchOnly() ? ESCAPE_TAP_HINT : ESCAPE_HINT); }

// What a hold of Escape does, and how far it has come: a block of the gauge
// fills for every tenth of the hold.
void DrawEscapeGauge(int held) {
    char line[LINE_BYTES];
    int n = std::snprintf(line, sizeof line, "%s ", EscapeHint());
    const int filled = held * ESCAPE_GAUGE_BLOCKS / KEY_HOLD_LONG;
    for (int i = 0; i < ESCAPE_GAUGE_BLOCKS && n >= 0 && n < static_cast<int>(sizeof line); ++i)
        n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%s", i < filled ? "■" : "□");
    DrawNoteLine(line);
}

const char* HintText() { return TouchOnly() ? Tr("？ボタン: ヘルプ") : Tr("F1: ヘルプ"); }

void DrawHint() {
    DrawGameText(HINT_MARGIN, SCREEN_HEIGHT - HINT_MARGIN - TEXT_SIZE - 2, HintText(), Font(overlay.textFont, TEXT_SIZE),
                 ColorOf(COLOR_WHITE));
}

// The overlay's texts over the title, rendered during its fade-in: the font
// made and the hint and the seats' hint laid out a few bytes a frame.
void WarmTitleTexts(const TitleScene& title) {
    const int font = Font(overlay.textFont, TEXT_SIZE);
    const WarmText texts[] = {{HintText(), font}, {SeatsHint(title.seats), font}};
    WarmTexts(texts, static_cast<int>(std::size(texts)), static_cast<int>(title.fade / FADE_STEP));
}

}  // namespace

void OverlayKeys() {
    // In a game of a room the arrows and clicks are the room's: there F1
    // turns the help's pages and closes it from the last.
    const bool room = NetFrameRuns();
    if (KeyPressed(KEY_F1)) {
        if (room && overlay.helpShown && overlay.helpPage + 1 < HELP_PAGE_COUNT) {
            ++overlay.helpPage;
        } else {
            overlay.helpShown = !overlay.helpShown;
            overlay.helpPage = 0;
        }
    }
    // A click or a tap on the picture turns to the next page too.
    if (overlay.helpShown && !room && (KeyPressed(KEY_RIGHT) || MouseClicked()))
        overlay.helpPage = (overlay.helpPage + 1) % HELP_PAGE_COUNT;
    if (overlay.helpShown && !room && KeyPressed(KEY_LEFT))
        overlay.helpPage = (overlay.helpPage + HELP_PAGE_COUNT - 1) % HELP_PAGE_COUNT;
    // Escape let go before it quits: say what it does for a second.
    const int escape = gameState.keyHoldFrames[KEY_ESCAPE];
    if (escape == 0 && overlay.escapeHeld > 0) ShowNote(EscapeHint());
    overlay.escapeHeld = escape;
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
    const int escape = gameState.keyHoldFrames[KEY_ESCAPE];
    if (SceneId == SCENE_TITLE && gameState.subState == TITLE_FADE_IN) WarmTitleTexts(scenes.title);
    if (!overlay.helpShown && overlay.noteFrames == 0 && escape == 0 && !hint && !seats && !LobbyShown()) return;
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
    if (escape > 0) {
        DrawEscapeGauge(escape);
        overlay.noteFrames = 0;
    } else if (overlay.noteFrames > 0) {
        DrawNoteLine(overlay.note);
        --overlay.noteFrames;
    }
    SetBlendMode(mode, param);
    SetDrawBrightness(r, g, b);
}

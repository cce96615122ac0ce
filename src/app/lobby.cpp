// The room menu over the title's menu, for this machine alone: host a room
// or join one by its code, then the room's seats until the host starts.
// Keys, the pointer (a click or a touch) and a controller all reach it: N,
// the left shoulder or a click on its tag opens it. While it shows, the
// title waits as it does under the help.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/game.h"
#include "app/scenes.h"
#include "net/session.h"
#include "platform/lib.h"

namespace {

enum LobbyStep : int {
    LOBBY_CLOSED = 0,
    LOBBY_CHOOSE = 1,  // host or join
    LOBBY_CODE = 2,    // typing the code
    LOBBY_ROOM = 3,    // connecting, then the room's seats
};

constexpr char DEFAULT_SERVER[] = "ws://127.0.0.1:8765";
constexpr int TEXT_SIZE = 16;
constexpr int HEADING_SIZE = 24;
constexpr int CODE_SIZE = 60;
constexpr DrawRect PANEL = {40, 40, SCREEN_WIDTH - 40, SCREEN_HEIGHT - 40};
constexpr int HEADING_Y = 56;
// The tag over the title's menu that opens the room menu.
constexpr DrawRect TAG = {480, 8, 632, 32};
// The two choices, one a row.
constexpr int CHOICE_Y = 140;
constexpr int ROW_HEIGHT = 40;
// The letters of a code on screen, for the pointer and a controller.
constexpr int GRID_COLUMNS = 8;
constexpr int GRID_X = 120, GRID_Y = 230, CELL = 50, CELL_H = 40;
constexpr int GRID_ROWS = (ROOM_CODE_LETTER_COUNT + GRID_COLUMNS - 1) / GRID_COLUMNS;
constexpr int CODE_Y = 130;
constexpr int SEATS_Y = 220;
constexpr int FOOTER_Y = 400;
constexpr int MAX_PLAYERS = 4;

struct Lobby {
    int step = LOBBY_CLOSED;
    int choice = 0;  // 0 host, 1 join
    char code[ROOM_CODE_SIZE + 1] = "";
    int letter = 0;  // the grid's cursor
    bool hosting = false;
    bool said = false;  // the room's code went to stderr
    int players = 2;
    int textFont = -1, headingFont = -1, codeFont = -1;
} lobby;

// The fonts go with every scene's release; made again when next needed.
int Font(int& font, int size) {
    if (TextWidthWithFont("", TEXT_WHOLE, font, TEXT_HORIZONTAL) < 0) font = CreateGameFont(size);
    return font;
}

bool Inside(const DrawRect& r) { return MouseOver(r.left, r.top, r.right - r.left, r.bottom - r.top); }
bool ClickedIn(const DrawRect& r) { return MouseClicked() && Inside(r); }
DrawRect ChoiceRow(int i) { return {PANEL.left, CHOICE_Y + i * ROW_HEIGHT, PANEL.right, CHOICE_Y + (i + 1) * ROW_HEIGHT}; }
DrawRect Cell(int i) {
    const int x = GRID_X + i % GRID_COLUMNS * CELL, y = GRID_Y + i / GRID_COLUMNS * CELL_H;
    return {x, y, x + CELL, y + CELL_H};
}
// Below the grid: delete a letter, and join.
DrawRect EraseBox() { return {GRID_X, GRID_Y + GRID_ROWS * CELL_H + 10, GRID_X + 3 * CELL, GRID_Y + GRID_ROWS * CELL_H + 40}; }
DrawRect JoinBox() {
    const int right = GRID_X + GRID_COLUMNS * CELL;
    return {right - 3 * CELL, EraseBox().top, right, EraseBox().bottom};
}
DrawRect FooterBox() { return {PANEL.left, FOOTER_Y, PANEL.right, FOOTER_Y + ROW_HEIGHT}; }

const char* Server() {
    const char* server = std::getenv("POTEMARU_SERVER");
    return server && *server ? server : DEFAULT_SERVER;
}

void Open(const char* code) {
    if (NetOpenRoom(Server(), code) != 0) {
        ShowNote(Tr("サーバーとの接続が切れました"));
        return;
    }
    lobby.hosting = code == nullptr;
    lobby.said = false;
    lobby.step = LOBBY_ROOM;
}

void TypeLetter(char c) {
    const size_t n = std::strlen(lobby.code);
    if (n < ROOM_CODE_SIZE && std::strchr(ROOM_CODE_LETTERS, c)) lobby.code[n] = c;
}

void Erase() {
    const size_t n = std::strlen(lobby.code);
    if (n > 0) lobby.code[n - 1] = '\0';
}

void Join() {
    if (ValidRoomCode(lobby.code, std::strlen(lobby.code))) Open(lobby.code);
}

void ChooseStep() {
    for (int i = 0; i < 2; ++i)
        if ((MouseMoved() || MouseClicked()) && Inside(ChoiceRow(i))) lobby.choice = i;
    if (KeyPressed(KEY_UP) || KeyPressed(KEY_DOWN)) lobby.choice ^= 1;
    const bool chosen = KeyPressed(KEY_RETURN) || ClickedIn(ChoiceRow(0)) || ClickedIn(ChoiceRow(1));
    if (KeyPressed(KEY_BACK) || ClickedIn(FooterBox())) lobby.step = LOBBY_CLOSED;
    else if (chosen && lobby.choice == 0) Open(nullptr);
    else if (chosen) {
        lobby.code[0] = '\0';
        lobby.step = LOBBY_CODE;
    }
}

void CodeStep() {
    for (int i = 0; i < 26; ++i)
        if (KeyPressed(KEY_LETTERS[i])) TypeLetter(static_cast<char>('A' + i));
    if (KeyPressed(KEY_LEFT)) lobby.letter = (lobby.letter + ROOM_CODE_LETTER_COUNT - 1) % ROOM_CODE_LETTER_COUNT;
    if (KeyPressed(KEY_RIGHT)) lobby.letter = (lobby.letter + 1) % ROOM_CODE_LETTER_COUNT;
    if (KeyPressed(KEY_UP))
        lobby.letter = (lobby.letter + ROOM_CODE_LETTER_COUNT - GRID_COLUMNS) % ROOM_CODE_LETTER_COUNT;
    if (KeyPressed(KEY_DOWN)) lobby.letter = (lobby.letter + GRID_COLUMNS) % ROOM_CODE_LETTER_COUNT;
    for (int i = 0; i < ROOM_CODE_LETTER_COUNT; ++i)
        if (ClickedIn(Cell(i))) {
            lobby.letter = i;
            TypeLetter(ROOM_CODE_LETTERS[i]);
        }
    // Enter types the letter under the cursor until the code is whole, then joins.
    const bool whole = std::strlen(lobby.code) == ROOM_CODE_SIZE;
    if ((KeyPressed(KEY_RETURN) && whole) || ClickedIn(JoinBox())) Join();
    else if (KeyPressed(KEY_RETURN)) TypeLetter(ROOM_CODE_LETTERS[lobby.letter]);
    if (ClickedIn(EraseBox())) Erase();
    if (KeyPressed(KEY_BACK) || ClickedIn(FooterBox())) {
        if (lobby.code[0]) Erase();
        else lobby.step = LOBBY_CHOOSE;
    }
}

// The seats the host starts with: a machine's seat is a person's, the
// others of the player count the computer's.
void Start() {
    const NetSession& room = NetRoom();
    uint8_t kinds[SEATS];
    for (int seat = 0; seat < SEATS; ++seat)
        kinds[seat] = seat >= lobby.players ? KIND_LEFT_OUT : room.present >> seat & 1 ? KIND_PERSON : KIND_MEDIUM;
    NetStartRoom(static_cast<uint8_t>(lobby.players), kinds, static_cast<uint32_t>(RandomInt(INT32_MAX - 1)));
}

// The room and our seat, once, for whoever started the game from a
// terminal, and the tests; said before anything else of the room's step, as
// the host's START may come with our seat.
void SayRoom() {
    const NetSession& room = NetRoom();
    if (!room.inRoom || lobby.said) return;
    std::fprintf(stderr, "potemaru: in room %.6s on %s, seat %dP\n", room.room.code, Server(), room.room.yourSeat + 1);
    lobby.said = true;
}

void RoomStep() {
    const NetSession& room = NetRoom();
    if (KeyPressed(KEY_BACK) || ClickedIn(FooterBox())) {
        NetCloseRoom();
        lobby.step = LOBBY_CHOOSE;
        return;
    }
    if (!room.inRoom || room.hostSeat != room.room.yourSeat) return;
    // Every machine's seat stays in the game.
    int least = MIN_PLAYERS;
    for (int seat = 0; seat < SEATS; ++seat)
        if (room.present >> seat & 1) least = std::max(least, seat + 1);
    if (KeyPressed(KEY_LEFT)) lobby.players -= 1;
    if (KeyPressed(KEY_RIGHT)) lobby.players += 1;
    lobby.players = std::min(std::max(lobby.players, least), MAX_PLAYERS);
    if (KeyPressed(KEY_RETURN) || ClickedIn({PANEL.left, SEATS_Y, PANEL.right, SEATS_Y + MAX_PLAYERS * 26})) Start();
}

void DrawCentred(int y, const char* text, int font, const int (&rgb)[3]) {
    DrawGameText(CentredX(text, font), y, text, font, ColorOf(rgb));
}

void DrawFooter(const char* text) { DrawCentred(FOOTER_Y + 10, text, Font(lobby.textFont, TEXT_SIZE), COLOR_YELLOW); }

void DrawChoose() {
    const int font = Font(lobby.headingFont, HEADING_SIZE);
    const char* rows[] = {Tr("ルームを作る"), Tr("ルームに入る")};
    for (int i = 0; i < 2; ++i)
        DrawCentred(ChoiceRow(i).top + 8, rows[i], font, i == lobby.choice ? COLOR_YELLOW : COLOR_WHITE);
    DrawFooter(Tr("Enter: 決定　Backspace: もどる"));
}

void DrawCode() {
    const int text = Font(lobby.textFont, TEXT_SIZE);
    DrawCentred(HEADING_Y + 40, Tr("ルームのコードを入れてください"), text, COLOR_WHITE);
    char shown[ROOM_CODE_SIZE * 2 + 1] = "";
    for (size_t i = 0; i < ROOM_CODE_SIZE; ++i) {
        shown[2 * i] = lobby.code[i] && i < std::strlen(lobby.code) ? lobby.code[i] : '_';
        shown[2 * i + 1] = i + 1 < ROOM_CODE_SIZE ? ' ' : '\0';
    }
    DrawCentred(CODE_Y, shown, Font(lobby.codeFont, CODE_SIZE), COLOR_YELLOW);
    const int heading = Font(lobby.headingFont, HEADING_SIZE);
    for (int i = 0; i < ROOM_CODE_LETTER_COUNT; ++i) {
        const char letter[2] = {ROOM_CODE_LETTERS[i], '\0'};
        const DrawRect c = Cell(i);
        DrawGameText(c.left + 16, c.top + 8, letter, heading, ColorOf(i == lobby.letter ? COLOR_YELLOW : COLOR_WHITE));
    }
    DrawGameText(EraseBox().left, EraseBox().top + 6, Tr("← 消す"), text, ColorOf(COLOR_WHITE));
    DrawGameText(JoinBox().left, JoinBox().top + 6, Tr("入る →"), text, ColorOf(COLOR_WHITE));
    DrawFooter(Tr("文字キー・Enter・クリックで入力　Backspace: 消す"));
}

void DrawRoom() {
    const NetSession& room = NetRoom();
    const int text = Font(lobby.textFont, TEXT_SIZE);
    if (!room.inRoom) {
        DrawCentred(CODE_Y + 20, Tr("サーバーにつないでいます"), text, COLOR_WHITE);
        DrawFooter(Tr("Backspace: もどる"));
        return;
    }
    DrawCentred(HEADING_Y + 40, Tr("ルームのコード"), text, COLOR_WHITE);
    const char code[ROOM_CODE_SIZE + 1] = {room.room.code[0], room.room.code[1], room.room.code[2],
                                           room.room.code[3], room.room.code[4], room.room.code[5], '\0'};
    DrawCentred(CODE_Y, code, Font(lobby.codeFont, CODE_SIZE), COLOR_YELLOW);
    const bool host = room.hostSeat == room.room.yourSeat;
    for (int seat = 0; seat < MAX_PLAYERS; ++seat) {
        const char* who = seat == room.room.yourSeat ? N_("%dP: この機械")
                          : room.present >> seat & 1  ? N_("%dP: 参加")
                          : seat < lobby.players || !host ? N_("%dP: コンピュータ")
                                                          : N_("%dP: なし");
        if (!host && !(room.present >> seat & 1)) who = N_("%dP: 空き");
        char line[64];
        std::snprintf(line, sizeof line, Tr(who), seat + 1);
        DrawCentred(SEATS_Y + seat * 26, line, text, PLAYER_COLOR[seat]);
    }
    char players[64];
    std::snprintf(players, sizeof players, Tr("人数 ←→: %d 人"), lobby.players);
    if (host) DrawCentred(SEATS_Y + MAX_PLAYERS * 26 + 12, players, text, COLOR_WHITE);
    DrawFooter(host ? Tr("Enter: はじめる　Backspace: 出る") : Tr("ホストがはじめるのを待っています　Backspace: 出る"));
}

}  // namespace

bool LobbyShown() { return lobby.step != LOBBY_CLOSED; }

void LobbyKeys() {
    const bool onMenu = SceneId == SCENE_TITLE && gameState.subState == TITLE_MENU;
    if (lobby.step == LOBBY_CLOSED) {
        if (onMenu && !NetLinked() && (KeyPressed(KEY_N) || ClickedIn(TAG))) lobby.step = LOBBY_CHOOSE;
        return;
    }
    if (lobby.step == LOBBY_ROOM) SayRoom();
    // The room's game began, or the room ended (its note says why).
    if (lobby.step == LOBBY_ROOM && (NetFrameRuns() || !NetLinked())) {
        lobby.step = NetFrameRuns() ? LOBBY_CLOSED : LOBBY_CHOOSE;
        return;
    }
    switch (lobby.step) {
        case LOBBY_CHOOSE: ChooseStep(); break;
        case LOBBY_CODE: CodeStep(); break;
        case LOBBY_ROOM: RoomStep(); break;
        default: break;
    }
}

void LobbyDraw() {
    if (lobby.step == LOBBY_CLOSED) {
        if (SceneId == SCENE_TITLE && gameState.subState == TITLE_MENU && !NetLinked())
            DrawGameText(TAG.left, TAG.top + 4, Tr("N: ネット対戦"), Font(lobby.textFont, TEXT_SIZE),
                         ColorOf(COLOR_WHITE));
        return;
    }
    ClearDrawTarget(&PANEL);
    DrawCentred(HEADING_Y, Tr("ネット対戦"), Font(lobby.headingFont, HEADING_SIZE), COLOR_YELLOW);
    switch (lobby.step) {
        case LOBBY_CHOOSE: DrawChoose(); break;
        case LOBBY_CODE: DrawCode(); break;
        case LOBBY_ROOM: DrawRoom(); break;
        default: break;
    }
}

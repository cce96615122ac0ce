#include "scenes/game/cards.h"


#include "app/state.h"
#include "media/files.h"
#include "platform/lib.h"
#include "scenes/game/play.h"

namespace {

constexpr int CELL_COUNT = BOARD_COLUMNS * BOARD_ROWS;
constexpr int CELL_WIDTH = 64;
constexpr int CELL_HEIGHT = 72;
constexpr int BOARD_TOP = 100;
constexpr int HUD_SIZE = 50;  // the play screen's texts
constexpr int CARD_SIZE = 64;
// A card's number, or the cursor's label, is two characters.
constexpr int CELL_TEXT_BYTES = 2;
// Frames between two steps of a held cursor key, in phase with frameCounter.
constexpr int KEY_REPEAT_FRAMES = 10;

// Cell i of the board order: row by row, left to right.
CardSlot& Cell(PlayScene& scene, int i) { return scene.board.cells[i % BOARD_COLUMNS][i / BOARD_COLUMNS]; }

// A number the deal may give the next cell: its pair is on the board and has
// fewer than two cards so far.
bool Dealable(const PlayScene& scene, const int (&copies)[PAIR_COUNT + 1], int number) {
    return scene.board.pairAvailable[number - 1] == 1 && copies[number] < 2;
}

bool AnyDealable(const PlayScene& scene, const int (&copies)[PAIR_COUNT + 1]) {
    for (int number = 1; number <= PAIR_COUNT; ++number)
        if (Dealable(scene, copies, number)) return true;
    return false;
}

void MoveWithSound(PlayScene& scene, char direction) {
    CursorMove(scene, direction);
    PlaySoundHandle(scene.cursorSound, SOUND_PLAY_ONCE, SOUND_FROM_START);
}

// Compares the first two face-up cards in board order; at flipCount 2 with
// sound and points, at 4 a matched pair leaves the board.
void JudgeDraw(PlayScene& scene) {
    CardSlot* up[2] = {};
    int found = 0;
    for (int i = 0; i < CELL_COUNT && found < 2; ++i)
        if (Cell(scene, i).state == CARD_UP) up[found++] = &Cell(scene, i);
    // 0 is no card: a cell the deal could not fill is never part of a pair.
    const int number = found == 2 ? up[0]->value : 0;
    const bool match = number > 0 && up[1]->value == number;
    if (scene.board.flipCount == 2) {
        PlaySoundHandle(match ? scene.matchSound : scene.missSound, SOUND_PLAY_ONCE, SOUND_FROM_START);
        if (match) {
            gameState.scores[scene.currentPlayer - 1] += scene.multiplier * number;
            scene.board.pairAvailable[number - 1] = 0;
        }
    } else if (match) {
        up[0]->state = CARD_TAKEN;
        up[1]->state = CARD_TAKEN;
    }
}

// The closing Enter has been judged: a missed pair turns face down again, and
// the game goes on to the next draw, or ends when the board is empty.
void EndDraw(PlayScene& scene) {
    bool cardsLeft = false;
    for (int i = 0; i < CELL_COUNT; ++i) {
        CardSlot& cell = Cell(scene, i);
        if (cell.state == CARD_UP) cell.state = CARD_DOWN;
        if (cell.state != CARD_TAKEN) cardsLeft = true;
    }
    gameState.subState = cardsLeft ? PLAY_NEXT_DRAW : PLAY_FADE_OUT;
}

// A click on a face-down card brings the cursor there to turn it; while both
// cards of a draw are up, a click anywhere closes the draw.
bool ClickActsAsEnter(PlayScene& scene) {
    if (!MouseClicked()) return false;
    if (scene.board.flipCount >= 2) return true;
    if (!MouseOver(0, BOARD_TOP, CELL_WIDTH * BOARD_COLUMNS, CELL_HEIGHT * BOARD_ROWS)) return false;
    const int x = gameState.mouseX / CELL_WIDTH;
    const int y = (gameState.mouseY - BOARD_TOP) / CELL_HEIGHT;
    if (scene.board.cells[x][y].state != CARD_DOWN) return false;
    scene.board.cursorX = x;
    scene.board.cursorY = y;
    return true;
}

// Two characters in the card font, centred in the cell's width.
void DrawInCell(int x, int y, const char* text, uint32_t color, int font) {
    const int width = TextWidthWithFont(text, CELL_TEXT_BYTES, font, TEXT_HORIZONTAL);
    DrawGameText(CELL_WIDTH * x + CELL_WIDTH / 2 - width / 2, CELL_HEIGHT * y + BOARD_TOP, text, font, color);
}

}  // namespace

void CardsLoad(PlayScene& scene) {
    scene.cardImage = LoadImageFile(IMAGE_CARD, IMAGE_FLAG_DEFAULT);
    scene.hudFont = CreateGameFont(HUD_SIZE);
    scene.cardFont = CreateGameFont(CARD_SIZE);
    scene.currentPlayer = 1;
    scene.drawsLeft = 0;
    scene.matchSound = LoadSoundFile(SE_MATCH, SOUND_BUFFERS, SOUND_NOT_SHARED);
    scene.missSound = LoadSoundFile(SE_MISS, SOUND_BUFFERS, SOUND_NOT_SHARED);
    scene.cursorSound = LoadSoundFile(SE_CURSOR, SOUND_BUFFERS, SOUND_NOT_SHARED);
    scene.flipSound = LoadSoundFile(SE_DECIDE, SOUND_BUFFERS, SOUND_NOT_SHARED);
    scene.board.cursorY = 0;
    scene.board.cursorX = 0;
    for (int i = 0; i < CELL_COUNT; ++i) Cell(scene, i) = {0, CARD_DOWN};
    for (int& available : scene.board.pairAvailable) available = 1;
    CardsDeal(scene);
}

// Each face-down cell in board order draws numbers until one is dealable, so
// its number is uniform among the dealable ones. While every pair on the
// board has as many face-down cells as cards, a dealable number is always
// left; on a board where that no longer holds, the cells left over keep 0
// rather than draw for ever.
void CardsDeal(PlayScene& scene) {
    int copies[PAIR_COUNT + 1] = {};
    for (int i = 0; i < CELL_COUNT; ++i) Cell(scene, i).value = 0;
    for (int i = 0; i < CELL_COUNT; ++i) {
        CardSlot& cell = Cell(scene, i);
        if (cell.state != CARD_DOWN) continue;
        if (!AnyDealable(scene, copies)) return;
        int number;
        do number = RandomInt(PAIR_COUNT - 1) + 1;
        while (!Dealable(scene, copies, number));
        cell.value = number;
        copies[number] += 1;
    }
}

// The candidates of a search are visited line by line: R and L go along the
// cursor's row and then the rows below (R) or above (L), D and U along its
// column and then the columns to the right (D) or left (U), each line from
// the cell next to the cursor's column or row. The cursor's own cell is never
// a candidate.
int CursorSearch(const CardSlot (&cells)[BOARD_COLUMNS][BOARD_ROWS], int cursor, char direction) {
    const bool byRows = direction == 'R' || direction == 'L';
    const bool forward = direction == 'R' || direction == 'D';
    const int lines = byRows ? BOARD_ROWS : BOARD_COLUMNS;
    const int along = byRows ? BOARD_COLUMNS : BOARD_ROWS;
    const int cursorX = cursor % BOARD_COLUMNS;
    const int cursorY = cursor / BOARD_COLUMNS;
    for (int l = 0; l < lines; ++l) {
        // L and U take their own line as a whole turn round (lines), then go back.
        const int across = forward ? l : lines - l;
        for (int a = 1; a < along; ++a) {
            const int step = forward ? a : along - a;
            const int x = (cursorX + (byRows ? step : across)) % BOARD_COLUMNS;
            const int y = (cursorY + (byRows ? across : step)) % BOARD_ROWS;
            if (cells[x][y].state == CARD_DOWN) return x + BOARD_COLUMNS * y;
        }
    }
    return cursor;
}

void CursorMove(PlayScene& scene, char direction) {
    const int cursor = scene.board.cursorX + BOARD_COLUMNS * scene.board.cursorY;
    const int cell = CursorSearch(scene.board.cells, cursor, direction);
    scene.board.cursorX = cell % BOARD_COLUMNS;
    scene.board.cursorY = cell / BOARD_COLUMNS;
}

void CursorToFirstCard(PlayScene& scene) {
    for (int i = 0; i < CELL_COUNT; ++i) {
        if (Cell(scene, i).state == CARD_DOWN) {
            scene.board.cursorX = i % BOARD_COLUMNS;
            scene.board.cursorY = i / BOARD_COLUMNS;
            return;
        }
    }
}

// A draw takes three Enter presses: the first card, the second (judged at
// once: sound, points, one draw used), and the closing press that clears a
// matched pair or turns a missed one back.
void CardsTurnStep(PlayScene& scene) {
    static const struct {
        int key;
        char direction;
    } CURSOR_KEYS[] = {{KEY_LEFT, 'L'}, {KEY_RIGHT, 'R'}, {KEY_UP, 'U'}, {KEY_DOWN, 'D'}};
    for (const auto& k : CURSOR_KEYS)
        if (KeyPressed(k.key)) MoveWithSound(scene, k.direction);
    for (const auto& k : CURSOR_KEYS)
        if (gameState.keyHoldFrames[k.key] >= KEY_HOLD_LONG && gameState.frameCounter % KEY_REPEAT_FRAMES == 0)
            MoveWithSound(scene, k.direction);

    if (KeyPressed(KEY_RETURN) || ClickActsAsEnter(scene)) {
        CardSlot& cell = scene.board.cells[scene.board.cursorX][scene.board.cursorY];
        // The cursor may be left on the card just turned when no other is in
        // reach of the search; that card is never turned a second time.
        if (scene.board.flipCount >= 2 || cell.state == CARD_DOWN) {
            if (scene.board.flipCount == 0) PlaySoundHandle(scene.flipSound, SOUND_PLAY_ONCE, SOUND_FROM_START);
            if (scene.board.flipCount < 2) {
                cell.state = CARD_UP;
                CursorMove(scene, 'R');
            }
            scene.board.flipCount += 1;
        }
    }
    if (scene.board.flipCount == 2) scene.drawsLeft -= 1;
    if (scene.board.flipCount == 2 || scene.board.flipCount == 4) {
        JudgeDraw(scene);
        scene.board.flipCount += 1;
    }
    if (scene.board.flipCount == 5) EndDraw(scene);
    if (KeyPressed(KEY_F12)) gameState.subState = PLAY_FADE_OUT;
}

void CardsDraw(PlayScene& scene) {
    for (int i = 0; i < CELL_COUNT; ++i) {
        const CardSlot& cell = Cell(scene, i);
        const int x = i % BOARD_COLUMNS;
        const int y = i / BOARD_COLUMNS;
        if (cell.state == CARD_DOWN) {
            DrawImage(CELL_WIDTH * x, CELL_HEIGHT * y + BOARD_TOP, scene.cardImage, DRAW_TRANSPARENT);
        } else if (cell.state == CARD_UP) {
            const char* text = NumberTextOf(scene.cardTexts[i], "%02d", cell.value);
            // 1, 5, 9, ... in player 1's colour, 2, 6, ... in player 2's, and so on.
            DrawInCell(x, y, text, ColorOf(PLAYER_COLOR[(cell.value + 3) % 4]), scene.cardFont);
        }
    }
    if (gameState.subState == PLAY_CARDS && scene.board.flipCount < 2) {
        DrawInCell(scene.board.cursorX, scene.board.cursorY, NumberTextOf(scene.cursorText, "%dP", scene.currentPlayer), ColorOf(PLAYER_COLOR[scene.currentPlayer - 1]), scene.cardFont);
    }
}

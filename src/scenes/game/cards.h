// The cards of the game scene: the board and its deal, the cursor, the
// turning and judging of two cards a draw, and their drawing.
#pragma once

struct PlayScene;

enum : int {
    CARD_TAKEN = 0,  // matched and removed: the cell is empty
    CARD_DOWN = 1,   // face down, in play
    CARD_UP = 2,     // turned face up in the current draw
};

constexpr int BOARD_COLUMNS = 10;
constexpr int BOARD_ROWS = 4;
constexpr int PAIR_COUNT = 20;

struct CardSlot {
    int value;  // the pair's number 1..20; 0 = no card dealt
    int state;  // CARD_TAKEN, CARD_DOWN or CARD_UP
};

struct Board {
    CardSlot cells[BOARD_COLUMNS][BOARD_ROWS];  // [x][y]
    int pairAvailable[PAIR_COUNT];  // [v - 1]: 1 while pair v is on the board
    int cursorX;
    int cursorY;
    int flipCount;  // progress of the current draw, 0..5
};

// The cards' part of the load step (PlayLoad, before SlotLoad): fonts, card
// picture and sounds, the first player, the cursor, a full board and its deal.
void CardsLoad(PlayScene& scene);
// Deals numbers to every face-down cell, each a pair still on the board and
// none on more than two cells; the other cells hold 0. The first deal
// (CardsLoad) and the reshuffle of the slot (SlotApply).
void CardsDeal(PlayScene& scene);
// Where the cursor search in direction 'L', 'R', 'U' or 'D' from the cell
// cursor lands over cells: the first face-down cell of the search, or cursor
// itself when it finds none. Cells are numbered in board order, x + 10 * y.
// Only the cells' states count. CursorMove, and the computer players'
// planning of their paths (computer.cpp).
int CursorSearch(const CardSlot (&cells)[BOARD_COLUMNS][BOARD_ROWS], int cursor, char direction);
// Moves the cursor to the first face-down cell of the search in direction
// 'L', 'R', 'U' or 'D'; it stays when the search finds none. The key steps
// of CardsTurnStep, and the cursor carried on after a card is turned.
void CursorMove(PlayScene& scene, char direction);
// The first face-down cell in board order (row by row) as the cursor, at the
// start of every draw (PlayNextDraw).
void CursorToFirstCard(PlayScene& scene);
// The cards and the cursor label, for PlayDraw.
void CardsDraw(PlayScene& scene);
// The step of PLAY_CARDS: the cursor keys, Enter (or a click on a card)
// turning and judging cards, and F12.
void CardsTurnStep(PlayScene& scene);

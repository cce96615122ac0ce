// The computer players of the card game: a mind for each seat the computer
// plays. Every mind watches the table as a person sitting at it would, and
// the one whose turn it is presses keys as a person would, at a pace a
// person can follow: it stops the reels one by one, walks the cursor cell by
// cell and turns two cards a draw. It is given what the table shows, never
// the board: the numbers of face-down cards do not reach it.
#pragma once

#include <cstdint>

#include "app/state.h"
#include "scenes/game/cards.h"

struct PlayScene;

// The keys a computer holds in a frame, as the bits of ComputersFrame's mask.
enum : uint32_t {
    COMPUTER_KEY_ENTER = 1u << 0,
    COMPUTER_KEY_LEFT = 1u << 1,
    COMPUTER_KEY_RIGHT = 1u << 2,
    COMPUTER_KEY_UP = 1u << 3,
    COMPUTER_KEY_DOWN = 1u << 4,
};

// Where the game stands, as far as keys go.
enum : int {
    TABLE_ELSEWHERE = 0,  // loading, fading or between draws: no key acts
    TABLE_SLOT = 1,       // the reels spin; Enter stops the next one (PLAY_SLOT)
    TABLE_CARDS = 2,      // the cursor keys and Enter turn cards (PLAY_CARDS)
};

constexpr int TABLE_CELLS = BOARD_COLUMNS * BOARD_ROWS;

// What a person at the table sees. A cell is numbered in board order,
// x + 10 * y, where a number stands for one.
struct TableView {
    CardSlot cells[BOARD_COLUMNS][BOARD_ROWS];  // [x][y]; value 0 unless the card is face up
    int cursor;                                 // the cell under the cursor
    int flipCount;
    int phase;  // TABLE_ELSEWHERE, TABLE_SLOT or TABLE_CARDS
    int reelsStopped;
    int currentPlayer;  // 1..4
    int drawsLeft;
    int reshuffles;  // reshuffles of this game so far: the slot showed 0 0 0 and the cards were dealt anew
};

// One seat's mind: what it remembers, and where it is in its own draw.
struct ComputerMind {
    int strength;                 // SEAT_WEAK, SEAT_MEDIUM or SEAT_STRONG; SEAT_PERSON: no mind
    uint32_t random;              // its own generator's state
    int known[TABLE_CELLS];       // the number it remembers on a face-down card; 0: unknown
    int lastStates[TABLE_CELLS];  // the cells' states in the last frame, to catch a card as it is turned up
    int reshuffles;               // the reshuffles it has seen
    // Its own turn: the moment of the draw it acts in, the card it goes for,
    // whether it has paused on it, the frames to wait, the keys of the last frame.
    int moment;
    int target;
    bool aimed;
    int wait;
    uint32_t held;
};

struct Computers {
    ComputerMind minds[SEAT_COUNT];  // seat k + 1 at index k
};

// The table as the players see it. Built by ComputersFrame; nothing else of
// the scene reaches the minds.
TableView TableViewOf(const PlayScene& scene);
// The minds of a new game, for the seats seatKinds gives the computer among
// the first playerCount, with memories empty. All their chance comes from
// seed, so the same seed and the same keys give the same game. Called by
// PlayLoad in a game where some seat is the computer's; a game of people
// only may leave the last game's minds in place, since no mind acts for a
// seat that seatKinds gives a person.
void ComputersStart(PlayScene& scene, uint32_t seed);
// The mind of one seat afresh, as ComputersStart makes it: for a seat that
// passes to the computer (or back to a person) in the middle of a game.
void ComputerTakesSeat(PlayScene& scene, int seat, uint32_t seed);
// Once a frame in the game scene, before its step: every mind watches the
// table; the keys (COMPUTER_KEY_* bits) the computer whose turn it is holds
// in this frame, 0 when the turn is a person's. It holds one key at a time,
// for one frame, and none in the frame after, so every key is a press; the
// cursor keys a few frames apart, each a step of CursorMove.
uint32_t ComputersFrame(PlayScene& scene);
// The hold counters of the five keys in holdFrames (indexed by scan code, as
// keyHoldFrames) for this frame's mask held: 0 for a key up, one more for a
// key down. For whoever turns ComputersFrame's mask into keys.
void HoldComputerKeys(uint32_t held, int32_t holdFrames[256]);

// The card game scene: the board of 40 cards, the turns of one to four
// players, the slot bonus that opens each turn, and the play screen.
// The scene's record and its own steps; the cards (cards.h), the slot
// (slot.h) and the computer players (computer.h) are modules of their own,
// each with its record and steps.
#pragma once

#include "app/state.h"
#include "scenes/game/cards.h"
#include "scenes/game/computer.h"
#include "scenes/game/slot.h"

struct PlayScene {
    Board board;  // written by the cards
    Slot slot;    // written by the slot
    Computers computers;  // written by the computer players
    int currentPlayer;  // 1..4
    int hudFont;
    int drawsLeft;
    int multiplier;  // 1, 2 or 10
    int cardImage;
    int cardFont;
    int matchSound;
    int missSound;
    int cursorSound;
    int flipSound;
    int reelStopSound;
    int slotFont;
    float fade;
    int backgroundImage;
    int music;
    int turnSound;
    int seatFont;  // the computer's seats, in a game with the computer; else -1
    int32_t computerHold[256];  // the computer's keys as hold counters, by scan code
    // The texts of the play screen, as last drawn.
    NumberText turnText;
    NumberText scoreTexts[SEAT_COUNT];
    NumberText scoreGapTexts[SEAT_COUNT];  // the score before, and a blank: where an even player's score stands
    NumberText seatTexts[SEAT_COUNT];
    NumberText multiplierText;
    NumberText drawsText;
    NumberText cardTexts[BOARD_COLUMNS * BOARD_ROWS];
    NumberText cursorText;
    NumberText reelTexts[REEL_COUNT];
};

// The scene's steps, by subState.
enum : int {
    PLAY_LOAD = 0,
    PLAY_START_MUSIC = 1,
    PLAY_FADE_IN = 2,
    PLAY_NEXT_DRAW = 3,  // a draw begins; a new turn opens with the slot
    PLAY_SLOT = 4,       // the reels spin until three Enter presses stop them (SlotStep)
    PLAY_CARDS = 5,      // the player turns two cards (CardsTurnStep)
    PLAY_FADE_OUT = 6,
    PLAY_RELEASE = 7,
};

// The scene's own steps, called by the frame loop's dispatch by subState.
void PlayLoad(PlayScene& scene);
void PlayStartMusic(PlayScene& scene);
void PlayFadeIn(PlayScene& scene);
void PlayNextDraw(PlayScene& scene);
void PlayFadeOut(PlayScene& scene);
void PlayRelease(PlayScene& scene);
// The play screen, after every step.
void PlayDraw(PlayScene& scene);
// Called by the frame body before each of the scene's steps: the computer
// players watch the table, and on the computer's turn its keys stand in for
// the people's Enter and cursor keys, and the people's clicks do nothing on
// the slot or the board. F12, F1, F5 and the sound keys stay everybody's. In a
// game of people only it does nothing.
void PlayComputerKeys(PlayScene& scene);
// Called by network play when seatKinds[seat] changed in the middle of a
// game (a seat whose machine left passes to the computer, or comes back):
// that seat's mind starts afresh; before the load step there is nothing to
// change.
void PlaySeatChanged(PlayScene& scene, int seat);

// The card game scene: the board of 40 cards, the turns of one to four
// players, the slot bonus that opens each turn, and the play screen.
// The scene's record and the steps the frame loop dispatches; the cards and
// the slot have their own modules (cards.h, slot.h).
#pragma once

enum : int {
    CARD_TAKEN = 0,  // matched and removed: the cell is empty
    CARD_DOWN = 1,   // face down, in play
    CARD_UP = 2,     // turned face up in the current draw
};

enum : int {
    SLOT_OFF = -2,   // all weights zero: no slot in this game
    SLOT_MISS = -1,  // no triple; 0..9 is a triple of that digit
};

constexpr int BOARD_COLUMNS = 10;
constexpr int BOARD_ROWS = 4;
constexpr int PAIR_COUNT = 20;
constexpr int SLOT_WEIGHT_COUNT = 11;
constexpr int REEL_COUNT = 3;

struct CardSlot {
    int value;  // the pair's number 1..20; 0 = no card dealt
    int state;  // CARD_TAKEN, CARD_DOWN or CARD_UP
};

struct PlayScene {
    CardSlot board[BOARD_COLUMNS][BOARD_ROWS];  // [x][y]
    int currentPlayer;  // 1..4
    int hudFont;
    int drawsLeft;
    int cursorX;
    int cursorY;
    int flipCount;   // progress of the current draw, 0..5
    int multiplier;  // 1, 2 or 10
    int cardImage;
    int pairAvailable[PAIR_COUNT];  // [v - 1]: 1 while pair v is on the board
    int cardFont;
    int matchSound;
    int missSound;
    int cursorSound;
    int flipSound;
    int reelStopSound;
    int slotFont;
    int reels[REEL_COUNT];
    int slotWeights[SLOT_WEIGHT_COUNT];
    int reelsStopped;
    int slotOutcome;
    float fade;
    int backgroundImage;
    int music;
    int turnSound;
};

// The scene's steps, by subState.
enum : int {
    PLAY_LOAD = 0,
    PLAY_START_MUSIC = 1,
    PLAY_FADE_IN = 2,
    PLAY_NEXT_DRAW = 3,  // a draw begins; a new turn opens with the slot
    PLAY_SLOT = 4,       // the reels spin until three Enter presses stop them
    PLAY_CARDS = 5,      // the player turns two cards
    PLAY_FADE_OUT = 6,
    PLAY_RELEASE = 7,
};

// The steps, called by the frame loop's dispatch by subState.
void PlayLoad(PlayScene& scene);
void PlayStartMusic(PlayScene& scene);
void PlayFadeIn(PlayScene& scene);
void PlayNextDraw(PlayScene& scene);
void SlotStep(PlayScene& scene);       // in slot.cpp
void CardsTurnStep(PlayScene& scene);  // in cards.cpp
void PlayFadeOut(PlayScene& scene);
void PlayRelease(PlayScene& scene);
// The play screen, after every step.
void PlayDraw(PlayScene& scene);

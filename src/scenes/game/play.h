// The card game scene: the board of 40 cards, the turns of one to four
// players, the slot bonus that opens each turn, and the play screen.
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
    int reels[3];
    int slotWeights[SLOT_WEIGHT_COUNT];
    int reelsStopped;
    int slotOutcome;
    float fade;
    int backgroundImage;
    int music;
    int turnSound;
};

void PlayLoad(PlayScene& scene);
void PlayStartMusic(PlayScene& scene);
void PlayFadeIn(PlayScene& scene);
void PlayNextDraw(PlayScene& scene);
void SlotStep(PlayScene& scene);
void CardsTurnStep(PlayScene& scene);
void PlayFadeOut(PlayScene& scene);
void PlayRelease(PlayScene& scene);
void PlayDraw(PlayScene& scene);

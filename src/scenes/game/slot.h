// The slot bonus that opens each turn: its weights from Slot.txt, the draw of
// an outcome, the spinning reels, the bonus, and their drawing.
#pragma once

struct PlayScene;

enum : int {
    SLOT_OFF = -2,   // all weights zero: no slot in this game
    SLOT_MISS = -1,  // no triple; 0..9 is a triple of that digit
};

constexpr int SLOT_WEIGHT_COUNT = 11;
constexpr int REEL_COUNT = 3;

struct Slot {
    int reels[REEL_COUNT];
    int weights[SLOT_WEIGHT_COUNT];  // outcomes 0..9, then the miss
    int reelsStopped;
    int outcome;  // SLOT_OFF, SLOT_MISS or the digit of a triple
    int reshuffles;  // reshuffles of this game so far, public as the 0 0 0 that brings them
};

// The slot's part of the load step (PlayLoad, after CardsLoad): the weights
// from Slot.txt, its font and sound, the reels, no reshuffle yet, multiplier 1.
void SlotLoad(PlayScene& scene);
// No reel stopped: the load step and the start of every draw (PlayNextDraw).
void SlotReset(PlayScene& scene);
// Draws slotOutcome by the weights. false, leaving it alone, when the slot is
// off (the weights sum to 0). PlayFadeIn and PlayNextDraw.
bool SlotRoll(PlayScene& scene);
// Gives the bonus of slotOutcome, when the third reel stops (SlotStep).
void SlotApply(PlayScene& scene);
// The reels and, once all three stopped, the outcome's message; for PlayDraw.
void SlotDraw(PlayScene& scene);
// The step of PLAY_SLOT: Enter or a click stops the next reel, F12 ends the
// game.
void SlotStep(PlayScene& scene);

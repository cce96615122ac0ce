// The slot bonus that opens each turn: its weights from Slot.txt, the draw of
// an outcome, the spinning reels, the bonus, and their drawing.
#pragma once

#include "scenes/game/play.h"

// Slot.txt in the working directory: eleven decimal integers, the weights of
// the outcomes 0 to 9 (a triple of that digit) and of the miss.
extern const char SLOT_FILE[];
extern const int SLOT_DEFAULT_WEIGHTS[SLOT_WEIGHT_COUNT];

// The slot's part of the load step (PlayLoad, after CardsLoad): the weights
// from Slot.txt, its font and sound, the reels, multiplier 1.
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

// The cards of the game scene: the board and its deal, the cursor, the
// turning and judging of two cards a draw, and their drawing.
#pragma once

#include "scenes/game/play.h"

// The cards' part of the load step (PlayLoad, before SlotLoad): fonts, card
// picture and sounds, the first player, the cursor, a full board and its deal.
void CardsLoad(PlayScene& scene);
// Deals numbers to every face-down cell, each a pair still on the board and
// none on more than two cells; the other cells hold 0. The first deal
// (CardsLoad) and the reshuffle of the slot (SlotApply).
void CardsDeal(PlayScene& scene);
// Moves the cursor to the first face-down cell of the search in direction
// 'L', 'R', 'U' or 'D'; it stays when the search finds none. The key steps
// of CardsTurnStep, and the cursor carried on after a card is turned.
void CursorMove(PlayScene& scene, char direction);
// The first face-down cell in board order (row by row) as the cursor, at the
// start of every draw (PlayNextDraw).
void CursorToFirstCard(PlayScene& scene);
// The cards and the cursor label, for PlayDraw.
void CardsDraw(PlayScene& scene);

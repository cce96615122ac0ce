// Placeholder until the scene is built: its steps do nothing.
#include "scenes/game/play.h"

void PlayLoad(PlayScene&) {}
void PlayStartMusic(PlayScene&) {}
void PlayFadeIn(PlayScene&) {}
void PlayNextDraw(PlayScene&) {}
void SlotStep(PlayScene&) {}
void CardsTurnStep(PlayScene&) {}
void PlayFadeOut(PlayScene&) {}
void PlayRelease(PlayScene&) {}
void PlayDraw(PlayScene&) {}

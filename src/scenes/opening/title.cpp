// Placeholder until the scene is built: its steps do nothing.
#include "scenes/opening/title.h"

void TitleLoad(TitleScene&) {}
void TitleStartMusic(TitleScene&) {}
void TitleFadeIn(TitleScene&) {}
void TitleWaitEnter(TitleScene&) {}
void TitleMenu(TitleScene&) {}
void TitleFadeOut(TitleScene&) {}
void TitleRelease(TitleScene&) {}
void TitleDraw(TitleScene&) {}

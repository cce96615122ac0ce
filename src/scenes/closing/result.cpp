// Placeholder until the scene is built: its steps do nothing.
#include "scenes/closing/result.h"

void ResultLoad(ResultScene&) {}
void ResultStartMusic(ResultScene&) {}
void ResultFadeIn(ResultScene&) {}
void ResultWaitEnter(ResultScene&) {}
void ResultFadeOut(ResultScene&) {}
void ResultRelease(ResultScene&) {}
void ResultDraw(ResultScene&) {}

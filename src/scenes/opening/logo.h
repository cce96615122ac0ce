// The logo scene: the studio's logo fades in while its jingle plays, stands
// until the jingle ends, fades out and hands over to the title.
#pragma once

#include "scenes/opening/title.h"

struct LogoScene {
    float fade;
    int effectSound;
    int logoImage;
    int warmFrame;  // the frames the title has been prepared in (TitleWarm)
    TitleWarmth titleWarmth;
};

// The scene's steps, by subState.
enum : int {
    LOGO_LOAD = 0,
    LOGO_PLAY_SOUND = 1,
    LOGO_FADE_IN = 2,
    LOGO_HOLD = 3,  // until the jingle ends
    LOGO_FADE_OUT = 4,
    LOGO_RELEASE = 5,
};

void LogoLoad(LogoScene& scene);
void LogoPlaySound(LogoScene& scene);
void LogoFadeIn(LogoScene& scene);
void LogoHold(LogoScene& scene);
void LogoFadeOut(LogoScene& scene);
void LogoRelease(LogoScene& scene);
void LogoDraw(LogoScene& scene);

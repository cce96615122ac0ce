// The logo scene: the studio's logo fades in while its jingle plays, stands
// until the jingle ends, fades out and hands over to the title.
#pragma once

struct LogoScene {
    float fade;
    int effectSound;
    int logoImage;
};

void LogoLoad(LogoScene& scene);
void LogoPlaySound(LogoScene& scene);
void LogoFadeIn(LogoScene& scene);
void LogoHold(LogoScene& scene);
void LogoFadeOut(LogoScene& scene);
void LogoRelease(LogoScene& scene);
void LogoDraw(LogoScene& scene);

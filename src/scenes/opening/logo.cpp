#include "scenes/opening/logo.h"

#include "app/state.h"
#include "media/files.h"
#include "platform/lib.h"
#include "scenes/fade.h"

void LogoLoad(LogoScene& scene) {
    scene.fade = 0;
    scene.effectSound = LoadSoundFile(SE_LOGO_JINGLE, 3, -1);
    scene.logoImage = LoadImageFile(IMAGE_LOGO, 0);
    gameState.subState += 1;
}

void LogoPlaySound(LogoScene& scene) {
    PlaySoundHandle(scene.effectSound, 1, 1);
    gameState.subState += 1;
}

void LogoFadeIn(LogoScene& scene) { SceneFadeIn(scene.fade); }

// A jingle that failed to load reports -1; that counts as finished, so a
// missing sound never keeps the logo on screen for ever.
void LogoHold(LogoScene& scene) {
    if (IsSoundPlaying(scene.effectSound) != 1) gameState.subState += 1;
}

void LogoFadeOut(LogoScene& scene) { SceneFadeOut(scene.fade); }

void LogoRelease(LogoScene&) {
    DeleteAllSounds(0);
    DeleteAllImages(0);
    gameState.subState = 0;
    SceneId = SCENE_TITLE;
}

void LogoDraw(LogoScene& scene) {
    BlendWithFade(scene.fade);
    DrawImage(0, 213, scene.logoImage, 1);
}

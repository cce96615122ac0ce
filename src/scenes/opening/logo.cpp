#include "scenes/opening/logo.h"

#include "app/state.h"
#include "media/files.h"
#include "platform/lib.h"
#include "scenes/fade.h"

namespace {

// The logo stands across the screen, in the middle of its height.
constexpr int LOGO_Y = 213;

}  // namespace

void LogoLoad(LogoScene& scene) {
    scene.fade = 0;
    scene.warmFrame = 0;
    scene.effectSound = LoadSoundFile(SE_LOGO_JINGLE, SOUND_BUFFERS, SOUND_NOT_SHARED);
    scene.logoImage = LoadImageFile(IMAGE_LOGO, IMAGE_FLAG_DEFAULT);
    gameState.subState = LOGO_PLAY_SOUND;
}

void LogoPlaySound(LogoScene& scene) {
    PlaySoundHandle(scene.effectSound, SOUND_PLAY_ONCE, SOUND_FROM_START);
    gameState.subState = LOGO_FADE_IN;
}

void LogoFadeIn(LogoScene& scene) {
    TitleWarm(scene.titleWarmth, scene.warmFrame++);
    SceneFadeIn(scene.fade, LOGO_HOLD);
}

// A jingle that failed to load reports -1; that counts as finished, so a
// missing sound never keeps the logo on screen for ever.
void LogoHold(LogoScene& scene) {
    TitleWarm(scene.titleWarmth, scene.warmFrame++);
    if (IsSoundPlaying(scene.effectSound) != 1) gameState.subState = LOGO_FADE_OUT;
}

void LogoFadeOut(LogoScene& scene) { SceneFadeOut(scene.fade, LOGO_RELEASE); }

// The title's fonts made here go too, to be taken back by its load.
void LogoRelease(LogoScene&) { EndScene(SCENE_TITLE); }

void LogoDraw(LogoScene& scene) {
    BlendWithFade(scene.fade);
    DrawImage(0, LOGO_Y, scene.logoImage, DRAW_TRANSPARENT);
}

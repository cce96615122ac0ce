#include "scenes/fade.h"

#include "app/state.h"
#include "platform/lib.h"

bool FadeInStep(float& fade) {
    fade += FADE_STEP;
    if (fade < 255.0f) return false;
    fade = 255.0f;
    return true;
}

namespace {

bool FadeOutDone(float& fade) {
    if (fade > 0.0f) return false;
    fade = 0.0f;
    return true;
}

}  // namespace

bool FadeOutStep(float& fade) {
    fade -= FADE_STEP;
    return FadeOutDone(fade);
}

bool FadeOutStep(float& fade, int music) {
    fade -= FADE_STEP;
    SetSoundVolume(static_cast<int>(fade), music);
    return FadeOutDone(fade);
}

void SceneFadeIn(float& fade) {
    if (FadeInStep(fade)) gameState.subState += 1;
}

void SceneFadeOut(float& fade) {
    if (FadeOutStep(fade)) gameState.subState += 1;
}

void SceneFadeOut(float& fade, int music) {
    if (FadeOutStep(fade, music)) gameState.subState += 1;
}

void BlendWithFade(float fade) { SetBlendMode(1, static_cast<int>(fade)); }

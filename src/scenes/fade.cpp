/*
 * Moves a level the caller owns by one step per call; the scene versions also advance
 * gameState.subState once the end is reached, so they must run once a frame.
 */
#include "scenes/fade.h"

#include "app/state.h"
#include "platform/lib.h"

bool FadeInStep(float& fade) {
    fade += FADE_STEP;
    if (fade < FADE_FULL) return false;
    fade = FADE_FULL;
    return true;
}

namespace {

// Clamps an overshoot: from 1.5 a step gives -2.75, which is stored as 0.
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

void SceneFadeIn(float& fade, int next) {
    if (FadeInStep(fade)) gameState.subState = next;
}

void SceneFadeOut(float& fade, int next) {
    if (FadeOutStep(fade)) gameState.subState = next;
}

void SceneFadeOut(float& fade, int music, int next) {
    if (FadeOutStep(fade, music)) gameState.subState = next;
}

void BlendWithFade(float fade) { SetBlendMode(BLEND_ALPHA, static_cast<int>(fade)); }

// The scene fade that every scene uses: a level from 0 to 255 that moves by
// 4.25 a frame, so each fade takes exactly 60 frames. Drawing under a fade
// blends with the level truncated toward zero.
#pragma once

constexpr float FADE_STEP = 4.25f;
constexpr float FADE_FULL = 255.0f;

// One frame of a fade-in. true once the level has reached 255 (set exactly).
bool FadeInStep(float& fade);
// One frame of a fade-out. true once the level is no longer above 0 (set
// exactly to 0). With music, its volume follows the new level, truncated,
// before the test, so the last call sets 0.
bool FadeOutStep(float& fade);
bool FadeOutStep(float& fade, int music);

// The fade steps of a scene's subState: each sets subState to next, the
// scene's step that follows, when done.
void SceneFadeIn(float& fade, int next);
void SceneFadeOut(float& fade, int next);
void SceneFadeOut(float& fade, int music, int next);

// SetBlendMode(BLEND_ALPHA, level truncated toward zero).
void BlendWithFade(float fade);

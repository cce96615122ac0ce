// The results scene: the players ranked by score under the heading, until
// Enter returns to the title.
#pragma once

struct ResultScene {
    float fade;
    int backgroundImage;
    int music;
    int headingFont;
    int lineFont;
    int rank[4];   // place of player i + 1, recomputed in every draw
    int lineY[4];  // y of player i + 1's line, recomputed in every draw
    int decideSound;
};

// The scene's steps, by subState.
enum : int {
    RESULT_LOAD = 0,
    RESULT_START_MUSIC = 1,
    RESULT_FADE_IN = 2,
    RESULT_WAIT_ENTER = 3,
    RESULT_FADE_OUT = 4,
    RESULT_RELEASE = 5,
};

void ResultLoad(ResultScene& scene);
void ResultStartMusic(ResultScene& scene);
void ResultFadeIn(ResultScene& scene);
void ResultWaitEnter(ResultScene& scene);
void ResultFadeOut(ResultScene& scene);
void ResultRelease(ResultScene& scene);
void ResultDraw(ResultScene& scene);

#include "scenes/closing/result.h"

#include <cstdio>

#include "app/state.h"
#include "media/files.h"
#include "platform/lib.h"
#include "scenes/fade.h"

namespace {

const char* const HEADING_TEXT = N_("結果発表");
constexpr int HEADING_SIZE = 158;
constexpr int LINE_SIZE = 79;
// A game with the computer says which lines are its: smaller, to make room.
constexpr int COMPUTER_GAME_LINE_SIZE = 60;
constexpr int LINE_HEIGHT = 79;
// The line: place, player and score, with ideographic spaces between.
const char* const LINE_FORMAT = N_("%d位　%dP　%04d点");
const char* const COMPUTER_LINE_FORMAT = N_("%d位　%dP CPU　%04d点");

// Places with ties shared (300, 120, 120, 50 give 1, 2, 2, 4), then equal
// lines moved apart so the lines stand in order of score, ties by player.
void RankPlayers(ResultScene& scene) {
    const int n = playerCount;
    for (int i = 0; i < n; ++i) {
        int better = 0;
        for (int k = 0; k < n; ++k)
            if (gameState.scores[k] > gameState.scores[i]) ++better;
        scene.rank[i] = 1 + better;
        scene.lineY[i] = LINE_HEIGHT * scene.rank[i] + LINE_HEIGHT;
    }
    for (int i = 0; i < n - 1; ++i)
        for (int k = i + 1; k < n; ++k)
            if (scene.lineY[k] == scene.lineY[i]) scene.lineY[k] += LINE_HEIGHT;
}

}  // namespace

void ResultLoad(ResultScene& scene) {
    scene.fade = 0;
    scene.backgroundImage = LoadImageFile(IMAGE_RESULT_BG, IMAGE_FLAG_DEFAULT);
    scene.music = LoadSoundFile(BGM_RESULT, SOUND_BUFFERS, SOUND_NOT_SHARED);
    scene.headingFont = CreateGameFont(HEADING_SIZE);
    scene.lineFont = CreateGameFont(ComputerInGame() ? COMPUTER_GAME_LINE_SIZE : LINE_SIZE);
    scene.decideSound = LoadSoundFile(SE_DECIDE, SOUND_BUFFERS, SOUND_NOT_SHARED);
    gameState.subState = RESULT_START_MUSIC;
}

void ResultStartMusic(ResultScene& scene) {
    PlaySoundHandle(scene.music, SOUND_PLAY_LOOP, SOUND_FROM_START);
    gameState.subState = RESULT_FADE_IN;
}

void ResultFadeIn(ResultScene& scene) { SceneFadeIn(scene.fade, RESULT_WAIT_ENTER); }

void ResultWaitEnter(ResultScene& scene) {
    if (!KeyPressed(KEY_RETURN) && !MouseClicked()) return;
    PlaySoundHandle(scene.decideSound, SOUND_PLAY_ONCE, SOUND_FROM_START);
    gameState.subState = RESULT_FADE_OUT;
}

void ResultFadeOut(ResultScene& scene) { SceneFadeOut(scene.fade, scene.music, RESULT_RELEASE); }

void ResultRelease(ResultScene&) {
    EndScene(SCENE_TITLE);
}

void ResultDraw(ResultScene& scene) {
    BlendWithFade(scene.fade);
    DrawImage(0, 0, scene.backgroundImage, DRAW_TRANSPARENT);
    RankPlayers(scene);
    const char* heading = Tr(HEADING_TEXT);
    DrawGameText(CentredX(heading, scene.headingFont), 0, heading, scene.headingFont, ColorOf(COLOR_YELLOW));
    for (int i = 0; i < playerCount; ++i) {
        char line[64];
        const char* format = seatKinds[i] == SEAT_PERSON ? LINE_FORMAT : COMPUTER_LINE_FORMAT;
        std::snprintf(line, sizeof line, Tr(format), scene.rank[i], i + 1, gameState.scores[i]);
        // A game scores at most four digits, so the whole line is measured in every language.
        DrawGameText(CentredX(line, scene.lineFont), scene.lineY[i], line, scene.lineFont, ColorOf(PLAYER_COLOR[i]));
    }
}

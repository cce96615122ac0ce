// The game scene's own steps: loading, music and fades, the start of each
// draw and turn, the end; and the play screen.
#include "scenes/game/play.h"

#include <algorithm>
#include <climits>
#include <iterator>

#include "app/state.h"
#include "media/files.h"
#include "platform/lib.h"
#include "scenes/fade.h"

namespace {

// The music loops, one chosen at random for each game.
const char* const MUSIC_FILES[] = {BGM_GAME_POP, BGM_GAME_SWING, BGM_GAME_CALYPSO, BGM_GAME_CHIP, BGM_GAME_FUNK};

constexpr int HUD_TOP_LINE = 380;
constexpr int HUD_BOTTOM_LINE = 430;

// Players 1 and 2 on the upper line, 3 and 4 on the lower; 2 and 4 follow
// the score before them after the width of one blank.
void PlayDrawScores(PlayScene& scene) {
    for (int player = 1; player <= playerCount; ++player) {
        const int x = player % 2 == 1 ? 0
                                      : TextWidthWithFont(NumberTextOf(scene.scoreGapTexts[player - 1], "%dP:%04d ",
                                                                       player - 1, gameState.scores[player - 2]),
                                                          TEXT_WHOLE, scene.hudFont, TEXT_HORIZONTAL);
        const int y = player <= 2 ? HUD_TOP_LINE : HUD_BOTTOM_LINE;
        const char* text = NumberTextOf(scene.scoreTexts[player - 1], "%dP:%04d", player, gameState.scores[player - 1]);
        DrawGameText(x, y, text, scene.hudFont, ColorOf(PLAYER_COLOR[player - 1]));
    }
}

// In a game with the computer, which seats it plays: a tag a seat above the
// board, between the reels and the turn.
constexpr int SEATS_X = 170;
constexpr int SEATS_Y = 8;
constexpr int SEATS_SIZE = 16;  // a size the glyph sheet holds
constexpr int SEATS_GAP = 10;
const char* const COMPUTER_TAG = N_("%dP:CPU");

void PlayDrawSeats(PlayScene& scene) {
    int x = SEATS_X;
    for (int player = 1; player <= playerCount; ++player) {
        const char* tag = NumberTextOf(scene.seatTexts[player - 1],
                                       seatKinds[player - 1] == SEAT_PERSON ? "%dP" : Tr(COMPUTER_TAG), player);
        DrawGameText(x, SEATS_Y, tag, scene.seatFont, ColorOf(PLAYER_COLOR[player - 1]));
        x += TextWidthWithFont(tag, TEXT_WHOLE, scene.seatFont, TEXT_HORIZONTAL) + SEATS_GAP;
    }
}

}  // namespace

void PlayLoad(PlayScene& scene) {
    scene.fade = 0;
    scene.backgroundImage = LoadImageFile(IMAGE_PLAY_BG, IMAGE_FLAG_DEFAULT);
    scene.turnSound = LoadSoundFile(SE_TURN, SOUND_BUFFERS, SOUND_NOT_SHARED);
    scene.music = LoadSoundFile(MUSIC_FILES[RandomInt(static_cast<int>(std::size(MUSIC_FILES)) - 1)], SOUND_BUFFERS,
                                SOUND_NOT_SHARED);
    CardsLoad(scene);
    SlotLoad(scene);
    for (int& score : gameState.scores) score = 0;
    scene.board.flipCount = 0;
    scene.drawsLeft = 1;
    scene.seatFont = -1;
    if (ComputerInGame()) {
        scene.seatFont = CreateGameFont(SEATS_SIZE);
        std::fill(std::begin(scene.computerHold), std::end(scene.computerHold), 0);
        ComputersStart(scene, static_cast<uint32_t>(RandomInt(INT_MAX - 1)));
    }
    gameState.subState = PLAY_START_MUSIC;
}

void PlayComputerKeys(PlayScene& scene) {
    // Before the load step the record is the last game's, or none.
    if (!ComputerInGame() || gameState.subState == PLAY_LOAD) return;
    HoldComputerKeys(ComputersFrame(scene), scene.computerHold);
    if (seatKinds[scene.currentPlayer - 1] == SEAT_PERSON) return;
    for (int key : {KEY_RETURN, KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN})
        gameState.keyHoldFrames[key] = scene.computerHold[key];
    gameState.mouseClicked = 0;
}

void PlaySeatChanged(PlayScene& scene, int seat) {
    if (gameState.subState == PLAY_LOAD) return;
    ComputerTakesSeat(scene, seat, static_cast<uint32_t>(RandomInt(INT_MAX - 1)));
    // A game of people only has kept the last game's counters.
    std::fill(std::begin(scene.computerHold), std::end(scene.computerHold), 0);
    if (ComputerInGame() && scene.seatFont < 0) scene.seatFont = CreateGameFont(SEATS_SIZE);
}

void PlayStartMusic(PlayScene& scene) {
    PlaySoundHandle(scene.music, SOUND_PLAY_LOOP, SOUND_FROM_START);
    gameState.subState = PLAY_FADE_IN;
}

// The reels spin through the whole fade-in, and F12 at the slot ends the game
// from here too. The first turn shows the outcome of the last roll.
void PlayFadeIn(PlayScene& scene) {
    if (FadeInStep(scene.fade)) gameState.subState = SlotRoll(scene) ? PLAY_SLOT : PLAY_CARDS;
    if (SlotRoll(scene)) SlotStep(scene);
}

// A player with no draws left passes the turn, and the new turn opens with
// the slot; a player with draws left from a bonus draws again at once.
void PlayNextDraw(PlayScene& scene) {
    if (scene.drawsLeft == 0) {
        scene.currentPlayer = scene.currentPlayer % playerCount + 1;
        PlaySoundHandle(scene.turnSound, SOUND_PLAY_ONCE, SOUND_FROM_START);
    }
    scene.board.flipCount = 0;
    CursorToFirstCard(scene);
    SlotReset(scene);
    if (SlotRoll(scene) && scene.drawsLeft == 0) {
        gameState.subState = PLAY_SLOT;
    } else {
        gameState.subState = PLAY_CARDS;
        if (scene.drawsLeft == 0) scene.drawsLeft = 1;
    }
}

void PlayFadeOut(PlayScene& scene) { SceneFadeOut(scene.fade, scene.music, PLAY_RELEASE); }

void PlayRelease(PlayScene&) {
    EndScene(SCENE_RESULT);
}

void PlayDraw(PlayScene& scene) {
    const int step = gameState.subState;
    if (step == PLAY_FADE_IN || step == PLAY_FADE_OUT) BlendWithFade(scene.fade);
    DrawImage(0, 0, scene.backgroundImage, DRAW_TRANSPARENT);
    const char* turnLabel = NumberTextOf(scene.turnText, Tr("TURN:%dP"), scene.currentPlayer);
    const uint32_t playerColor = ColorOf(PLAYER_COLOR[scene.currentPlayer - 1]);
    DrawGameText(RightAlignedX(turnLabel, scene.hudFont), 0, turnLabel, scene.hudFont, playerColor);
    SlotDraw(scene);
    CardsDraw(scene);
    PlayDrawScores(scene);
    if (scene.seatFont >= 0) PlayDrawSeats(scene);
    // While the slot decides them, the multiplier and the draws are unknown.
    const bool known = step == PLAY_NEXT_DRAW || step >= PLAY_CARDS;
    const char* multiplierText = known ? NumberTextOf(scene.multiplierText, Tr("得点:%02d倍"), scene.multiplier)
                                       : Tr("得点:??倍");
    const char* drawsText = known ? NumberTextOf(scene.drawsText, Tr("残り:%02d回"), scene.drawsLeft) : Tr("残り:??回");
    DrawGameText(RightAlignedX(multiplierText, scene.hudFont), HUD_TOP_LINE, multiplierText, scene.hudFont,
                 playerColor);
    DrawGameText(RightAlignedX(drawsText, scene.hudFont), HUD_BOTTOM_LINE, drawsText, scene.hudFont, playerColor);
}

// A soak of the whole game: the real frame loop, headless, with random keys
// and a pointer that moves and clicks at random (now and then off the
// picture) for many frames, through the title, the card game, the results and the
// staff credits. The board invariant and the game record's ranges are
// checked after every frame body of the card game. Run under the sanitizer
// build it looks for memory and undefined-behaviour faults too.
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "app/game.h"
#include "app/scenes.h"
#include "board.h"
#include "platform/headless.h"
#include "support/replay.h"

#ifndef SOAK_FRAMES
#error "SOAK_FRAMES is set by the build"
#endif

namespace {

// The keys the scenes read, with how often each changes state in a frame:
// Enter often enough to go through the menus, stop reels and turn cards; S
// often enough to reach the staff credits from the short-lived menu now and
// then; F12 rarely enough that games last.
const struct {
    int code;
    double flip;
} KEYS[] = {
    {KEY_RETURN, 0.3}, {KEY_LEFT, 0.05}, {KEY_RIGHT, 0.08}, {KEY_UP, 0.05}, {KEY_DOWN, 0.05},
    {KEY_BACK, 0.01},  {KEY_S, 0.05},    {KEY_F12, 0.0004},
};

struct Soak {
    std::mt19937 random{20261215};
    std::mt19937 pointerRandom{20261216};  // its own, so the keys stay as they were
    int pointerX = -1, pointerY = -1;
    uint8_t down[256] = {};
    long frames = 0;
    long gameFrames = 0;
    int games = 0;
    int scenesSeen = 0;  // bit per SceneId
    int drawsEnded = 0;
    std::string fault;
};

void RandomKeys(uint8_t keys[256], void* user) {
    Soak& soak = *static_cast<Soak*>(user);
    std::uniform_real_distribution<double> chance(0, 1);
    for (const auto& k : KEYS)
        if (chance(soak.random) < k.flip) soak.down[k.code] ^= 1;
    std::copy(std::begin(soak.down), std::end(soak.down), keys);
}

// A move in one frame of ten, a click where the pointer is in one of
// twenty-five.
void RandomPointer(MouseSample* sample, void* user) {
    Soak& soak = *static_cast<Soak*>(user);
    std::uniform_real_distribution<double> chance(0, 1);
    std::uniform_int_distribution<int> x(-40, SCREEN_WIDTH + 40), y(-40, SCREEN_HEIGHT + 40);
    const bool moved = chance(soak.pointerRandom) < 0.1;
    if (moved) {
        soak.pointerX = x(soak.pointerRandom);
        soak.pointerY = y(soak.pointerRandom);
    }
    *sample = {soak.pointerX, soak.pointerY, moved, chance(soak.pointerRandom) < 0.04};
}

std::string RangeFault(const PlayScene& s) {
    if (s.board.cursorX < 0 || s.board.cursorX >= BOARD_COLUMNS || s.board.cursorY < 0 || s.board.cursorY >= BOARD_ROWS) return "cursor";
    if (s.currentPlayer < 1 || s.currentPlayer > playerCount) return "player";
    if (s.board.flipCount < 0 || s.board.flipCount > 5 || s.drawsLeft < 0 || s.drawsLeft > 3) return "draw";
    if (s.slot.reelsStopped < 0 || s.slot.reelsStopped > 3) return "reels stopped";
    for (int reel : s.slot.reels)
        if (reel < 0 || reel > 9) return "reel digit";
    for (int score : gameState.scores)
        if (score < 0 || score > 2100) return "score";
    return "";
}

void AfterFrame(const SceneRecords& scenes, int ran, void* user) {
    Soak& soak = *static_cast<Soak*>(user);
    if (++soak.frames >= SOAK_FRAMES) HeadlessRequestQuit();
    soak.scenesSeen |= 1 << ran;
    if (ran != SCENE_GAME || !soak.fault.empty()) return;
    const PlayScene& play = scenes.play;
    soak.gameFrames += 1;
    soak.games += gameState.subState == PLAY_START_MUSIC;
    soak.drawsEnded += gameState.subState == PLAY_NEXT_DRAW;
    std::string fault = BoardFault(play);
    if (fault.empty()) fault = RangeFault(play);
    if (!fault.empty()) soak.fault = "frame " + std::to_string(gameState.frameCounter) + ": " + fault;
}

TEST(Soak, RandomKeysAcrossTheWholeGameKeepTheBoardSound) {
    ReplayDir dir;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    // Every outcome of the slot as likely as the miss.
    dir.Write("Slot.txt", "1 1 1 1 1 1 1 1 1 1 1\n");

    Soak soak;
    HeadlessSetSeed(7);
    HeadlessSetKeyboard(RandomKeys, &soak);
    HeadlessSetMouse(RandomPointer, &soak);
    const FrameHooks hooks{AfterFrame, nullptr, &soak};
    EXPECT_EQ(GameMain(&hooks, DISPLAY_ASK), 0);
    std::filesystem::current_path(previous);

    EXPECT_EQ(soak.fault, "");
    EXPECT_EQ(soak.frames, SOAK_FRAMES);
    const int allScenes = (1 << SCENE_LOGO) | (1 << SCENE_TITLE) | (1 << SCENE_GAME) | (1 << SCENE_RESULT);
    EXPECT_EQ(soak.scenesSeen & allScenes, allScenes);
    EXPECT_GT(soak.games, 1);
    EXPECT_GT(soak.gameFrames, SOAK_FRAMES / 2);
    std::printf("soak: %ld frames, %ld in %d games, %d draws ended, scenes seen %#x\n", soak.frames,
                soak.gameFrames, soak.games, soak.drawsEnded, soak.scenesSeen);
}

}  // namespace

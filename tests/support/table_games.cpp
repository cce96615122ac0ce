/*
 * Drives card games frame by frame by calling the game scene's own step functions, picked by
 * gameState.subState. The folder is entered first and Slot.txt written there; a game is then
 * started and run until its release step sets ended, or until a frame limit stops it. Seats,
 * scores and the current step live in globals, so games run one after another and a match reads
 * the scores before starting the next.
 */
#include "support/table_games.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/headless.h"
#include "platform/lib.h"

namespace {

std::filesystem::path folder, previous;

// A frame that took longer than this is timed again, on copies, and its best
// time counts: a frame the system preempted is not thinking.
constexpr double RETIME_NS = 2000;
// With the first timing, a slow frame is measured six times at most.
constexpr int RETIMES = 5;

double ThinkNs(PlayScene& scene, uint32_t* keys) {
    const auto start = std::chrono::steady_clock::now();
    *keys = ComputersFrame(scene);
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

void EnterTableFolder() {
    // mkdtemp fills in the X's in place, hence a string of its own. The link's name is relative,
    // so it is made after the change of directory.
    std::string name = (std::filesystem::temp_directory_path() / "potemaru-table-XXXXXX").string();
    if (!mkdtemp(name.data())) std::abort();
    folder = name;
    previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    std::filesystem::create_directory_symlink(std::string(POTEMARU_BINARY_DIR) + "/media", "media");
}

void LeaveTableFolder() {
    EndLibrary();
    // The working directory moves out before the folder is removed. remove_all deletes the media
    // link itself and does not follow it into the built media.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
}

void WriteSlotWeights(const std::string& text) { std::ofstream(folder / "Slot.txt") << text; }

void StartTableGame(TableGame& game, const std::vector<int>& seats, uint32_t seed) {
    EndLibrary();
    HeadlessSetSeed(seed);
    InitLibrary();
    gameState = GameState{};
    SceneId = SCENE_GAME;
    playerCount = static_cast<int32_t>(seats.size());
    // Seats beyond the players are reset too, so no computer player of an earlier game stays
    // behind in seatKinds.
    for (int seat = 0; seat < SEAT_COUNT; ++seat)
        seatKinds[seat] = seat < playerCount ? seats[static_cast<size_t>(seat)] : SEAT_PERSON;
    game = TableGame{};
    PlayLoad(game.scene);
    // The product wraps at 32 bits: seed 0 gives 12345 and seed 1 gives 2654448106, so
    // neighbouring games get computer seeds far apart.
    ComputersStart(game.scene, seed * 2654435761u + 12345u);
}

uint32_t TableGameFrame(TableGame& game) {
    PlayScene& scene = game.scene;
    // Taken before the computers think, so that a retimed frame can start from the same state. The
    // repeats work on a copy and their keys are dropped; the scene itself thinks once.
    const Computers before = scene.computers;
    uint32_t keys;
    double ns = ThinkNs(scene, &keys);
    // A frame of 2500 ns that takes 1800 ns on the second try counts as 1800, and the loop stops
    // there.
    for (int r = 0; r < RETIMES && ns > RETIME_NS; ++r) {
        PlayScene copy = scene;
        copy.computers = before;
        uint32_t again;
        ns = std::min(ns, ThinkNs(copy, &again));
    }
    game.thinkNs += ns;
    game.thinkMaxNs = std::max(game.thinkMaxNs, ns);

    HoldComputerKeys(keys, gameState.keyHoldFrames);
    gameState.frameCounter += 1;
    game.frames += 1;
    const int flipsBefore = scene.board.flipCount;
    switch (gameState.subState) {
        case PLAY_START_MUSIC: PlayStartMusic(scene); break;
        case PLAY_FADE_IN: PlayFadeIn(scene); break;
        case PLAY_NEXT_DRAW: PlayNextDraw(scene); break;
        case PLAY_SLOT: SlotStep(scene); break;
        case PLAY_CARDS:
            CardsTurnStep(scene);
            // Counts the step that brings the flipped cards to two; later frames with both still
            // open add nothing. currentPlayer starts at 1, draws at 0.
            if (flipsBefore < 2 && scene.board.flipCount >= 2) game.draws[scene.currentPlayer - 1] += 1;
            break;
        case PLAY_FADE_OUT: PlayFadeOut(scene); break;
        case PLAY_RELEASE:
            PlayRelease(scene);
            game.ended = true;
            break;
        default: break;
    }
    return keys;
}

// The limit is on the game's frames since its start, not on those of this call.
bool PlayTableGame(TableGame& game, long maxFrames) {
    while (!game.ended && game.frames < maxFrames) TableGameFrame(game);
    return game.ended;
}

Match PlayMatch(int stronger, int weaker, int games, uint32_t firstSeed, long maxFrames) {
    Match match;
    for (int g = 0; g < games; ++g) {
        // Game 0 seats the stronger player first, game 1 second, and so on; the scores below are
        // read back by the same flag.
        const bool swapped = g % 2 == 1;
        TableGame game;
        StartTableGame(game, swapped ? std::vector<int>{weaker, stronger} : std::vector<int>{stronger, weaker},
                       firstSeed + static_cast<uint32_t>(g));
        if (!PlayTableGame(game, maxFrames)) {
            // An unended game adds nothing to the scores, draws, frames or times.
            match.unended += 1;
            continue;
        }
        const int strongerScore = gameState.scores[swapped ? 1 : 0], weakerScore = gameState.scores[swapped ? 0 : 1];
        match.strongerWins += strongerScore > weakerScore;
        match.ties += strongerScore == weakerScore;
        match.draws += game.draws[0] + game.draws[1];
        match.frames += game.frames;
        match.thinkNs += game.thinkNs;
        match.thinkMaxNs = std::max(match.thinkMaxNs, game.thinkMaxNs);
    }
    return match;
}

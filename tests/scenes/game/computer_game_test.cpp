// Whole games with the computer at the table: four computers chosen in the
// menu and left alone to the results, through the runner; and one person
// against three computers by the keys alone, through the real frame loop in
// a process of its own, where the person's keys on the computers' turns
// change nothing.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/game.h"
#include "app/scenes.h"
#include "platform/headless.h"
#include "scenes/opening/title.h"
#include "support/replay.h"

namespace {

// Frames within which a game at the computer's pace ends.
constexpr int GAME_FRAMES = 60000;

bool Emptied(const Json& line) {
    const Json& cells = line["game"]["board"];
    for (size_t i = 0; i < 40; ++i)
        if (cells[i][1].i() != CARD_TAKEN) return false;
    return true;
}

// The menu: Enter at the title, the fourth entry, every seat the computer's.
const char FOUR_COMPUTERS[] =
    "300 press RETURN\n310 press DOWN\n320 press DOWN\n330 press DOWN\n"
    "340 press RIGHT\n350 press RIGHT\n360 press RIGHT\n370 press RIGHT\n380 press RETURN\n";

TEST(ComputerGame, FourComputersAloneFromTheMenuToTheResults) {
    ReplayDir dir;
    dir.LinkMedia();
    const ReplayResult r = dir.Run(FOUR_COMPUTERS, {"--seed", "11", "--frames", std::to_string(GAME_FRAMES)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(dir.Read("Seats.txt").find("entry 4 CCCC"), std::string::npos) << dir.Read("Seats.txt");
    const int results = r.FirstFrame([](const Json& f) { return f["scene"].i() == SCENE_RESULT; });
    ASSERT_GT(results, 0) << "the computers never reached the results";
    const Json& last = r.Frame(results - 1);
    EXPECT_EQ(last["players"].i(), 4);
    EXPECT_TRUE(Emptied(last)) << "the game ended before the board was empty";
    // Every turn was played: each seat had the turn.
    bool played[5] = {};
    for (int f = 1; f < results; ++f)
        if (r.Frame(f)["ran"].i() == SCENE_GAME && r.Frame(f).Has("game")) played[r.Frame(f)["game"]["player"].i()] = true;
    EXPECT_TRUE(played[1] && played[2] && played[3] && played[4]);
}

// The seats by the pointer: a click on a seat's tag gives that seat to the
// computer and chooses no entry; a click on the hint above the menu is the
// next strength. A Seats.txt with lines that say nothing is read for what
// it says, in one line on stderr.
TEST(ComputerGame, ClicksOnTheSeatsChangeThemAndADamagedSeatsFileIsReadForWhatItSays) {
    ReplayDir dir;
    dir.LinkMedia();
    dir.Write("Seats.txt", "strength 1\nentry 3 PXC\nnonsense\nentry 4 PPPC\n");
    // The third entry's third tag (from x 452 + 2 * 46), then the hint (y 330).
    const ReplayResult r = dir.Run("300 press RETURN\n320 click 560 431\n340 click 320 338\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.Read("Seats.txt"), "strength 2\nentry 1 P\nentry 2 PP\nentry 3 PPC\nentry 4 PPPC\n");
    EXPECT_NE(r.err.find("Seats.txt"), std::string::npos) << r.err;
    // Still in the menu: neither click chose an entry.
    EXPECT_EQ(r.Frame(360)["scene"].i(), SCENE_TITLE);
    EXPECT_EQ(r.Frame(360)["sub"].i(), TITLE_MENU);
}

// A person at seat 1 who plays by the keys alone: Enter at the title, the
// fourth entry of the menu, and on their own turn Enter every few frames,
// which stops the reels and turns the card under the cursor. With noise they
// also press Enter and the cursor keys on the computers' turns.
struct Person {
    bool noise = false;
    const SceneRecords* scenes = nullptr;  // from the frame hook
    int frame = 0;
    int results = 0;       // the frame the results began, 0 before
    bool emptied = false;  // the board was empty when they did
    uint64_t digest = 14695981039346656037ull;  // FNV-1a over the game's state, frame by frame
};

constexpr int BEAT = 8;  // a press every BEAT frames, down for one

void PersonKeys(uint8_t keys[256], void* user) {
    Person& p = *static_cast<Person*>(user);
    if (!p.scenes || ++p.frame % BEAT != 0) return;
    const int sub = gameState.subState;
    if (SceneId == SCENE_TITLE && sub == TITLE_WAIT_ENTER) keys[KEY_RETURN] = 1;
    if (SceneId == SCENE_TITLE && sub == TITLE_MENU) keys[p.scenes->title.cursor < 3 ? KEY_DOWN : KEY_RETURN] = 1;
    if (SceneId != SCENE_GAME) return;
    const bool mine = p.scenes->play.currentPlayer == 1;
    if (mine || p.noise) keys[KEY_RETURN] = 1;
    if (!mine && p.noise) keys[p.frame / BEAT % 2 ? KEY_LEFT : KEY_DOWN] = 1;
}

void Mix(uint64_t& digest, int value) {
    for (int shift = 0; shift < 32; shift += 8)
        digest = (digest ^ (static_cast<uint32_t>(value) >> shift & 0xFF)) * 1099511628211ull;
}

void Watch(const SceneRecords& scenes, int dispatched, void* user) {
    Person& p = *static_cast<Person*>(user);
    p.scenes = &scenes;
    if (dispatched == SCENE_GAME) {
        const PlayScene& s = scenes.play;
        for (int value : {gameState.subState, s.currentPlayer, s.drawsLeft, s.multiplier, s.board.cursorX,
                          s.board.cursorY, s.board.flipCount, gameState.scores[0], gameState.scores[1],
                          gameState.scores[2], gameState.scores[3]})
            Mix(p.digest, value);
        for (const auto& column : s.board.cells)
            for (const CardSlot& cell : column) Mix(p.digest, cell.value * 4 + cell.state);
    }
    if (SceneId == SCENE_RESULT && p.results == 0) {
        p.results = p.frame;
        p.emptied = true;
        for (const auto& column : scenes.play.board.cells)
            for (const CardSlot& cell : column) p.emptied = p.emptied && cell.state == CARD_TAKEN;
        HeadlessRequestQuit();
    }
    if (p.frame > GAME_FRAMES) HeadlessRequestQuit();
}

// One game of the person against three strong computers, in a process of its
// own (the game's state lasts for a process's life).
Person PlayAgainstThree(const ReplayDir& dir, bool noise) {
    Person p;
    p.noise = noise;
    int out[2];
    if (pipe(out) != 0) return p;
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        if (chdir(dir.path().c_str()) != 0) _exit(1);
        HeadlessSetSeed(5);
        HeadlessSetKeyboard(PersonKeys, &p);
        const FrameHooks hooks = {Watch, nullptr, &p};
        GameMain(&hooks, DISPLAY_WINDOW);
        _exit(write(out[1], &p, sizeof p) == static_cast<ssize_t>(sizeof p) ? 0 : 1);
    }
    close(out[1]);
    Person got;
    const bool read_ = read(out[0], &got, sizeof got) == static_cast<ssize_t>(sizeof got);
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(read_ && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    got.scenes = nullptr;
    return got;
}

TEST(ComputerGame, OnePersonAgainstThreeComputersByTheKeysAloneAndTheirTurnsAreTheirs) {
    ReplayDir dir;
    dir.LinkMedia();
    dir.Write("Seats.txt", "strength 3\nentry 4 PCCC\n");
    const Person quiet = PlayAgainstThree(dir, false);
    ASSERT_GT(quiet.results, 0) << "the game never reached the results";
    EXPECT_TRUE(quiet.emptied) << "the game ended before the board was empty";
    // The same seed and the same keys give the same game; the person's keys
    // on the computers' turns change nothing in it.
    EXPECT_EQ(PlayAgainstThree(dir, false).digest, quiet.digest);
    const Person noisy = PlayAgainstThree(dir, true);
    EXPECT_EQ(noisy.digest, quiet.digest) << "a person's keys acted on a computer's turn";
    EXPECT_EQ(noisy.results, quiet.results);
}

}  // namespace

// The slot, called directly: Slot.txt and its bad forms, the draw of an
// outcome by the weights, the reels and the bonus.
#include <unistd.h>

#include <array>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "app/state.h"
#include "board.h"
#include "scenes/game/cards.h"
#include "scenes/game/slot.h"
#include "support/replay.h"

namespace {

using Weights = std::array<int, SLOT_WEIGHT_COUNT>;

// The first ten weights belong to the triples of 0 to 9 and the last to the miss. The ten add up
// to 1000 against 2000 for the miss, so one roll in three is a triple.
const Weights DEFAULTS = {150, 75, 125, 75, 125, 75, 125, 50, 125, 75, 2000};
// Has to hold the numbers of DEFAULTS in the same order, one to a line, because a created file is
// compared with this text byte for byte.
const char DEFAULT_FILE[] = "150\n75\n125\n75\n125\n75\n125\n50\n125\n75\n2000\n";

class Slot : public ::testing::Test {
protected:
    void SetUp() override {
        // gameState is global, so without this the keys and subState of one test would reach the
        // next.
        gameState = GameState{};
        scene = PlayScene{};
        scene.currentPlayer = 1;
        previous = std::filesystem::current_path();
        // SlotLoad takes no path, so the test has to stand in its own folder for dir.Write and the
        // load to mean the same Slot.txt.
        std::filesystem::current_path(dir.path());
    }
    // Runs before the fixture's members are destroyed, so the process has left the folder by the
    // time dir goes.
    void TearDown() override { std::filesystem::current_path(previous); }

    // Loads anew at each call, so an outcome read right after it is the one this load set.
    Weights LoadedWeights() {
        SlotLoad(scene);
        Weights w;
        std::copy(std::begin(scene.slot.weights), std::end(scene.slot.weights), w.begin());
        return w;
    }

    // Goes around the file, so what SlotLoad does to bad or negative numbers does not apply here.
    void SetWeights(const Weights& w) { std::copy(w.begin(), w.end(), scene.slot.weights); }

    // One frame of the slot step at subState step, with Enter pressed or not.
    void Step(bool enter, int step = PLAY_SLOT) {
        gameState.subState = step;
        // A count of 1 is a fresh press. It is cleared after the step, so two calls with enter are
        // two presses, not one held key.
        gameState.keyHoldFrames[KEY_RETURN] = enter ? 1 : 0;
        SlotStep(scene);
        gameState.keyHoldFrames[KEY_RETURN] = 0;
    }

    ReplayDir dir;
    std::filesystem::path previous;
    PlayScene scene;
};

TEST_F(Slot, MissingFileIsCreatedWithTheDefaultsAndReadAtEveryLoad) {
    EXPECT_EQ(LoadedWeights(), DEFAULTS);
    EXPECT_EQ(dir.Read("Slot.txt"), DEFAULT_FILE);
    EXPECT_EQ(scene.slot.outcome, SLOT_MISS) << "before the first roll";
    EXPECT_EQ(scene.multiplier, 1);
    EXPECT_EQ(scene.slot.reelsStopped, 0);

    // Spaces, a tab and a line break all separate numbers, and a plus sign is accepted. The second
    // load must see this text, not the weights of the first.
    dir.Write("Slot.txt", "1 2 3\n4\t5 6 7 8 9 10 +11 12");
    EXPECT_EQ(LoadedWeights(), (Weights{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})) << "extra numbers are ignored";
}

TEST_F(Slot, BadFilesGiveTheDefaultsAndAreLeftAsTheyAre) {
    // In order: nothing at all, ten numbers, a letter in sixth place, two endings that are no
    // whole number, a sum one above the largest int, a single number too big for an int, and three
    // numbers that fit alone but add up to 3000000000.
    const char* const bad[] = {
        "",
        "1 2 3 4 5 6 7 8 9 10\n",
        "1 2 3 4 5 x 7 8 9 10 11\n",
        "1 2 3 4 5 6 7 8 9 10 .5",
        "1 2 3 4 5 6 7 8 9 10 -",
        "2147483647 1 0 0 0 0 0 0 0 0 0\n",
        "99999999999999999999 0 0 0 0 0 0 0 0 0 0\n",
        "1000000000 1000000000 1000000000 0 0 0 0 0 0 0 0\n",
    };
    for (const char* contents : bad) {
        dir.Write("Slot.txt", contents);
        EXPECT_EQ(LoadedWeights(), DEFAULTS) << contents;
        EXPECT_EQ(dir.Read("Slot.txt"), contents);
        EXPECT_EQ(scene.slot.outcome, SLOT_MISS);
    }
}

TEST_F(Slot, FileThatCanBeNeitherReadNorCreatedGivesTheDefaults) {
    // The link points into a folder that does not exist, so opening it to read fails and so does
    // creating the file through it. This needs no file permissions, which would not stop root.
    std::filesystem::create_symlink("no-such-folder/Slot.txt", dir.File("Slot.txt"));
    EXPECT_EQ(LoadedWeights(), DEFAULTS);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("Slot.txt")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("no-such-folder")));
}

TEST_F(Slot, NegativeWeightsCountAsZero) {
    // With the negatives at zero the sum is 0, and there is nothing to draw from: the load turns
    // the slot off and a roll returns false.
    dir.Write("Slot.txt", "-5 0 0 0 0 0 0 0 0 0 -2147483648\n");
    EXPECT_EQ(LoadedWeights(), Weights{});
    EXPECT_EQ(scene.slot.outcome, SLOT_OFF);
    EXPECT_FALSE(SlotRoll(scene));
    EXPECT_EQ(scene.slot.outcome, SLOT_OFF) << "left alone";

    // The -100 must not be taken off the sum, which stays 3, so triple 7 is the one possible
    // result.
    dir.Write("Slot.txt", "-100 0 0 0 0 0 0 3 0 0 0\n");
    EXPECT_EQ(LoadedWeights(), (Weights{0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0}));
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(SlotRoll(scene));
        ASSERT_EQ(scene.slot.outcome, 7);
    }
    // The sum may reach the largest int but not pass it. The -1 counts as zero and does not lower
    // it.
    dir.Write("Slot.txt", "2147483647 0 0 0 0 0 0 0 0 0 -1\n");
    EXPECT_EQ(LoadedWeights(), (Weights{2147483647, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})) << "the largest sum";
    EXPECT_TRUE(SlotRoll(scene));
    EXPECT_EQ(scene.slot.outcome, 0);
}

TEST_F(Slot, RollDrawsOnlyOutcomesWithWeight) {
    for (int only = 0; only < SLOT_WEIGHT_COUNT; ++only) {
        Weights w{};
        // Runs from 1 for outcome 0 to 10001 for the miss, so both a range of a single value and
        // wide ones are drawn from.
        w[static_cast<size_t>(only)] = 1 + only * 1000;
        SetWeights(w);
        for (int i = 0; i < 50; ++i) {
            ASSERT_TRUE(SlotRoll(scene));
            ASSERT_EQ(scene.slot.outcome, only == 10 ? SLOT_MISS : only);
        }
    }
    // Neighbours of zero weights, at the ends and between.
    SetWeights({0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 1});
    // The weights add up to 4, so 1 and the miss each come up in a quarter of the rolls and 9 in
    // half. In 400 rolls a missing one is practically ruled out.
    std::set<int> seen;
    for (int i = 0; i < 400; ++i) {
        ASSERT_TRUE(SlotRoll(scene));
        seen.insert(scene.slot.outcome);
    }
    EXPECT_EQ(seen, (std::set<int>{1, 9, SLOT_MISS}));
}

TEST_F(Slot, ReelsSpinAndStopOnTheOutcomeOneEnterAtATime) {
    scene.slot.reels[0] = 9;
    scene.slot.reels[1] = 0;
    scene.slot.reels[2] = 5;
    scene.slot.outcome = 4;
    scene.drawsLeft = 0;
    Step(true, PLAY_FADE_IN);
    EXPECT_EQ(scene.slot.reelsStopped, 0) << "no stop during the fade-in";
    // Each reel moves on by one digit a frame and wraps from 9 to 0, also while the picture fades
    // in.
    EXPECT_EQ((std::array<int, 3>{scene.slot.reels[0], scene.slot.reels[1], scene.slot.reels[2]}), (std::array<int, 3>{0, 1, 6}));
    Step(true);
    EXPECT_EQ(scene.slot.reelsStopped, 1);
    EXPECT_EQ(scene.slot.reels[0], 4) << "the first reel shows the triple's digit";
    Step(false);
    EXPECT_EQ(scene.slot.reels[0], 4);
    // From 1 by way of 2: the second reel also moved in the frame that stopped the first.
    EXPECT_EQ(scene.slot.reels[1], 3);
    Step(true);
    Step(false);
    EXPECT_EQ(gameState.subState, PLAY_SLOT);
    Step(true);
    EXPECT_EQ((std::array<int, 3>{scene.slot.reels[0], scene.slot.reels[1], scene.slot.reels[2]}), (std::array<int, 3>{4, 4, 4}));
    // The third stop applies the bonus of triple 4 in the same step and leaves the slot.
    EXPECT_EQ(gameState.subState, PLAY_CARDS);
    EXPECT_EQ(scene.multiplier, 2);
    EXPECT_EQ(scene.drawsLeft, 1);
}

// A miss keeps what the reels show, except that the third reel never makes a
// triple: when the first two stopped on the same digit it is drawn again.
TEST_F(Slot, MissNeverShowsATriple) {
    for (int digit = 0; digit < 10; ++digit) {
        for (int third = 0; third < 10; ++third) {
            for (int second : {digit, (digit + 1) % 10}) {
                scene.slot.outcome = SLOT_MISS;
                scene.slot.reelsStopped = 2;
                scene.slot.reels[0] = digit;
                scene.slot.reels[1] = second;
                scene.slot.reels[2] = third;
                Step(true);
                // With 4 and 4 standing, a third reel at 3 would move on to 4 and complete a
                // triple. The new digit is free otherwise, so the test can rule out just that one.
                if (second == digit) EXPECT_NE(scene.slot.reels[2], digit);
                else EXPECT_EQ(scene.slot.reels[2], (third + 1) % 10) << "kept";
                EXPECT_EQ(gameState.subState, PLAY_CARDS);
                EXPECT_EQ(scene.multiplier, 1);
                EXPECT_EQ(scene.drawsLeft, 1);
            }
        }
    }
    scene.slot.outcome = SLOT_MISS;
    scene.slot.reelsStopped = 0;
    scene.slot.reels[0] = 3;
    Step(true);
    EXPECT_EQ(scene.slot.reels[0], 4) << "the first reel keeps the digit it shows";
}

TEST_F(Slot, F12EndsTheGameAtTheSlot) {
    // Set directly, since Step handles Enter alone. The next SetUp clears it.
    gameState.keyHoldFrames[KEY_F12] = 1;
    SlotStep(scene);
    EXPECT_EQ(gameState.subState, PLAY_FADE_OUT);
}

TEST_F(Slot, EachOutcomeGivesItsBonus) {
    const struct {
        int outcome, multiplier, draws;
    } cases[] = {
        {SLOT_MISS, 1, 1}, {0, 1, 1}, {1, 1, 2}, {2, 2, 1}, {3, 1, 2}, {4, 2, 1},
        {5, 1, 2},         {6, 2, 1}, {7, 10, 3}, {8, 2, 1}, {9, 1, 2},
    };
    for (const auto& c : cases) {
        scene.slot.outcome = c.outcome;
        // No outcome gives 99, so a field that SlotApply failed to set would show.
        scene.multiplier = 99;
        scene.drawsLeft = 99;
        SlotApply(scene);
        EXPECT_EQ(scene.multiplier, c.multiplier) << c.outcome;
        EXPECT_EQ(scene.drawsLeft, c.draws) << c.outcome;
    }
    scene.slot.outcome = SLOT_OFF;
    SlotApply(scene);
    EXPECT_EQ(scene.multiplier, 1) << "unchanged";
}

TEST_F(Slot, TripleZeroReshufflesTheFaceDownCards) {
    const char* const rows[BOARD_ROWS] = {"ab..c.....", "....d.....", "a...b..d..", "...c......"};
    std::set<std::string> boards;
    for (int i = 0; i < 20; ++i) {
        SetBoard(scene, rows);
        // Column 5 of row 0 is empty in rows. The reshuffle has to clear the number there, or it
        // would turn up among the empty cells checked below.
        scene.board.cells[5][0].value = 9;  // a matched pair's number left in its cell
        scene.slot.outcome = 0;
        SlotApply(scene);
        const std::string board = BoardText(scene);
        boards.insert(board);
        EXPECT_EQ(board.find('?'), std::string::npos) << board;
        for (int y = 0; y < BOARD_ROWS; ++y)
            for (int x = 0; x < BOARD_COLUMNS; ++x) {
                // A line of the text is ten cells and a line break, hence 11. Cards may change
                // places among themselves, but an empty cell stays empty.
                EXPECT_EQ(board[static_cast<size_t>(y * 11 + x)] == '.', rows[y][x] == '.') << board;
                if (rows[y][x] == '.') {
                    EXPECT_EQ(scene.board.cells[x][y].value, 0);
                }
            }
    }
    EXPECT_GT(boards.size(), 1u);
}

}  // namespace

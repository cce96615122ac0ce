// The computer players: on tables set by hand, what a mind turns (a pair it
// remembers, nothing it knew before a reshuffle, only cards its cursor can
// reach); in whole games through the scene's steps, that it never peeks at a
// face-down card, presses only its keys at a person's pace, ends every game,
// and plays at its strength.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/state.h"
#include "board.h"
#include "scenes/game/computer.h"
#include "support/table_games.h"

namespace {

constexpr int CELLS = BOARD_COLUMNS * BOARD_ROWS;
// Longer than any game of the computers' takes: the slowest, two weak
// players with the slot on, need about 20,000 frames.
constexpr long MAX_GAME_FRAMES = 150000;

CardSlot& At(PlayScene& scene, int cell) { return scene.board.cells[cell % BOARD_COLUMNS][cell / BOARD_COLUMNS]; }
int CellOf(int x, int y) { return x + BOARD_COLUMNS * y; }

// A table set by hand: player 1 a person, player 2 the strong computer, the
// game at the cards.
class Table : public ::testing::Test {
protected:
    void SetUp() override {
        gameState = GameState{};
        playerCount = 2;
        std::fill(std::begin(seatKinds), std::end(seatKinds), SEAT_PERSON);
        seatKinds[1] = SEAT_STRONG;
        scene = PlayScene{};
        scene.currentPlayer = 1;
        scene.drawsLeft = 1;
        scene.multiplier = 1;
        gameState.subState = PLAY_CARDS;
    }

    void Start(const char* const (&rows)[BOARD_ROWS], uint32_t seed) {
        SetBoard(scene, rows);
        ComputersStart(scene, seed);
    }

    // In the person's turn the card at cell lies face up for a frame, then
    // face down again; the minds watch.
    void Show(int cell) {
        At(scene, cell).state = CARD_UP;
        EXPECT_EQ(ComputersFrame(scene), 0u) << "a person's turn";
        At(scene, cell).state = CARD_DOWN;
        EXPECT_EQ(ComputersFrame(scene), 0u);
    }

    // The computer's draw from the first face-down card until both its cards
    // are up: the cells in the order it turned them. keys gets every frame's.
    std::vector<int> ComputerDraw(std::vector<uint32_t>* keys = nullptr) {
        scene.currentPlayer = 2;
        scene.board.flipCount = 0;
        CursorToFirstCard(scene);
        std::vector<int> turned;
        for (int frame = 0; frame < 2000 && scene.board.flipCount < 3; ++frame) {
            const uint32_t held = ComputersFrame(scene);
            if (keys) keys->push_back(held);
            HoldComputerKeys(held, gameState.keyHoldFrames);
            gameState.frameCounter += 1;
            CardsTurnStep(scene);
            for (int c = 0; c < CELLS; ++c)
                if (At(scene, c).state == CARD_UP && std::find(turned.begin(), turned.end(), c) == turned.end())
                    turned.push_back(c);
        }
        EXPECT_EQ(scene.board.flipCount, 3) << "the draw did not end: " << BoardText(scene);
        return turned;
    }

    PlayScene scene;
};

const char* const FULL_BOARD[BOARD_ROWS] = {"abcdefghij", "klmnopqrst", "tsrqponmlk", "jihgfedcba"};

TEST_F(Table, StrongTurnsAPairItSawWhereverTheCardsLie) {
    const int pairs[][2] = {{CellOf(0, 0), CellOf(9, 3)}, {CellOf(5, 1), CellOf(4, 2)}, {CellOf(9, 1), CellOf(0, 2)}};
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        for (const auto& pair : pairs) {
            SetUp();
            Start(FULL_BOARD, seed);
            Show(CellOf(3, 0));  // a card without its mate
            Show(pair[0]);
            Show(CellOf(7, 3));
            Show(pair[1]);
            const std::vector<int> turned = ComputerDraw();
            EXPECT_EQ(std::set<int>(turned.begin(), turned.end()), std::set<int>(pair, pair + 2)) << "seed " << seed;
        }
    }
}

// After a reshuffle the strong mind, which draws no chance for what it sees,
// plays exactly as one with the same seed that never saw a card.
TEST_F(Table, AfterAReshuffleNothingSeenBeforeCounts) {
    std::set<int> firstCards;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SetUp();
        Start(FULL_BOARD, seed);
        for (int cell : {CellOf(0, 0), CellOf(9, 3), CellOf(2, 0), CellOf(7, 3)}) Show(cell);
        scene.slot.outcome = 0;
        SlotApply(scene);
        ASSERT_EQ(scene.slot.reshuffles, 1);
        const PlayScene reshuffled = scene;
        std::vector<uint32_t> keys, freshKeys;
        const std::vector<int> turned = ComputerDraw(&keys);

        scene = reshuffled;
        ComputersStart(scene, seed);
        const std::vector<int> freshTurned = ComputerDraw(&freshKeys);
        EXPECT_EQ(keys, freshKeys) << "seed " << seed;
        EXPECT_EQ(turned, freshTurned) << "seed " << seed;
        firstCards.insert(turned[0]);
    }
    EXPECT_GT(firstCards.size(), 4u) << "a card it knows nothing of, chosen at random";
}

// Four cards on the corners of a rectangle hold the cursor while all four
// are face down: the pair it remembers outside is out of reach, so the first
// card is a corner. Once that is up the cursor gets out: the second card is
// the mate it remembers, or a card it does not know, never one it knows to
// differ.
TEST_F(Table, WhatTheCursorCannotReachIsNeverChosen) {
    const char* const rows[BOARD_ROWS] = {"a....b....", "b....c....", ".a.d......", "..c.d....."};
    const std::set<int> corners = {CellOf(0, 0), CellOf(5, 0), CellOf(0, 1), CellOf(5, 1)};
    const int seenA = CellOf(1, 2), seenC = CellOf(2, 3);
    std::set<int> firstCards;
    for (uint32_t seed = 1; seed <= 16; ++seed) {
        SetUp();
        Start(rows, seed);
        for (int cell : {seenA, seenC, CellOf(3, 2), CellOf(4, 3)}) Show(cell);
        const std::vector<int> turned = ComputerDraw();
        ASSERT_EQ(turned.size(), 2u);
        EXPECT_TRUE(corners.count(turned[0])) << "seed " << seed;
        const int number = At(scene, turned[0]).value;
        const int mate = number == 1 ? seenA : number == 3 ? seenC : -1;
        if (mate >= 0) {
            EXPECT_EQ(turned[1], mate) << "seed " << seed;
        } else {
            EXPECT_TRUE(corners.count(turned[1])) << "seed " << seed;
        }
        firstCards.insert(turned[0]);
    }
    EXPECT_EQ(firstCards, corners) << "any corner may come first";
}

TEST(ComputerKeys, HoldCountersOfTheFiveKeysOnly) {
    int32_t hold[256] = {};
    hold[KEY_F12] = 7;
    hold[KEY_ESCAPE] = 3;
    const uint32_t all =
        COMPUTER_KEY_ENTER | COMPUTER_KEY_LEFT | COMPUTER_KEY_RIGHT | COMPUTER_KEY_UP | COMPUTER_KEY_DOWN;
    HoldComputerKeys(all, hold);
    HoldComputerKeys(all, hold);
    for (int code : {KEY_RETURN, KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN}) EXPECT_EQ(hold[code], 2) << code;
    HoldComputerKeys(COMPUTER_KEY_UP, hold);
    EXPECT_EQ(hold[KEY_UP], 3);
    for (int code : {KEY_RETURN, KEY_LEFT, KEY_RIGHT, KEY_DOWN}) EXPECT_EQ(hold[code], 0) << code;
    int others = 0;
    for (int code = 0; code < 256; ++code)
        if (code != KEY_UP && code != KEY_F12 && code != KEY_ESCAPE) others += hold[code];
    EXPECT_EQ(others, 0);
    EXPECT_EQ(hold[KEY_F12], 7) << "left to the keyboard";
    EXPECT_EQ(hold[KEY_ESCAPE], 3);
}

// Whole games in a folder of their own.
class Games : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnterTableFolder(); }
    static void TearDownTestSuite() { LeaveTableFolder(); }
};

// A game played to its end, every frame's keys kept.
struct Played {
    TableGame game;
    std::vector<uint32_t> keys;
};

void Play(Played& played, const std::vector<int>& seats, uint32_t seed) {
    StartTableGame(played.game, seats, seed);
    while (!played.game.ended && played.game.frames < MAX_GAME_FRAMES)
        played.keys.push_back(TableGameFrame(played.game));
}

bool BoardEmpty(const PlayScene& scene) {
    for (const auto& column : scene.board.cells)
        for (const CardSlot& cell : column)
            if (cell.state != CARD_TAKEN) return false;
    return true;
}

// The setups of the whole-game tests, each played with a few seeds.
const struct Seating {
    const char* slot;
    std::vector<int> seats;
} SETUPS[] = {
    {SLOT_OFF_WEIGHTS, {SEAT_STRONG}},
    {SLOT_DEFAULT_WEIGHTS, {SEAT_STRONG, SEAT_MEDIUM}},
    {SLOT_DEFAULT_WEIGHTS, {SEAT_WEAK, SEAT_STRONG}},
    {"1 1 1 1 1 1 1 1 1 1 1\n", {SEAT_MEDIUM, SEAT_WEAK, SEAT_STRONG}},
    {SLOT_DEFAULT_WEIGHTS, {SEAT_PERSON, SEAT_STRONG}},
};

// Run a game, keep its keys; replay it with the same seed, and at frame k
// give the face-down cards no one has seen face up since the deal each
// other's numbers (the pairs stay pairs). Every key up to the frame in which
// one of those cards is turned up is the same: the minds never knew them.
TEST_F(Games, NumbersOfUnseenCardsChangeNoKeyBeforeTheyAreSeen) {
    int cuts = 0, framesCompared = 0, differedAfterReveal = 0;
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        const Seating& setup = SETUPS[seed % 4];
        WriteSlotWeights(setup.slot);
        Played first;
        Play(first, setup.seats, seed);
        ASSERT_TRUE(first.game.ended);
        const long length = first.game.frames;
        for (const double at : {0.1, 0.45, 0.8}) {
            const long k = static_cast<long>(at * static_cast<double>(length));
            TableGame game;
            StartTableGame(game, setup.seats, seed);
            bool seen[CELLS] = {};
            int reshuffles = 0;
            // The frames before k: the same game, as a replay must be.
            for (long frame = 0; frame < k; ++frame) {
                ASSERT_EQ(TableGameFrame(game), first.keys[static_cast<size_t>(frame)]) << "seed " << seed;
                if (game.scene.slot.reshuffles != reshuffles) std::fill(std::begin(seen), std::end(seen), false);
                reshuffles = game.scene.slot.reshuffles;
                for (int c = 0; c < CELLS; ++c) seen[c] |= At(game.scene, c).state == CARD_UP;
            }
            std::vector<int> unseen;
            for (int c = 0; c < CELLS; ++c)
                if (At(game.scene, c).state == CARD_DOWN && !seen[c]) unseen.push_back(c);
            std::vector<int> numbers;
            for (int c : unseen) numbers.push_back(At(game.scene, c).value);
            std::mt19937 random(seed);
            std::shuffle(numbers.begin(), numbers.end(), random);
            std::vector<int> changed;
            for (size_t i = 0; i < unseen.size(); ++i) {
                if (At(game.scene, unseen[i]).value != numbers[i]) changed.push_back(unseen[i]);
                At(game.scene, unseen[i]).value = numbers[i];
            }
            ASSERT_EQ(BoardFault(game.scene), "");
            if (changed.size() < 2) continue;
            cuts += 1;
            bool revealed = false;
            long frame = k;
            for (; !game.ended && frame < static_cast<long>(first.keys.size()) && !revealed; ++frame) {
                ASSERT_EQ(TableGameFrame(game), first.keys[static_cast<size_t>(frame)])
                    << "seed " << seed << ", numbers changed at frame " << k << ", now frame " << frame;
                framesCompared += 1;
                // A reshuffle deals the numbers anew, as in the first game.
                if (game.scene.slot.reshuffles != reshuffles) changed.clear();
                for (int c : changed) revealed |= At(game.scene, c).state == CARD_UP;
            }
            if (!revealed) continue;
            bool differs = false;
            for (; !game.ended && !differs && frame < MAX_GAME_FRAMES; ++frame)
                differs = TableGameFrame(game) != (frame < length ? first.keys[static_cast<size_t>(frame)] : 0);
            differedAfterReveal += differs || game.frames != length;
        }
    }
    EXPECT_GT(cuts, 50);
    EXPECT_GT(framesCompared, 20000);
    EXPECT_GT(differedAfterReveal, 0) << "once seen, the changed numbers change the game";
}

// One frame down, then up, and only Enter and the cursor keys: the game's
// hold counter is 1 for every press. The pace: cursor keys a few frames
// apart, a pause on the card before it is turned, a longer look at the pair
// before the closing Enter, the reels stopped one by one with pauses.
TEST_F(Games, KeysArePressesAtAPersonsPace) {
    const uint32_t ours =
        COMPUTER_KEY_ENTER | COMPUTER_KEY_LEFT | COMPUTER_KEY_RIGHT | COMPUTER_KEY_UP | COMPUTER_KEY_DOWN;
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        const Seating& setup = SETUPS[seed % 4];
        WriteSlotWeights(setup.slot);
        TableGame game;
        StartTableGame(game, setup.seats, seed);
        uint32_t last = 0;
        long lastPress = -100, lastCardEvent = -100, reelsShown = -100;
        int reels = 0;
        while (!game.ended && game.frames < MAX_GAME_FRAMES) {
            const int step = gameState.subState, flips = game.scene.board.flipCount;
            const long frame = game.frames;
            const uint32_t keys = TableGameFrame(game);
            ASSERT_EQ(keys & ~ours, 0u);
            ASSERT_LE(__builtin_popcount(keys), 1) << "one key at a time";
            ASSERT_TRUE(keys == 0 || last == 0) << "let go the frame after, frame " << frame;
            ASSERT_EQ(gameState.keyHoldFrames[KEY_F12], 0);
            for (int code : {KEY_RETURN, KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN})
                ASSERT_LE(gameState.keyHoldFrames[code], 1) << "a press, frame " << frame;
            if (keys != 0) {
                EXPECT_GE(frame - lastPress, 6) << "frame " << frame;
                lastPress = frame;
            }
            if (step == PLAY_SLOT && keys == COMPUTER_KEY_ENTER) {
                EXPECT_GE(frame - reelsShown, 20) << "a pause before each reel, frame " << frame;
                reels += 1;
                reelsShown = frame;
            }
            if (step == PLAY_CARDS && keys == COMPUTER_KEY_ENTER) {
                EXPECT_GE(frame - lastCardEvent, flips < 2 ? 15 : 40)
                    << (flips < 2 ? "a pause on the card" : "a look at the pair") << ", frame " << frame;
            }
            if (step == PLAY_CARDS && keys != 0) lastCardEvent = frame;
            if (gameState.subState == PLAY_SLOT && step != PLAY_SLOT) reelsShown = frame;
            last = keys;
        }
        EXPECT_TRUE(game.ended);
        if (std::string(setup.slot) != SLOT_OFF_WEIGHTS) {
            EXPECT_GT(reels, 0);
        }
    }
}

// The turn of a person's seat gets no key; nor does a game of people only
// that follows a game of the computer's.
TEST_F(Games, PeoplesTurnsGetNoKeys) {
    WriteSlotWeights(SLOT_DEFAULT_WEIGHTS);
    Played played;
    StartTableGame(played.game, {SEAT_PERSON, SEAT_STRONG}, 3);
    for (int frame = 0; frame < 3000; ++frame) ASSERT_EQ(TableGameFrame(played.game), 0u) << frame;
    EXPECT_EQ(gameState.subState, PLAY_SLOT) << "the person has not stopped the reels";

    Play(played, {SEAT_STRONG}, 3);
    ASSERT_TRUE(played.game.ended);
    std::fill(std::begin(seatKinds), std::end(seatKinds), SEAT_PERSON);
    PlayLoad(played.game.scene);
    played.game.ended = false;
    for (int frame = 0; frame < 3000; ++frame) ASSERT_EQ(TableGameFrame(played.game), 0u) << frame;
    EXPECT_EQ(gameState.subState, PLAY_SLOT);
}

// Same seed, same game; every game ends with the board empty.
TEST_F(Games, EveryGameEndsWithTheBoardEmpty) {
    for (uint32_t seed = 100; seed < 130; ++seed) {
        const Seating& setup = SETUPS[seed % std::size(SETUPS)];
        if (setup.seats[0] == SEAT_PERSON) continue;
        WriteSlotWeights(setup.slot);
        Played first, again;
        Play(first, setup.seats, seed);
        EXPECT_TRUE(first.game.ended) << "seed " << seed;
        EXPECT_TRUE(BoardEmpty(first.game.scene)) << "seed " << seed;
        Play(again, setup.seats, seed);
        EXPECT_EQ(first.keys, again.keys) << "seed " << seed;
    }
}

// The strong player alone with the slot off plays the greedy strategy with
// perfect memory, which clears n pairs in (3 - 2 ln 2) n + 7/8 - 2 ln 2
// draws on average (Velleman and Warrington, 2013), 31.76 for twenty; the
// standard deviation is about one draw.
TEST_F(Games, StrongAloneTakesTheDrawsOfPerfectMemory) {
    WriteSlotWeights(SLOT_OFF_WEIGHTS);
    const double expected = (3 - 2 * std::log(2.0)) * PAIR_COUNT + 7.0 / 8 - 2 * std::log(2.0);
    double sum = 0;
    const int games = 200;
    for (int g = 0; g < games; ++g) {
        TableGame game;
        StartTableGame(game, {SEAT_STRONG}, 30000u + static_cast<uint32_t>(g));
        ASSERT_TRUE(PlayTableGame(game, MAX_GAME_FRAMES)) << "game " << g;
        EXPECT_GE(game.draws[0], PAIR_COUNT);
        sum += game.draws[0];
    }
    EXPECT_NEAR(sum / games, expected, 0.4);
}

// Two players, the slot at its defaults: the share of games the stronger
// one wins on points.
double StrongerWins(int stronger, int weaker, int games) {
    WriteSlotWeights(SLOT_DEFAULT_WEIGHTS);
    const Match match = PlayMatch(stronger, weaker, games, 40000, MAX_GAME_FRAMES);
    EXPECT_EQ(match.unended, 0);
    return static_cast<double>(match.strongerWins) / games;
}

TEST_F(Games, EachStrengthBeatsTheOneBelow) {
    EXPECT_GE(StrongerWins(SEAT_STRONG, SEAT_WEAK, 100), 0.85);
    EXPECT_GE(StrongerWins(SEAT_STRONG, SEAT_MEDIUM, 100), 0.65);
    EXPECT_GE(StrongerWins(SEAT_MEDIUM, SEAT_WEAK, 100), 0.75);
}

}  // namespace

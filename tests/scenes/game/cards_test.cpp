// The cards of the game scene, called directly: the deal and the reshuffle,
// the cursor searches, and the three Enter presses of a draw.
#include <map>
#include <set>
#include <utility>

#include <gtest/gtest.h>

#include "app/state.h"
#include "board.h"
#include "scenes/game/cards.h"

namespace {

class Cards : public ::testing::Test {
protected:
    void SetUp() override {
        gameState = GameState{};
        playerCount = 1;
        scene = PlayScene{};
        scene.currentPlayer = 1;
        scene.drawsLeft = 1;
        scene.multiplier = 1;
        gameState.subState = PLAY_CARDS;
    }

    // One frame of the card step with key pressed (hold counter 1).
    void Press(int key) {
        gameState.keyHoldFrames[key] = 1;
        gameState.frameCounter += 1;
        CardsTurnStep(scene);
        gameState.keyHoldFrames[key] = 0;
    }

    std::pair<int, int> Cursor() const { return {scene.board.cursorX, scene.board.cursorY}; }

    PlayScene scene;
};

// Each number that stands on a face-down cell, with how many cells hold it.
std::map<int, int> FaceDownNumbers(const PlayScene& scene) {
    std::map<int, int> copies;
    for (const auto& column : scene.board.cells)
        for (const CardSlot& cell : column)
            if (cell.state == CARD_DOWN) copies[cell.value] += 1;
    return copies;
}

TEST_F(Cards, FirstDealPutsEveryNumberOnTwoFaceDownCells) {
    std::set<std::string> boards;
    for (int deal = 0; deal < 50; ++deal) {
        CardsLoad(scene);
        const std::map<int, int> copies = FaceDownNumbers(scene);
        ASSERT_EQ(copies.size(), 20u) << BoardText(scene);
        for (const auto& [number, count] : copies) {
            EXPECT_GE(number, 1);
            EXPECT_LE(number, 20);
            EXPECT_EQ(count, 2) << number;
        }
        for (int available : scene.board.pairAvailable) EXPECT_EQ(available, 1);
        EXPECT_EQ(Cursor(), std::make_pair(0, 0));
        EXPECT_EQ(scene.currentPlayer, 1);
        boards.insert(BoardText(scene));
    }
    EXPECT_GT(boards.size(), 45u) << "deals differ";
}

TEST_F(Cards, ReshuffleMovesTheNumbersLeftAmongTheFaceDownCells) {
    const struct {
        const char* rows[4];
        int pairsLeft;
    } cases[] = {
        {{"a.........", "..........", "..........", ".........a"}, 1},
        {{"q.........", "..........", "..........", ".........q"}, 1},
        {{"ab..c.....", "....t.....", "a...b..t..", "...c......"}, 4},
        {{"abcdefghij", "klmnopqrs.", "abcdefghij", "klmnopqrs."}, 19},
    };
    for (const auto& c : cases) {
        for (int round = 0; round < 20; ++round) {
            SetBoard(scene, c.rows);
            const PlayScene before = scene;
            CardsDeal(scene);
            const std::map<int, int> copies = FaceDownNumbers(scene);
            EXPECT_EQ(static_cast<int>(copies.size()), c.pairsLeft) << BoardText(scene);
            for (const auto& [number, count] : copies) {
                EXPECT_EQ(scene.board.pairAvailable[number - 1], 1) << "a matched pair came back: " << number;
                EXPECT_EQ(count, 2) << number;
            }
            for (int x = 0; x < BOARD_COLUMNS; ++x)
                for (int y = 0; y < BOARD_ROWS; ++y) {
                    EXPECT_EQ(scene.board.cells[x][y].state, before.board.cells[x][y].state);
                    if (scene.board.cells[x][y].state == CARD_TAKEN) {
                        EXPECT_EQ(scene.board.cells[x][y].value, 0);
                    }
                }
        }
    }
}

// Face-down cards of pairs that are gone, or more than the pairs left can
// fill: the deal ends, and the cards it could not fill are no pair.
TEST_F(Cards, DealOnABrokenBoardEndsAndItsBlankCardsNeverMatch) {
    SetBoard(scene, {"aabb......", "..........", "..........", ".........."});
    scene.board.pairAvailable[0] = 0;
    scene.board.pairAvailable[1] = 0;
    CardsDeal(scene);
    EXPECT_EQ(BoardText(scene), "????....../........../........../..........");

    SetBoard(scene, {"aabb......", "..........", "..........", ".........."});
    scene.board.pairAvailable[1] = 0;
    CardsDeal(scene);
    EXPECT_EQ(BoardText(scene), "aa??....../........../........../..........");

    scene.board.cursorX = 2;
    Press(KEY_RETURN);
    Press(KEY_RETURN);
    EXPECT_EQ(gameState.scores[0], 0);
    Press(KEY_RETURN);
    EXPECT_EQ(BoardText(scene), "aa??....../........../........../..........") << "turned back, not taken";
    EXPECT_EQ(gameState.subState, PLAY_NEXT_DRAW);
}

TEST_F(Cards, CursorSearchesEachDirectionWithWrapAround) {
    const struct {
        const char* rows[4];
        int x, y;
        char direction;
        int toX, toY;
    } cases[] = {
        // R: the rest of the row, wrapping, then the rows below from the
        // column right of the cursor, the bottom row wrapping to the top.
        {{"a...a.....", "..........", "..........", ".........."}, 0, 0, 'R', 4, 0},
        {{"a...a.....", "..........", "..........", ".........."}, 4, 0, 'R', 0, 0},
        {{"....a.....", "a......a..", "..........", ".........."}, 4, 0, 'R', 7, 1},
        {{"....a.....", "..........", "....a.....", ".........."}, 4, 0, 'R', 4, 0},
        {{"..a.......", "..........", "..........", ".....a...."}, 5, 3, 'R', 2, 0},
        // L: the rest of the row to the left, wrapping, then the rows above,
        // the top row wrapping to the bottom.
        {{"..........", "..........", "aa......a.", ".........."}, 1, 2, 'L', 0, 2},
        {{"..........", "..........", ".a......a.", ".........."}, 1, 2, 'L', 8, 2},
        {{"..........", ".a...a....", "...a......", ".........."}, 3, 2, 'L', 1, 1},
        {{"...a......", ".....a....", "..........", ".....a...."}, 3, 0, 'L', 5, 3},
        // D: the rest of the column downwards, wrapping, then the columns to
        // the right from the row below the cursor, never the cursor's row.
        {{"..a.......", "..a.......", "..a.......", ".........."}, 2, 2, 'D', 2, 0},
        {{"...a......", "....a.....", "..a.......", ".........."}, 2, 2, 'D', 3, 0},
        {{"..........", "..........", "..a..a....", ".........."}, 2, 2, 'D', 2, 2},
        {{"..........", "........a.", "..........", "a........."}, 8, 1, 'D', 0, 3},
        // U: the rest of the column upwards, wrapping, then the columns to
        // the left from the row above the cursor.
        {{"..a.......", "..a.......", "..........", "..a......."}, 2, 1, 'U', 2, 0},
        {{"..a.......", "..........", "..........", "..a......."}, 2, 0, 'U', 2, 3},
        {{".a........", "..a.......", "a.........", ".a........"}, 2, 1, 'U', 1, 0},
        {{"..........", "..........", "a.........", ".........a"}, 0, 2, 'U', 9, 3},
        // Nothing else face down: the cursor stays.
        {{"..........", "..........", "....a.....", ".........."}, 4, 2, 'R', 4, 2},
        {{"..........", "..........", "....a.....", ".........."}, 4, 2, 'L', 4, 2},
        {{"..........", "..........", "....a.....", ".........."}, 4, 2, 'U', 4, 2},
        {{"..........", "..........", "....a.....", ".........."}, 4, 2, 'D', 4, 2},
        // Face-up cards and empty cells are passed over.
        {{"aA.a......", "..........", "..........", ".........."}, 0, 0, 'R', 3, 0},
    };
    for (const auto& c : cases) {
        SetBoard(scene, c.rows);
        scene.board.cursorX = c.x;
        scene.board.cursorY = c.y;
        CursorMove(scene, c.direction);
        EXPECT_EQ(Cursor(), std::make_pair(c.toX, c.toY))
            << c.direction << " from (" << c.x << "," << c.y << ") on " << BoardText(scene);
    }
}

// Four cards on the corners of a rectangle whose rows and columns hold no
// other card: from a corner every search finds another corner first.
TEST_F(Cards, RectangleOfFourCardsHoldsTheCursor) {
    SetBoard(scene, {"a....b....", "..c....d..", "....e...f.", "..d....c.."});
    const std::set<std::pair<int, int>> corners = {{2, 1}, {7, 1}, {2, 3}, {7, 3}};
    std::set<std::pair<int, int>> reached = {{2, 1}};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& from : std::set<std::pair<int, int>>(reached)) {
            for (char direction : {'L', 'R', 'U', 'D'}) {
                scene.board.cursorX = from.first;
                scene.board.cursorY = from.second;
                CursorMove(scene, direction);
                grew |= reached.insert(Cursor()).second;
            }
        }
    }
    EXPECT_EQ(reached, corners);
}

TEST_F(Cards, MatchScoresAtTheSecondCardAndLeavesAtTheClosingEnter) {
    SetBoard(scene, {"abcabc....", "..........", "..........", ".........."});
    playerCount = 2;
    scene.currentPlayer = 2;
    scene.multiplier = 2;
    Press(KEY_RETURN);
    EXPECT_EQ(BoardText(scene), "Abcabc..../........../........../..........");
    EXPECT_EQ(Cursor(), std::make_pair(1, 0)) << "carried on to the next card";
    EXPECT_EQ(scene.board.flipCount, 1);
    EXPECT_EQ(scene.drawsLeft, 1);
    Press(KEY_RIGHT);
    Press(KEY_RIGHT);
    EXPECT_EQ(Cursor(), std::make_pair(3, 0));
    Press(KEY_RETURN);
    EXPECT_EQ(BoardText(scene), "AbcAbc..../........../........../..........");
    EXPECT_EQ(scene.board.flipCount, 3);
    EXPECT_EQ(scene.drawsLeft, 0);
    EXPECT_EQ(gameState.scores[1], 2) << "pair 1 at multiplier 2";
    EXPECT_EQ(gameState.scores[0], 0);
    EXPECT_EQ(scene.board.pairAvailable[0], 0);
    EXPECT_EQ(gameState.subState, PLAY_CARDS);
    Press(KEY_RETURN);
    EXPECT_EQ(BoardText(scene), ".bc.bc..../........../........../..........");
    EXPECT_EQ(gameState.scores[1], 2) << "counted once";
    EXPECT_EQ(gameState.subState, PLAY_NEXT_DRAW);
}

TEST_F(Cards, MissTurnsBothCardsBackAtTheClosingEnter) {
    SetBoard(scene, {".bc.bc....", "..........", "..........", ".........."});
    scene.board.cursorX = 1;
    Press(KEY_RETURN);
    Press(KEY_RETURN);
    EXPECT_EQ(BoardText(scene), ".BC.bc..../........../........../..........");
    EXPECT_EQ(scene.drawsLeft, 0);
    EXPECT_EQ(scene.board.flipCount, 3);
    EXPECT_EQ(gameState.scores[0], 0);
    Press(KEY_RETURN);
    EXPECT_EQ(BoardText(scene), ".bc.bc..../........../........../..........");
    EXPECT_EQ(gameState.subState, PLAY_NEXT_DRAW);
}

TEST_F(Cards, LastPairEndsTheGame) {
    SetBoard(scene, {"..........", "..........", "..........", "........tt"});
    scene.board.cursorX = 8;
    scene.board.cursorY = 3;
    scene.multiplier = 10;
    for (int i = 0; i < 3; ++i) Press(KEY_RETURN);
    EXPECT_EQ(BoardText(scene), "........../........../........../..........");
    EXPECT_EQ(gameState.scores[0], 200);
    EXPECT_EQ(gameState.subState, PLAY_FADE_OUT);
}

// After the first card, the R search never looks at the cursor's column in
// other rows: with the other cards all there, the cursor stays on the card
// just turned, and Enter there turns nothing.
TEST_F(Cards, EnterOnTheCardJustTurnedDoesNothing) {
    SetBoard(scene, {"...a......", "...b......", "...a......", "...b......"});
    scene.board.cursorX = 3;
    Press(KEY_RETURN);
    EXPECT_EQ(Cursor(), std::make_pair(3, 0));
    const PlayScene before = scene;
    Press(KEY_RETURN);
    EXPECT_EQ(BoardText(scene), BoardText(before));
    EXPECT_EQ(scene.board.flipCount, 1);
    EXPECT_EQ(scene.drawsLeft, 1);
    EXPECT_EQ(gameState.subState, PLAY_CARDS);
    Press(KEY_DOWN);
    Press(KEY_DOWN);
    Press(KEY_RETURN);
    EXPECT_EQ(gameState.scores[0], 1) << "the second card is the other 1";
    EXPECT_EQ(scene.drawsLeft, 0);
}

TEST_F(Cards, F12EndsTheGameMidDraw) {
    SetBoard(scene, {"ab........", "..........", "..........", "........ab"});
    Press(KEY_RETURN);
    Press(KEY_F12);
    EXPECT_EQ(gameState.subState, PLAY_FADE_OUT);
    EXPECT_EQ(scene.board.flipCount, 1);
}

}  // namespace

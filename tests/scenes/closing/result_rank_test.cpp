// The results' ranking: shared places, lines spread in order of score.
#include <gtest/gtest.h>

#include "app/state.h"
#include "scenes/closing/result.h"

// Sets the global player count and scores, has ResultDraw work on a fresh scene, and compares the
// rank and line position it leaves there for each player taking part.
TEST(ResultRanking, PlacesAreSharedAndLinesSpread) {
    // A rank is one more than the number of players with a higher score, so 300, 120, 120, 50
    // gives 1, 2, 2, 4. Equal scores still get separate lines, 79 apart, in player order.
    const struct {
        int players;
        int scores[4];
        int rank[4];
        int lineY[4];
    } cases[] = {
        {1, {42}, {1}, {158}},
        {4, {300, 120, 120, 50}, {1, 2, 2, 4}, {158, 237, 316, 395}},
        {3, {120, 300, 120}, {2, 1, 2}, {237, 158, 316}},
        {4, {7, 7, 7, 7}, {1, 1, 1, 1}, {158, 237, 316, 395}},
        {4, {0, 50, 0, 50}, {3, 1, 3, 1}, {316, 158, 395, 237}},
        {2, {0, 2100}, {2, 1}, {237, 158}},
    };
    for (const auto& c : cases) {
        playerCount = c.players;
        for (int i = 0; i < 4; ++i) gameState.scores[i] = c.scores[i];
        ResultScene scene{};
        scene.headingFont = scene.lineFont = scene.backgroundImage = -1;
        ResultDraw(scene);
        for (int i = 0; i < c.players; ++i) {
            EXPECT_EQ(scene.rank[i], c.rank[i]) << "player " << i + 1 << " of " << c.players;
            EXPECT_EQ(scene.lineY[i], c.lineY[i]) << "player " << i + 1 << " of " << c.players;
        }
    }
}

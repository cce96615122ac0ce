// The results after a game ended with F12, through the runner: the ranking
// of equal scores, the centred lines with their red edge, and Enter acting
// only once the results stand.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/state.h"
#include "scenes/closing/result.h"
#include "scenes/opening/title.h"
#include "support/png.h"
#include "support/replay.h"

namespace {

TEST(Results, EqualScoresShareFirstPlaceAndOnlyANewEnterAtTheResultsLeaves) {
    ReplayDir dir;  // no media: the results stand on black, so the texts can be measured
    const ReplayResult first = dir.Run("", {"--frames", "200"});
    const int p = first.FirstIn(SCENE_TITLE, TITLE_WAIT_ENTER) + 1;
    std::string script = std::to_string(p) + " press RETURN\n";
    for (int i = 1; i < 4; ++i) script += std::to_string(p + 2 * i) + " press DOWN\n";
    script += std::to_string(p + 8) + " press RETURN\n";  // four players
    const int game = p + 8 + 62;
    script += std::to_string(game + 10) + " press F12\n";  // in the fade-in, the slot being on
    const ReplayResult toResults = dir.Run(script, {"--frames", std::to_string(game + 200)});
    ASSERT_EQ(toResults.Frame(game)["ran"].i(), SCENE_GAME);
    const int results = toResults.FirstFrame([](const Json& f) { return f["ran"].i() == SCENE_RESULT; });
    ASSERT_GT(results, game);

    script += std::to_string(game + 12) + " down RETURN\n" +  // held from the game into the results
              std::to_string(results + 30) + " up RETURN\n" +
              std::to_string(results + 40) + " press RETURN\n" +  // during the fade-in
              std::to_string(results + 65) + " shot results.png\n" +
              std::to_string(results + 70) + " press RETURN\n";
    const ReplayResult r = dir.Run(script, {"--frames", std::to_string(results + 140)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.Frame(results)["scores"].ints(), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(r.Frame(results)["players"].i(), 4);
    const Json& standing = r.Frame(results + 65);
    EXPECT_EQ(standing["sub"].i(), RESULT_WAIT_ENTER);
    EXPECT_EQ(standing["result"]["rank"].ints(), (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(standing["result"]["lineY"].ints(), (std::vector<int>{158, 237, 316, 395}));
    EXPECT_EQ(r.Frame(results + 69)["sub"].i(), RESULT_WAIT_ENTER) << "neither the held nor the early Enter counted";
    EXPECT_EQ(r.Frame(results + 70)["sub"].i(), RESULT_FADE_OUT);
    EXPECT_EQ(r.Frame(results + 130)["sub"].i(), RESULT_RELEASE) << "60 frames of fade-out";
    EXPECT_EQ(r.Frame(results + 131)["scene"].i(), SCENE_TITLE);

    // The heading and the four lines stand centred, each with its red edge.
    const std::vector<uint8_t> rgb = ReadPng(dir.File("results.png"), PNG_FORMAT_RGB).pixels;
    ASSERT_FALSE(rgb.empty());
    const InkBox heading = InkIn(rgb, 0, 157);
    EXPECT_NEAR((heading.left + heading.right) / 2.0, 320, 3);
    EXPECT_GT(heading.right - heading.left, 500) << "four characters at size 158";
    EXPECT_GT(heading.red, 100);
    for (int line = 0; line < 4; ++line) {
        const int y = 158 + 79 * line;
        const InkBox box = InkIn(rgb, y, y + 78);
        EXPECT_NEAR((box.left + box.right) / 2.0, 320, 3) << "line " << line;
        EXPECT_GT(box.right - box.left, 500) << "line " << line;
        EXPECT_GE(box.top, y) << "line " << line;
        EXPECT_GT(box.red, 100) << "line " << line;
    }
}

}  // namespace

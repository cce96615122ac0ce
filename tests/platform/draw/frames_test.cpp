// The frame's drawing as recorded and composed: whatever is composed again,
// only in part or not at all, the back buffer holds what composing the frame
// afresh gives; and masks blend by the rule whatever runs they split into.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/capture.h"
#include "platform/core.h"
#include "platform/headless.h"
#include "platform/lib.h"
#include "support/failures.h"
#include "support/png.h"
#include "support/temp_dir.h"

namespace {

// A picture of random colours; alpha random too unless opaque.
int RandomPicture(const std::string& name, int w, int h, bool opaque, std::mt19937& random) {
    // The size is widened before multiplying, so that the product is worked out in size_t and not
    // in int.
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    // An opaque picture draws three values a pixel from the generator and a see-through one four.
    // The pictures of a test share one generator, so changing the size, kind or order of one
    // changes every picture after it.
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = i % 4 == 3 && opaque ? 255 : static_cast<uint8_t>(random());
    // The file stays under this name after loading, and a test can read it again to work out what
    // the drawing should give.
    const std::string path = TempFile(name);
    EXPECT_TRUE(WritePng(path, w, h, PNG_FORMAT_RGBA, rgba.data()));
    return LoadImageFile(path.c_str(), IMAGE_FLAG_DEFAULT);
}

// The back buffer copied, so that the picture can still be compared after later frames have been
// drawn.
std::vector<uint16_t> Picture() {
    const uint16_t* p = BackBufferPixels();
    return std::vector<uint16_t>(p, p + SCREEN_WIDTH * SCREEN_HEIGHT);
}

// Keeps a picture of the back buffer among the test's failures as a PNG file,
// in the colours a screenshot gives; its path.
std::string KeepPicture(const std::string& name, const std::vector<uint16_t>& picture) {
    std::vector<uint8_t> rgb;
    // Each pixel holds red in the top five bits, green in the middle six and blue in the low five:
    // 0xF81F splits into 31, 0 and 31 before the widening to eight bits.
    for (uint16_t p : picture)
        rgb.insert(rgb.end(), {static_cast<uint8_t>(core::Expand5(p >> 11)),
                               static_cast<uint8_t>(core::Expand6((p >> 5) & 63)),
                               static_cast<uint8_t>(core::Expand5(p & 31))});
    const std::string path = FailurePath(name);
    EXPECT_TRUE(WritePng(path, SCREEN_WIDTH, SCREEN_HEIGHT, PNG_FORMAT_RGB, rgb.data()));
    return path;
}

// Whether the picture seen is the one composed afresh; when not, both are
// kept for a look (support/failures.h) and the message says where.
testing::AssertionResult SamePicture(const std::vector<uint16_t>& seen, const std::vector<uint16_t>& afresh,
                                     const std::string& name) {
    // The files are written only past this point, so a comparison that holds leaves nothing
    // behind.
    if (seen == afresh) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the picture is not the one composed afresh: "
                                       << KeepPicture(name + "-seen.png", seen) << " against "
                                       << KeepPicture(name + "-afresh.png", afresh);
}

// Gives each test a library freshly set up and a font. A failed ASSERT in SetUp keeps the test's
// body from running, but TearDown still runs.
class Frames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(InitLibrary(), 0);
        font_ = CreateFontToHandle("", 24, FONT_THICKNESS_DEFAULT, FONT_TYPE_ANTIALIASED_EDGE, FONT_CHARSET_DEFAULT, 2,
                                   FONT_UPRIGHT, FONT_NEW_HANDLE);
        ASSERT_NE(font_, -1);
    }
    // A test may end with a blend or brightness still set, either by its last call or because an
    // ASSERT returned early; both go back to plain here.
    void TearDown() override {
        SetBlendMode(BLEND_NONE);
        SetDrawBrightness(BRIGHTNESS_FULL, BRIGHTNESS_FULL, BRIGHTNESS_FULL);
        EndLibrary();
    }
    int font_ = -1;
};

// Each round draws a frame after its predecessor and keeps the result, then draws the same frame
// after a bare clearing and compares. The seed is fixed, so a failing round comes back at the same
// number.
TEST_F(Frames, EachFrameShowsWhatComposingItAfreshGivesWhateverCameBefore) {
    std::mt19937 random(11);
    const int background = RandomPicture("background.png", 640, 480, true, random);
    const int card = RandomPicture("card.png", 61, 37, false, random);
    const int badge = RandomPicture("badge.png", 13, 9, true, random);
    const char* texts[] = {"1P", "\x82\xdb\x82\xc4\x82\xdc\x82\xe9", "10", "x2"};  // the second in Shift-JIS
    // Eight slots, each drawn in one of three variants or left out; the
    // background's blend stays one frame after another as after a fade.
    const auto drawFrame = [&](const std::vector<int>& variants) {
        ClearDrawTarget();
        for (size_t slot = 0; slot < variants.size(); ++slot) {
            const int v = variants[slot];
            // -1 leaves the slot out. With an empty list the loop does not run at all, and the
            // frame is the clearing alone.
            if (v < 0) continue;
            // The background's alpha is 250, 250 or 150 for variants 0, 1 and 2, so going from 0
            // to 1 changes its brightness but not its blend. The other slots take 128, 188 or 248.
            SetBlendMode(BLEND_ALPHA, slot == 0 ? 250 - 100 * (v == 2) : 128 + 60 * v);
            SetDrawBrightness(255, 255 - 40 * (v == 1), 255);
            // Variants of one slot mostly overlap: a card 61 wide moves by 7, so a changed slot
            // has to uncover part of what stood there. The badge, 13 by 9, ends at row 484, past
            // the bottom, in every variant; at x 630 it also ends at 643, past the right edge.
            if (slot == 0) DrawImage(0, 0, background, DRAW_TRANSPARENT);
            else if (slot < 4)
                DrawImage(static_cast<int>(slot) * 150 + 7 * v, 300 + 90 * (v == 2) - 40, card, DRAW_TRANSPARENT);
            else if (slot == 4) DrawImage(630 - 3 * v, 475, badge, DRAW_TRANSPARENT);  // past the corner
            else
                DrawTextWithFont(static_cast<int>(slot) * 60 + 5 * v, 100 + 8 * v + (slot == 7 ? 360 : 0),
                                 texts[(static_cast<int>(slot) + v) % 4], MakeColor(255, 200 - 60 * v, 0), font_,
                                 MakeColor(200, 0, 0), TEXT_HORIZONTAL);
        }
        SetBlendMode(BLEND_NONE);
        SetDrawBrightness(BRIGHTNESS_FULL, BRIGHTNESS_FULL, BRIGHTNESS_FULL);
        FlipScreen();
    };
    const auto randomFrame = [&] {
        std::vector<int> variants(8);
        // Gives -1 to 3. A slot is left out only when a 0 meets the one chance in nine, about once
        // in 36.
        for (int& v : variants) v = static_cast<int>(random() % 4) - (random() % 9 == 0);
        // 3 folds into 0, so variant 0 comes up about half the time and neighbouring frames often
        // share slots.
        for (int& v : variants) v = v > 2 ? 0 : v;
        return variants;
    };
    std::vector<int> last = randomFrame();
    for (int i = 0; i < 60; ++i) {
        // Often the same frame again, often one slot changed, sometimes anything.
        std::vector<int> next = last;
        const int kind = static_cast<int>(random() % 3);
        // The new variant is 0 to 2 and may be the one the slot had. It is never -1, so only a
        // wholly new frame can leave a slot out.
        if (kind == 1) next[random() % 8] = static_cast<int>(random() % 3);
        if (kind == 2) next = randomFrame();
        // From the second round on, this repeats the frame the round before ended with, so
        // unchanged frames in a row are covered too.
        drawFrame(last);
        drawFrame(next);
        // Has to be taken before the clearing below, which replaces the back buffer's content.
        const std::vector<uint16_t> after = Picture();
        drawFrame({});  // a bare clearing: the next frame is composed whole
        drawFrame(next);
        ASSERT_TRUE(SamePicture(after, Picture(), "frame-" + std::to_string(i)))
            << "frame " << i << " (kind " << kind << ")";
        last = next;
    }
}

TEST_F(Frames, TheBackBufferShowsTheCallsSoFarWhenLookedAtWithinAFrame) {
    std::mt19937 random(3);
    const int picture = RandomPicture("p.png", 16, 16, true, random);
    ClearDrawTarget();
    DrawImage(10, 10, picture, DRAW_OPAQUE);
    // Pixel (10, 10), the picture's top left corner, looked at before any FlipScreen.
    const uint16_t drawn = BackBufferPixels()[10 * 640 + 10];
    // Were this pixel black, the comparison below could not tell a drawn picture from a cleared
    // screen.
    EXPECT_NE(drawn, 0);
    DrawImage(100, 10, picture, DRAW_OPAQUE);
    EXPECT_EQ(BackBufferPixels()[10 * 640 + 100], drawn) << "a later call shows at the next look";
    // Right and bottom are exclusive: rows 0 to 11 are cleared and row 12 stays. The pictures
    // start at row 10, so they lose their top two rows.
    DrawRect top{0, 0, 640, 12};
    ClearDrawTarget(&top);
    const std::string path = TempFile("shot.png");
    ASSERT_EQ(SaveBackBufferPng(path.c_str()), 0);
    const PngPicture shot = ReadPng(path, PNG_FORMAT_RGB);
    ASSERT_FALSE(shot.pixels.empty());
    EXPECT_EQ(shot.pixels[(11 * 640 + 10) * 3], 0) << "the partial clear reaches the screenshot";
    // Red and green are added, as either alone may be 0 in a random colour.
    EXPECT_NE(shot.pixels[(12 * 640 + 10) * 3] + shot.pixels[(12 * 640 + 10) * 3 + 1], 0);
}

TEST_F(Frames, PicturesFreedAndLoadedAgainAreDrawnAsIfNothingStoodBefore) {
    std::mt19937 random(5);
    // -1 gives a frame with no picture, the bare clearing that the comparison needs.
    const auto drawFrame = [](int picture) {
        ClearDrawTarget();
        SetBlendMode(BLEND_ALPHA, 200);
        if (picture != -1) DrawImage(20, 30, picture, DRAW_TRANSPARENT);
        FlipScreen();
    };
    int picture = RandomPicture("p.png", 600, 400, true, random);
    drawFrame(picture);
    // The second time makes the frame a repeat before its picture is deleted.
    drawFrame(picture);
    for (int round = 0; round < 3; ++round) {
        // A smaller picture in the same call after the old one is gone.
        ASSERT_EQ(DeleteAllImages(), 0);
        // The widths go 300, 200, 100, each less than the one before, so anything left of an older
        // picture would show beside the new one. Only round 1 is opaque.
        picture = RandomPicture("p.png", 300 - 100 * round, 200, round == 1, random);
        drawFrame(picture);
        const std::vector<uint16_t> seen = Picture();
        drawFrame(-1);
        drawFrame(picture);
        ASSERT_TRUE(SamePicture(seen, Picture(), "round-" + std::to_string(round))) << "round " << round;
    }
}

TEST_F(Frames, PicturesOverBlackBlendByTheRuleFrameAfterFrame) {
    std::mt19937 random(9);
    const int opaque = RandomPicture("o.png", 61, 5, true, random);
    const int seeThrough = RandomPicture("t.png", 61, 5, false, random);
    for (int image : {opaque, seeThrough})
        for (int bright : {255, 100})
            for (int frame = 0; frame < 4; ++frame) {  // drawn so before, kept, copied
                ClearDrawTarget();
                SetBlendMode(BLEND_ALPHA, 250);
                // Only the first copy is dimmed, in red and blue; the other two are drawn at full
                // brightness, so their expected colours below leave bright out.
                SetDrawBrightness(bright, 255, bright);
                DrawImage(3, 2, image, DRAW_TRANSPARENT);
                SetDrawBrightness(BRIGHTNESS_FULL, BRIGHTNESS_FULL, BRIGHTNESS_FULL);
                // The same again over itself: not over black.
                DrawImage(3, 8, image, DRAW_TRANSPARENT);
                DrawImage(3, 10, image, DRAW_TRANSPARENT);
                FlipScreen();
                const std::vector<uint16_t> p = Picture();
                // The expected pixels come from the file itself, not from anything the library
                // made of it.
                const std::string path = TempFile(image == opaque ? "o.png" : "t.png");
                const PngPicture src = ReadPng(path, PNG_FORMAT_RGBA);
                for (int i = 0; i < 61 * 5; ++i) {
                    const uint8_t* s = &src.pixels[i * 4];
                    const int w = core::Weight(250, s[3]);
                    // The brightness scales the colour before the blend, rounding down: red 200 at
                    // 100 gives 20000 / 255 = 78. The 0 is the black underneath.
                    const uint16_t once = core::BlendPixel(0, s[0] * bright / 255, s[1], s[2] * bright / 255, w);
                    // Pixel i lies in column i % 61 and row i / 61 of the picture: 62 is checked
                    // at row 3, column 4 of the screen.
                    ASSERT_EQ(p[(2 + i / 61) * 640 + 3 + i % 61], once) << "frame " << frame << " pixel " << i;
                }
                // Rows 10 to 12: the third copy's rows 0 to 2 over the second's rows 2 to 4.
                for (int i = 2 * 61; i < 61 * 5; ++i) {
                    // The third copy lies two rows lower, so its pixel is 122 earlier: at i = 122
                    // its pixel 0 covers the second copy's pixel 122, on screen row 10.
                    const uint8_t* s = &src.pixels[(i - 2 * 61) * 4];
                    const uint8_t* under = &src.pixels[i * 4];
                    const int w = core::Weight(250, s[3]);
                    // The second copy is worked out to a whole 16-bit pixel first, since the third
                    // blends over that rounded value and not over the exact colour.
                    const uint16_t below =
                        core::BlendPixel(0, under[0], under[1], under[2], core::Weight(250, under[3]));
                    ASSERT_EQ(p[(8 + i / 61) * 640 + 3 + i % 61], core::BlendPixel(below, s[0], s[1], s[2], w))
                        << "frame " << frame << " pixel " << i;
                }
            }
}

TEST(MaskRuns, TouchingRunsJoinUnlessALongSolidRunStandsBetween) {
    struct Case {
        std::vector<int> row;
        std::vector<core::MaskRun> runs;
    };
    // x0 is the first column of the run and x1 the one past its last. The first field is left at 0
    // and not compared.
    const auto R = [](int x0, int x1, bool solid) {
        return core::MaskRun{0, static_cast<uint16_t>(x0), static_cast<uint16_t>(x1), solid};
    };
    // Two solid pixels between partly covered ones join them in one run that is not solid; with
    // nothing touching, they stay a solid run. Eight in a row stand alone while seven join their
    // neighbours, so the last two cases pin the limit from both sides.
    const Case cases[] = {
        {{9, 255, 255, 9}, {R(0, 4, false)}},
        {{0, 255, 255, 0, 9, 0}, {R(1, 3, true), R(4, 5, false)}},
        {{9, 255, 255, 255, 255, 255, 255, 255, 255, 9}, {R(0, 1, false), R(1, 9, true), R(9, 10, false)}},
        {{255, 255, 255, 255, 255, 255, 255, 9, 9}, {R(0, 9, false)}},
    };
    for (const Case& c : cases) {
        const auto runs = core::FindMaskRuns(static_cast<int>(c.row.size()), 1, [&](int, int x) { return c.row[x]; });
        // Must stop the test when the counts differ, as the loop below indexes both lists by the
        // same i.
        ASSERT_EQ(runs.size(), c.runs.size());
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].x0, c.runs[i].x0);
            EXPECT_EQ(runs[i].x1, c.runs[i].x1);
            EXPECT_EQ(runs[i].solid, c.runs[i].solid);
        }
    }
}

TEST_F(Frames, MasksBlendByTheRuleToTheLastPixelOfTheScreen) {
    std::mt19937 random(13);
    const int under = RandomPicture("u.png", 640, 480, true, random);
    for (int param : {255, 200, 3}) {
        // Coverage in short stretches of partly and fully covered pixels,
        // placed so that rows end at the screen's edges and the mask's end.
        const int w = 29, h = 11;
        std::vector<uint8_t> mask(static_cast<size_t>(w) * h);
        for (uint8_t& m : mask) {
            // About a quarter of the pixels are empty and a quarter full, the rest random.
            const int k = static_cast<int>(random() % 4);
            m = k == 0 ? 0 : k == 1 ? 255 : static_cast<uint8_t>(random());
        }
        const auto runs = core::FindMaskRuns(w, h, [&](int y, int x) { return mask[y * w + x]; });
        // The first place, (611, 469), ends exactly at the last column and row. The second loses
        // five columns on the left; the third loses 14 on the right and its last row at the
        // bottom.
        for (const auto& [x, y] : {std::pair{640 - w, 480 - h}, std::pair{-5, 3}, std::pair{625, 470}}) {
            core::ForgetFrames();  // the mask below is drawn past the record
            ClearDrawTarget();
            SetBlendMode(BLEND_NONE);
            DrawImage(0, 0, under, DRAW_OPAQUE);
            // Looking here also makes sure that the background is in the back buffer before the
            // mask is blended over it.
            const std::vector<uint16_t> before = Picture();
            SetBlendMode(BLEND_ALPHA, param);
            core::CompositeMask(x, y, mask, w, runs, 40, 220, 130);
            // Read straight from core::backBuffer, where the mask was just drawn, and not through
            // Picture().
            const std::vector<uint16_t> after(core::backBuffer, core::backBuffer + 640 * 480);
            for (int row = 0; row < h; ++row)
                for (int col = 0; col < w; ++col) {
                    const int sx = x + col, sy = y + row;
                    // Without this, a column left of the screen would index the row above: x -1 in
                    // row 3 is 1919, the last pixel of row 2.
                    if (sx < 0 || sx >= 640 || sy < 0 || sy >= 480) continue;
                    const size_t at = static_cast<size_t>(sy) * 640 + sx;
                    // Pixels with no coverage are compared as well, although no run holds them, so
                    // a run reaching too far is noticed.
                    const int weight = core::Weight(param, mask[row * w + col]);
                    ASSERT_EQ(after[at], core::BlendPixel(before[at], 40, 220, 130, weight))
                        << "param " << param << " at " << x << "," << y << " pixel " << col << "," << row;
                }
        }
    }
}

}  // namespace

// The draw arithmetic on the 5-6-5 back buffer, picture loading, RandomInt and
// the clock, through the headless backend.
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "platform/capture.h"
#include "platform/core.h"
#include "platform/headless.h"
#include "platform/lib.h"
#include "platform/text/font.h"
#include "support/memory.h"
#include "support/png.h"
#include "support/temp_dir.h"

namespace {

// Draws through the library, reads the 5-6-5 pixels back and compares them with written values, or
// with core::BlendPixel and core::Weight applied to the pixel that was there before. The fixture
// starts and ends the library around each of its tests; blend mode, brightness and the back buffer
// are state that lasts from one draw to the next. Test pictures are first written as temporary PNG
// files, so drawing them exercises the loader too. Further tests cover saving, refused files,
// random numbers and the clock. Expected colours are given already cut to five, six and five bits.
uint16_t Rgb565(int r5, int g6, int b5) { return static_cast<uint16_t>(r5 << 11 | g6 << 5 | b5); }

// Writes a width by height picture of one colour, in the given format.
std::string SolidPicture(const std::string& name, int w, int h, const uint8_t rgba[4],
                     png_uint_32 format = PNG_FORMAT_RGBA) {
    const std::string path = TempFile(name);
    // An ASSERT macro cannot be used in a function that returns a value, so a failed write is only
    // recorded here and the test goes on to load the path.
    EXPECT_TRUE(WriteSolidPng(path, w, h, format, rgba));
    return path;
}

class Compositor : public ::testing::Test {
protected:
    void SetUp() override {
        // RandomIntIsMersenneTwisterScaled expects the outputs that follow from this seed, so
        // changing it changes the numbers expected there.
        HeadlessSetSeed(5489);
        ASSERT_EQ(InitLibrary(), 0);
        ASSERT_EQ(SetDrawTarget(DRAW_TARGET_BACK_BUFFER), 0);
    }
    // Runs even when an ASSERT has left a test halfway, so a reduced brightness or a blend mode
    // set there is put back before the library ends.
    void TearDown() override {
        SetBlendMode(BLEND_NONE);
        SetDrawBrightness(BRIGHTNESS_FULL, BRIGHTNESS_FULL, BRIGHTNESS_FULL);
        EndLibrary();
    }
    // Rows are 640 pixels with no padding. Nothing is checked: x must be 0 to 639 and y 0 to 479.
    static uint16_t At(int x, int y) { return BackBufferPixels()[y * 640 + x]; }
    // Fills the screen with one 5-6-5 colour by drawing an opaque picture.
    static void Fill(const uint8_t rgb[3]) {
        // The picture covers the whole screen and is opaque, so nothing of the earlier contents
        // remains. The blend mode is reset here but the brightness is not: callers must have it at
        // full, or the colour comes out darker.
        const uint8_t rgba[4] = {rgb[0], rgb[1], rgb[2], 255};
        const int image = LoadImageFile(SolidPicture("fill.png", 640, 480, rgba).c_str(), IMAGE_FLAG_DEFAULT);
        SetBlendMode(BLEND_NONE);
        DrawImage(0, 0, image, DRAW_TRANSPARENT);
    }
};

TEST_F(Compositor, BlendAlphaAndBrightnessFollowTheRule) {
    struct Case {
        // One brightness serves all three channels, and src and dst are greys, so a case comes
        // down to one sum per pixel. The sum is made in eight bits and then cut: 128 becomes 128
        // >> 3 = 16 in red and blue and 128 >> 2 = 32 in green.
        int blendMode, param, alpha, bright;
        uint8_t src, dst;
        uint16_t expected;
    };
    const Case cases[] = {
        {1, 128, 255, 255, 255, 0, Rgb565(16, 32, 16)},    // w = 128: 255 * 128 / 255
        {1, 300, 255, 255, 255, 0, Rgb565(31, 63, 31)},    // clamped to 255
        {1, -5, 255, 255, 255, 0, Rgb565(0, 0, 0)},        // clamped to 0: invisible
        {1, 255, 128, 255, 255, 0, Rgb565(16, 32, 16)},    // the picture's own alpha
        {1, 128, 128, 255, 255, 0, Rgb565(8, 16, 8)},      // w = (16384 + 127) / 255 = 64
        {0, 10, 255, 255, 255, 0, Rgb565(31, 63, 31)},     // mode 0 ignores the parameter
        {0, 0, 0, 255, 255, 0, Rgb565(0, 0, 0)},           // alpha 0 draws nothing
        {1, 255, 255, 64, 255, 0, Rgb565(8, 16, 8)},       // 255*64/255 = 64
        {1, 128, 255, 255, 0, 255, Rgb565(15, 31, 15)},    // 255 * 127 / 255 = 127
        {1, 255, 255, 0, 255, 255, Rgb565(0, 0, 0)},       // brightness 0: black
    };
    for (const Case& c : cases) {
        const uint8_t dst[3] = {c.dst, c.dst, c.dst};
        Fill(dst);
        const uint8_t rgba[4] = {c.src, c.src, c.src, static_cast<uint8_t>(c.alpha)};
        const int image = LoadImageFile(SolidPicture("src.png", 8, 8, rgba).c_str(), IMAGE_FLAG_DEFAULT);
        ASSERT_NE(image, -1);
        SetBlendMode(c.blendMode, c.param);
        SetDrawBrightness(c.bright, c.bright, c.bright);
        EXPECT_EQ(DrawImage(100, 100, image, DRAW_TRANSPARENT), 0);
        // The next round's Fill draws at the current brightness. Left at 64, the white background
        // of the case after it would come out as 255 * 64 / 255 = 64.
        SetDrawBrightness(BRIGHTNESS_FULL, BRIGHTNESS_FULL, BRIGHTNESS_FULL);
        EXPECT_EQ(At(103, 103), c.expected) << "mode " << c.blendMode << " param " << c.param << " alpha "
                                            << c.alpha << " bright " << c.bright << " src " << int(c.src);
        // The picture covers 100 to 107 both ways, so 99,99 touches its corner from outside and
        // must still hold the background.
        EXPECT_EQ(At(99, 99), Rgb565(c.dst >> 3, c.dst >> 2, c.dst >> 3)) << "outside the picture";
    }
}

// Writes a w by h picture of the given RGBA bytes.
std::string WritePixels(const std::string& name, int w, int h, const std::vector<uint8_t>& rgba) {
    const std::string path = TempFile(name);
    EXPECT_TRUE(WritePng(path, w, h, PNG_FORMAT_RGBA, rgba.data()));
    return path;
}

TEST_F(Compositor, OpaquePicturesBlendAsTheRuleSaysAtEveryWeight) {
    // Random colours, 61 pixels wide so rows end off the eight-pixel stride.
    std::mt19937 random(7);
    // 61 is 7 * 8 + 5, so each row leaves five pixels after the last full group of eight.
    std::vector<uint8_t> under(61 * 5 * 4), over(61 * 5 * 4);
    for (size_t i = 0; i < under.size(); ++i) {
        // Every fourth byte is alpha and stays 255, which makes both pictures opaque. The fixed
        // seed gives the same colours on every run.
        under[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(random());
        over[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(random());
    }
    const int below = LoadImageFile(WritePixels("under.png", 61, 5, under).c_str(), IMAGE_FLAG_DEFAULT);
    const int above = LoadImageFile(WritePixels("over.png", 61, 5, over).c_str(), IMAGE_FLAG_DEFAULT);
    for (int w : {1, 77, 128, 250, 254, 255}) {
        SetBlendMode(BLEND_NONE);
        DrawImage(3, 2, below, DRAW_TRANSPARENT);
        // The blend starts from what the buffer holds, which has lost the low bits of the PNG's
        // colours, so the expected values need the pixels read back and not the bytes of under.
        // Index 61 is the first pixel of the second row, at 3,3.
        std::vector<uint16_t> before(61 * 5);
        for (int i = 0; i < 61 * 5; ++i) before[i] = At(3 + i % 61, 2 + i / 61);
        SetBlendMode(BLEND_ALPHA, w);
        DrawImage(3, 2, above, DRAW_TRANSPARENT);
        for (int i = 0; i < 61 * 5; ++i) {
            const uint8_t* s = &over[i * 4];
            // With a picture alpha of 255 the weight is the blend parameter itself, so w is passed
            // on without core::Weight.
            ASSERT_EQ(At(3 + i % 61, 2 + i / 61), core::BlendPixel(before[i], s[0], s[1], s[2], w))
                << "weight " << w << " pixel " << i;
        }
    }
}

// Every path a picture blends by: over black (a fade) or over a picture,
// opaque or with its own alpha, at full brightness or not, at full strength
// too (an opaque picture is kept only as its planes); 45 pixels wide so that
// rows end off the sixteen-pixel stride.
TEST_F(Compositor, PicturesBlendAsTheRuleSaysOverBlackAndOverPictures) {
    // overBlack leaves out the picture below, ownAlpha picks the picture with random alpha, and
    // bright holds the red, green and blue brightness. Each case runs at four blend parameters.
    struct Case {
        bool overBlack, ownAlpha;
        int bright[3];
    };
    const Case cases[] = {
        {true, false, {255, 255, 255}}, {true, true, {255, 255, 255}}, {true, false, {200, 90, 255}},
        {false, false, {255, 255, 255}}, {false, true, {17, 255, 140}},
    };
    // 45 is 2 * 16 + 13, so each row ends with thirteen pixels outside a full group of sixteen.
    constexpr int W = 45, H = 3;
    std::mt19937 random(11);
    std::vector<uint8_t> under(W * H * 4), opaque(W * H * 4), seeThrough(W * H * 4);
    for (size_t i = 0; i < under.size(); ++i) {
        under[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(random());
        opaque[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(random());
        seeThrough[i] = static_cast<uint8_t>(random());
    }
    const int below = LoadImageFile(WritePixels("under.png", W, H, under).c_str(), IMAGE_FLAG_DEFAULT);
    const int pictures[2] = {LoadImageFile(WritePixels("opaque.png", W, H, opaque).c_str(), IMAGE_FLAG_DEFAULT),
                             LoadImageFile(WritePixels("alpha.png", W, H, seeThrough).c_str(), IMAGE_FLAG_DEFAULT)};
    for (const Case& c : cases)
        for (int param : {3, 128, 254, 255}) {
            // Without this the cases over black would blend over what the round before left
            // behind.
            ClearDrawTarget();
            SetBlendMode(BLEND_NONE);
            if (!c.overBlack) DrawImage(5, 7, below, DRAW_TRANSPARENT);
            std::vector<uint16_t> before(W * H);
            for (int i = 0; i < W * H; ++i) before[i] = At(5 + i % W, 7 + i / W);
            SetBlendMode(BLEND_ALPHA, param);
            SetDrawBrightness(c.bright[0], c.bright[1], c.bright[2]);
            // ownAlpha serves as the index: false is 0, the opaque picture, and true is 1, the one
            // with alpha.
            DrawImage(5, 7, pictures[c.ownAlpha], DRAW_TRANSPARENT);
            SetDrawBrightness(BRIGHTNESS_FULL, BRIGHTNESS_FULL, BRIGHTNESS_FULL);
            const std::vector<uint8_t>& src = c.ownAlpha ? seeThrough : opaque;
            for (int i = 0; i < W * H; ++i) {
                const uint8_t* s = &src[i * 4];
                // Brightness scales the picture's colour before the blend and leaves the pixel
                // below alone. The division drops the fraction: a channel of 200 at brightness 90
                // gives 18000 / 255 = 70.
                const uint16_t expected =
                    core::BlendPixel(before[i], s[0] * c.bright[0] / 255, s[1] * c.bright[1] / 255,
                                     s[2] * c.bright[2] / 255, core::Weight(param, c.ownAlpha ? s[3] : 255));
                ASSERT_EQ(At(5 + i % W, 7 + i / W), expected)
                    << "over black " << c.overBlack << " alpha " << c.ownAlpha << " param " << param << " pixel "
                    << i;
            }
        }
}

// Blended text over a picture, against the rule pixel by pixel: the edge,
// then the glyph, each weighed by its mask; a pixel neither covers, the gaps
// between the strokes of 川 in a row too, stays as it was.
TEST_F(Compositor, BlendedTextFollowsTheRuleAndLeavesUncoveredPixels) {
    std::mt19937 random(13);
    std::vector<uint8_t> noise(640 * 480 * 4);
    // An opaque random background makes a stray write show, where a plain one could hide it.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(random());
    const int picture = LoadImageFile(WritePixels("noise.png", 640, 480, noise).c_str(), IMAGE_FLAG_DEFAULT);
    const int handle = CreateFontToHandle("HG創英角ﾎﾟｯﾌﾟ体", 60, FONT_THICKNESS_DEFAULT, FONT_TYPE_ANTIALIASED_EDGE,
                                          FONT_CHARSET_DEFAULT, 2, FONT_UPRIGHT, FONT_NEW_HANDLE);
    font::Font& f = *font::FontOfHandle(handle);
    const font::Glyph& glyph = font::GlyphOf(f, U'川');
    const int edgeRgb[3] = {255, 0, 0}, fillRgb[3] = {0, 255, 255};
    // At 1 the weight is only ever 0 or 1: a mask value of 127 gives (127 + 127) / 255 = 0, and
    // 128 gives 1.
    for (const int param : {1, 100, 254}) {
        SetBlendMode(BLEND_NONE);
        DrawImage(0, 0, picture, DRAW_TRANSPARENT);
        // Copied because the text is drawn into the same buffer, and the rule needs each pixel as
        // it was.
        const std::vector<uint16_t> before(BackBufferPixels(), BackBufferPixels() + 640 * 480);
        SetBlendMode(BLEND_ALPHA, param);
        DrawTextWithFont(101, 53, "川", MakeColor(fillRgb[0], fillRgb[1], fillRgb[2]), handle,
                         MakeColor(edgeRgb[0], edgeRgb[1], edgeRgb[2]), TEXT_HORIZONTAL);
        // The baseline lies at 53 plus the edge size plus the ascent, and glyph.top counts upwards
        // from it. With an edge of 2, an ascent of 50 and a top of 45, the first row would be 53 +
        // 2 + 50 - 45 = 60.
        const int left = 101 + f.edgeSize + glyph.left, top = 53 + f.edgeSize + f.ascent - glyph.top;
        // The whole screen is compared, so a pixel changed outside the glyph's box fails as well.
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                uint16_t expected = before[y * 640 + x];
                const int gx = x - left, gy = y - top;
                if (gx >= 0 && gy >= 0 && gx < glyph.width && gy < glyph.height) {
                    const size_t m = static_cast<size_t>(gy) * glyph.width + gx;
                    // The order matters: the edge is blended first and its result is the ground
                    // for the fill. Both masks share the glyph's width and height, so one index
                    // serves both, and a mask value of 0 leaves the pixel alone.
                    expected = core::BlendPixel(expected, edgeRgb[0], edgeRgb[1], edgeRgb[2],
                                                core::Weight(param, glyph.edge[m]));
                    expected = core::BlendPixel(expected, fillRgb[0], fillRgb[1], fillRgb[2],
                                                core::Weight(param, glyph.fill[m]));
                }
                ASSERT_EQ(At(x, y), expected) << "blend " << param << " at " << x << "," << y;
            }
    }
}

TEST_F(Compositor, BrightnessIsPerChannelAndBlendingRoundTripsTheBuffer) {
    const uint8_t white[4] = {255, 255, 255, 255};
    const int image = LoadImageFile(SolidPicture("white.png", 4, 4, white).c_str(), IMAGE_FLAG_DEFAULT);
    SetDrawBrightness(255, 0, 128);
    DrawImage(0, 0, image, DRAW_TRANSPARENT);
    // Full, none and half: 255 * 128 / 255 = 128, which is 16 in the five bits of blue.
    EXPECT_EQ(At(0, 0), Rgb565(31, 0, 16));
    // Blending a pixel with weight 0 or with its own colour leaves it unchanged.
    SetDrawBrightness(BRIGHTNESS_FULL, BRIGHTNESS_FULL, BRIGHTNESS_FULL);
    // 0x5A is 90, kept as 90 >> 3 = 11 in red and blue and 90 >> 2 = 22 in green. Blending has to
    // widen these and cut them again without drifting by a step.
    const uint8_t grey[3] = {0x5A, 0x5A, 0x5A};
    Fill(grey);
    const uint16_t before = At(320, 240);
    const uint8_t same[4] = {0x5A, 0x5A, 0x5A, 255};
    SetBlendMode(BLEND_ALPHA, 77);
    // Covers 300 to 363 across and 200 to 263 down, so the pixel at 320,240 lies inside.
    DrawImage(300, 200, LoadImageFile(SolidPicture("same.png", 64, 64, same).c_str(), IMAGE_FLAG_DEFAULT),
              DRAW_TRANSPARENT);
    EXPECT_EQ(At(320, 240), before);
}

TEST_F(Compositor, PicturesAreClippedAndBadHandlesRefused) {
    const uint8_t red[4] = {255, 0, 0, 255};
    const int image = LoadImageFile(SolidPicture("red.png", 16, 16, red).c_str(), IMAGE_FLAG_DEFAULT);
    // Of 16 pixels each way, eight remain on the screen here, 0 to 7, and eight in the opposite
    // corner, 632 to 639 and 472 to 479. A picture wholly outside still counts as drawn and
    // returns 0.
    EXPECT_EQ(DrawImage(-8, -8, image, DRAW_TRANSPARENT), 0);
    EXPECT_EQ(DrawImage(632, 472, image, DRAW_TRANSPARENT), 0);
    EXPECT_EQ(DrawImage(-100000, 5, image, DRAW_TRANSPARENT), 0);
    EXPECT_EQ(At(0, 0), Rgb565(31, 0, 0));
    EXPECT_EQ(At(7, 7), Rgb565(31, 0, 0));
    EXPECT_EQ(At(8, 8), 0);
    EXPECT_EQ(At(639, 479), Rgb565(31, 0, 0));
    // A failed load returns -1, and drawing with that value fails in turn instead of drawing
    // something else.
    EXPECT_EQ(DrawImage(0, 0, -1, DRAW_TRANSPARENT), -1);
    EXPECT_EQ(LoadImageFile("no\\such\\picture.png", IMAGE_FLAG_DEFAULT), -1);
    EXPECT_EQ(DeleteAllImages(), 0);
    EXPECT_EQ(DrawImage(0, 0, image, DRAW_TRANSPARENT), -1) << "a freed handle stays invalid";
    EXPECT_NE(LoadImageFile(SolidPicture("again.png", 1, 1, red).c_str(), IMAGE_FLAG_DEFAULT), image)
        << "handles are not reused";
}

TEST_F(Compositor, EveryColourTypeLoads) {
    struct Case {
        const char* name;
        png_uint_32 format;
        // Holds one pixel in the byte layout of its format: four bytes for RGBA, three for RGB,
        // and grey then alpha for GA. Bytes beyond those are padding.
        uint8_t pixel[4];
        uint16_t expected;
    };
    const Case cases[] = {
        {"rgba.png", PNG_FORMAT_RGBA, {0, 0, 255, 128}, Rgb565(0, 0, 16)},
        {"rgb.png", PNG_FORMAT_RGB, {0, 0, 255, 0}, Rgb565(0, 0, 31)},
        {"grey-alpha.png", PNG_FORMAT_GA, {200, 255, 0, 0}, Rgb565(25, 50, 25)},
        {"palette-trns.png", PNG_FORMAT_RGBA_COLORMAP, {0, 0, 255, 128}, Rgb565(0, 0, 16)},
    };
    for (const Case& c : cases) {
        // Two of the pictures are half transparent, so their expected value of 128 >> 3 = 16 in
        // blue holds only over black.
        ClearDrawTarget();
        const int image = LoadImageFile(SolidPicture(c.name, 2, 2, c.pixel, c.format).c_str(), IMAGE_FLAG_DEFAULT);
        ASSERT_NE(image, -1) << c.name;
        DrawImage(0, 0, image, DRAW_TRANSPARENT);
        EXPECT_EQ(At(1, 1), c.expected) << c.name;
    }
    const std::string junk = TempFile("junk.png");
    std::FILE* f = std::fopen(junk.c_str(), "wb");
    // The eight signature bytes are right, so a check of the signature alone would let this file
    // through.
    std::fputs("\x89PNG\r\n\x1a\n not really", f);
    std::fclose(f);
    EXPECT_EQ(LoadImageFile(junk.c_str(), IMAGE_FLAG_DEFAULT), -1);
}

TEST_F(Compositor, SaveRefusesRectanglesOutsideTheScreen) {
    const std::string out = TempFile("shot.png");
    EXPECT_EQ(SaveScreenRegionToPng(0, 0, 640, 480, out.c_str(), PNG_LEVEL_DEFAULT), 0);
    // The right and bottom edges are exclusive: 640 and 480 take in the last pixel, 641 is
    // outside, and a left edge equal to the right one leaves an empty rectangle, which is refused.
    EXPECT_EQ(SaveScreenRegionToPng(10, 10, 10, 20, out.c_str(), PNG_LEVEL_DEFAULT), -1);
    EXPECT_EQ(SaveScreenRegionToPng(-1, 0, 640, 480, out.c_str(), PNG_LEVEL_DEFAULT), -1);
    EXPECT_EQ(SaveScreenRegionToPng(0, 0, 641, 480, out.c_str(), PNG_LEVEL_DEFAULT), -1);
    EXPECT_EQ(SaveScreenRegionToPng(0, 0, 640, 480, "/no/such/folder/x.png", PNG_LEVEL_DEFAULT), -1);
}

// A picture whose header claims more pixels than its bytes could ever make
// is refused before its memory is set aside: 16384 by 16384 from a 1 by 1
// picture's bytes would cost 1 GB.
TEST_F(Compositor, APictureClaimingMoreThanItsBytesHoldIsRefusedBeforeAnyLargeAllocation) {
    const uint8_t red[4] = {255, 0, 0, 255};
    std::string png = ReadWholeFile(SolidPicture("small.png", 1, 1, red));
    // 33 bytes are the signature's 8 and the whole IHDR chunk: 4 of length, 4 of name, 13 of data
    // and 4 of CRC. The edits below stay within them.
    ASSERT_GT(png.size(), 33u);
    // IHDR: its length and name at 8, width and height (big-endian) at 16, its CRC after its 13 bytes.
    for (size_t at : {size_t{16}, size_t{20}}) png.replace(at, 4, std::string("\0\0\x40\0", 4));
    // The CRC covers the chunk's name and data, 4 + 13 = 17 bytes from offset 12. With the old one
    // left in place the file could be refused for its checksum, and the test would say nothing
    // about size.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17);
    for (int k = 0; k < 4; ++k) png[29 + k] = static_cast<char>(crc >> (24 - 8 * k));
    const std::string path = TempFile("claims.png");
    {
        // The unnamed stream is closed at the end of this statement, so the bytes are in the file
        // before it is loaded.
        std::ofstream(path, std::ios::binary) << png;
    }
    const size_t before = PeakVirtualBytes();
    EXPECT_EQ(LoadImageFile(path.c_str(), IMAGE_FLAG_DEFAULT), -1);
    // The limit is 256 MB, a quarter of the 16384 * 16384 * 4 bytes claimed, which leaves room for
    // the loader's ordinary memory.
    EXPECT_LT(PeakVirtualBytes() - before, size_t{256} << 20) << "set aside for the claimed size";
    // The same picture with its true size still loads, so the refusal comes from the claim.
    EXPECT_NE(LoadImageFile(SolidPicture("small.png", 1, 1, red).c_str(), IMAGE_FLAG_DEFAULT), -1);
}

// The first two calls must stay first, since each takes the next output of the generator. The
// argument is the largest result, not the count of results, so the scale is one more than it.
TEST_F(Compositor, RandomIntIsMersenneTwisterScaled) {
    // The first outputs of MT19937 seeded with 5489 are 3499211612, 581869302.
    EXPECT_EQ(RandomInt(99), 81);  // 3499211612 * 100 >> 32
    EXPECT_EQ(RandomInt(0xFFFF), 8878);  // 581869302 * 65536 >> 32
    for (int i = 0; i < 100; ++i) EXPECT_EQ(RandomInt(0), 0);
    int seen[5] = {};
    // Five results share 1000 draws, about 200 each, so more than 150 leaves room for chance.
    for (int i = 0; i < 1000; ++i) {
        const int v = RandomInt(4);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 4);
        ++seen[v];
    }
    for (int count : seen) EXPECT_GT(count, 150);
    EXPECT_EQ(RandomInt(-3), 0);
}

TEST_F(Compositor, MillisecondCountHas31Bits) {
    const int before = MillisecondCount();
    // Together the steps add 2^31 + 1. Only the low 31 bits are kept, so a count of 5 becomes 6
    // and never turns negative.
    HeadlessAdvanceClock(0x7FFFFFFFu);
    HeadlessAdvanceClock(2);
    EXPECT_EQ(MillisecondCount(), (before + 1) & 0x7FFFFFFF);
}

}  // namespace

TEST(CompositorArithmetic, Div255IsExactOverEveryBlendSum) {
    // A blend sum is at most 255 * 255 = 65025, and rounding by 127 makes it 65152, still below
    // the 65280 reached here. A plain shift by eight would not do: 65025 >> 8 is 254, not 255.
    for (int x = 0; x <= 255 * 256; ++x) ASSERT_EQ(core::Div255(x), x / 255) << x;
}

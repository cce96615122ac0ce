// Fonts, text measuring and drawing, and the on-screen console, through the
// headless backend.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/capture.h"
#include "platform/core.h"
#include "platform/lib.h"
#include "platform/text/freetype.h"
#include "text/sjis.h"

namespace {

const char GAME_FACE[] = "HG創英角ﾎﾟｯﾌﾟ体";

int GameFont(int size, int edge = FONT_EDGE_DEFAULT, int thickness = FONT_THICKNESS_DEFAULT) {
    return CreateFontToHandle(GAME_FACE, size, thickness, FONT_TYPE_ANTIALIASED_EDGE, FONT_CHARSET_DEFAULT, edge,
                              FONT_UPRIGHT, FONT_NEW_HANDLE);
}

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
Rgb Expand(uint16_t p) { return {core::Expand5(p >> 11), core::Expand6((p >> 5) & 63), core::Expand5(p & 31)}; }
Rgb At(int x, int y) { return Expand(BackBufferPixels()[y * 640 + x]); }
bool IsBlack(int x, int y) { return BackBufferPixels()[y * 640 + x] == 0; }
// A colour as the 5-6-5 back buffer holds it.
Rgb Stored(int r, int g, int b) { return Expand(core::Pack565(r, g, b)); }

// The smallest rectangle holding every pixel that is not black; right and
// bottom inclusive.
struct Box {
    int left = 640, top = 480, right = -1, bottom = -1;
    bool Empty() const { return right < 0; }
};
Box InkBox(int y0 = 0, int y1 = 480) {
    Box box;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < 640; ++x)
            if (!IsBlack(x, y)) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

std::u32string CodePoints(const std::string& text) {
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        char32_t cp;
        i += sjis::DecodeChar(text.data() + i, text.size() - i, &cp);
        out.push_back(cp);
    }
    return out;
}

std::string FaceFile(int handle, char32_t cp) {
    FT_UInt index = 0;
    const font::Face* face = font::FaceFor(*font::FontOfHandle(handle), cp, &index);
    return face ? std::filesystem::path(face->file).filename().string() : "";
}

class Text : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(InitLibrary(), 0);
        ASSERT_EQ(SetDrawTarget(DRAW_TARGET_BACK_BUFFER), 0);
    }
    // The next InitLibrary starts from the default draw state again.
    void TearDown() override { EndLibrary(); }
};

// Every text the game shows, in the size it is shown in (0: the default
// font of the console), with the names of its credits.
struct GameText {
    int size;
    const char* text;
};
const GameText GAME_TEXTS[] = {
    {60, "ぽてまるぺあ"}, {16, "VER:1.00"}, {16, "(C) 2026 ぽてまる工房"},
    {30, "PRESS ENTER KEY!"}, {30, "1人で遊ぶ"}, {30, "2人で遊ぶ"}, {30, "3人で遊ぶ"}, {30, "4人で遊ぶ"},
    {16, "ウィンドウモードで起動しますか？"}, {16, "起動方法の選択"},
    {100, "0"}, {100, "1"}, {100, "2"}, {100, "3"}, {100, "4"}, {100, "5"}, {100, "6"}, {100, "7"},
    {100, "8"}, {100, "9"},
    {64, "01"}, {64, "07"}, {64, "10"}, {64, "20"}, {64, "1P"}, {64, "2P"}, {64, "3P"}, {64, "4P"},
    {50, "TURN:1P"}, {50, "TURN:2P"}, {50, "TURN:3P"}, {50, "TURN:4P"},
    {50, "シャッフルされたよ＞＜"}, {50, "2回引けるよ！"}, {50, "ポイント2倍！"},
    {50, "10倍で3回引けるよ！！"}, {50, "残念＞＜"},
    {50, "得点:02倍"}, {50, "得点:10倍"}, {50, "残り:03回"}, {50, "得点:??倍"}, {50, "残り:??回"},
    {50, "1P:0000 "}, {50, "2P:0042"}, {50, "3P:5678"}, {50, "4P:9999"},
    {158, "結果発表"}, {79, "1位　1P　0000点"}, {79, "2位　3P　0120点"}, {79, "4位　4P　9999点"},
    {50, "制作スタッフ"}, {50, "PRESENTED BY"}, {50, "ぽてまる工房"},
    {25, "監督"}, {25, "原作"}, {25, "プログラミング"}, {25, "デザイン"}, {25, "デバッグ"},
    {25, "ゲーム名アイデア"}, {25, "BGM"}, {25, "効果音"}, {25, "スペシャルサンクス"},
    {25, "ぽてまる工房"}, {25, "potemaru-replay"}, {25, "potemaru-mediagen"}, {25, "遊んでくれたあなた"},
    {0, "BGM ERROR"},
};

// No missing-glyph box anywhere: every character comes from a face that has
// it, and every text drawn centred stays inside its box and on the screen.
TEST_F(Text, EveryGameTextHasItsGlyphsAndStaysInItsBox) {
    std::map<int, int> fonts;
    for (const GameText& t : GAME_TEXTS) {
        int& f = fonts[t.size];
        if (f == 0) f = t.size ? GameFont(t.size) : font::DefaultFontHandle();
        ASSERT_NE(f, -1);
        const std::string name = sjis::ToUtf8(t.text);
        for (char32_t cp : CodePoints(t.text)) {
            FT_UInt index = 0;
            ASSERT_NE(font::FaceFor(*font::FontOfHandle(f), cp, &index), nullptr)
                << name << ": U+" << std::hex << static_cast<int>(cp) << " has no face";
            const font::Glyph& glyph = font::GlyphOf(*font::FontOfHandle(f), cp);
            EXPECT_GT(glyph.advance, 0) << name;
            if (cp != ' ' && cp != 0x3000) {
                EXPECT_TRUE(std::any_of(glyph.fill.begin(), glyph.fill.end(), [](uint8_t c) { return c > 0; }))
                    << name << ": U+" << std::hex << static_cast<int>(cp) << " draws nothing";
            }
        }
        ClearDrawTarget();
        const int w = TextWidthWithFont(t.text, TEXT_WHOLE, f, TEXT_HORIZONTAL);
        const int x = 320 - w / 2, y = 160;
        DrawTextWithFont(x, y, t.text, MakeColor(255, 255, 0), f, MakeColor(255, 0, 0), TEXT_HORIZONTAL);
        const int height = font::FontOfHandle(f)->size + 2 * font::FontOfHandle(f)->edgeSize;
        const Box ink = InkBox();
        ASSERT_FALSE(ink.Empty()) << name;
        EXPECT_LE(w, 640) << name << " is wider than the screen";
        EXPECT_GE(ink.left, std::max(x, 0)) << name;
        EXPECT_LT(ink.right, std::min(x + w, 640)) << name;
        // Vertically the box holds the em box and the edge; hinting may lift a
        // character by a pixel and Latin descenders hang below the em box.
        EXPECT_GE(ink.top, y - 1) << name;
        EXPECT_LT(ink.bottom, y + height + height / 8) << name;
    }
}

// The results scene's line and the title as their scenes centre them: the
// frame (saved for a look) keeps its boxes, the fill colours and the red edge.
TEST_F(Text, ResultsLineAndTitleFrame) {
    struct Case {
        const char* text;
        int size, y;
        Rgb color;
    };
    const Case cases[] = {
        {"1位　3P　0120点", 79, 158, {0, 255, 0}},
        {"ぽてまるぺあ", 60, 90, {255, 255, 0}},
    };
    Box boxes[2];
    for (int i = 0; i < 2; ++i) {
        const Case& c = cases[i];
        const int f = GameFont(c.size);
        const int w = TextWidthWithFont(c.text, TEXT_WHOLE, f, TEXT_HORIZONTAL);
        ClearDrawTarget();
        DrawTextWithFont(320 - w / 2, c.y, c.text, MakeColor(c.color.r, c.color.g, c.color.b), f,
                         MakeColor(255, 0, 0), TEXT_HORIZONTAL);
        boxes[i] = InkBox();
        // The outermost pixels of every side are the red edge, never the fill.
        const Box& b = boxes[i];
        const auto side = [&c](int x, int y, int dx, int dy) {
            bool red = false;
            for (; x < 640 && y < 480; x += dx, y += dy) {
                const Rgb p = At(x, y);
                red |= p.r > 0 && p.g == 0 && p.b == 0;
                EXPECT_NE(p, c.color);
            }
            EXPECT_TRUE(red);
        };
        side(b.left, 0, 0, 1);
        side(b.right, 0, 0, 1);
        side(0, b.top, 1, 0);
        side(0, b.bottom, 1, 0);
        int filled = 0;
        for (int y = b.top; y <= b.bottom; ++y)
            for (int x = b.left; x <= b.right; ++x) filled += At(x, y) == c.color;
        EXPECT_GT(filled, c.size * c.size) << sjis::ToUtf8(c.text);
    }
    // Seven half-width characters of half an em and four full-width ones:
    // 7.5 em of 79 pixels, 593 pixels with the edge on both sides.
    EXPECT_EQ(TextWidthWithFont(cases[0].text, 15, GameFont(79), TEXT_HORIZONTAL), 595);
    EXPECT_GE(boxes[0].left, 24);
    EXPECT_LE(boxes[0].right, 615);
    EXPECT_GE(boxes[0].top, 158);
    EXPECT_LE(boxes[0].bottom, 158 + 81);
    EXPECT_NEAR((boxes[0].left + boxes[0].right) / 2.0, 320, 4);
    EXPECT_GE(boxes[1].top, 90);
    EXPECT_LE(boxes[1].bottom, 90 + 62);
    EXPECT_NEAR((boxes[1].left + boxes[1].right) / 2.0, 320, 4);
    EXPECT_NEAR(boxes[1].right - boxes[1].left, 6 * 60, 12);

    // Both on one frame, for a look.
    ClearDrawTarget();
    for (const Case& c : cases) {
        const int f = GameFont(c.size);
        DrawTextWithFont(320 - TextWidthWithFont(c.text, TEXT_WHOLE, f, TEXT_HORIZONTAL) / 2, c.y, c.text,
                         MakeColor(c.color.r, c.color.g, c.color.b), f, MakeColor(255, 0, 0), TEXT_HORIZONTAL);
    }
    EXPECT_EQ(SaveBackBufferPng(POTEMARU_BINARY_DIR "/text-frame.png"), 0);
}

TEST_F(Text, WidthsMeasureWholeCharactersOfTheFirstBytes) {
    const int f = GameFont(50);
    const auto width = [f](const char* text, int length = TEXT_WHOLE) {
        return TextWidthWithFont(text, length, f, TEXT_HORIZONTAL);
    };
    struct Case {
        const char* text;
        int length;
        const char* measured;  // the part the length takes
    };
    const Case cases[] = {
        {"得点:02倍", 9, "得点:02倍"},
        {"得点:02倍", -1, "得点:02倍"},
        {"得点:02倍", 100, "得点:02倍"},
        {"ぽてまるぺあ", 20, "ぽてまるぺあ"},  // 12 bytes
        {"ぽてまるぺあ", 4, "ぽて"},
        {"ぽてまるぺあ", 5, "ぽて"},  // inside the third character
        {"ぽてまるぺあ", 1, ""},
        {"1P:0042", 3, "1P:"},
        {"1位　3P　0120点", 15, "1位　3P　0120点"},
        {"1位　3P　0120点", 7, "1位　3P"},
        {"ﾎﾟｯﾌﾟ", 2, "ﾎﾟ"},  // single-byte katakana
        {"TURN:1P", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(width(c.text, c.length), width(c.measured)) << sjis::ToUtf8(c.text) << " " << c.length;
    EXPECT_EQ(width(""), 0);
    // The edge counts once on each side of a whole text.
    const int edge = 1;
    EXPECT_EQ(width("1P:0042得点"), width("1P:0042") + width("得点") - 2 * edge);
    EXPECT_GT(width("ぽ"), 2 * edge);
    // A kept buffer written again in place is measured as it reads now.
    char kept[16] = "1P:0042";
    ASSERT_GT(width(kept), width("1P"));
    std::strcpy(kept, "1P");
    EXPECT_EQ(width(kept), width("1P"));
    EXPECT_EQ(width(kept, 1), width("1"));
    // Formatted texts are measured as printed, at most 2047 bytes of them.
    EXPECT_EQ(FormattedTextWidthWithFont(f, "%dP:%04d ", 1, 42), width("1P:0042 "));
    const std::string longText(3000, 'W');
    EXPECT_EQ(FormattedTextWidthWithFont(f, "%s", longText.c_str()), width(longText.c_str(), 2047));
    // Bad handles.
    EXPECT_EQ(TextWidthWithFont("a", TEXT_WHOLE, -1, TEXT_HORIZONTAL), -1);
    EXPECT_EQ(FormattedTextWidthWithFont(-1, "a"), -1);
    EXPECT_EQ(DrawTextWithFont(0, 0, "a", 0, -1, 0, TEXT_HORIZONTAL), -1);
    EXPECT_EQ(DrawTextWithFont(0, 0, "", 0, f, 0, TEXT_HORIZONTAL), 0);
}

// The scenes centre and right-align by the widths: the ink then lands on
// the screen's centre and against its right edge.
TEST_F(Text, CentredAndRightAlignedTextsLandWhereTheWidthsSay) {
    const int f = GameFont(50);
    for (const char* text : {"TURN:4P", "得点:10倍", "残り:03回"}) {
        ClearDrawTarget();
        DrawTextWithFont(640 - TextWidthWithFont(text, TEXT_WHOLE, f, TEXT_HORIZONTAL), 0, text, MakeColor(0, 255, 255),
                         f, MakeColor(255, 0, 0), TEXT_HORIZONTAL);
        const Box ink = InkBox();
        EXPECT_LE(ink.right, 639) << sjis::ToUtf8(text);
        EXPECT_GE(ink.right, 636) << sjis::ToUtf8(text);
    }
    const char* line = "1位　3P　0120点";
    const int lineFont = GameFont(79);
    const int w = TextWidthWithFont(line, 15, lineFont, TEXT_HORIZONTAL);
    ClearDrawTarget();
    DrawTextWithFont(320 - w / 2, 158, line, MakeColor(0, 255, 0), lineFont, MakeColor(255, 0, 0), TEXT_HORIZONTAL);
    const Box ink = InkBox();
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 320, 4);
}

// The credits roll through the screen's top and bottom edges.
TEST_F(Text, TextIsClippedAtTheScreenEdges) {
    const int f = GameFont(50);
    const uint32_t yellow = MakeColor(255, 255, 0), red = MakeColor(255, 0, 0);
    for (const auto& [x, y] : {std::pair{-30, -25}, {600, 455}, {-2000000000, 0}, {0, 2000000000}, {300, -60}})
        EXPECT_EQ(DrawTextWithFont(x, y, "ぽてまる", yellow, f, red, TEXT_HORIZONTAL), 0);
    EXPECT_FALSE(IsBlack(0, 0));
    EXPECT_FALSE(IsBlack(639, 479));
    const Box ink = InkBox(0, 240);
    EXPECT_LT(ink.right, 4 * 50) << "a text wholly above the screen draws nothing";
}

TEST_F(Text, FortyFontsAtOnceTheDefaultFontIncluded) {
    std::vector<int> handles;
    for (int i = 0; i < 39; ++i) {
        handles.push_back(GameFont(16 + i));
        ASSERT_NE(handles.back(), -1) << i;
    }
    EXPECT_EQ(GameFont(20), -1);
    EXPECT_EQ(DeleteAllFonts(), 0);
    for (int h : handles) EXPECT_EQ(TextWidthWithFont("a", TEXT_WHOLE, h, TEXT_HORIZONTAL), -1);
    EXPECT_NE(font::FontOfHandle(font::DefaultFontHandle()), nullptr);
    for (int i = 0; i < 39; ++i) ASSERT_NE(GameFont(20), -1) << i;
    EXPECT_EQ(GameFont(20), -1);
}

TEST_F(Text, FacesComeFromFontconfigWithTheSubstituteAndFallbacks) {
    // The game's face is not installed here: its substitute at the nearest
    // weight, and a face that is not installed still draws.
    const int game = GameFont(30);
    EXPECT_EQ(FaceFile(game, U'あ'), "Mplus1Code-SemiBold.otf");
    EXPECT_EQ(FaceFile(GameFont(30, FONT_EDGE_DEFAULT, 9), U'あ'), "Mplus1Code-Bold.otf");
    EXPECT_EQ(FaceFile(GameFont(30, FONT_EDGE_DEFAULT, 3), U'あ'), "Mplus1Code-Light.otf");
    const int missing = CreateFontToHandle("No Such Face", FONT_SIZE_DEFAULT, FONT_THICKNESS_DEFAULT,
                                           FONT_TYPE_ANTIALIASED_EDGE, FONT_CHARSET_DEFAULT, FONT_EDGE_DEFAULT,
                                           FONT_UPRIGHT, FONT_NEW_HANDLE);
    ASSERT_NE(missing, -1);
    EXPECT_EQ(font::FontOfHandle(missing)->size, 16);
    EXPECT_GT(TextWidthWithFont("ぽてまるぺあ", TEXT_WHOLE, missing, TEXT_HORIZONTAL), 0);
    DrawTextWithFont(0, 0, "ぽてまるぺあ", MakeColor(255, 255, 255), missing, MakeColor(255, 0, 0), TEXT_HORIZONTAL);
    EXPECT_FALSE(InkBox().Empty());
    // The substitute lacks the full-width angle brackets: the next face has them.
    const std::string bracket = FaceFile(game, U'＜');
    EXPECT_NE(bracket, "");
    EXPECT_NE(bracket, FaceFile(game, U'あ'));
    // An installed face is used, its name in Shift-JIS as the game gives it.
    const int vl = CreateFontToHandle("VL ゴシック", 30, FONT_THICKNESS_DEFAULT, FONT_TYPE_ANTIALIASED_EDGE,
                                      FONT_CHARSET_DEFAULT, FONT_EDGE_DEFAULT, FONT_UPRIGHT, FONT_NEW_HANDLE);
    const std::string vlFile = FaceFile(vl, U'あ');
    EXPECT_TRUE(vlFile.find("othic") != std::string::npos && vlFile.find("PGothic") == std::string::npos)
        << vlFile;
}

// A white square with a 3-pixel edge: which pixels are edge and which glyph.
class Square : public Text {
protected:
    void SetUp() override {
        Text::SetUp();
        font_ = GameFont(60, 3);
        ASSERT_NE(font_, -1);
    }
    void Draw(Rgb color = {255, 255, 255}) {
        ClearDrawTarget();
        DrawTextWithFont(100, 100, "■", MakeColor(color.r, color.g, color.b), font_, MakeColor(255, 0, 0),
                         TEXT_HORIZONTAL);
        box_ = InkBox();
    }
    int font_ = -1;
    Box box_;
};

TEST_F(Square, EdgeSurroundsTheGlyphInTheEdgeColour) {
    Draw();
    ASSERT_FALSE(box_.Empty());
    const int midX = (box_.left + box_.right) / 2, midY = (box_.top + box_.bottom) / 2;
    EXPECT_EQ(At(midX, midY), (Rgb{255, 255, 255}));
    // Two pixels in from every side lies the edge, pure red; further in, the glyph.
    const Rgb red{255, 0, 0};
    EXPECT_EQ(At(box_.left + 1, midY), red);
    EXPECT_EQ(At(box_.right - 1, midY), red);
    EXPECT_EQ(At(midX, box_.top + 1), red);
    EXPECT_EQ(At(midX, box_.bottom - 1), red);
    EXPECT_EQ(At(box_.left + 5, midY), (Rgb{255, 255, 255}));
    // Anti-aliased: the outermost pixels are partly covered, darker red.
    bool partial = false;
    for (int y = box_.top; y <= box_.bottom; ++y) {
        const Rgb p = At(box_.left, y);
        partial |= p.g == 0 && p.b == 0 && p.r > 0 && p.r < 255;
    }
    EXPECT_TRUE(partial);
    // A font without edge size draws none.
    ClearDrawTarget();
    const int bare = GameFont(60, 0);
    DrawTextWithFont(100, 100, "■", MakeColor(255, 255, 255), bare, MakeColor(255, 0, 0), TEXT_HORIZONTAL);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) ASSERT_FALSE(At(x, y).r > 0 && At(x, y).g == 0) << x << "," << y;
}

TEST_F(Square, BrightnessAndBlendApplyToTextAndEdge) {
    Draw();
    const int midX = (box_.left + box_.right) / 2, midY = (box_.top + box_.bottom) / 2;
    const int edgeX = box_.left + 1;
    SetDrawBrightness(128, 64, 255);
    Draw({0, 255, 255});
    EXPECT_EQ(At(midX, midY), Stored(0, 64, 255));
    EXPECT_EQ(At(edgeX, midY), Stored(128, 0, 0));
    SetDrawBrightness(BRIGHTNESS_FULL, BRIGHTNESS_FULL, BRIGHTNESS_FULL);
    // Blended, the edge under the glyph shows through it.
    SetBlendMode(BLEND_ALPHA, 128);
    Draw({0, 255, 255});
    const int w = core::Weight(128, 255);
    const uint16_t edge = core::BlendPixel(0, 255, 0, 0, w);
    EXPECT_EQ(BackBufferPixels()[midY * 640 + midX], core::BlendPixel(edge, 0, 255, 255, w));
    EXPECT_EQ(BackBufferPixels()[midY * 640 + edgeX], edge);
    SetBlendMode(BLEND_ALPHA, 0);
    Draw();
    EXPECT_TRUE(box_.Empty());
}

TEST_F(Text, ConsoleIsDrawnByFlipScreenOverEveryFrame) {
    ASSERT_EQ(FlipScreen(), 0);
    EXPECT_TRUE(InkBox().Empty()) << "no console before any text";
    EXPECT_EQ(DebugPrint("BGM ERROR\n"), 0);
    EXPECT_EQ(DebugPrint("%d%s", 42, "A\nB"), 0);
    // The game's draw state is set when the frame is presented.
    SetBlendMode(BLEND_ALPHA, 10);
    SetDrawBrightness(64, 64, 64);
    for (int frame = 0; frame < 2; ++frame) {
        ClearDrawTarget();
        ASSERT_EQ(FlipScreen(), 0);
        // Three lines of 18 pixels, white at full brightness and unblended.
        for (int line = 0; line < 3; ++line) {
            const Box ink = InkBox(line * 18, line * 18 + 18);
            EXPECT_FALSE(ink.Empty()) << line;
            bool white = false;
            for (int y = ink.top; y <= ink.bottom; ++y)
                for (int x = ink.left; x <= ink.right; ++x) white |= At(x, y) == Rgb{255, 255, 255};
            EXPECT_TRUE(white) << line;
        }
        EXPECT_TRUE(InkBox(54, 480).Empty());
    }
    EXPECT_EQ(core::drawState.blendParam, 10);
    EXPECT_EQ(core::drawState.bright[0], 64);
    // The default font comes back with DeleteAllFonts, and the console with it.
    DeleteAllFonts();
    ClearDrawTarget();
    FlipScreen();
    EXPECT_FALSE(InkBox(0, 18).Empty());
    // Old lines scroll off the top; the console never runs off the bottom.
    for (int i = 0; i < 100; ++i) DebugPrint("line %d\n", i);
    ClearDrawTarget();
    FlipScreen();
    EXPECT_LT(InkBox().bottom, 480);
}

}  // namespace

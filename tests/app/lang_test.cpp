// The player's language: every text of every language the build ships fits
// where its Japanese text stands, and the runner plays the same game in each
// language, with the help, the notes and the sound keys over it.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/state.h"
#include "platform/lib.h"
#include "scenes/game/play.h"
#include "scenes/game/slot.h"
#include "support/png.h"
#include "support/replay.h"
#include "text/sjis.h"

namespace {

namespace fs = std::filesystem;

// The languages the build ships, by their LANG: Japanese needs no catalogue.
std::vector<std::string> ShippedLanguages() {
    std::vector<std::string> langs = {"ja_JP.UTF-8"};
    for (const auto& entry : fs::directory_iterator(std::string(POTEMARU_BINARY_DIR) + "/locale"))
        langs.push_back(entry.path().filename().string() + ".UTF-8");
    return langs;
}

void UseLanguage(const std::string& lang) {
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) unsetenv(name);
    setenv("LANG", lang.c_str(), 1);
    LoadLanguage();
}

// Where a text stands: its font size and the room it has there, in pixels.
// Rooms that depend on other texts are worked out by Room below.
enum Room {
    SCREEN = 640,
    BESIDE_REELS = -1,  // right-aligned beside the three reel digits of size 100
    BESIDE_SCORES = -2,  // right-aligned on a HUD line (size 50) beside two players' scores
    CREDIT_COLUMN = 300,  // a role ends at x = 300, a name starts at 340
    HELP_KEYS = 264 - 48 - 8,  // the help panel's columns
    HELP_WHAT = 616 - 264 - 8,
    HELP_PANEL = 592,
    TITLE_HINT = 200,  // the bottom-left corner, clear of the centred menu
    ESCAPE_LINE = SCREEN - 16 - 11 * 16,  // a note's line, beside Escape's gauge of ten blocks
};

struct Place {
    const char* text;  // a message id, formatted with the three numbers
    int size;
    int room;
    int a = 0, b = 0, c = 0;
};

const Place PLACES[] = {
    {"(C) 2026 ぽてまる工房", 16, SCREEN},
    {"PRESS ENTER KEY!", 30, SCREEN},
    {"1人で遊ぶ", 30, SCREEN},
    {"4人で遊ぶ", 30, SCREEN},
    {"F1: ヘルプ", 16, TITLE_HINT},
    {"←→: コンピュータの席　C: 強さ（弱い）", 16, SCREEN},
    {"←→: コンピュータの席　C: 強さ（ふつう）", 16, SCREEN},
    {"←→: コンピュータの席　C: 強さ（強い）", 16, SCREEN},
    {"TURN:%dP", 50, BESIDE_REELS, 4},
    {"シャッフルされたよ＞＜", 50, BESIDE_REELS},
    {"2回引けるよ！", 50, BESIDE_REELS},
    {"ポイント2倍！", 50, BESIDE_REELS},
    {"10倍で3回引けるよ！！", 50, BESIDE_REELS},
    {"残念＞＜", 50, BESIDE_REELS},
    {"得点:%02d倍", 50, BESIDE_SCORES, 10},
    {"得点:??倍", 50, BESIDE_SCORES},
    {"残り:%02d回", 50, BESIDE_SCORES, 3},
    {"残り:??回", 50, BESIDE_SCORES},
    {"結果発表", 158, SCREEN},
    {"%d位　%dP　%04d点", 79, SCREEN, 4, 4, 2100},
    {"%d位　%dP CPU　%04d点", 60, SCREEN, 4, 4, 2100},
    {"制作スタッフ", 50, SCREEN},
    {"PRESENTED BY", 50, SCREEN},
    {"ぽてまる工房", 50, SCREEN},
    {"監督", 25, CREDIT_COLUMN},
    {"原作", 25, CREDIT_COLUMN},
    {"プログラミング", 25, CREDIT_COLUMN},
    {"デザイン", 25, CREDIT_COLUMN},
    {"デバッグ", 25, CREDIT_COLUMN},
    {"ゲーム名アイデア", 25, CREDIT_COLUMN},
    {"BGM", 25, CREDIT_COLUMN},
    {"効果音", 25, CREDIT_COLUMN},
    {"スペシャルサンクス", 25, CREDIT_COLUMN},
    {"ぽてまる工房", 25, CREDIT_COLUMN},
    {"遊んでくれたあなた", 25, CREDIT_COLUMN},
    {"ヘルプ", 24, HELP_PANEL},
    {"← →: ページ %d/%d　F1: ゲームに戻る", 16, HELP_PANEL, 2, 2},
    // What the help says in a game of a room.
    {"F1: ページ %d/%d　F1・F5・F11・M・- + はこの機械だけに効く", 16, HELP_PANEL, 2, 2},
    {"このヘルプ（ネット対戦では止まらない）", 16, HELP_WHAT},
    // What a touch screen without keys shows instead.
    {"画面をタップ: ページ %d/%d　？ボタン: ゲームに戻る", 16, HELP_PANEL, 2, 2},
    {"画面をタップしてね！", 30, SCREEN},
    {"？ボタン: ヘルプ", 16, TITLE_HINT},
    {"席をタップ: コンピュータ　ここをタップ: 強さ（弱い）", 16, SCREEN},
    {"席をタップ: コンピュータ　ここをタップ: 強さ（ふつう）", 16, SCREEN},
    {"席をタップ: コンピュータ　ここをタップ: 強さ（強い）", 16, SCREEN},
    {"［決定］", 16, HELP_KEYS},
    {"画面をタップ", 16, HELP_KEYS},
    {"［戻る］", 16, HELP_KEYS},
    {"［クレジット］", 16, HELP_KEYS},
    {"［終える］", 16, HELP_KEYS},
    {"［長押しで終了］", 16, HELP_KEYS},
    {"［撮影］", 16, HELP_KEYS},
    {"［消音］", 16, HELP_KEYS},
    {"［音量 -］［音量 +］", 16, HELP_KEYS},
    {"［？ ヘルプ］", 16, HELP_KEYS},
    {"席と強さの行をタップ", 16, HELP_KEYS},
    {"タップ", 16, HELP_KEYS},
    {"メニューの行とカードを選ぶ", 16, HELP_WHAT},
    {"タイトル（決定）、メニュー、", 16, HELP_WHAT},
    {"ターンの始めに回る。タップで左から止める", 16, HELP_WHAT},
    {"2枚タップでめくり、もう1回タップで終わる", 16, HELP_WHAT},
    {"押し続けると終了", 16, ESCAPE_LINE},
    {"%d.png を保存できませんでした", 16, SCREEN - 16, 2147483647},
    {"ルール", 24, HELP_PANEL},
    {"F11 / Alt+Enter", 16, HELP_KEYS},
    {"ウィンドウと全画面の切り替え", 16, HELP_WHAT},
    {"スロット", 16, HELP_KEYS},
    {"111 333 555 999", 16, HELP_KEYS},
    {"そろわない", 16, HELP_KEYS},
    {"1回引く", 16, HELP_KEYS},
    {"ペア", 16, HELP_KEYS},
    {"ペアでない", 16, HELP_KEYS},
    {"ターン", 16, HELP_KEYS},
    {"終わり", 16, HELP_KEYS},
    {"ターンの始めに回る。Enter で左から止める", 16, HELP_WHAT},
    {"裏のカードを混ぜ直す、1回引ける", 16, HELP_WHAT},
    {"2回引ける", 16, HELP_WHAT},
    {"ポイント2倍、1回引ける", 16, HELP_WHAT},
    {"ポイント10倍、3回引ける", 16, HELP_WHAT},
    {"1回引ける", 16, HELP_WHAT},
    {"Enter で2枚めくり、3回目の Enter で終わる", 16, HELP_WHAT},
    {"数字×倍率の得点、カードは取れる", 16, HELP_WHAT},
    {"2枚とも裏に戻る", 16, HELP_WHAT},
    {"ペアでも1回使う。使い切ると次の人へ", 16, HELP_WHAT},
    {"倍率はそのターンのすべての回に効く", 16, HELP_WHAT},
    {"カードがなくなると得点順に結果発表", 16, HELP_WHAT},
    {"Esc を押し続けると終了", 16, ESCAPE_LINE},
    {"Enter / A・Start", 16, HELP_KEYS},
    {"矢印キー / 十字キー", 16, HELP_KEYS},
    {"F12 / RB・R1", 16, HELP_KEYS},
    {"Esc（長押し） / Back", 16, HELP_KEYS},
    {"マウス", 16, HELP_KEYS},
    {"決定（長押しでクレジット早送り）", 16, HELP_WHAT},
    {"メニューとカードのカーソル", 16, HELP_WHAT},
    {"メニューからタイトルへ", 16, HELP_WHAT},
    {"メニューからスタッフクレジットへ", 16, HELP_WHAT},
    {"ゲームを終えて結果へ", 16, HELP_WHAT},
    {"終了", 16, HELP_WHAT},
    {"スクリーンショット", 16, HELP_WHAT},
    {"消音・解除", 16, HELP_WHAT},
    {"音量を下げる・上げる", 16, HELP_WHAT},
    {"このヘルプ（ゲームは止まる）", 16, HELP_WHAT},
    {"← → / C・X", 16, HELP_KEYS},
    {"メニューでコンピュータの席と強さ", 16, HELP_WHAT},
    {"クリック: タイトル（Enter）、メニュー、", 16, HELP_WHAT},
    {"カード、スロット、結果画面", 16, HELP_WHAT},
    {"音量 %d%%", 16, SCREEN - 16, 100},
    {"消音", 16, SCREEN - 16},
    {"消音解除　音量 %d%%", 16, SCREEN - 16, 100},
    {"%d.png を保存しました", 16, SCREEN - 16, 2147483647},
};

class Language : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(chdir(POTEMARU_BINARY_DIR), 0);
        ASSERT_EQ(InitLibrary(), 0);
    }
    void TearDown() override {
        EndLibrary();
        UseLanguage("ja_JP.UTF-8");
    }
};

int Width(const char* text, int font) { return TextWidthWithFont(text, TEXT_WHOLE, font, TEXT_HORIZONTAL); }

// A text takes no more than its place's room. Where the screen's own
// Japanese text takes more (the scores' line, the results), another language
// may take as much. Beside the reels a translation gets only the room: the
// two longest of the game's own Japanese messages have always reached over
// the reels, and stay as they are.
int RoomOf(const Place& p, int font, bool ownText) {
    char japanese[256];
    std::snprintf(japanese, sizeof japanese, p.text, p.a, p.b, p.c);
    if (p.room == BESIDE_REELS) {
        const int room = SCREEN - REEL_COUNT * Width("0", CreateGameFont(100));
        return ownText ? std::max(room, Width(japanese, font)) : room;
    }
    if (p.room != BESIDE_SCORES && p.room != SCREEN) return p.room;
    const int room = p.room == SCREEN ? SCREEN : SCREEN - Width("1P:0000 ", font) - Width("2P:0000", font);
    return std::max(room, Width(japanese, font));
}

TEST_F(Language, EveryTextFitsItsPlaceInEveryLanguage) {
    const std::vector<std::string> langs = ShippedLanguages();
    ASSERT_GE(langs.size(), 2u) << "English is built into locale/";
    for (const std::string& lang : langs) {
        UseLanguage(lang);
        for (const Place& p : PLACES) {
            char text[256];
            std::snprintf(text, sizeof text, Tr(p.text), p.a, p.b, p.c);
            const int font = CreateGameFont(p.size);
            const bool ownText = Tr(p.text) == p.text;
            EXPECT_LE(Width(text, font), RoomOf(p, font, ownText)) << lang << ": " << sjis::ToUtf8(text);
            DeleteAllFonts();
        }
    }
}

TEST_F(Language, JapaneseIsTheGamesOwnTextsAndEnglishComesFromItsCatalogue) {
    const char* id = "結果発表";
    for (const char* lang : {"ja_JP.UTF-8", "ja", "ja_JP.eucJP"}) {
        UseLanguage(lang);
        EXPECT_EQ(Tr(id), id) << lang;
    }
    for (const char* lang : {"en_US.UTF-8", "C.UTF-8", "C", "fr_FR.UTF-8", ""}) {
        UseLanguage(lang);
        EXPECT_STREQ(Tr(id), "Results") << lang;
    }
    // A buffer asked again with another text in it has that text's translation.
    char asked[32];
    std::strcpy(asked, id);
    EXPECT_STREQ(Tr(asked), "Results");
    std::strcpy(asked, "no such text");
    EXPECT_EQ(Tr(asked), asked);
    setenv("LANGUAGE", "ja", 1);  // before LANG, except in the C locale
    setenv("LANG", "en_GB.UTF-8", 1);
    LoadLanguage();
    EXPECT_EQ(Tr(id), id);
    setenv("LANG", "C", 1);
    LoadLanguage();
    EXPECT_STREQ(Tr(id), "Results");
    // Without the catalogues the game's own texts stand in.
    ASSERT_EQ(chdir("/"), 0);
    UseLanguage("en_US.UTF-8");
    EXPECT_EQ(Tr(id), id);
}

// A run's trace lines without the frame number and the clock: what the game
// did, whenever it did it.
std::vector<std::string> Steps(const ReplayResult& r) {
    std::vector<std::string> steps;
    size_t at = 0;
    for (size_t next; (next = r.traceText.find('\n', at)) != std::string::npos; at = next + 1) {
        const std::string line = r.traceText.substr(at, next - at);
        steps.push_back(line.substr(line.find("\"scene\"")));
    }
    return steps;
}

std::vector<uint8_t> Pixels(const ReplayDir& dir, const std::string& name) {
    return ReadPng(dir.File(name), PNG_FORMAT_RGB).pixels;
}

// The tour to the results in Japanese, English and the C locale (English):
// the same game, frame for frame; the menu's pictures differ by language.
TEST(LanguageRun, EveryLanguagePlaysTheSameGame) {
    const std::string script = "300 press RETURN\n312 press RETURN\n440 press RETURN\n442 press RETURN\n"
                               "444 press RETURN\n480 press F12\n306 shot menu.png\n620 shot results.png\n";
    std::string traces[3];
    std::vector<uint8_t> menus[3];
    const char* langs[3] = {"ja_JP.UTF-8", "en_US.UTF-8", "C.UTF-8"};
    for (int i = 0; i < 3; ++i) {
        ReplayDir dir;
        dir.LinkMedia();
        dir.SetLanguage(langs[i]);
        const ReplayResult r = dir.Run(script, {"--seed", "3", "--frames", "640"});
        ASSERT_EQ(r.status, 0) << r.err;
        traces[i] = r.traceText;
        menus[i] = Pixels(dir, "menu.png");
        ASSERT_FALSE(menus[i].empty());
    }
    EXPECT_EQ(traces[1], traces[0]);
    EXPECT_EQ(traces[2], traces[0]);
    EXPECT_NE(menus[1], menus[0]);
    EXPECT_EQ(menus[2], menus[1]);
}

// F1 in the game's fade-in: while the help shows, no step runs (the reels
// and the fade stand), the frames go on, the shots hold only the game's
// picture and the view holds the panel; F1 again and the game goes on.
TEST(LanguageRun, HelpStopsTheStepsAndStaysOutOfTheShots) {
    ReplayDir dir;
    dir.LinkMedia();
    const std::string start = "300 press RETURN\n312 press RETURN\n";
    const ReplayResult plain = dir.Run(start, {"--seed", "3", "--frames", "430"});
    const ReplayResult help = dir.Run(start + "390 press F1\n400 shot shot.png\n400 view view.png\n410 press F1\n",
                                      {"--seed", "3", "--frames", "430"});
    ASSERT_EQ(help.status, 0) << help.err;
    const std::vector<std::string> a = Steps(plain), b = Steps(help);
    ASSERT_EQ(a.size(), 430u);
    ASSERT_EQ(b.size(), 430u);
    ASSERT_EQ(help.Frame(389)["scene"].i(), SCENE_GAME);
    ASSERT_EQ(help.Frame(389)["sub"].i(), PLAY_FADE_IN);
    for (int frame = 390; frame < 410; ++frame) {
        EXPECT_EQ(help.Frame(frame)["frame"].i(), frame);
        EXPECT_EQ(b[static_cast<size_t>(frame) - 1], b[388]) << frame;
    }
    // Afterwards the game runs as it would have, twenty frames late.
    for (int frame = 410; frame <= 430; ++frame)
        EXPECT_EQ(b[static_cast<size_t>(frame) - 1], a[static_cast<size_t>(frame) - 21]) << frame;
    const std::vector<uint8_t> shot = Pixels(dir, "shot.png"), view = Pixels(dir, "view.png");
    ASSERT_FALSE(shot.empty());
    ASSERT_EQ(shot.size(), view.size());
    // Between the panel's columns: the cards in the shot, the panel's black in the view.
    const size_t at = (240 * 640 + 250) * 3;
    EXPECT_NE(shot[at] | shot[at + 1] | shot[at + 2], 0);
    EXPECT_EQ(view[at] | view[at + 1] | view[at + 2], 0);
}

// M, - and + change the master volume and keep it in Sound.txt, which only
// they write; the next run starts from it. F5's picture has no note.
TEST(LanguageRun, SoundKeysKeepTheirChoiceAndNotesStayOutOfPictures) {
    ReplayDir dir;
    dir.LinkMedia();
    ASSERT_EQ(dir.Run("260 press RETURN\n262 press S\n", {"--frames", "300"}).status, 0);
    EXPECT_FALSE(dir.Exists("Sound.txt"));
    const struct {
        const char* keys;
        const char* file;
    } cases[] = {
        {"260 press M\n", "volume 100\nmute 1\n"},
        {"260 press M\n", "volume 100\nmute 0\n"},
        {"260 press MINUS\n262 press NUMPAD_MINUS\n264 press MINUS\n", "volume 70\nmute 0\n"},
        {"260 press M\n262 press EQUALS\n", "volume 80\nmute 0\n"},
        {"260 press NUMPAD_PLUS\n262 press SEMICOLON\n264 press EQUALS\n", "volume 100\nmute 0\n"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(dir.Run(c.keys, {"--frames", "280"}).status, 0) << c.keys;
        EXPECT_EQ(dir.Read("Sound.txt"), c.file) << c.keys;
    }
    ASSERT_EQ(dir.Run("270 press F5\n270 shot shot.png\n271 view view.png\n", {"--frames", "280"}).status, 0);
    EXPECT_EQ(Pixels(dir, sjis::ToUtf8("スクリーンショット/1.png")), Pixels(dir, "shot.png"));
    EXPECT_NE(Pixels(dir, "view.png"), Pixels(dir, "shot.png"));
}

}  // namespace

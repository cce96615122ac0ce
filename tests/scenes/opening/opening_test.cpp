// The logo and the title with its menu, through the runner, with media of
// the test's own: a jingle and title music of known lengths.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/state.h"
#include "scenes/closing/staff.h"
#include "scenes/opening/logo.h"
#include "scenes/opening/title.h"
#include "support/png.h"
#include "support/replay.h"
#include "support/soundgen.h"

namespace {

// The length is what matters: the tests add it to the start time in milliseconds to find when the
// sound must have ended.
std::string Wav(double seconds) {
    Tone tone{44100, 2, seconds, 440, 0.2};
    return WavFile(tone.rate, tone.channels, ToneSamples(tone));
}

std::string Mp3(double seconds) { return Mp3File(Tone{44100, 2, seconds, 330, 0.2}); }

// A folder with a jingle and title music of these lengths; 0 leaves it out.
void WriteMedia(const ReplayDir& dir, double jingle, double titleMusic) {
    // The folders are made even when both lengths are 0, so a test can leave out either sound and
    // still have the same tree.
    std::filesystem::create_directories(dir.File("media/se"));
    std::filesystem::create_directories(dir.File("media/bgm"));
    if (jingle > 0) dir.Write("media/se/se_zuvorin_effect11.wav", Wav(jingle));
    if (titleMusic > 0) dir.Write("media/bgm/qelau03.mp3", Mp3(titleMusic));
}

// The first frame in which the title waits for Enter: the one after the
// fade-in's last frame.
int TitlePrompt(const ReplayResult& r) { return r.FirstIn(SCENE_TITLE, TITLE_WAIT_ENTER) + 1; }

TEST(Logo, FadesInHoldsForItsJingleFadesOutThenTheTitle) {
    ReplayDir dir;
    WriteMedia(dir, 2.0, 0);
    std::filesystem::create_directories(dir.File("media/image"));
    // White makes the screenshot simple to judge: at full fade a logo pixel reads 255 and the
    // background 0.
    const uint8_t white[3] = {255, 255, 255};
    ASSERT_TRUE(WriteSolidPng(dir.File("media/image/logo.png"), 640, 54, PNG_FORMAT_RGB, white));

    // The fade-in is complete in frame 62, so frame 100 falls in the hold, when the logo is at
    // full brightness. The run is long enough to reach the title after the 2-second jingle and the
    // fade-out.
    const ReplayResult r = dir.Run("100 shot logo.png\n", {"--frames", "260"});
    ASSERT_EQ(r.status, 0) << r.err;
    // A frame's record holds the state after its body has run, so frame 1, which did the load,
    // already shows the step that comes next.
    EXPECT_EQ(r.Frame(1)["sub"].i(), LOGO_PLAY_SOUND) << "load";
    EXPECT_NE(r.Frame(1)["logo"]["image"].i(), -1);
    EXPECT_EQ(r.Frame(2)["sub"].i(), LOGO_FADE_IN) << "jingle started";
    // The fade goes from 0 to 255 in 60 steps of 255 / 60 = 4.25. Frame 3 is the first step and
    // frame 62 the sixtieth.
    EXPECT_EQ(r.Frame(3)["logo"]["fade"].num(), 4.25);
    EXPECT_EQ(r.Frame(61)["sub"].i(), LOGO_FADE_IN);
    EXPECT_EQ(r.Frame(62)["sub"].i(), LOGO_HOLD) << "60 frames of fade-in";
    EXPECT_EQ(r.Frame(62)["logo"]["fade"].num(), 255);

    // The hold ends in the first frame after the 2-second jingle.
    const int holdEnd = r.FirstIn(SCENE_LOGO, LOGO_FADE_OUT);
    // The jingle starts in frame 2, so its end is counted from that frame's clock.
    const int jingleEnd = r.Frame(2)["ms"].i() + 2000;
    // The two checks together pin the frame: this one is at or past the end of the jingle, the one
    // before it is not.
    EXPECT_GE(r.Frame(holdEnd)["ms"].i(), jingleEnd);
    EXPECT_LT(r.Frame(holdEnd - 1)["ms"].i(), jingleEnd);
    // Frame holdEnd only changed the step. The fade runs from holdEnd + 1 to holdEnd + 60, and the
    // release takes one frame more.
    EXPECT_EQ(r.Frame(holdEnd + 59)["sub"].i(), LOGO_FADE_OUT);
    EXPECT_EQ(r.Frame(holdEnd + 60)["sub"].i(), LOGO_RELEASE) << "60 frames of fade-out";
    EXPECT_EQ(r.Frame(holdEnd + 60)["logo"]["fade"].num(), 0);
    EXPECT_EQ(r.Frame(holdEnd + 61)["scene"].i(), SCENE_TITLE) << "release";
    EXPECT_EQ(r.Frame(holdEnd + 61)["sub"].i(), TITLE_LOAD);
    // "scene" is the scene chosen for the next frame, "ran" the one whose body ran in this frame,
    // so the two differ for one frame at a change.
    EXPECT_EQ(r.Frame(holdEnd + 62)["ran"].i(), SCENE_TITLE) << "the title loads on the next frame";

    // The logo stands at y 213..266 on black.
    const std::vector<uint8_t> grey = ReadPng(dir.File("logo.png"), PNG_FORMAT_GRAY).pixels;
    // One byte per pixel, so the pixel at x, y is at y * 640 + x. The logo is 54 rows high and
    // centred: (480 - 54) / 2 = 213, and its last row is 266. The two white pixels are its left
    // and right ends.
    ASSERT_EQ(grey.size(), 640u * 480);
    EXPECT_EQ(grey[212 * 640 + 320], 0);
    EXPECT_EQ(grey[213 * 640 + 0], 255);
    EXPECT_EQ(grey[266 * 640 + 639], 255);
    EXPECT_EQ(grey[267 * 640 + 320], 0);
}

// A missing jingle counts as one that has already ended. The hold then takes frame 63 alone, the
// fade-out runs to frame 123, and the title is chosen in frame 124.
TEST(Logo, WithoutItsJingleTheHoldLastsOneFrame) {
    ReplayDir dir;
    const ReplayResult r = dir.Run("", {"--frames", "130"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.Frame(62)["sub"].i(), LOGO_HOLD);
    EXPECT_EQ(r.Frame(63)["sub"].i(), LOGO_FADE_OUT);
    EXPECT_EQ(r.Frame(123)["sub"].i(), LOGO_RELEASE);
    EXPECT_EQ(r.Frame(124)["scene"].i(), SCENE_TITLE);
}

TEST(Title, IdleTitleReturnsToTheLogoWhenItsMusicEnds) {
    ReplayDir dir;
    WriteMedia(dir, 0, 3.0);
    const ReplayResult r = dir.Run("", {"--frames", "600"});
    ASSERT_EQ(r.status, 0) << r.err;
    const int start = r.FirstIn(SCENE_TITLE, TITLE_FADE_IN);  // the frame after the music started
    // The search begins at start, so the fade-out found belongs to this showing of the title.
    const int fadeOut = r.FirstIn(SCENE_TITLE, TITLE_FADE_OUT, start);
    ASSERT_GT(fadeOut, 0);
    // As with the logo's hold, this frame is at or past the 3 seconds and the one before is short
    // of them.
    EXPECT_GE(r.Frame(fadeOut)["ms"].i(), r.Frame(start)["ms"].i() + 3000);
    EXPECT_LT(r.Frame(fadeOut - 1)["ms"].i(), r.Frame(start)["ms"].i() + 3000);
    EXPECT_EQ(r.Frame(fadeOut)["title"]["fade"].num(), 255) << "the step that saw the end only advanced";
    // 60 fade steps follow the frame that saw the end, then the release picks the logo, because
    // neither the game nor the credits were asked for.
    EXPECT_EQ(r.Frame(fadeOut + 60)["sub"].i(), TITLE_RELEASE);
    EXPECT_EQ(r.Frame(fadeOut + 61)["scene"].i(), SCENE_LOGO);
    EXPECT_EQ(r.Frame(fadeOut + 61)["players"].i(), 1) << "playerCount keeps its value";
    EXPECT_EQ(r.Frame(fadeOut + 62)["ran"].i(), SCENE_LOGO);
}

TEST(Title, EnterInTheFrameTheMusicEndsGoesStraightToTheRelease) {
    ReplayDir dir;
    WriteMedia(dir, 0, 3.0);
    // The first run finds the frame in which the music ends. The second is the same up to the key
    // press, so the press lands in exactly that frame.
    const ReplayResult idle = dir.Run("", {"--frames", "600"});
    const int ends = idle.FirstIn(SCENE_TITLE, TITLE_FADE_OUT);
    ASSERT_GT(ends, 0);
    const ReplayResult r = dir.Run(std::to_string(ends) + " press RETURN\n", {"--frames", "600"});
    EXPECT_EQ(r.Frame(ends - 1)["sub"].i(), TITLE_WAIT_ENTER);
    // The end of the music moves the step from the prompt to the fade-out and Enter moves it one
    // further. Each adds to the step instead of setting it, so the result is the release.
    EXPECT_EQ(r.Frame(ends)["sub"].i(), TITLE_RELEASE) << "both tests act";
    EXPECT_EQ(r.Frame(ends + 1)["scene"].i(), SCENE_LOGO) << "no fade-out, no flag set";
}

TEST(Title, MenuWrapsBackspaceResetsAndHeldEnterChoosesNothing) {
    ReplayDir dir;
    // A run without keys finds the prompt's frame. Runs repeat exactly, so that number also holds
    // for the scripted run, and the frames below are counted from it.
    const ReplayResult first = dir.Run("", {"--frames", "200"});
    const int p = TitlePrompt(first);
    ASSERT_GT(p, 0);
    // The menu has four entries, 0 to 3. Enter is down from p to p + 39, so at p + 50 it has long
    // been released and the arrows act alone.
    const std::string script = std::to_string(p) + " hold RETURN 40\n" +  // held into the menu
                               std::to_string(p + 50) + " press UP\n" +      // 0 -> 3
                               std::to_string(p + 52) + " press DOWN\n" +    // 3 -> 0
                               std::to_string(p + 54) + " press DOWN\n" +    // 0 -> 1
                               std::to_string(p + 56) + " press BACK\n" +    // back to the prompt, cursor 0
                               std::to_string(p + 58) + " press RETURN\n";   // the menu again
    const ReplayResult r = dir.Run(script, {"--frames", std::to_string(p + 100)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.Frame(p - 1)["sub"].i(), TITLE_WAIT_ENTER);
    EXPECT_EQ(r.Frame(p)["sub"].i(), TITLE_MENU) << "Enter on the prompt opens the menu";
    EXPECT_EQ(r.Frame(p + 45)["sub"].i(), TITLE_MENU) << "the held Enter chooses nothing";
    EXPECT_EQ(r.Frame(p + 45)["title"]["startGame"].i(), 0);
    EXPECT_EQ(r.Frame(p + 50)["title"]["cursor"].i(), 3);
    EXPECT_EQ(r.Frame(p + 52)["title"]["cursor"].i(), 0);
    EXPECT_EQ(r.Frame(p + 54)["title"]["cursor"].i(), 1);
    EXPECT_EQ(r.Frame(p + 56)["sub"].i(), TITLE_WAIT_ENTER);
    EXPECT_EQ(r.Frame(p + 56)["title"]["cursor"].i(), 0);
    EXPECT_EQ(r.Frame(p + 58)["sub"].i(), TITLE_MENU);
    // The Enter that opened the menu a second time must not choose an entry either.
    EXPECT_EQ(r.Frame(p + 60)["sub"].i(), TITLE_MENU);
}

TEST(Title, BackspaceWithAChoiceInTheSameFrameLeavesNothingChosen) {
    const struct {
        const char* key;
        const char* flag;
    } cases[] = {{"RETURN", "startGame"}, {"S", "showStaff"}};
    for (const auto& c : cases) {
        ReplayDir dir;
        WriteMedia(dir, 0, 3.0);
        // Measured with the same media as the scripted run, so that both reach the prompt in the
        // same frame.
        const int p = TitlePrompt(dir.Run("", {"--frames", "200"}));
        ASSERT_GT(p, 0);
        const std::string script = std::to_string(p) + " press RETURN\n" +                      // the menu
                                   std::to_string(p + 4) + " press " + c.key + "\n" +           // chosen and
                                   std::to_string(p + 4) + " press BACK\n" +                    // taken back at once
                                   std::to_string(p + 8) + " press BACK\n";                     // to the prompt
        const ReplayResult r = dir.Run(script, {"--frames", std::to_string(p + 400)});
        ASSERT_EQ(r.status, 0) << r.err;
        // The choice moves one step on and Backspace one back, so the menu stays. The flag the
        // choice set has to be cleared too, or the next release would act on it.
        EXPECT_EQ(r.Frame(p + 4)["sub"].i(), TITLE_MENU) << c.key;
        EXPECT_EQ(r.Frame(p + 8)["sub"].i(), TITLE_WAIT_ENTER) << c.key;
        EXPECT_EQ(r.Frame(p + 8)["title"][c.flag].i(), 0) << c.key;
        // The music ends at the prompt: back to the logo, as with nothing chosen.
        const int left = r.FirstFrame([](const Json& f) { return f["scene"].i() != SCENE_TITLE; }, p);
        // Leaving the title takes the rest of the 3 seconds of music and a 60-frame fade-out,
        // which the 400 frames after the prompt leave room for. A flag left set would lead to the
        // game or the credits here.
        ASSERT_GT(left, 0) << c.key;
        EXPECT_EQ(r.Frame(left)["scene"].i(), SCENE_LOGO) << c.key;
    }
}

// Enter and S each lead one step on from the menu, Backspace one back; in
// one frame the steps add up.
TEST(Title, MenuKeysOfOneFrameAddUpTheirSteps) {
    // The steps follow each other as prompt, menu, fade-out, release. From the menu, Enter and S
    // make two steps on, and Backspace takes one of them back.
    const struct {
        std::vector<const char*> keys;
        int step;
    } cases[] = {
        {{"RETURN", "S"}, TITLE_RELEASE},  // past the fade-out at once
        {{"RETURN", "S", "BACK"}, TITLE_FADE_OUT},
        {{"S", "BACK"}, TITLE_MENU},
    };
    ReplayDir dir;
    WriteMedia(dir, 0, 3.0);
    const int p = TitlePrompt(dir.Run("", {"--frames", "200"}));
    ASSERT_GT(p, 0);
    for (const auto& c : cases) {
        std::string script = std::to_string(p) + " press RETURN\n", keys;
        for (const char* key : c.keys) {
            // The same frame for each key, four after the menu opened, when the Enter that opened
            // it is up again and counts as a new press.
            script += std::to_string(p + 4) + " press " + key + "\n";
            keys += std::string(key) + " ";
        }
        const ReplayResult r = dir.Run(script, {"--frames", std::to_string(p + 6)});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.Frame(p + 3)["sub"].i(), TITLE_MENU) << keys;
        EXPECT_EQ(r.Frame(p + 4)["sub"].i(), c.step) << keys;
    }
}

TEST(Title, TitleAndPromptStandCentredWithTheirRedEdge) {
    ReplayDir dir;  // no media: the texts stand on black
    const ReplayResult first = dir.Run("", {"--frames", "200"});
    const int p = TitlePrompt(first);
    // The next multiple of 60 after p, where the remainder is 0 and the prompt is lit. With p =
    // 190 this is 190 + 60 - 10 = 240; with p = 180 it is also 240, never p itself.
    const int shown = p + 60 - (p % 60);  // the prompt shows while frameCounter % 60 < 30
    const ReplayResult r = dir.Run(std::to_string(shown) + " shot title.png\n", {"--frames", std::to_string(shown)});
    ASSERT_EQ(r.Frame(shown)["sub"].i(), TITLE_WAIT_ENTER);
    const std::vector<uint8_t> rgb = ReadPng(dir.File("title.png"), PNG_FORMAT_RGB).pixels;
    // Three bytes per pixel here, unlike the grey logo picture.
    ASSERT_EQ(rgb.size(), 640u * 480 * 3);
    const InkBox title = InkIn(rgb, 90, 149);  // "ぽてまるぺあ" at size 60 from y 90
    // The middle of the drawn pixels, not of the text's layout box. Glyphs have uneven blank
    // margins, so it may lie up to 3 pixels off 320.
    EXPECT_NEAR((title.left + title.right) / 2.0, 320, 3);
    EXPECT_GT(title.right - title.left, 300);
    EXPECT_GE(title.top, 90);
    EXPECT_GT(title.red, 100);
    const InkBox prompt = InkIn(rgb, 345, 380);  // "PRESS ENTER KEY!" at size 30
    EXPECT_NEAR((prompt.left + prompt.right) / 2.0, 320, 3);
    EXPECT_GT(prompt.red, 50);
    const InkBox version = InkIn(rgb, 150, 165);  // right-aligned against the edge
    // The last column is 639, so at most three blank columns may stay to the right of the text.
    EXPECT_GE(version.right, 636);
}

TEST(Title, MenuChoiceStartsTheGameForThatManyPlayers) {
    ReplayDir dir;
    const ReplayResult first = dir.Run("", {"--frames", "200"});
    const int p = TitlePrompt(first);
    // Two presses of Down put the cursor on entry 2, and entry n starts a game for n + 1 players,
    // here 3.
    const std::string script = std::to_string(p) + " press RETURN\n" + std::to_string(p + 2) + " press DOWN\n" +
                               std::to_string(p + 4) + " press DOWN\n" + std::to_string(p + 6) + " press RETURN\n";
    const ReplayResult r = dir.Run(script, {"--frames", std::to_string(p + 80)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.Frame(p + 6)["sub"].i(), TITLE_FADE_OUT);
    EXPECT_EQ(r.Frame(p + 6)["title"]["startGame"].i(), 1);
    // The fade steps run from p + 7 to p + 66. After 59 of them 255 - 59 * 4.25 = 4.25 is left,
    // and the sixtieth reaches 0.
    EXPECT_EQ(r.Frame(p + 65)["title"]["fade"].num(), 4.25);
    EXPECT_EQ(r.Frame(p + 66)["title"]["fade"].num(), 0);
    // The number of players is not taken over when the entry is chosen but at the release, one
    // frame after the fade-out ends.
    EXPECT_EQ(r.Frame(p + 66)["players"].i(), 1);
    EXPECT_EQ(r.Frame(p + 67)["scene"].i(), SCENE_GAME) << "after the 60-frame fade-out";
    EXPECT_EQ(r.Frame(p + 67)["players"].i(), 3);
}

// The mouse: a click on the prompt opens the menu; moving over an entry's row
// moves the cursor there, moving elsewhere leaves it; a click off the rows
// chooses nothing, a click on a row chooses that entry.
TEST(Title, MouseOpensTheMenuHoversAndChoosesAnEntry) {
    ReplayDir dir;
    const ReplayResult first = dir.Run("", {"--frames", "200"});
    const int p = TitlePrompt(first);
    // Writes one script line for the frame f frames after the prompt.
    const auto at = [&](int f, const std::string& what) { return std::to_string(p + f) + " " + what + "\n"; };
    const ReplayResult r = dir.Run(at(0, "click 600 20") + at(2, "move 10 425") +  // the row of entry 2
                                       at(4, "move 320 200") + at(6, "press UP") +  // off the rows; keys still move
                                       at(8, "move 320 200") + at(10, "click 320 300") +
                                       at(12, "move 639 479") + at(14, "click 320 390"),
                                   {"--frames", std::to_string(p + 80)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.Frame(p - 1)["sub"].i(), TITLE_WAIT_ENTER);
    EXPECT_EQ(r.Frame(p)["sub"].i(), TITLE_MENU) << "a click anywhere is Enter on the prompt";
    // The x of 10 is far from the centred text: a row reaches across the picture, and y alone
    // tells which entry is meant.
    EXPECT_EQ(r.Frame(p + 2)["title"]["cursor"].i(), 2);
    EXPECT_EQ(r.Frame(p + 4)["title"]["cursor"].i(), 2) << "off the rows";
    EXPECT_EQ(r.Frame(p + 6)["title"]["cursor"].i(), 1);
    EXPECT_EQ(r.Frame(p + 8)["title"]["cursor"].i(), 1) << "a pointer that stays moves nothing";
    EXPECT_EQ(r.Frame(p + 10)["sub"].i(), TITLE_MENU) << "a click off the rows chooses nothing";
    EXPECT_EQ(r.Frame(p + 12)["title"]["cursor"].i(), 3) << "the last row reaches the bottom edge";
    // The click brings its own position, so one frame both moves the cursor from 3 to 1 and
    // chooses there.
    EXPECT_EQ(r.Frame(p + 14)["title"]["cursor"].i(), 1);
    EXPECT_EQ(r.Frame(p + 14)["title"]["startGame"].i(), 1);
    EXPECT_EQ(r.Frame(p + 14)["sub"].i(), TITLE_FADE_OUT);
    // The choice at p + 14, 60 frames of fade-out and the release come to p + 75.
    EXPECT_EQ(r.Frame(p + 75)["scene"].i(), SCENE_GAME);
    EXPECT_EQ(r.Frame(p + 75)["players"].i(), 2);
}

// A controller is one more keyboard: Start opens the menu, the D-pad moves,
// A chooses, B goes back, Y asks for the credits.
TEST(Title, ControllerChoosesInTheMenu) {
    ReplayDir dir;
    const ReplayResult first = dir.Run("", {"--frames", "200"});
    const int p = TitlePrompt(first);
    const auto at = [&](int f, const char* what) { return std::to_string(p + f) + " press " + what + "\n"; };
    ReplayResult r = dir.Run(at(0, "PAD_START") + at(2, "PAD_DOWN") + at(4, "PAD_B") + at(6, "PAD_A") +
                                 at(8, "PAD_UP") + at(10, "PAD_A"),
                             {"--frames", std::to_string(p + 80)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.Frame(p)["sub"].i(), TITLE_MENU) << "Start opens the menu";
    EXPECT_EQ(r.Frame(p + 2)["title"]["cursor"].i(), 1);
    EXPECT_EQ(r.Frame(p + 4)["sub"].i(), TITLE_WAIT_ENTER) << "B goes back to the prompt";
    EXPECT_EQ(r.Frame(p + 6)["sub"].i(), TITLE_MENU);
    // Backspace by way of B had put the cursor back to 0, so Up wraps to 3. Had it stayed on 1,
    // this would be 0.
    EXPECT_EQ(r.Frame(p + 8)["title"]["cursor"].i(), 3);
    EXPECT_EQ(r.Frame(p + 10)["title"]["startGame"].i(), 1) << "A chooses";
    EXPECT_EQ(r.Frame(p + 71)["scene"].i(), SCENE_GAME);
    EXPECT_EQ(r.Frame(p + 71)["players"].i(), 4);

    // A second run, because the first went on into the game. It ends two frames after Y is
    // pressed.
    r = dir.Run(at(0, "PAD_A") + at(2, "PAD_Y"), {"--frames", std::to_string(p + 4)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.Frame(p + 2)["title"]["showStaff"].i(), 1) << "Y is S";
}

// A button and the key it stands for are one key: Enter held on the keyboard
// into the menu, A pressed meanwhile chooses nothing; A held into the menu,
// Enter pressed meanwhile neither.
TEST(Title, ControllerButtonAndItsKeyHeldTogetherAreOneKey) {
    ReplayDir dir;
    const ReplayResult first = dir.Run("", {"--frames", "200"});
    const int p = TitlePrompt(first);
    // The third pair has no keyboard key in it: Start and A both stand for Enter, so they too must
    // act as one.
    const struct {
        const char* held;
        const char* pressed;
    } cases[] = {{"RETURN", "PAD_A"}, {"PAD_A", "RETURN"}, {"PAD_START", "PAD_A"}};
    for (const auto& c : cases) {
        // The first key is down from p to p + 19. The press at p + 5 falls inside that and must
        // not look like a new Enter; the one at p + 30 comes after the release and must.
        const std::string script = std::to_string(p) + " hold " + c.held + " 20\n" + std::to_string(p + 5) +
                                   " press " + c.pressed + "\n" + std::to_string(p + 30) + " press " + c.pressed +
                                   "\n";
        const ReplayResult r = dir.Run(script, {"--frames", std::to_string(p + 32)});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.Frame(p)["sub"].i(), TITLE_MENU) << c.held;
        EXPECT_EQ(r.Frame(p + 6)["title"]["startGame"].i(), 0) << c.held << " then " << c.pressed;
        EXPECT_EQ(r.Frame(p + 30)["title"]["startGame"].i(), 1) << "a new press after the release chooses";
    }
}

TEST(Staff, CreditsRollFor2511FramesOr503WithEnterHeld) {
    ReplayDir dir;
    const ReplayResult first = dir.Run("", {"--frames", "200"});
    const int p = TitlePrompt(first);
    const std::string toCredits = std::to_string(p) + " press RETURN\n" + std::to_string(p + 2) + " press S\n";
    // S is pressed at p + 2, the fade-out runs from p + 3 to p + 62, the release is p + 63, and
    // the credits first run in p + 64.
    const int staff = p + 2 + 62;  // the credits' first frame, after the title's fade-out and release
    for (const bool hold : {false, true}) {
        // The roll begins after the load, the music and the 60-frame fade-in.
        const int roll = staff + 1 + 1 + 60;
        // "down" leaves Enter pressed for the rest of the run, so the whole roll goes at the
        // faster pace.
        const std::string script = toCredits + (hold ? std::to_string(staff) + " down RETURN\n" : "");
        const ReplayResult r = dir.Run(script, {"--frames", std::to_string(roll + 2700)});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(r.Frame(p + 2)["title"]["showStaff"].i(), 1);
        ASSERT_EQ(r.Frame(staff)["ran"].i(), SCENE_STAFF);
        EXPECT_EQ(r.Frame(roll - 1)["staff"]["scrollY"].num(), 480) << "still during the fade-in";
        // The roll goes from 480 until it is below -775, a way of 1255. The counts fit half a
        // pixel a frame, or 2.5 with Enter: 2510 and 502 frames come to exactly -775, which is not
        // yet below it, so one more is needed.
        const int frames = hold ? 503 : 2511;
        // The roll's first frame is number roll, so its last is roll + frames - 1. The frame
        // before that must still be scrolling.
        EXPECT_EQ(r.Frame(roll + frames - 2)["sub"].i(), STAFF_SCROLL);
        EXPECT_EQ(r.Frame(roll + frames - 1)["sub"].i(), STAFF_FADE_OUT) << frames << " frames of roll";
        EXPECT_LT(r.Frame(roll + frames - 1)["staff"]["scrollY"].num(), -775);
        // 60 fade steps after the last frame of the roll, then one frame for the release.
        EXPECT_EQ(r.Frame(roll + frames + 59)["sub"].i(), STAFF_RELEASE);
        EXPECT_EQ(r.Frame(roll + frames + 60)["scene"].i(), SCENE_LOGO) << "the credits end in the logo";
    }
}

}  // namespace

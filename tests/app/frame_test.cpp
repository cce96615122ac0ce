// The frame loop seen from outside, through the runner: start-up and its
// question, the screenshot key and its counter file, Escape, and the pacing
// on the virtual clock.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/replay.h"

namespace {

const char SHOT_FOLDER[] = "\xe3\x82\xb9\xe3\x82\xaf\xe3\x83\xaa\xe3\x83\xbc\xe3\x83\xb3\xe3\x82\xb7\xe3\x83\xa7\xe3\x83\x83\xe3\x83\x88";  // スクリーンショット in UTF-8

std::string Shot(int n) { return std::string(SHOT_FOLDER) + "/" + std::to_string(n) + ".png"; }

// The four bytes of data.dat, lowest first: 41 is 29 00 00 00 and -1 is FF FF FF FF. Going through
// uint32_t keeps the shifts well defined for negative numbers.
std::string Counter(int32_t n) {
    const auto v = static_cast<uint32_t>(n);
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
}

// Two runs in one folder: the first creates the counter and the screenshot folder, and the second
// starts from what the first left there.
TEST(Screenshots, FirstF5MakesOnePictureAndCountsOn) {
    ReplayDir dir;
    ReplayResult r = dir.Run("", {"--frames", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.Read("data.dat"), Counter(1)) << "created holding 1";
    EXPECT_TRUE(std::filesystem::is_directory(dir.File(SHOT_FOLDER)));

    // F5 stays down long after the picture is taken, and the run goes on past its release, so a
    // repeat in any of those frames would show up as picture 2.
    r = dir.Run("5 hold F5 40\n", {"--frames", "60"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(dir.Exists(Shot(1)));
    EXPECT_FALSE(dir.Exists(Shot(2))) << "holding F5 takes one picture";
    EXPECT_EQ(dir.Read("data.dat"), Counter(2));
    EXPECT_EQ(r.Frame(4)["shots"].i(), 1);
    EXPECT_EQ(r.Frame(5)["shots"].i(), 2) << "saved in the frame F5 went down";
}

// Only the first four bytes count, and a short file or a number below 1 is read as 1. The file is
// compared whole after the shot, so the one with trailing bytes must have shrunk to four.
TEST(Screenshots, CounterFileIsReadAndBadOnesCountAsOne) {
    const struct {
        std::string contents;
        int first;
    } cases[] = {
        {Counter(41), 41},
        {"", 1},
        {std::string("\x07", 1), 1},
        {std::string("\x07\x00\x00", 3), 1},
        {Counter(41) + "trailing", 41},
        {Counter(0), 1},
        {Counter(-1), 1},
        {Counter(INT32_MIN), 1},
    };
    for (const auto& c : cases) {
        ReplayDir dir;
        dir.Write("data.dat", c.contents);
        ReplayResult r = dir.Run("2 press F5\n", {"--frames", "4"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(dir.Exists(Shot(c.first))) << c.first;
        EXPECT_EQ(dir.Read("data.dat"), Counter(c.first + 1));
    }
}

// With no data.dat the count starts at 1. Numbers 1 and 2 are taken, so the picture becomes 3 and
// the counter is saved as 4, past the number really used.
TEST(Screenshots, NeverOverwriteAPicture) {
    ReplayDir dir;
    std::filesystem::create_directory(dir.File(SHOT_FOLDER));
    dir.Write(Shot(1), "mine");
    dir.Write(Shot(2), "mine too");
    ReplayResult r = dir.Run("2 press F5\n", {"--frames", "4"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.Read(Shot(1)), "mine");
    EXPECT_EQ(dir.Read(Shot(2)), "mine too");
    // The PNG signature has one byte before its letters, hence the offset of 1.
    EXPECT_EQ(dir.Read(Shot(3)).substr(1, 3), "PNG");
    EXPECT_EQ(dir.Read("data.dat"), Counter(4));
}

// The first F5 uses INT32_MAX and the second must find 1, not a negative number; the counter then
// stands at 2.
TEST(Screenshots, CounterAtTheLargestNumberStartsAgainAtOne) {
    ReplayDir dir;
    dir.Write("data.dat", Counter(INT32_MAX));
    ReplayResult r = dir.Run("2 press F5\n4 press F5\n", {"--frames", "6"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(dir.Exists(Shot(INT32_MAX)));
    EXPECT_TRUE(dir.Exists(Shot(1)));
    EXPECT_EQ(dir.Read("data.dat"), Counter(2));
}

// Both saves of the counter fail, yet the second F5 must not fall back to number 1: the count in
// memory goes 1, 2, 3.
TEST(Screenshots, UnwritableCounterFileStillCountsInMemory) {
    ReplayDir dir;
    std::filesystem::create_directory(dir.File("data.dat"));  // can be neither read nor written
    ReplayResult r = dir.Run("2 press F5\n4 press F5\n", {"--frames", "6"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(dir.Exists(Shot(1)));
    EXPECT_TRUE(dir.Exists(Shot(2)));
    EXPECT_EQ(r.Frame(6)["shots"].i(), 3);
}

// Cancel is a normal way out, so the status is 0, but it must come before the game creates any of
// its files.
TEST(StartUp, CancelTouchesNothing) {
    ReplayDir dir;
    ReplayResult r = dir.Run("", {"--answer", "cancel"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.trace.empty());
    EXPECT_FALSE(dir.Exists("data.dat"));
    EXPECT_FALSE(dir.Exists(SHOT_FOLDER));
    EXPECT_FALSE(dir.Exists("Slot.txt"));
}

// The display chosen on the command line: no question, so even the answer
// Cancel does not stop the game.
TEST(StartUp, WindowOrFullScreenChosenBeforehandAsksNothing) {
    for (const char* choice : {"--window", "--fullscreen"}) {
        ReplayDir dir;
        ReplayResult r = dir.Run("", {"--answer", "cancel", choice, "--frames", "3"});
        EXPECT_EQ(r.status, 0) << choice;
        // Three frames traced show that the game really ran: had the question been asked, the
        // answer Cancel would have left the trace empty.
        EXPECT_EQ(r.trace.size(), 3u) << choice;
        EXPECT_TRUE(dir.Exists("data.dat")) << choice;
    }
}

TEST(StartUp, TheGameRefusesAnArgumentItDoesNotKnow) {
    ReplayDir dir;
    // Starts the game itself through the shell instead of the runner. The cd comes first so that
    // stderr.txt, and any file the game might create, land in the test's folder.
    const std::string command =
        std::string("cd '") + dir.path() + "' && '" + POTEMARU_GAME + "' --windowed 2>stderr.txt";
    // std::system returns a wait status, so the exit code has to be taken out with the W macros.
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(dir.Read("stderr.txt"), "potemaru: unknown option --windowed (see potemaru --help)\n");
    EXPECT_FALSE(dir.Exists("data.dat"));
}

// An X display number that no server holds: neither its lock file nor its
// socket exists.
int FreeDisplay() {
    // Counts up from 97 without a limit and returns the first number for which both names are
    // absent.
    for (int n = 97;; ++n) {
        const std::string id = std::to_string(n);
        if (!std::filesystem::exists("/tmp/.X" + id + "-lock") && !std::filesystem::exists("/tmp/.X11-unix/X" + id))
            return n;
    }
}

TEST(StartUp, WithoutAScreenTheGameSaysWhyAndFails) {
    ReplayDir dir;
    // Dropping WAYLAND_DISPLAY and naming the x11 driver leaves SDL only the X display that does
    // not exist, even when the tests run on a desktop.
    const std::string command = std::string("cd '") + dir.path() + "' && env -u WAYLAND_DISPLAY DISPLAY=:" +
                                std::to_string(FreeDisplay()) + " SDL_VIDEODRIVER=x11 '" + POTEMARU_GAME +
                                "' 2>stderr.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    const std::string err = dir.Read("stderr.txt");
    // Searching backwards from position 0 can match only at the start, so this is a test of the
    // prefix. The count of newlines then holds the message to one line.
    EXPECT_EQ(err.rfind("potemaru: cannot start: ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// With no display SDL falls back to a driver that shows nothing, unless one
// is named by hand.
TEST(StartUp, WithNoDisplayTheGameSaysWhyAndFailsTouchingNothing) {
    // Either no display is named at all, or DISPLAY names one without a server. XDG_RUNTIME_DIR
    // then points at the test's folder, since a Wayland client with no WAYLAND_DISPLAY still tries
    // the default socket in that directory.
    const std::string noDisplay[] = {
        "-u DISPLAY -u WAYLAND_DISPLAY",
        "-u WAYLAND_DISPLAY DISPLAY=:" + std::to_string(FreeDisplay()) + " XDG_RUNTIME_DIR=\"$PWD\"",
    };
    for (const std::string& environment : noDisplay) {
        ReplayDir dir;
        // SDL_VIDEODRIVER is removed so that SDL makes its own choice. The environment goes in
        // right after that option because env wants its -u options before the assignments. A game
        // running on unseen would not end by itself, so timeout kills it.
        const std::string command = std::string("cd '") + dir.path() + "' && env -u SDL_VIDEODRIVER " + environment +
                                    " SDL_AUDIODRIVER=dummy timeout -s KILL 30 '" + POTEMARU_GAME + "' 2>stderr.txt";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1) << environment << ": 137 is still running after 30 s";
        const std::string err = dir.Read("stderr.txt");
        EXPECT_EQ(err.rfind("potemaru: cannot start: ", 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_FALSE(dir.Exists("data.dat"));
        EXPECT_FALSE(dir.Exists(SHOT_FOLDER));
    }
}

TEST(Escape, HeldThirtyFramesEndsBeforeAnyStep) {
    ReplayDir dir;
    // Down in frames 10 to 38, one frame short of the 30 that end the game.
    ReplayResult r = dir.Run("10 hold ESCAPE 29\n", {"--frames", "100"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.trace.size(), 100u) << "29 frames of Escape do not end the game";

    r = dir.Run("10 hold ESCAPE 40\n", {"--frames", "100"});
    ASSERT_EQ(r.status, 0);
    // Escape is down from frame 10; its counter reaches 30 in the pass of
    // frame 39, which runs no frame body.
    ASSERT_EQ(r.trace.size(), 38u);
    EXPECT_EQ(r.trace.back()["frame"].i(), 38);
}

// The controller's button feeds the same count as the key, with the same limit of 30 frames.
TEST(Escape, BackOnAControllerIsEscape) {
    ReplayDir dir;
    ReplayResult r = dir.Run("10 hold PAD_BACK 29\n", {"--frames", "100"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.trace.size(), 100u);

    // Escape on the keyboard first, then Back: one key held for 30 frames.
    r = dir.Run("10 hold ESCAPE 15\n20 hold PAD_BACK 40\n", {"--frames", "100"});
    // Escape covers frames 10 to 24 and Back 20 to 59, so together they are down without a gap
    // from 10 and reach 30 in frame 39. Counted apart, Back would get there only in frame 49.
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.trace.size(), 38u);
}

TEST(Pacing, FramesFollowTheSixtyFrameWindow) {
    ReplayDir dir;
    ReplayResult r = dir.Run("", {"--frames", "125"});
    ASSERT_EQ(r.status, 0);
    // Due times are worked out from the start of the window, multiplying before dividing: 0, 16,
    // 33, 50 and so on to 1000 for frame 61. Adding 16 ms per frame would drift to 960.
    for (int k = 1; k <= 61; ++k) EXPECT_EQ(r.Frame(k)["ms"].i(), (k - 1) * 1000 / 60) << "frame " << k;
    // The next window starts at 1000 ms, in the pass of frame 61.
    for (int k = 62; k <= 121; ++k) EXPECT_EQ(r.Frame(k)["ms"].i(), 1000 + (k - 61) * 1000 / 60) << "frame " << k;
}

// A cost holds from its frame until another is set. At 30 ms a frame overruns its share of about
// 16.7 ms, so the loop never sleeps and each frame starts 30 ms after the last.
TEST(Pacing, SlowFramesAreNeverSkippedAndLateOnesCatchUp) {
    ReplayDir dir;
    ReplayResult r = dir.Run("1 cost 30\n", {"--frames", "70"});
    ASSERT_EQ(r.status, 0);
    // Stops at the first wrong frame, since each later time builds on it.
    for (int k = 1; k <= 61; ++k) ASSERT_EQ(r.Frame(k)["ms"].i(), (k - 1) * 30) << "no sleep in frame " << k;
    EXPECT_EQ(r.Frame(61)["ms"].i(), 1800) << "a window of 30 ms frames lasts about 1800 ms";
    EXPECT_EQ(r.Frame(62)["ms"].i(), 1830);

    // One frame 40 ms late: no sleep, then the schedule is met again.
    r = dir.Run("5 cost 40\n6 cost 0\n", {"--frames", "10"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.Frame(5)["ms"].i(), 66);
    // Frame 5 starts at 66 and costs 40, so frame 6 starts at 106 instead of its due 83. Frame 7,
    // due at 100, follows at once; frame 8 is due at 116, so the loop sleeps again.
    EXPECT_EQ(r.Frame(6)["ms"].i(), 106) << "late: no sleep";
    EXPECT_EQ(r.Frame(7)["ms"].i(), 106) << "still behind the due time of 100";
    EXPECT_EQ(r.Frame(8)["ms"].i(), 116);
    EXPECT_EQ(r.Frame(9)["ms"].i(), 133);
}

// Blank lines and # lines count towards the number named. Frames start at 1, hold needs a length,
// and move and click take exactly two numbers.
TEST(Runner, BadScriptsAreRefusedNamingTheLine) {
    ReplayDir dir;
    const struct {
        const char* script;
        const char* line;
    } cases[] = {
        {"1 press F5\n2 jump RETURN\n", "line 2:"},
        {"1 press F5\n\n0 press F5\n", "line 3:"},
        {"# keys\n2 press NOKEY\n", "line 2:"},
        {"x press F5\n", "line 1:"},
        {"1 hold RETURN\n", "line 1:"},
        {"1 press PAD_L3\n", "line 1:"},
        {"1 move 10 10\n2 click 10\n", "line 2:"},
        {"1 click -5 10\n", "line 1:"},
        {"1 move 10 10 10\n", "line 1:"},
    };
    for (const auto& c : cases) {
        ReplayResult r = dir.Run(c.script);
        EXPECT_EQ(r.status, 2) << c.script;
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
        EXPECT_TRUE(r.trace.empty());
    }
}

}  // namespace

// The game in a real window, played as a person plays it: an X server of the
// test's own, keys pressed with xdotool, the window's picture read back from
// the server. The start-up question is the real program's; the keys go to the
// game's own loop in a child process, watched through its frame hooks.
#include <SDL.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "app/game.h"
#include "app/scenes.h"
#include "platform/keys.h"
#include "scenes/opening/title.h"
#include "support/png.h"
#include "support/replay.h"
#include "support/virtual_pad.h"
#include "support/xserver.h"

namespace fs = std::filesystem;

namespace {

// The X key names of the keys the game reads, by their names in keys.h.
const struct {
    const char* name;
    const char* x;
} X_KEYS[] = {
    {"ESCAPE", "Escape"}, {"BACK", "BackSpace"}, {"RETURN", "Return"}, {"S", "s"},
    {"M", "m"},           {"C", "c"},            {"F1", "F1"},          {"F5", "F5"},         {"F12", "F12"},
    {"UP", "Up"},         {"DOWN", "Down"},      {"LEFT", "Left"},     {"RIGHT", "Right"},
    {"MINUS", "minus"},   {"EQUALS", "equal"},   {"SEMICOLON", "semicolon"},
    {"NUMPAD_MINUS", "KP_Subtract"}, {"NUMPAD_PLUS", "KP_Add"},
};

const char* XKeyOf(const char* name) {
    for (const auto& k : X_KEYS)
        if (std::strcmp(k.name, name) == 0) return k.x;
    return nullptr;
}

const char* XKeyOfCode(int code) {
    for (const auto& k : GAME_KEYS)
        if (k.code == code) return XKeyOf(k.name);
    return nullptr;
}

// The game's own loop in this process on the SDL backend, driven by a list
// of steps that its frame hooks run: each step is called once a frame until
// it says it is done. When the steps are done, or one fails, Escape is held
// until the game ends.
class WindowPlay {
public:
    using Step = std::function<bool(WindowPlay&)>;

    explicit WindowPlay(const ReplayDir& dir) : dir_(dir) {}

    void Then(Step step) { steps_.push_back(std::move(step)); }

    // Plays the steps in a process of its own, since the game's state lasts
    // for a process's life, then checks in it what the steps kept; the
    // failures found there are this test's.
    void Run(int maxFrames, const std::function<void()>& check = [] {}) {
        maxFrames_ = maxFrames;
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(out[0]);
            testing::TestPartResultArray results;
            {
                testing::ScopedFakeTestPartResultReporter reporter(&results);
                Play();
                check();
            }
            std::string failures;
            for (int i = 0; i < results.size(); ++i)
                if (results.GetTestPartResult(i).failed())
                    failures += std::string(results.GetTestPartResult(i).message()) + "\n";
            const bool written = write(out[1], failures.data(), failures.size()) == ssize_t(failures.size());
            _exit(written ? 0 : 1);
        }
        close(out[1]);
        std::string failures;
        char buffer[4096];
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) failures.append(buffer, size_t(n));
        close(out[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the game's process ended with " << status;
        if (!failures.empty()) ADD_FAILURE() << "in the game's process:\n" << failures;
    }

    int scene() const { return scene_; }
    const SceneRecords& records() const { return *records_; }
    int frame() const { return frame_; }
    const ReplayDir& dir() const { return dir_; }

    // Steps.
    static Step Until(std::function<bool(WindowPlay&)> done, int frames, std::string what) {
        auto waited = std::make_shared<int>(0);
        return [=](WindowPlay& p) {
            if (done(p)) return true;
            if (++*waited > frames) p.Fail("waited " + std::to_string(frames) + " frames for " + what);
            return false;
        };
    }
    static Step Do(std::function<void(WindowPlay&)> action) {
        return [=](WindowPlay& p) {
            action(p);
            return true;
        };
    }
    // A key down, seen by the game in a frame's sample as the only key down,
    // then up, seen again.
    void Press(int code) {
        const std::string x = XKeyOfCode(code);
        Then(Do([=](WindowPlay&) { Xdo({"keydown", x}); }));
        Then(Until([=](WindowPlay& p) { return p.HeldAlone(code, x); }, 60, x + " down"));
        Then(Do([=](WindowPlay&) { Xdo({"keyup", x}); }));
        Then(Until([=](WindowPlay&) { return gameState.keyHoldFrames[code] == 0; }, 60, x + " up"));
    }
    // True once the key is down; a failure when another key is down with it.
    bool HeldAlone(int code, const std::string& what) {
        if (gameState.keyHoldFrames[code] == 0) return false;
        for (int k = 0; k < 256; ++k)
            if (k != code && gameState.keyHoldFrames[k] > 0) Fail(what + " held with key " + std::to_string(k));
        return true;
    }
    void Wait(int frames) {
        auto left = std::make_shared<int>(frames);
        Then([=](WindowPlay&) { return --*left <= 0; });
    }

    void Fail(const std::string& why) {
        ADD_FAILURE() << "frame " << frame_ << ": " << why;
        failed_ = true;
    }

private:
    void Play() {
        fs::current_path(dir_.path());
        FrameHooks hooks = {[](const SceneRecords& records, int scene, void* self) {
                                static_cast<WindowPlay*>(self)->records_ = &records;
                                static_cast<WindowPlay*>(self)->Frame(scene);
                            },
                            nullptr, this};
        EXPECT_EQ(GameMain(&hooks, DISPLAY_WINDOW), 0);
        EXPECT_EQ(next_, steps_.size()) << "the game ended at step " << next_ << " of " << steps_.size();
        Xdo({"keyup", "Escape"});
    }

    void Frame(int scene) {
        scene_ = scene;
        if (++frame_ == 1) {
            // The keyboard follows the pointer, which the window's middle holds.
            Xdo({"search", "--sync", "--onlyvisible", "--name", "."});
            Xdo({"mousemove", "512", "384"});
        }
        if (frame_ > maxFrames_ && !failed_) Fail("the game did not end");
        while (!failed_ && next_ < steps_.size() && steps_[next_](*this)) ++next_;
        if ((failed_ || next_ == steps_.size()) && !escapeHeld_) {
            escapeHeld_ = true;
            Xdo({"keydown", "Escape"});
        }
        // Without the keyboard, the signal that SDL turns into closing the window.
        if (frame_ > maxFrames_ + 120) kill(getpid(), SIGTERM);
    }

    const ReplayDir& dir_;
    std::vector<Step> steps_;
    size_t next_ = 0;
    const SceneRecords* records_ = nullptr;
    int frame_ = 0, scene_ = -1, maxFrames_ = 0;
    bool failed_ = false, escapeHeld_ = false;
};

class Window : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(x_.ok()) << "no Xvfb";
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // A virtual controller's buttons reach a window without the focus.
        setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
        dir_.LinkMedia();
    }
    XServer x_;
    ReplayDir dir_;
};

// Every key of the game's table, pressed alone in the real window, is the one
// key the game's sample holds; so is every controller button.
TEST_F(Window, EveryKeyAndButtonOfTheGameReachesIt) {
    WindowPlay play(dir_);
    for (const auto& k : GAME_KEYS) {
        ASSERT_NE(XKeyOf(k.name), nullptr) << k.name << " has no X key name here";
        play.Press(k.code);
    }
    // A controller plugged in while the game runs.
    struct Pad {
        int index = -1;
        SDL_Joystick* joystick = nullptr;
    };
    auto pad = std::make_shared<Pad>();
    play.Then(WindowPlay::Do([=](WindowPlay& p) {
        pad->index = PlugVirtualController();
        pad->joystick = pad->index >= 0 ? SDL_JoystickOpen(pad->index) : nullptr;
        if (!pad->joystick) p.Fail(std::string("no virtual controller: ") + SDL_GetError());
    }));
    const struct {
        PadButton bit;
        SDL_GameControllerButton sdl;
    } buttons[] = {
        {PAD_A, SDL_CONTROLLER_BUTTON_A},         {PAD_B, SDL_CONTROLLER_BUTTON_B},
        {PAD_Y, SDL_CONTROLLER_BUTTON_Y},         {PAD_START, SDL_CONTROLLER_BUTTON_START},
        {PAD_BACK, SDL_CONTROLLER_BUTTON_BACK},   {PAD_UP, SDL_CONTROLLER_BUTTON_DPAD_UP},
        {PAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_DOWN}, {PAD_LEFT, SDL_CONTROLLER_BUTTON_DPAD_LEFT},
        {PAD_RIGHT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT}, {PAD_R1, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER},
        {PAD_X, SDL_CONTROLLER_BUTTON_X},         {PAD_L1, SDL_CONTROLLER_BUTTON_LEFTSHOULDER},
    };
    ASSERT_EQ(std::size(buttons), std::size(PAD_BUTTONS));
    for (const auto& p : PAD_BUTTONS) {
        SDL_GameControllerButton sdl = SDL_CONTROLLER_BUTTON_INVALID;
        for (const auto& b : buttons)
            if (b.bit == p.button) sdl = b.sdl;
        const int key = p.key;
        play.Then(WindowPlay::Do([=](WindowPlay&) { SDL_JoystickSetVirtualButton(pad->joystick, sdl, 1); }));
        play.Then(WindowPlay::Until([=](WindowPlay& w) { return w.HeldAlone(key, p.name); }, 60, p.name));
        play.Then(WindowPlay::Do([=](WindowPlay&) { SDL_JoystickSetVirtualButton(pad->joystick, sdl, 0); }));
        play.Then(
            WindowPlay::Until([=](WindowPlay&) { return gameState.keyHoldFrames[key] == 0; }, 60, p.name));
    }
    play.Then(WindowPlay::Do([=](WindowPlay&) {
        SDL_JoystickClose(pad->joystick);
        SDL_JoystickDetachVirtual(pad->index);
    }));
    play.Run(3000);
}

// A picture of the game's window, as the player sees it now.
WindowPicture GameWindow() {
    bool ok = false;
    const std::string id = Xdo({"search", "--onlyvisible", "--name", "."}, &ok);
    return ok ? CaptureWindow(std::strtoul(id.c_str(), nullptr, 10)) : WindowPicture();
}

// The rows top..bottom of two pictures of the same size are the same.
bool SameRows(const WindowPicture& a, const WindowPicture& b, int top, int bottom) {
    if (a.width != b.width || a.height != b.height || a.rgb.empty()) return false;
    const size_t row = static_cast<size_t>(a.width) * 3;
    return std::equal(a.rgb.begin() + static_cast<std::ptrdiff_t>(row * top),
                      a.rgb.begin() + static_cast<std::ptrdiff_t>(row * bottom),
                      b.rgb.begin() + static_cast<std::ptrdiff_t>(row * top));
}

// From the title to the menu, M there mutes with a note the window shows for a
// second, M again gives the sound back, and S goes to the staff credits.
TEST_F(Window, InTheMenuMMutesWithANoteAndSOpensTheCredits) {
    constexpr int NOTE_BOTTOM = 48;  // the note stands at the top of the picture
    WindowPlay play(dir_);
    auto before = std::make_shared<WindowPicture>(), during = std::make_shared<WindowPicture>(),
         after = std::make_shared<WindowPicture>();
    const auto soundFileSays = [](const std::string& text) {
        return [=](WindowPlay& p) { return p.dir().Read("Sound.txt").find(text) != std::string::npos; };
    };
    play.Then(WindowPlay::Until(
        [](WindowPlay& p) { return p.scene() == SCENE_TITLE && gameState.subState == TITLE_WAIT_ENTER; }, 900,
        "the title"));
    play.Press(KEY_RETURN);
    play.Then(WindowPlay::Until([](WindowPlay&) { return gameState.subState == TITLE_MENU; }, 60, "the menu"));
    play.Wait(30);
    play.Then(WindowPlay::Do([=](WindowPlay&) { *before = GameWindow(); }));
    play.Press(KEY_M);
    play.Then(WindowPlay::Until(soundFileSays("mute 1"), 60, "Sound.txt to say mute 1"));
    play.Wait(10);
    play.Then(WindowPlay::Do([=](WindowPlay&) { *during = GameWindow(); }));
    play.Wait(90);
    play.Then(WindowPlay::Do([=](WindowPlay&) { *after = GameWindow(); }));
    play.Press(KEY_M);
    play.Then(WindowPlay::Until(soundFileSays("mute 0"), 60, "Sound.txt to say mute 0"));
    play.Press(KEY_S);
    play.Then(WindowPlay::Until([](WindowPlay& p) { return p.scene() == SCENE_STAFF; }, 120, "the staff credits"));
    play.Run(3000, [=] {
        ASSERT_EQ(before->width, 640);
        EXPECT_FALSE(SameRows(*before, *during, 0, NOTE_BOTTOM)) << "no note over the menu";
        EXPECT_TRUE(SameRows(*before, *during, NOTE_BOTTOM, before->height)) << "the note is not where notes stand";
        EXPECT_TRUE(SameRows(*before, *after, 0, before->height)) << "the note stayed longer than a second";
    });
}

// In the menu, in Japanese and in English: F1 shows the keys, → the rules and
// ← the keys again, F1 hides the help; Escape held shows its gauge at the
// top of the picture, fuller the longer it is held, and let go early a note
// stands there for a moment. None of it changes the picture below.
TEST_F(Window, HelpShowsTheKeysAndTheRulesAndEscapeItsGaugeInBothLanguages) {
    constexpr int NOTE_BOTTOM = 48;
    constexpr int PANEL_TOP = 24, PANEL_BOTTOM = 456;
    for (const char* lang : {"ja_JP.UTF-8", "en_US.UTF-8"}) {
        SCOPED_TRACE(lang);
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) unsetenv(name);
        setenv("LANG", lang, 1);
        WindowPlay play(dir_);
        enum { BEFORE, KEYS, RULES, KEYS_AGAIN, CLOSED, GAUGE_SHORT, GAUGE_LONG, NOTE, PICTURES };
        auto seen = std::make_shared<std::vector<WindowPicture>>(PICTURES);
        const auto take = [&](int which) {
            play.Wait(5);
            play.Then(WindowPlay::Do([=](WindowPlay&) { (*seen)[which] = GameWindow(); }));
        };
        const auto escapeHeldFor = [](int frames) {
            return [=](WindowPlay&) { return gameState.keyHoldFrames[KEY_ESCAPE] >= frames; };
        };
        play.Then(WindowPlay::Until(
            [](WindowPlay& p) { return p.scene() == SCENE_TITLE && gameState.subState == TITLE_WAIT_ENTER; }, 900,
            "the title"));
        play.Press(KEY_RETURN);
        play.Then(WindowPlay::Until([](WindowPlay&) { return gameState.subState == TITLE_MENU; }, 60, "the menu"));
        take(BEFORE);
        play.Press(KEY_F1);
        take(KEYS);
        play.Press(KEY_RIGHT);
        take(RULES);
        play.Press(KEY_LEFT);
        take(KEYS_AGAIN);
        play.Press(KEY_F1);
        take(CLOSED);
        play.Then(WindowPlay::Do([](WindowPlay&) { Xdo({"keydown", "Escape"}); }));
        play.Then(WindowPlay::Until(escapeHeldFor(KEY_HOLD_LONG / 3), 60, "Escape held"));
        play.Then(WindowPlay::Do([=](WindowPlay&) { (*seen)[GAUGE_SHORT] = GameWindow(); }));
        play.Then(WindowPlay::Until(escapeHeldFor(KEY_HOLD_LONG * 2 / 3), 60, "Escape held longer"));
        play.Then(WindowPlay::Do([=](WindowPlay&) {
            (*seen)[GAUGE_LONG] = GameWindow();
            Xdo({"keyup", "Escape"});
        }));
        play.Then(WindowPlay::Until([](WindowPlay&) { return gameState.keyHoldFrames[KEY_ESCAPE] == 0; }, 60,
                                    "Escape up"));
        take(NOTE);
        play.Run(3000, [=] {
            const std::vector<WindowPicture>& p = *seen;
            ASSERT_EQ(p[BEFORE].width, 640);
            EXPECT_FALSE(SameRows(p[BEFORE], p[KEYS], PANEL_TOP, PANEL_BOTTOM)) << "F1 shows no help";
            EXPECT_FALSE(SameRows(p[KEYS], p[RULES], PANEL_TOP, PANEL_BOTTOM)) << "→ shows no other page";
            EXPECT_TRUE(SameRows(p[KEYS], p[KEYS_AGAIN], 0, p[KEYS].height)) << "← is not back on the keys";
            EXPECT_TRUE(SameRows(p[BEFORE], p[CLOSED], 0, p[BEFORE].height)) << "F1 again leaves the help";
            for (int which : {GAUGE_SHORT, GAUGE_LONG, NOTE}) {
                EXPECT_FALSE(SameRows(p[BEFORE], p[which], 0, NOTE_BOTTOM)) << which << ": nothing at the top";
                EXPECT_TRUE(SameRows(p[BEFORE], p[which], NOTE_BOTTOM, p[BEFORE].height)) << which;
            }
            EXPECT_FALSE(SameRows(p[GAUGE_SHORT], p[GAUGE_LONG], 0, NOTE_BOTTOM)) << "the gauge does not fill";
            // For the comparison of the languages.
            EXPECT_TRUE(WritePng(std::string(lang) + "-rules.png", p[RULES].width, p[RULES].height, PNG_FORMAT_RGB,
                                 p[RULES].rgb.data()));
        });
    }
    setenv("LANG", "ja_JP.UTF-8", 1);
    const PngPicture ja = ReadPng(dir_.File("ja_JP.UTF-8-rules.png"), PNG_FORMAT_RGB),
                     en = ReadPng(dir_.File("en_US.UTF-8-rules.png"), PNG_FORMAT_RGB);
    ASSERT_FALSE(ja.pixels.empty());
    EXPECT_NE(ja.pixels, en.pixels) << "the rules read the same in both languages";
}

// Alone against the computer: Down and Right in the menu give the second seat
// of "2 players" to the computer, which the window shows beside the entry;
// Enter starts the game, the person plays their turn with Enter, and the
// computer then plays its own with no key pressed in the window.
TEST_F(Window, DownAndRightInTheMenuSetTheComputerAgainstThePlayer) {
    constexpr int TAGS_TOP = 390, TAGS_BOTTOM = 420;  // the second entry's row
    WindowPlay play(dir_);
    auto before = std::make_shared<WindowPicture>(), after = std::make_shared<WindowPicture>();
    auto computerPressed = std::make_shared<bool>(false);
    play.Then(WindowPlay::Until(
        [](WindowPlay& p) { return p.scene() == SCENE_TITLE && gameState.subState == TITLE_WAIT_ENTER; }, 900,
        "the title"));
    play.Press(KEY_RETURN);
    play.Then(WindowPlay::Until([](WindowPlay&) { return gameState.subState == TITLE_MENU; }, 60, "the menu"));
    play.Press(KEY_DOWN);
    play.Wait(10);
    play.Then(WindowPlay::Do([=](WindowPlay&) { *before = GameWindow(); }));
    play.Press(KEY_RIGHT);
    play.Then(WindowPlay::Until(
        [](WindowPlay& p) { return p.dir().Read("Seats.txt").find("entry 2 PC") != std::string::npos; }, 60,
        "Seats.txt to give seat 2 to the computer"));
    play.Wait(10);
    play.Then(WindowPlay::Do([=](WindowPlay&) { *after = GameWindow(); }));
    play.Press(KEY_RETURN);
    play.Then(WindowPlay::Until([](WindowPlay& p) { return p.scene() == SCENE_GAME; }, 120, "the game"));
    // The person's turn: Enter every few frames until the turn passes.
    play.Then(WindowPlay::Until(
        [](WindowPlay& p) {
            const bool held = gameState.keyHoldFrames[KEY_RETURN] > 0;
            if (p.frame() % 12 == 0) Xdo({held ? "keyup" : "keydown", "Return"});
            return p.records().play.currentPlayer == 2;
        },
        3000, "the computer's turn"));
    play.Then(WindowPlay::Do([](WindowPlay&) { Xdo({"keyup", "Return"}); }));
    // Its turn: it stops the reels and turns cards, no key down in the window.
    play.Then(WindowPlay::Until(
        [=](WindowPlay& p) {
            *computerPressed = *computerPressed || gameState.keyHoldFrames[KEY_RETURN] == 1;
            return p.records().play.currentPlayer == 1;
        },
        3000, "the computer to end its turn"));
    play.Run(9000, [=] {
        EXPECT_TRUE(*computerPressed) << "the computer never pressed Enter";
        EXPECT_FALSE(SameRows(*before, *after, TAGS_TOP, TAGS_BOTTOM)) << "the window shows no computer seat";
        EXPECT_EQ(seatKinds[1], SEAT_MEDIUM);
        EXPECT_EQ(seatKinds[0], SEAT_PERSON);
    });
}

// The start-up question of the real program.
class Question : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(x_.ok()) << "no Xvfb";
        // The game's box processes are ours to reap once the game is gone.
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        dir_.LinkMedia();  // the catalogues beside the media
        // A system with no locale generated but C.UTF-8, as a fresh Debian.
        fs::create_directory(dir_.File("locales"));
        std::error_code ec;
        fs::create_directory_symlink("/usr/lib/locale/C.utf8", dir_.File("locales/C.utf8"), ec);
        if (!fs::exists(dir_.File("locales/C.utf8/LC_CTYPE"))) GTEST_SKIP() << "no C.UTF-8 locale here";
    }

    // The game asking its question in the language of lang; its process id.
    pid_t Start(const std::string& lang) {
        const pid_t pid = fork();
        if (pid == 0) {
            // The signals as a person's shell leaves them, whatever ours are.
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
            for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_CTYPE"}) unsetenv(name);
            setenv("LANG", lang.c_str(), 1);
            setenv("LOCPATH", dir_.File("locales").c_str(), 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            if (chdir(dir_.path().c_str()) != 0) _exit(127);
            execl(POTEMARU_GAME, POTEMARU_GAME, static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    }

    XServer x_;
    ReplayDir dir_;
};

// The box's colours as SDL draws it: its texts, and the faces of its buttons.
constexpr uint8_t BOX_TEXT[3] = {209, 207, 205};
constexpr uint8_t BOX_BUTTON[3] = {105, 102, 99};

TEST_F(Question, ShowsItsTextAndButtonsInBothLanguagesWithOnlyCUtf8) {
    const struct {
        const char* lang;
        const char* caption;  // UTF-8
    } cases[] = {
        {"ja_JP.UTF-8", "\xe8\xb5\xb7\xe5\x8b\x95\xe6\x96\xb9\xe6\xb3\x95\xe3\x81\xae\xe9\x81\xb8\xe6\x8a\x9e"},
        {"en_US.UTF-8", "How to start"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        const pid_t game = Start(c.lang);
        const unsigned long box = WaitForWindow(c.caption, 10);
        ASSERT_NE(box, 0u) << "no question box";
        // The question and the three buttons' words: hundreds of text pixels,
        // once the box has drawn itself (slowly, in a sanitizer build).
        const auto texts = [](const WindowPicture& p) { return p.Count(BOX_TEXT[0], BOX_TEXT[1], BOX_TEXT[2]); };
        const auto buttons = [](const WindowPicture& p) { return p.Count(BOX_BUTTON[0], BOX_BUTTON[1], BOX_BUTTON[2]); };
        WindowPicture picture = CaptureWindow(box);
        for (int i = 0; i < 100 && (texts(picture) <= 200 || buttons(picture) <= 3000); ++i) {
            usleep(50000);
            picture = CaptureWindow(box);
        }
        EXPECT_GT(texts(picture), 200) << "the box has no text";
        EXPECT_GT(buttons(picture), 3000) << "the box has no buttons";
        // Escape is Cancel: the game ends at once and touches no file.
        Xdo({"mousemove", "--window", std::to_string(box), "10", "10"});
        Xdo({"key", "Escape"});
        int status = -1;
        ASSERT_EQ(waitpid(game, &status, 0), game);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_FALSE(dir_.Exists("data.dat"));
    }
}

// However the game is ended while it asks, the box goes with it.
TEST_F(Question, EndsWithTheGame) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(strsignal(sig));
        const pid_t game = Start("en_US.UTF-8");
        ASSERT_NE(WaitForWindow("How to start", 10), 0u) << "no question box";
        const std::vector<pid_t> boxes = ChildrenOf(game);
        ASSERT_FALSE(boxes.empty()) << "the box has no process of its own";
        kill(game, sig);
        int status = 0;
        ASSERT_EQ(waitpid(game, &status, 0), game);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        for (pid_t box : boxes) {
            // Orphaned, the box's process is ours; it must end by itself.
            bool ended = false;
            for (int i = 0; i < 100 && !ended; ++i) {
                ended = waitpid(box, nullptr, WNOHANG) == box;
                if (!ended) usleep(50000);
            }
            EXPECT_TRUE(ended) << "the box's process " << box << " outlived the game";
            if (!ended) kill(box, SIGKILL), waitpid(box, nullptr, 0);
        }
        EXPECT_TRUE(WaitForNoWindow("How to start", 5)) << "the box stayed on screen";
    }
}

}  // namespace

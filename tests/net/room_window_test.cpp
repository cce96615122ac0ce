// A room played as people play it: two real windows of the game under one X
// server of the test's own, keys pressed with xdotool, one machine hosting
// from the title, the other joining by typing the code the first shows.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/relay_server.h"
#include "support/replay.h"
#include "support/xserver.h"

namespace {

// The guest's window overlaps the host's bottom right on the 1024 by 768
// screen.
constexpr int GUEST_LEFT = 384, GUEST_TOP = 288;

// One machine: the game in a window of its own, in a folder of its own.
struct Window {
    ReplayDir dir;
    pid_t pid = -1;
    unsigned long id = 0;
    int x = 0, y = 0;  // a point of the screen only this window covers

    void Start(const std::string& server, const std::string& lang) {
        dir.LinkMedia();
        pid = fork();
        if (pid == 0) {
            for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) unsetenv(name);
            setenv("LANG", lang.c_str(), 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("POTEMARU_SERVER", server.c_str(), 1);
            if (chdir(dir.path().c_str()) != 0 || !freopen("err.txt", "w", stderr)) _exit(127);
            execl(POTEMARU_GAME, POTEMARU_GAME, "--window", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Window() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    // A key held across a few frames, with the pointer on this window so
    // that the keys go to it.
    void Key(const std::string& key) const {
        Xdo({"mousemove", std::to_string(x), std::to_string(y)});
        Xdo({"windowfocus", std::to_string(id)});
        usleep(50000);
        Xdo({"keydown", key});
        usleep(100000);
        Xdo({"keyup", key});
        usleep(100000);
    }
    std::string Err() const { return dir.Read("err.txt"); }
};

// The window of the game's process, waited for (SDL names its process on
// the window).
unsigned long AwaitWindow(pid_t pid) {
    for (int i = 0; i < 200; ++i) {
        bool ok = false;
        const std::string id = Xdo({"search", "--onlyvisible", "--pid", std::to_string(pid)}, &ok);
        if (ok && !id.empty()) return std::stoul(id);
        usleep(50000);
    }
    return 0;
}

// The room's code in the host's line on stderr, waited for.
std::string AwaitLine(const Window& w, const std::string& what) {
    for (int i = 0; i < 100; ++i) {
        const std::string err = w.Err();
        const size_t at = err.find(what);
        if (at != std::string::npos) return err.substr(at);
        usleep(100000);
    }
    return "";
}

class NetRoomWindow : public testing::TestWithParam<const char*> {};

TEST_P(NetRoomWindow, OneHostsFromTheTitleTheOtherJoinsByTypingTheCode) {
    XServer x;
    if (!x.ok()) GTEST_SKIP() << "no Xvfb";
    const std::string lang = GetParam();
    Server server;
    ASSERT_TRUE(server.Up());
    Window host, guest;
    host.Start(server.Url(), lang);
    host.id = AwaitWindow(host.pid);
    ASSERT_NE(host.id, 0u) << host.Err() << Xdo({"search", "--name", "."});
    Xdo({"windowmove", std::to_string(host.id), "0", "0"});
    host.x = 100, host.y = 100;
    guest.Start(server.Url(), lang);
    guest.id = AwaitWindow(guest.pid);
    ASSERT_NE(guest.id, 0u);
    Xdo({"windowmove", std::to_string(guest.id), std::to_string(GUEST_LEFT), std::to_string(GUEST_TOP)});
    Xdo({"windowraise", std::to_string(guest.id)});
    guest.x = 900, guest.y = 700;
    // Past the logo to the title's prompt, then the menu.
    sleep(5);
    for (const Window* w : {&host, &guest}) w->Key("Return");
    sleep(1);
    // The host: N, Enter on "host a room".
    host.Key("n");
    host.Key("Return");
    const std::string line = AwaitLine(host, "in room ");
    ASSERT_GE(line.size(), 14u) << host.Err();
    const std::string code = line.substr(8, 6);
    // The guest: N, Down to "join a room", Enter, the code, Enter.
    guest.Key("n");
    guest.Key("Down");
    guest.Key("Return");
    for (char c : code) guest.Key(std::string(1, static_cast<char>(c - 'A' + 'a')));
    guest.Key("Return");
    EXPECT_NE(AwaitLine(guest, "in room " + code), "") << guest.Err();
    EXPECT_NE(AwaitLine(guest, "seat 2P"), "") << guest.Err();
    // The host starts; its Enter stops the reels of the first turn.
    sleep(1);
    host.Key("Return");
    sleep(2);
    for (int i = 0; i < 3; ++i) host.Key("Return");
    sleep(2);
    // Both windows show the same board, still until someone presses a key:
    // its upper rows, which the other window does not cover.
    const WindowPicture a = CaptureWindow(host.id), b = CaptureWindow(guest.id);
    ASSERT_EQ(a.rgb.size(), b.rgb.size());
    const size_t shared = static_cast<size_t>(a.width) * 3 * GUEST_TOP;
    ASSERT_GE(a.rgb.size(), shared);
    EXPECT_TRUE(std::equal(a.rgb.begin(), a.rgb.begin() + static_cast<long>(shared), b.rgb.begin()))
        << "the two windows differ";
    EXPECT_EQ(host.Err().find("network game ended"), std::string::npos) << host.Err();
    EXPECT_EQ(guest.Err().find("network game ended"), std::string::npos) << guest.Err();
}

INSTANTIATE_TEST_SUITE_P(Languages, NetRoomWindow, testing::Values("ja_JP.UTF-8", "en_US.UTF-8"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).substr(0, 2);
                         });

}  // namespace

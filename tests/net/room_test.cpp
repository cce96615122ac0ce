// Games of a room on the relay server, on 127.0.0.1: runners in folders of
// their own, one hosting and the others joining by the code, play from
// scripts; every machine's trace and pictures are the same, a split forced
// on one machine stops every one within a second, a machine whose
// connection drops comes back to its seat, and a machine that is gone for
// good (the host too) leaves its seat to the computer while the others play
// on to the results.
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include "app/state.h"
#include "net/relay_server.h"
#include "net/session.h"
#include "scenes/closing/result.h"
#include "support/replay.h"

namespace {

struct Machine {
    ReplayDir dir;
    Machine() { dir.LinkMedia(); }
};

// The room's code, once the machine's runner had its seat (or empty after
// ten seconds).
std::string AwaitCode(const Machine& machine) { return machine.dir.AwaitFile("code"); }

// The host plays the first turn at the slot and on the board (its pair,
// with this seed, is no pair); the joiner the second. Every machine saves
// the same pictures.
const char HOST_SCRIPT[] =
    "60 press RETURN\n80 press RETURN\n100 press RETURN\n"
    "130 press RETURN\n150 press RIGHT\n170 press RETURN\n200 press RETURN\n"
    "190 shot board.png\n";
const char JOIN_SCRIPT[] =
    "260 press RETURN\n280 press RETURN\n300 press RETURN\n"
    "330 press RETURN\n350 press DOWN\n370 press RETURN\n"
    "190 shot board.png\n";
constexpr int FRAMES = 700;

struct Room {
    Server server;
    std::vector<std::unique_ptr<Machine>> machines;
    std::vector<ReplayResult> results;

    // Runs a host and the joiners at once, each with its own extra
    // arguments and script.
    void Play(const std::string& seats, const std::vector<std::string>& scripts,
              const std::vector<std::vector<std::string>>& extra, const std::function<void()>& during = [] {}) {
        ASSERT_TRUE(server.Up());
        for (size_t k = 0; k < scripts.size(); ++k) machines.push_back(std::make_unique<Machine>());
        std::vector<std::future<ReplayResult>> runs;
        const std::vector<std::string> common = {"--window", "--frames", std::to_string(FRAMES), "--server",
                                                 server.Url()};
        std::vector<std::string> host = common;
        host.insert(host.end(), {"--seed", "5", "--host", seats, "--code-file", "code"});
        host.insert(host.end(), extra[0].begin(), extra[0].end());
        runs.push_back(std::async(std::launch::async, [&, host] { return machines[0]->dir.Run(scripts[0], host); }));
        const std::string code = AwaitCode(*machines[0]);
        // One after the other, so that machine k takes seat k.
        for (size_t k = 1; k < scripts.size(); ++k) {
            if (k > 1) AwaitCode(*machines[k - 1]);
            std::vector<std::string> join = common;
            join.insert(join.end(), {"--join", code, "--code-file", "code"});
            join.insert(join.end(), extra[k].begin(), extra[k].end());
            runs.push_back(std::async(std::launch::async, [&, k, join] { return machines[k]->dir.Run(scripts[k], join); }));
        }
        during();
        for (auto& run : runs) results.push_back(run.get());
    }
};

TEST(NetRoom, EveryMachineRunsTheSameFramesAndPictures) {
    struct Case {
        std::string seats;
        int machines;
    };
    for (const Case& c : {Case{"PP", 2}, Case{"PPM", 2}, Case{"PPP", 3}}) {
        Room room;
        std::vector<std::string> scripts = {HOST_SCRIPT, JOIN_SCRIPT};
        if (c.machines == 3) scripts.push_back("190 shot board.png\n");
        room.Play(c.seats, scripts, std::vector<std::vector<std::string>>(c.machines));
        ASSERT_EQ(room.results[0].status, 0) << c.seats << ": " << room.results[0].err;
        ASSERT_EQ(room.results[0].trace.size(), static_cast<size_t>(FRAMES));
        for (int k = 1; k < c.machines; ++k) {
            EXPECT_EQ(room.results[k].status, 0) << c.seats << " machine " << k << ": " << room.results[k].err;
            EXPECT_TRUE(room.results[k].traceText == room.results[0].traceText) << c.seats << " machine " << k;
            EXPECT_EQ(room.machines[k]->dir.Read("board.png"), room.machines[0]->dir.Read("board.png"));
        }
        // Frame 1 is the card game's load on every machine; the host's Enter
        // stopped the reels, the joiner's took the second turn.
        const ReplayResult& r = room.results[0];
        EXPECT_EQ(r.Frame(1)["ran"].i(), 2);
        EXPECT_EQ(r.Frame(FRAMES)["players"].i(), static_cast<int>(c.seats.size()));
        const auto flipped = [](int player) {
            return [player](const Json& f) { return f["game"]["player"].i() == player && f["game"]["flip"].i() >= 2; };
        };
        const int hostFlipped = r.FirstFrame(flipped(1)), joinerFlipped = r.FirstFrame(flipped(2));
        // Each a few frames (the delay) after the key.
        EXPECT_GT(hostFlipped, 170);
        EXPECT_LT(hostFlipped, 180);
        EXPECT_GT(joinerFlipped, 370) << c.seats;
        EXPECT_LT(joinerFlipped, 380);
    }
}

TEST(NetRoom, ASplitForcedOnOneMachineStopsEveryOneWithinASecond) {
    Room room;
    room.Play("PP", {HOST_SCRIPT, JOIN_SCRIPT}, {{}, {"--desync-at", "250"}});
    for (const ReplayResult& r : room.results) {
        EXPECT_EQ(r.status, 3) << r.err;
        // The first hash after the change: the room's frame 299, the
        // runner's 300th.
        EXPECT_NE(r.err.find("went apart at frame 299"), std::string::npos) << r.err;
        EXPECT_LE(r.trace.size(), 300u + 5u);
    }
}

// The trace's lines without what each machine's own count and clock give:
// the frame and the ms that start every line.
std::vector<std::string> RoomStates(const std::string& trace) {
    std::vector<std::string> lines;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
        const size_t scene = line.find("\"scene\"");
        lines.push_back(scene == std::string::npos ? line : line.substr(scene));
    }
    return lines;
}

TEST(NetRoom, AMachineWhoseConnectionDropsComesBackToItsSeat) {
    // The guest's connection goes after its frame 230; back, it runs the
    // room's frames again from the first, so its frame 231 + r is the
    // room's frame r, and from there it plays the second turn.
    constexpr int DROP = 230;
    const char guestScript[] =
        "531 press RETURN\n551 press RETURN\n571 press RETURN\n"
        "601 press RETURN\n621 press DOWN\n641 press RETURN\n";
    Room room;
    room.Play("PP", {HOST_SCRIPT, guestScript},
              {{}, {"--drop-at", std::to_string(DROP), "--frames", std::to_string(DROP + 1 + FRAMES)}});
    const ReplayResult &host = room.results[0], &guest = room.results[1];
    ASSERT_EQ(host.status, 0) << host.err;
    ASSERT_EQ(guest.status, 0) << guest.err;
    EXPECT_NE(guest.err.find("coming back"), std::string::npos) << guest.err;
    ASSERT_EQ(guest.trace.size(), static_cast<size_t>(DROP + 1 + FRAMES));
    const std::vector<std::string> hostStates = RoomStates(host.traceText), guestStates = RoomStates(guest.traceText);
    for (size_t r = 0; r < static_cast<size_t>(FRAMES); ++r)
        ASSERT_EQ(guestStates[DROP + r], hostStates[r]) << "the room's frame " << r;
    // The guest's keys, back, took its turn.
    const int flipped = host.FirstFrame([](const Json& f) { return f["game"]["player"].i() == 2 && f["game"]["flip"].i() >= 2; });
    EXPECT_GT(flipped, 410);
    EXPECT_LT(flipped, 450);
}

// A machine gone for good: the others wait for its seat until the host
// passes it to the computer, then play on to the end, where the F12 of
// seat `ender` (pressed every second from frame `from`; it acts only in
// that seat's turn) ends the game. The machine of seat `gone` (0-based)
// loses its connection after the room's frame `leaves` and never comes
// back; the computer plays that seat after `from`.
struct GoneCase {
    const char* what;
    std::string seats;
    int gone;
    int leaves;
    int ender;
    int from;
};

double Seconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::string EveryF12From(int from, int to) {
    std::string script;
    for (int frame = from; frame < to; frame += 60) script += std::to_string(frame) + " press F12\n";
    return script;
}

TEST(NetRoom, AMachineGoneForGoodLeavesItsSeatToTheComputerAndTheOthersPlayOn) {
    constexpr int LONG_FRAMES = 1500;
    // A frame's time on the runner's clock, at the least: the frames of a
    // machine left alone are paced as any.
    constexpr int FRAME_MS = 16;
    // The host stops the reels and leaves before it turns a card: the
    // second seat hosts now, and passes the first seat to the computer,
    // which plays the rest of that turn. A guest goes before its turn, or
    // in it, which the computer then plays.
    const char hostReels[] = "60 press RETURN\n80 press RETURN\n100 press RETURN\n";
    // The second seat's cards turned back, its turn over.
    const std::string turnBack = "400 press RETURN\n";
    for (const GoneCase& c : {GoneCase{"the host", "PPP", 0, 120, 1, 100}, GoneCase{"a guest", "PPP", 2, 230, 0, 380},
                              GoneCase{"the guest of two", "PP", 1, 230, 0, 230}}) {
        std::vector<std::string> scripts = {c.gone == 0 ? hostReels : HOST_SCRIPT, JOIN_SCRIPT + turnBack, ""};
        scripts.resize(c.seats.size());
        scripts[static_cast<size_t>(c.ender)] += EveryF12From(c.from, LONG_FRAMES - 100);
        std::vector<std::vector<std::string>> extra(scripts.size(), {"--frames", std::to_string(LONG_FRAMES)});
        // Cut, and at once out of frames: no machine to come back.
        extra[static_cast<size_t>(c.gone)] = {"--drop-at", std::to_string(c.leaves), "--frames",
                                              std::to_string(c.leaves)};
        Room room;
        const double began = Seconds();
        room.Play(c.seats, scripts, extra);
        const double waited = Seconds() - began;
        std::vector<const ReplayResult*> stayed;
        for (size_t k = 0; k < scripts.size(); ++k)
            if (k != static_cast<size_t>(c.gone)) stayed.push_back(&room.results[k]);
        const ReplayResult& r = *stayed[0];
        // Leaving, it did not come back to the room on its way out.
        EXPECT_EQ(room.results[static_cast<size_t>(c.gone)].err.find("coming back"), std::string::npos)
            << c.what << ": " << room.results[static_cast<size_t>(c.gone)].err;
        for (const ReplayResult* s : stayed) {
            ASSERT_EQ(s->status, 0) << c.what << ": " << s->err;
            EXPECT_TRUE(RoomStates(s->traceText) == RoomStates(r.traceText)) << c.what;
        }
        ASSERT_EQ(r.trace.size(), static_cast<size_t>(LONG_FRAMES)) << c.what;
        // The seat waited for its machine before the computer took it.
        EXPECT_GE(waited, TAKEOVER_AFTER_MS / 1000.0) << c.what;
        const int gonePlayer = c.gone + 1;
        const int computerFlipped = r.FirstFrame([&](const Json& f) {
            return f["game"]["player"].i() == gonePlayer && f["game"]["flip"].i() >= 2;
        }, c.from);
        EXPECT_GT(computerFlipped, c.leaves) << c.what << ": the computer turned the seat's cards";
        const int ended = r.FirstIn(SCENE_RESULT, RESULT_WAIT_ENTER);
        EXPECT_GT(ended, computerFlipped) << c.what << ": the game played on to the results";
        EXPECT_EQ(r.trace.back()["scene"].i(), SCENE_RESULT) << c.what;
        const int64_t paced = r.Frame(LONG_FRAMES)["ms"].i() - r.Frame(computerFlipped)["ms"].i();
        EXPECT_GE(paced, int64_t{FRAME_MS} * (LONG_FRAMES - computerFlipped)) << c.what << ": the frames kept their pace";
    }
}

// The title's menu by the pointer alone: the tag opens the room menu, a
// click joins, clicks on the letters type the code the host's runner has.
TEST(NetRoom, ThePointerJoinsFromTheTitleAndPlaysTheRoomsFrames) {
    Room room;
    ASSERT_TRUE(room.server.Up());
    room.machines.push_back(std::make_unique<Machine>());
    room.machines.push_back(std::make_unique<Machine>());
    std::vector<std::string> hostArgs = {"--window", "--seed", "5", "--frames", std::to_string(FRAMES), "--server",
                                         room.server.Url(), "--host", "PP", "--code-file", "code"};
    auto host = std::async(std::launch::async, [&] { return room.machines[0]->dir.Run(HOST_SCRIPT, hostArgs); });
    const std::string code = AwaitCode(*room.machines[0]);
    ASSERT_EQ(code.size(), 6u);
    // The prompt, the tag, "join a room", the six letters, "join".
    std::string script = "255 click 320 240\n300 click 500 20\n320 click 320 200\n";
    for (int i = 0; i < 6; ++i) {
        const int letter = static_cast<int>(std::string("ABCDEFGHJKLMNPQRSTUVWXYZ").find(code[static_cast<size_t>(i)]));
        script += std::to_string(340 + 5 * i) + " click " + std::to_string(145 + letter % 8 * 50) + " " +
                  std::to_string(250 + letter / 8 * 40) + "\n";
    }
    script += "380 click 440 370\n";
    setenv("POTEMARU_SERVER", room.server.Url().c_str(), 1);
    // Until the host's START comes the guest's frames run free on the runner's
    // clock, as many as a loaded machine takes to relay it: frames to spare
    // (once the host's runner ends the guest waits for its seat, then plays on
    // to its last frame).
    const ReplayResult guest = room.machines[1]->dir.Run(script, {"--window", "--frames", "2400"});
    unsetenv("POTEMARU_SERVER");
    const ReplayResult hosted = host.get();
    EXPECT_EQ(guest.status, 0) << guest.err;
    EXPECT_NE(guest.err.find("in room " + code), std::string::npos) << guest.err;
    EXPECT_NE(guest.err.find("seat 2P"), std::string::npos) << guest.err;
    // From the room's frame 0 on, the guest's lines are the host's.
    const std::vector<std::string> hostStates = RoomStates(hosted.traceText), guestStates = RoomStates(guest.traceText);
    const auto first = std::find(guestStates.begin(), guestStates.end(), hostStates.at(0));
    ASSERT_NE(first, guestStates.end());
    const size_t shared = static_cast<size_t>(guestStates.end() - first);
    EXPECT_GT(shared, 300u);
    for (size_t r = 0; r < shared && r < hostStates.size(); ++r)
        ASSERT_EQ(*(first + static_cast<long>(r)), hostStates[r]) << "the room's frame " << r;
}

TEST(NetRoom, TheServerStoppingEndsTheGameOnEveryMachineWithOneLine) {
    Room room;
    room.Play("PP", {HOST_SCRIPT, JOIN_SCRIPT}, {{}, {}}, [&] {
        sleep(2);
        room.server.Stop();
    });
    for (const ReplayResult& r : room.results) {
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_NE(r.err.find("potemaru: network game ended: the server ended the rooms\n"), std::string::npos) << r.err;
        EXPECT_LT(r.trace.size(), static_cast<size_t>(FRAMES));
    }
}

}  // namespace

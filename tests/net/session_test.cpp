// The lockstep sessions of several machines joined by a loopback that relays
// as the server does, with each machine's messages late by its own number of
// steps: the same frames everywhere, a forced split caught, a seat that goes
// and comes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>

#include "net/session.h"

namespace {

// A relay of the room as the server is one: each machine's messages reach
// it after the machine's lag in steps; it relays them, and says who comes
// and goes, to the machines there at that moment, each of which hears them in
// that order after its own lag. HISTORY goes only to its toSeat.
struct Loopback {
    struct InFlight {
        int due;
        int machine;  // the sender on the way up, the receiver on the way down
        NetBytes message;
    };
    std::vector<NetSession*> machines;
    std::vector<int> lag;
    std::deque<InFlight> up, down;
    int step = 0;
    uint8_t connected = 0;
    bool started = false;

    uint32_t Now() const { return static_cast<uint32_t>(step) * 17; }
    void To(int machine, NetBytes m) { down.push_back({step + lag[machine], machine, std::move(m)}); }
    void Seats(uint8_t host) {
        for (int k = 0; k < static_cast<int>(machines.size()); ++k)
            if (connected >> k & 1) To(k, {MSG_SEATS, host, connected});
    }
    void Join(int seat, uint8_t host) {
        connected |= static_cast<uint8_t>(1u << seat);
        NetBytes m{MSG_ROOM, 'A', 'B', 'C', 'D', 'E', 'F', static_cast<uint8_t>(seat), host, connected,
                   static_cast<uint8_t>(started)};
        m.resize(27);
        To(seat, std::move(m));
        Seats(host);
    }
    void Leave(int seat, uint8_t host) {
        connected &= static_cast<uint8_t>(~(1u << seat));
        machines[seat]->outbox.clear();
        Seats(host);
    }
    void Relay(int from, const NetBytes& m) {
        started = started || m[0] == MSG_START;
        for (int to = 0; to < static_cast<int>(machines.size()); ++to)
            if (to != from && (connected >> to & 1) && (m[0] != MSG_HISTORY || m[2] == to)) To(to, m);
    }
    void Pump() {
        for (int k = 0; k < static_cast<int>(machines.size()); ++k) {
            if (connected >> k & 1)
                for (NetBytes& m : machines[k]->outbox) up.push_back({step + lag[k], k, std::move(m)});
            machines[k]->outbox.clear();
        }
        // Each queue is in order of due steps for any one machine.
        for (auto it = up.begin(); it != up.end();) {
            if (it->due > step) {
                ++it;
                continue;
            }
            if (connected >> it->machine & 1) Relay(it->machine, it->message);
            it = up.erase(it);
        }
        for (auto it = down.begin(); it != down.end();) {
            if (it->due > step) {
                ++it;
                continue;
            }
            if (connected >> it->machine & 1)
                NetReceive(*machines[it->machine], it->message.data(), it->message.size(), Now());
            it = down.erase(it);
        }
        ++step;
    }
};

// A small game of the samples: its state folds every seat's sample of
// every frame; the trace is a line a frame.
struct Toy {
    uint64_t state = 1469598103934665603ull;
    std::string trace;
    uint32_t corruptAt = UINT32_MAX;  // the frame after which this machine's state differs
};

NetSample ScriptedSample(int seat, uint32_t frame) {
    NetSample s;
    s.keys = static_cast<uint16_t>((frame * 7 + seat * 13) % 97 < 20 ? 1u << (frame + seat) % SAMPLE_KEY_COUNT : 0);
    s.mouseX = static_cast<int16_t>(frame % 640);
    s.mouse = frame % 31 == static_cast<uint32_t>(seat) ? SAMPLE_MOUSE_CLICKED : 0;
    return s;
}

// Runs the machine's next frame if it may.
bool Step(NetSession& s, Toy& toy) {
    if (!NetFrameMayRun(s)) return false;
    NetBeginFrame(s, ScriptedSample(s.room.yourSeat, s.frame));
    char line[96];
    std::snprintf(line, sizeof line, "%u menu %d", s.frame, NetMenuSeat(s));
    toy.trace += line;
    for (int seat = 0; seat < SEATS; ++seat) {
        const NetSample x = NetSampleOf(s, seat);
        std::snprintf(line, sizeof line, " %d:%d/%d,%d,%d", NetSeatKind(s, seat, s.frame), x.keys, x.mouseX,
                      x.mouse, s.hold[seat][0]);
        toy.trace += line;
        toy.state = (toy.state ^ (x.keys | uint64_t{x.mouse} << 16 | uint64_t(x.mouseX) << 24)) * 1099511628211ull;
    }
    toy.trace += '\n';
    if (s.frame == toy.corruptAt) toy.state ^= 1;
    NetEndFrame(s, toy.state);
    return true;
}

struct Room {
    std::vector<NetSession> sessions;
    std::vector<Toy> toys;
    Loopback net;

    Room(int machines, std::vector<int> lag, uint8_t delay) : sessions(machines), toys(machines) {
        for (NetSession& s : sessions) net.machines.push_back(&s);
        net.lag = std::move(lag);
        for (int k = 0; k < machines; ++k) net.Join(k, 0);
        for (int i = 0; i <= *std::max_element(net.lag.begin(), net.lag.end()); ++i) net.Pump();
        Message start{};
        start.seed = 42;
        start.playerCount = static_cast<uint8_t>(machines);
        start.delay = delay;
        NetHostStart(sessions[0], start);
    }
    // Runs until every machine has run frames, or steps ran out.
    void RunTo(uint32_t frames, int steps = 100000) {
        for (int i = 0; i < steps; ++i) {
            bool all = true;
            for (size_t k = 0; k < sessions.size(); ++k) {
                if ((net.connected >> k & 1) && sessions[k].frame < frames) Step(sessions[k], toys[k]);
                all = all && (!(net.connected >> k & 1) || sessions[k].frame >= frames || sessions[k].end);
                NetCheckSeats(sessions[k], net.Now());
                // Sent in batches now and then, as a fast runner's are.
                if (i % 3 == 0) NetFlushInput(sessions[k]);
            }
            net.Pump();
            if (all) return;
        }
    }
};

TEST(NetSession, MachinesRunTheSameFramesWhateverTheirLag) {
    struct Case {
        int machines;
        std::vector<int> lag;
        uint8_t delay;
    };
    for (const Case& c : {Case{2, {0, 0}, 1}, Case{2, {1, 9}, 3}, Case{4, {2, 0, 5, 13}, 4}, Case{3, {20, 1, 3}, 30}}) {
        Room room(c.machines, c.lag, c.delay);
        room.RunTo(600);
        for (int k = 0; k < c.machines; ++k) {
            ASSERT_EQ(room.sessions[k].end, NET_RUNNING) << "machine " << k;
            EXPECT_EQ(room.sessions[k].frame, 600u);
            EXPECT_TRUE(room.toys[k].trace == room.toys[0].trace) << "machine " << k << " of " << c.machines;
        }
        // The keys of a seat act delay frames after they were sampled.
        EXPECT_NE(room.toys[0].trace.find("\n" + std::to_string(c.delay) + " menu 0"), std::string::npos);
    }
}

TEST(NetSession, ASplitIsCaughtWithinASecondOnEveryMachine) {
    for (uint32_t at : {0u, 59u, 60u, 333u}) {
        Room room(3, {1, 4, 2}, 3);
        room.toys[2].corruptAt = at;
        room.RunTo(at + 200);
        for (const NetSession& s : room.sessions) {
            EXPECT_EQ(s.end, NET_DESYNC);
            EXPECT_LE(s.endFrame, at + HASH_PERIOD);
            EXPECT_GE(s.endFrame, at);
            EXPECT_LE(s.frame, at + HASH_PERIOD + 30);
        }
    }
}

TEST(NetSession, ASeatGoneIsTheComputersAfterTheTimeoutAndTakenBack) {
    Room room(3, {1, 2, 3}, 3);
    room.RunTo(200);
    room.net.Leave(2, 0);
    // Waited for, not run past, until the takeover.
    room.RunTo(400, 200);
    EXPECT_LT(room.sessions[0].frame, 400u);
    EXPECT_EQ(NetWaitingFor(room.sessions[0]), 1u << 2);
    room.RunTo(400, TAKEOVER_AFTER_MS / 17 + 300);
    ASSERT_EQ(room.sessions[0].frame, 400u);
    EXPECT_EQ(room.sessions[1].frame, 400u);
    EXPECT_EQ(NetSeatKind(room.sessions[1], 2, 399), TAKEOVER_KIND_DEFAULT);
    EXPECT_TRUE(room.toys[1].trace == room.toys[0].trace);

    // It comes back as a new machine: the log, then its seat.
    room.sessions[2] = NetSession{};
    room.toys[2] = Toy{};
    room.net.Join(2, 0);
    room.RunTo(1200);
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(room.sessions[k].end, NET_RUNNING) << k;
        EXPECT_EQ(room.sessions[k].frame, 1200u);
        EXPECT_TRUE(room.toys[k].trace == room.toys[0].trace) << k;
    }
    EXPECT_EQ(NetSeatKind(room.sessions[2], 2, 1199), KIND_PERSON);
}

TEST(NetSession, TheHostGoneTheNextHostTakesOver) {
    Room room(3, {1, 1, 1}, 2);
    room.RunTo(100);
    room.net.Leave(0, 1);
    room.RunTo(300, TAKEOVER_AFTER_MS / 17 + 1000);
    EXPECT_EQ(room.sessions[1].frame, 300u);
    EXPECT_TRUE(room.toys[2].trace == room.toys[1].trace);
    EXPECT_EQ(NetMenuSeat(room.sessions[1]), 1);
}

TEST(NetSession, MessagesOutsideTheProtocolEndTheSession) {
    const std::vector<NetBytes> bad = {
        {},                                                     // empty
        {0x7F},                                                 // no such type
        {MSG_SEATS, 0},                                         // short
        {MSG_PONG, 1, 2, 3},                                    // short
        {MSG_INPUT, 1, 0, 0, 0, 0, 0},                          // no runs
        {MSG_INPUT, 1, 9, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0},  // a gap
        {MSG_INPUT, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},  // a run of none
        {MSG_TAKEOVER, 1, 7, 0, 0, 0, 0, 0},                    // no such seat
        {MSG_TAKEOVER, 1, 1, 5, 0, 0, 0, 0},                    // no such kind
        {MSG_START, 1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2},           // a second START
        {MSG_HASH, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},      // no such seat
        {MSG_HISTORY, 1, 1, 0, 0, 1, 0},                        // for another seat
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        Room room(2, {0, 0}, 2);
        room.net.Pump();
        NetReceive(room.sessions[0], bad[i].data(), bad[i].size(), 0);
        EXPECT_EQ(room.sessions[0].end, NET_BAD_MESSAGE) << "case " << i;
    }
    NetSession s;
    const NetBytes start{MSG_START, 0, 1, 0, 0, 0, 5, 0, 0, 0, 0, 2};  // five players
    NetReceive(s, start.data(), start.size(), 0);
    EXPECT_EQ(s.end, NET_BAD_MESSAGE);
}

TEST(NetSession, TheDelayFollowsTheRoundTrip) {
    EXPECT_EQ(NetDelayFor(0), 2);
    EXPECT_EQ(NetDelayFor(10), 3);
    EXPECT_EQ(NetDelayFor(34), 4);
    EXPECT_EQ(NetDelayFor(200), 8);
    EXPECT_EQ(NetDelayFor(60000), MAX_DELAY);
}

// A machine that sends as fast as its pacer lets it (a runner running free)
// for ten seconds, its messages delayed by the network by up to a quarter
// second and kept in order: no second the server counts, starting at the
// first arrival as its windows do, holds more than the server's limit.
TEST(NetSession, ThePacerKeepsEverySecondTheServerCountsUnderItsLimit) {
    struct Network {
        const char* name;
        uint32_t (*delayMs)(uint32_t sentMs);
    };
    const Network networks[] = {
        {"steady", [](uint32_t) { return 40u; }},
        {"quicker after the first", [](uint32_t t) { return t == 0 ? 250u : 0u; }},
        {"slow then quick each second", [](uint32_t t) { return t % 1000 < 500 ? 250u : 0u; }},
        {"jitter", [](uint32_t t) { return (t * 2654435761u >> 16) % 251; }},
    };
    for (const Network& n : networks) {
        NetPacer pacer;
        uint32_t lastArrival = 0, windowStart = 0;
        int inWindow = 0, most = 0, sent = 0;
        bool first = true;
        for (uint32_t t = 0; t < 10000; t += 1) {
            NetPacerFill(pacer, t);
            while (NetPacerTake(pacer)) {
                ++sent;
                const uint32_t arrival = std::max(lastArrival, t + n.delayMs(t));
                lastArrival = arrival;
                if (first || arrival - windowStart >= 1000) {
                    windowStart = arrival;
                    inWindow = 0;
                    first = false;
                }
                most = std::max(most, ++inWindow);
            }
        }
        EXPECT_LE(most, MAX_MESSAGES_PER_SECOND) << n.name;
        // A runner running free still sends far more than a frame loop's 60 a second.
        EXPECT_GE(sent, 10 * NET_MESSAGE_RATE) << n.name;
    }
}

}  // namespace

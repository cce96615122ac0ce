// The server process on 127.0.0.1, driven by test clients: rooms and seats,
// relaying, rejoining, the host leaving, every refusal (each in one log line,
// none reaching another connection), the rate of joins, and CLOSING on stop.
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/protocol.h"
#include "server_process.h"
#include "support/temp_dir.h"
#include "support/ws_client.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int WAIT_MS = 3000;
// How long a connection that should get nothing is watched.
constexpr int QUIET_MS = 100;

Message Make(MessageType type, uint8_t seat = 0) {
    Message m{};
    m.type = type;
    m.seat = seat;
    m.version = PROTOCOL_VERSION;
    return m;
}

Message Join(const std::string& code) {
    Message m = Make(MSG_JOIN);
    std::memcpy(m.code, code.data(), ROOM_CODE_SIZE);
    return m;
}

Message Start(uint8_t seat, uint8_t delay = 2) {
    Message m = Make(MSG_START, seat);
    m.seed = 2026;
    m.playerCount = 4;
    m.delay = delay;
    return m;
}

Message Input(uint8_t seat, uint32_t firstFrame, uint8_t length = 1) {
    Message m = Make(MSG_INPUT, seat);
    m.firstFrame = firstFrame;
    m.runCount = 1;
    m.runs[0] = {length, 0x0004, 10, 20, 1};
    return m;
}

Message Next(WsClient* c) { return NextMessage(c, WAIT_MS); }

// The next message on c, which must be of this type.
Message Expect(WsClient* c, MessageType type) {
    const Message m = Next(c);
    EXPECT_EQ(m.type, type);
    return m;
}

void ExpectRefused(WsClient* c, Reason reason) {
    const Message m = Expect(c, MSG_REFUSED);
    EXPECT_STREQ(ReasonName(m.reason), ReasonName(reason));
    Bytes rest;
    EXPECT_EQ(WsReceive(c, &rest, WAIT_MS), WS_GOT_CLOSED);
}

void ExpectQuiet(WsClient* c) {
    Bytes bytes;
    EXPECT_EQ(WsReceive(c, &bytes, QUIET_MS), WS_TIMED_OUT) << "got type " << (bytes.empty() ? 0 : bytes[0]);
}

// A machine of a room: its connection and the ROOM it was given.
struct Machine {
    WsClient ws;
    Message room{};
    ~Machine() { WsClose(&ws); }
};

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(StartServer(&server_, dir_.File("server.log"), Args())); }
    void TearDown() override { StopServer(&server_); }
    virtual std::vector<std::string> Args() const { return {}; }

    bool Connect(WsClient* c, const std::string& path = "/", const std::string& headers = "",
                 int receiveBuffer = 0) {
        return WsConnect(c, server_.port, path, headers, receiveBuffer);
    }

    // Hosts a room from m; false when it got no ROOM.
    bool Host(Machine* m) {
        if (!Connect(&m->ws) || !WsSend(&m->ws, Encode(Make(MSG_HOST)))) return false;
        m->room = Next(&m->ws);
        return m->room.type == MSG_ROOM && Next(&m->ws).type == MSG_SEATS;
    }

    // Joins host's room from m, the machines already there told by SEATS.
    bool JoinRoom(Machine* m, const Machine& host, std::vector<Machine*> there, int receiveBuffer = 0) {
        const std::string code(host.room.code, ROOM_CODE_SIZE);
        if (!Connect(&m->ws, "/" + code, "", receiveBuffer) || !WsSend(&m->ws, Encode(Join(code)))) return false;
        m->room = Next(&m->ws);
        bool told = Next(&m->ws).type == MSG_SEATS;
        for (Machine* other : there) told = Next(&other->ws).type == MSG_SEATS && told;
        return m->room.type == MSG_ROOM && told;
    }

    // A room of count machines, machines[0] the host.
    void Room(Machine* machines, int count) {
        ASSERT_TRUE(Host(&machines[0]));
        std::vector<Machine*> there = {&machines[0]};
        for (int k = 1; k < count; ++k) {
            ASSERT_TRUE(JoinRoom(&machines[k], machines[0], there));
            there.push_back(&machines[k]);
        }
    }

    // The lines of the server's log that name a refusal.
    std::vector<std::string> Refusals() const {
        std::vector<std::string> lines;
        const std::string log = ReadWholeFile(server_.logPath);
        for (size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string line = log.substr(at, end - at);
            if (line.find("refused") != std::string::npos) lines.push_back(line);
        }
        return lines;
    }

    TempDir dir_;
    ServerProcess server_;
};

TEST_F(ServerTest, HostAndJoinSeatEachMachine) {
    Machine m[3];
    ASSERT_TRUE(Host(&m[0]));
    EXPECT_EQ(m[0].room.yourSeat, 0);
    EXPECT_EQ(m[0].room.hostSeat, 0);
    EXPECT_EQ(m[0].room.present, 0x1);
    EXPECT_EQ(m[0].room.started, 0);
    ASSERT_TRUE(JoinRoom(&m[1], m[0], {&m[0]}));
    ASSERT_TRUE(JoinRoom(&m[2], m[0], {&m[0], &m[1]}));
    EXPECT_EQ(std::string(m[2].room.code, 6), std::string(m[0].room.code, 6));
    EXPECT_EQ(m[2].room.yourSeat, 2);
    EXPECT_EQ(m[2].room.present, 0x7);
    EXPECT_NE(std::memcmp(m[1].room.token, m[2].room.token, TOKEN_SIZE), 0);
    // PING is answered to its sender alone.
    Message ping = Make(MSG_PING);
    ping.clientTime = 0xcafe;
    ASSERT_TRUE(WsSend(&m[1].ws, Encode(ping)));
    EXPECT_EQ(Expect(&m[1].ws, MSG_PONG).clientTime, 0xcafeu);
    ExpectQuiet(&m[0].ws);

    // A seat left before the start goes to the next machine that joins,
    // with a new token: the one that left cannot take it back.
    const Message left = m[1].room;
    WsClose(&m[1].ws);
    Expect(&m[0].ws, MSG_SEATS);
    Expect(&m[2].ws, MSG_SEATS);
    Machine next;
    ASSERT_TRUE(JoinRoom(&next, m[0], {&m[0], &m[2]}));
    EXPECT_EQ(next.room.yourSeat, 1);
    EXPECT_NE(std::memcmp(next.room.token, left.token, TOKEN_SIZE), 0);
    WsClose(&next.ws);
    EXPECT_EQ(Expect(&m[0].ws, MSG_SEATS).present, 0x5);
    Message rejoin = Make(MSG_REJOIN);
    std::memcpy(rejoin.code, left.code, ROOM_CODE_SIZE);
    rejoin.seat = 1;
    std::memcpy(rejoin.token, left.token, TOKEN_SIZE);
    ASSERT_TRUE(Connect(&m[1].ws));
    ASSERT_TRUE(WsSend(&m[1].ws, Encode(rejoin)));
    ExpectRefused(&m[1].ws, REASON_BAD_TOKEN);
}

TEST_F(ServerTest, RelaysUnchangedToTheOthersAndHistoryToItsSeat) {
    Machine m[3], elsewhere[2];
    Room(m, 3);
    Room(elsewhere, 2);
    const Bytes start = Encode(Start(0, 3));
    ASSERT_TRUE(WsSend(&m[0].ws, start));
    for (int k : {1, 2}) {
        Bytes got;
        ASSERT_EQ(WsReceive(&m[k].ws, &got, WAIT_MS), WS_GOT_MESSAGE);
        EXPECT_EQ(got, start);
    }
    // A seat's inputs from frame delay on, batched, in order.
    ASSERT_TRUE(WsSend(&m[2].ws, Encode(Input(2, 3, 5))));
    ASSERT_TRUE(WsSend(&m[2].ws, Encode(Input(2, 8))));
    for (int k : {0, 1}) {
        EXPECT_EQ(Expect(&m[k].ws, MSG_INPUT).firstFrame, 3u);
        EXPECT_EQ(Expect(&m[k].ws, MSG_INPUT).firstFrame, 8u);
    }
    Message history = Make(MSG_HISTORY, 0);
    history.toSeat = 2;
    history.total = 1;
    const uint8_t log[] = {1, 2, 3};
    history.chunk = log;
    history.chunkSize = sizeof log;
    ASSERT_TRUE(WsSend(&m[0].ws, Encode(history)));
    EXPECT_EQ(Expect(&m[2].ws, MSG_HISTORY).chunkSize, 3u);
    ExpectQuiet(&m[1].ws);
    ExpectQuiet(&m[0].ws);
    for (Machine& e : elsewhere) ExpectQuiet(&e.ws);
}

TEST_F(ServerTest, ASeatThatLeftTakesItsSeatBackWithItsToken) {
    Machine m[3];
    Room(m, 3);
    ASSERT_TRUE(WsSend(&m[0].ws, Encode(Start(0))));
    Expect(&m[1].ws, MSG_START);
    Expect(&m[2].ws, MSG_START);
    const Message left = m[1].room;
    WsClose(&m[1].ws);
    EXPECT_EQ(Expect(&m[0].ws, MSG_SEATS).present, 0x5);
    EXPECT_EQ(Expect(&m[2].ws, MSG_SEATS).present, 0x5);

    Message rejoin = Make(MSG_REJOIN);
    std::memcpy(rejoin.code, left.code, ROOM_CODE_SIZE);
    rejoin.seat = 1;
    std::memcpy(rejoin.token, m[2].room.token, TOKEN_SIZE);  // another seat's token
    WsClient wrong;
    ASSERT_TRUE(Connect(&wrong, "/" + std::string(left.code, 6)));
    ASSERT_TRUE(WsSend(&wrong, Encode(rejoin)));
    ExpectRefused(&wrong, REASON_BAD_TOKEN);
    WsClose(&wrong);

    std::memcpy(rejoin.token, left.token, TOKEN_SIZE);
    ASSERT_TRUE(Connect(&m[1].ws, "/" + std::string(left.code, 6)));
    ASSERT_TRUE(WsSend(&m[1].ws, Encode(rejoin)));
    const Message back = Expect(&m[1].ws, MSG_ROOM);
    EXPECT_EQ(back.yourSeat, 1);
    EXPECT_EQ(back.started, 1);
    EXPECT_EQ(back.present, 0x7);
    for (Machine& k : m) EXPECT_EQ(Expect(&k.ws, MSG_SEATS).present, 0x7);

    // Its seat has a machine now: the same token again is refused.
    WsClient twice;
    ASSERT_TRUE(Connect(&twice));
    ASSERT_TRUE(WsSend(&twice, Encode(rejoin)));
    ExpectRefused(&twice, REASON_BAD_TOKEN);
    WsClose(&twice);

    // Given back by the host at a frame, the seat's inputs go on from there.
    Message takeover = Make(MSG_TAKEOVER, 0);
    takeover.target = 1;
    takeover.kind = KIND_PERSON;
    takeover.frame = 400;
    ASSERT_TRUE(WsSend(&m[0].ws, Encode(takeover)));
    EXPECT_EQ(Expect(&m[1].ws, MSG_TAKEOVER).frame, 400u);
    ASSERT_TRUE(WsSend(&m[1].ws, Encode(Input(1, 400))));
    EXPECT_EQ(Expect(&m[0].ws, MSG_INPUT).firstFrame, 400u);
}

TEST_F(ServerTest, TheHostLeavingPassesItToTheLowestSeat) {
    Machine m[3];
    Room(m, 3);
    WsClose(&m[0].ws);
    for (int k : {1, 2}) {
        const Message seats = Expect(&m[k].ws, MSG_SEATS);
        EXPECT_EQ(seats.hostSeat, 1);
        EXPECT_EQ(seats.present, 0x6);
    }
    // The new host's messages are the host's; the old host's seat is not.
    ASSERT_TRUE(WsSend(&m[1].ws, Encode(Start(1))));
    Expect(&m[2].ws, MSG_START);
    ASSERT_TRUE(WsSend(&m[2].ws, Encode(Start(2))));
    ExpectRefused(&m[2].ws, REASON_NOT_HOST);
    // The room ends with its last machine: its code names no room then.
    WsClose(&m[1].ws);
    WsClient late;
    ASSERT_TRUE(Connect(&late));
    ASSERT_TRUE(WsSend(&late, Encode(Join(std::string(m[0].room.code, 6)))));
    ExpectRefused(&late, REASON_NO_SUCH_ROOM);
    WsClose(&late);
}

TEST_F(ServerTest, JoinsAreRefusedWhenFullStartedOrNowhere) {
    Machine m[4];
    Room(m, 4);
    const std::string code(m[0].room.code, 6);
    WsClient fifth;
    ASSERT_TRUE(Connect(&fifth, "/" + code));
    ASSERT_TRUE(WsSend(&fifth, Encode(Join(code))));
    ExpectRefused(&fifth, REASON_ROOM_FULL);
    WsClose(&fifth);

    Machine two[2];
    Room(two, 2);
    const std::string started(two[0].room.code, 6);
    ASSERT_TRUE(WsSend(&two[0].ws, Encode(Start(0))));
    Expect(&two[1].ws, MSG_START);
    WsClient late;
    ASSERT_TRUE(Connect(&late, "/" + started));
    ASSERT_TRUE(WsSend(&late, Encode(Join(started))));
    ExpectRefused(&late, REASON_ROOM_FULL);
    WsClose(&late);

    WsClient nowhere;
    ASSERT_TRUE(Connect(&nowhere));
    std::string other = code == "ZZZZZZ" ? "YYYYYY" : "ZZZZZZ";
    ASSERT_TRUE(WsSend(&nowhere, Encode(Join(other))));
    ExpectRefused(&nowhere, REASON_NO_SUCH_ROOM);
    WsClose(&nowhere);

    WsClient old;
    ASSERT_TRUE(Connect(&old));
    Message host = Make(MSG_HOST);
    host.version = 2;
    ASSERT_TRUE(WsSend(&old, Encode(host)));
    ExpectRefused(&old, REASON_BAD_VERSION);
    WsClose(&old);
    EXPECT_EQ(Refusals().size(), 4u);
}

// What the machine in seat 1 of a started room of three sends, and the
// refusal it gets; the others get SEATS alone, another room nothing.
struct Offence {
    const char* name;
    std::string (*frames)();
    Reason reason;
    bool started;
};

std::string Frame(const Bytes& b, uint8_t opcode = WS_BINARY, bool final = true) {
    std::string f;
    WsFrame(&f, opcode, b.data(), b.size(), final);
    return f;
}

const Offence OFFENCES[] = {
    {"an unknown type", [] { return Frame({0x20, 1}); }, REASON_MALFORMED, true},
    {"a wrong size", [] { return Frame({0x14, 1, 0, 0}); }, REASON_MALFORMED, true},
    {"an empty message", [] { return Frame({}); }, REASON_MALFORMED, true},
    {"a text frame", [] { return Frame({0x04, 0, 0, 0, 0}, WS_TEXT); }, REASON_MALFORMED, true},
    {"a fragmented message",
     [] { return Frame({0x14, 1, 0}, WS_BINARY, false) + Frame({0, 0, 0}, WS_CONTINUATION); }, REASON_MALFORMED,
     true},
    {"600 bytes", [] { return Frame(Bytes(600, 0x15)); }, REASON_MALFORMED, true},
    {"a 70,000-byte frame", [] { return Frame(Bytes(70000, 0x15)); }, REASON_MALFORMED, true},
    {"a server's message", [] { return Frame({0x82, 0, 1}); }, REASON_MALFORMED, true},
    {"HOST in a room", [] { return Frame(Encode(Make(MSG_HOST))); }, REASON_MALFORMED, true},
    {"another seat's input", [] { return Frame(Encode(Input(0, 2))); }, REASON_NOT_YOUR_SEAT, true},
    {"another seat's hash", [] { return Frame(Encode(Make(MSG_HASH, 2))); }, REASON_NOT_YOUR_SEAT, true},
    {"START from a guest", [] { return Frame(Encode(Start(1))); }, REASON_NOT_HOST, false},
    {"TAKEOVER from a guest", [] { return Frame(Encode(Make(MSG_TAKEOVER, 1))); }, REASON_NOT_HOST, true},
    {"input before START", [] { return Frame(Encode(Input(1, 2))); }, REASON_MALFORMED, false},
    {"input before its delay", [] { return Frame(Encode(Input(1, 0))); }, REASON_MALFORMED, true},
    {"input with a gap", [] { return Frame(Encode(Input(1, 2))) + Frame(Encode(Input(1, 4))); }, REASON_MALFORMED,
     true},
    {"input overlapping", [] { return Frame(Encode(Input(1, 2, 3))) + Frame(Encode(Input(1, 4))); },
     REASON_MALFORMED, true},
    {"241 messages in a second",
     [] {
         std::string all;
         for (int k = 0; k < 241; ++k) all += Frame(Encode(Make(MSG_HASH, 1)));
         return all;
     },
     REASON_FLOOD, true},
};

TEST_F(ServerTest, OffencesAreRefusedLoggedAndKeptFromTheOthers) {
    for (const Offence& o : OFFENCES) {
        SCOPED_TRACE(o.name);
        Machine m[3], elsewhere[2];
        Room(m, 3);
        Room(elsewhere, 2);
        if (o.started) {
            ASSERT_TRUE(WsSend(&m[0].ws, Encode(Start(0))));
            Expect(&m[1].ws, MSG_START);
            Expect(&m[2].ws, MSG_START);
        }
        const size_t before = Refusals().size();
        ASSERT_TRUE(WsSendRaw(&m[1].ws, o.frames()));
        // A flood's messages that came before its limit are relayed.
        Message got;
        while ((got = Next(&m[1].ws)).type == MSG_INPUT || got.type == MSG_HASH) {
        }
        EXPECT_EQ(got.type, MSG_REFUSED);
        EXPECT_STREQ(ReasonName(got.reason), ReasonName(o.reason));
        for (int k : {0, 2}) {
            while ((got = Next(&m[k].ws)).type == MSG_INPUT || got.type == MSG_HASH) {
            }
            EXPECT_EQ(got.type, MSG_SEATS);
            EXPECT_EQ(got.present, 0x5);
            ExpectQuiet(&m[k].ws);
        }
        for (Machine& e : elsewhere) ExpectQuiet(&e.ws);
        const std::vector<std::string> lines = Refusals();
        ASSERT_EQ(lines.size(), before + 1);
        EXPECT_NE(lines.back().find(std::string("refused ") + ReasonName(o.reason)), std::string::npos) << lines.back();
        EXPECT_NE(lines.back().find("seat 1"), std::string::npos) << lines.back();
    }
}

TEST_F(ServerTest, AMachineThatDoesNotReadIsRefusedAtItsQueuesBound) {
    // Seat 3 reads nothing, into a small buffer, while the others send it
    // the largest INPUTs at 200 a second each, under their own bound.
    Machine m[4];
    Room(m, 3);
    ASSERT_TRUE(JoinRoom(&m[3], m[0], {&m[0], &m[1], &m[2]}, 4096));
    ASSERT_TRUE(WsSend(&m[0].ws, Encode(Start(0))));
    for (int k : {1, 2, 3}) Expect(&m[k].ws, MSG_START);
    uint32_t next[3] = {2, 2, 2};
    bool refused = false;
    for (int round = 0; round < 1000 && !refused; ++round) {
        for (int k = 0; k < 3; ++k) {
            Message input = Input(static_cast<uint8_t>(k), next[k]);
            input.runCount = MAX_RUNS;
            for (InputRun& r : input.runs) r = {1, 0, 0, 0, 0};
            next[k] += MAX_RUNS;
            ASSERT_TRUE(WsSend(&m[k].ws, Encode(input)));
        }
        usleep(5000);
        // The others hear of seat 3's refusal by SEATS; their own INPUTs
        // to one another are read meanwhile.
        for (int k = 0; k < 3; ++k) {
            Message got;
            while ((got = NextMessage(&m[k].ws, 0)).type == MSG_INPUT) {
            }
            refused = refused || (got.type == MSG_SEATS && got.present == 0x7);
        }
    }
    ASSERT_TRUE(refused);
    // Seat 3 finds what was sent it, then the refusal, then the end.
    Message got;
    while ((got = Next(&m[3].ws)).type == MSG_INPUT) {
    }
    EXPECT_EQ(got.type, MSG_REFUSED);
    EXPECT_EQ(got.reason, REASON_FLOOD);
    const std::vector<std::string> lines = Refusals();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("seat 3: refused FLOOD (its queue is full)"), std::string::npos) << lines[0];
}

TEST_F(ServerTest, AConnectionMustEnterARoomFirst) {
    WsClient c;
    ASSERT_TRUE(Connect(&c));
    ASSERT_TRUE(WsSend(&c, Encode(Make(MSG_PING))));
    ExpectRefused(&c, REASON_MALFORMED);
    WsClose(&c);
    ASSERT_TRUE(Connect(&c));
    ASSERT_TRUE(WsSend(&c, Encode(Input(0, 0))));
    ExpectRefused(&c, REASON_MALFORMED);
    WsClose(&c);
}

TEST_F(ServerTest, ClosingGoesToEveryConnectionOnStop) {
    Machine m[2];
    Room(m, 2);
    WsClient waiting;
    ASSERT_TRUE(Connect(&waiting));
    EXPECT_EQ(StopServer(&server_), 0);
    for (WsClient* c : {&m[0].ws, &m[1].ws, &waiting}) {
        const Message closing = Expect(c, MSG_CLOSING);
        EXPECT_EQ(closing.reason, REASON_SERVER_STOPPING);
        Bytes rest;
        EXPECT_EQ(WsReceive(c, &rest, WAIT_MS), WS_GOT_CLOSED);
    }
    WsClose(&waiting);
    EXPECT_NE(ReadWholeFile(server_.logPath).find("stopped"), std::string::npos);
}

TEST_F(ServerTest, ASilentConnectionIsClosedBeforeItsRoom) {
    WsClient c;
    ASSERT_TRUE(Connect(&c));
    Bytes bytes;
    timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    EXPECT_EQ(WsReceive(&c, &bytes, 13000), WS_GOT_CLOSED);
    clock_gettime(CLOCK_MONOTONIC, &end);
    EXPECT_GE(end.tv_sec - start.tv_sec, 9);
    WsClose(&c);
    EXPECT_NE(ReadWholeFile(server_.logPath).find("silent before ROOM"), std::string::npos);
}

// The command line: each case's words after the program, its exit status
// and what its output or its error must hold.
struct CommandLine {
    const char* words;
    int status;
    const char* says;
};

const CommandLine COMMAND_LINES[] = {
    {"--version", 0, "potemaru-server " POTEMARU_VERSION "\n"},
    {"--help", 0, "usage: potemaru-server [--port N]"},
    {"--port 65536", 2, "--port takes 0 to 65535"},
    {"--port 12x", 2, "--port takes 0 to 65535"},
    {"--code-prefix AIB", 2, "--code-prefix takes distinct letters"},
    {"--code-prefix AA", 2, "--code-prefix takes distinct letters"},
    {"--shard 1", 2, "unknown option or missing value: --shard"},
    {"extra", 2, "unexpected argument: extra"},
    {"--listen 256.1.1.1", 2, "--listen takes an IPv4 or IPv6 address"},
    {"--listen localhost", 2, "--listen takes an IPv4 or IPv6 address"},
};

TEST(ServerCommandLine, OptionsAreReadOrRefusedInOneLine) {
    TempDir dir;
    for (const CommandLine& c : COMMAND_LINES) {
        SCOPED_TRACE(c.words);
        const std::string command = std::string(SERVER_PROGRAM) + " " + c.words + " >" + dir.File("out") + " 2>&1";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        EXPECT_NE(dir.Read("out").find(c.says), std::string::npos) << dir.Read("out");
    }
}

TEST_F(ServerTest, ASecondServerOnItsPortCannotListen) {
    const std::string port = std::to_string(server_.port);
    const std::string command =
        std::string(SERVER_PROGRAM) + " --port " + port + " >" + dir_.File("second") + " 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(dir_.Read("second").find("potemaru-server: cannot listen on 127.0.0.1 port " + port),
              std::string::npos);
}

// Behind a proxy, each address is its X-Forwarded-For.
class ProxiedServerTest : public ServerTest {
protected:
    std::vector<std::string> Args() const override { return {"--proxied"}; }
};

TEST_F(ProxiedServerTest, JoinsThatNameNoRoomAreLimitedByAddress) {
    Machine host;
    ASSERT_TRUE(Host(&host));
    const std::string code(host.room.code, 6);
    const std::string guesser = "X-Forwarded-For: 198.51.100.7\r\n";
    const std::string wrong = code == "ZZZZZZ" ? "YYYYYY" : "ZZZZZZ";
    for (int k = 0; k < 10; ++k) {
        WsClient c;
        ASSERT_TRUE(Connect(&c, "/" + wrong, guesser));
        ASSERT_TRUE(WsSend(&c, Encode(Join(wrong))));
        ExpectRefused(&c, REASON_NO_SUCH_ROOM);
        WsClose(&c);
    }
    // The eleventh is refused even for the right code; another address joins.
    WsClient c;
    ASSERT_TRUE(Connect(&c, "/" + code, guesser));
    ASSERT_TRUE(WsSend(&c, Encode(Join(code))));
    ExpectRefused(&c, REASON_TOO_MANY_JOINS);
    WsClose(&c);
    ASSERT_TRUE(Connect(&c, "/" + code, "X-Forwarded-For: 203.0.113.9\r\n"));
    ASSERT_TRUE(WsSend(&c, Encode(Join(code))));
    EXPECT_EQ(Expect(&c, MSG_ROOM).yourSeat, 1);
    WsClose(&c);
    const std::vector<std::string> lines = Refusals();
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines.back().rfind("potemaru-server: 198.51.100.7 ", 0), 0u) << lines.back();
}

}  // namespace

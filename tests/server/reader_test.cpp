// The message reader: a table of good messages with the fields read from
// them and their bytes written back, and of bad ones with the error named.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/protocol.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes Fill(size_t n, uint8_t v) { return Bytes(n, v); }

// One run of INPUT: length, keys 0x0104 (Enter, Right), mouse (-2, 300), clicked.
const Bytes RUN = {3, 0x04, 0x01, 0xfe, 0xff, 0x2c, 0x01, 0x02};

struct Good {
    const char* name;
    Bytes bytes;
    void (*check)(const Message&);
};

const Good GOOD[] = {
    {"host", {0x01, 1}, [](const Message& m) { EXPECT_EQ(m.version, 1); }},
    {"join", Cat({{0x02, 1}, Text("KXTRZA")}),
     [](const Message& m) { EXPECT_EQ(std::string(m.code, 6), "KXTRZA"); }},
    {"rejoin", Cat({{0x03, 1}, Text("ABCDEF"), {3}, Fill(16, 0xa5)}),
     [](const Message& m) {
         EXPECT_EQ(m.seat, 3);
         EXPECT_EQ(m.token[15], 0xa5);
     }},
    {"ping", {0x04, 0x78, 0x56, 0x34, 0x12}, [](const Message& m) { EXPECT_EQ(m.clientTime, 0x12345678u); }},
    {"room", Cat({{0x81}, Text("ZZZZZZ"), {2, 0, 0x07, 1}, Fill(16, 1)}),
     [](const Message& m) {
         EXPECT_EQ(m.yourSeat, 2);
         EXPECT_EQ(m.present, 0x07);
         EXPECT_EQ(m.started, 1);
     }},
    {"seats", {0x82, 1, 0x0e}, [](const Message& m) { EXPECT_EQ(m.hostSeat, 1); }},
    {"pong", {0x84, 1, 2, 3, 4}, [](const Message& m) { EXPECT_EQ(m.clientTime, 0x04030201u); }},
    {"refused", {0x85, 9}, [](const Message& m) { EXPECT_EQ(m.reason, REASON_FLOOD); }},
    {"closing", {0x86, 1}, [](const Message& m) { EXPECT_EQ(m.reason, REASON_SERVER_STOPPING); }},
    {"start", {0x10, 0, 0xef, 0xbe, 0xad, 0xde, 4, 0, 3, 4, 0, 30},
     [](const Message& m) {
         EXPECT_EQ(m.seed, 0xdeadbeefu);
         EXPECT_EQ(m.playerCount, 4);
         EXPECT_EQ(m.kinds[1], 3);
         EXPECT_EQ(m.delay, 30);
     }},
    {"input of one run", Cat({{0x11, 2, 5, 0, 0, 0, 1}, RUN}),
     [](const Message& m) {
         EXPECT_EQ(m.seat, 2);
         EXPECT_EQ(m.firstFrame, 5u);
         EXPECT_EQ(m.frames, 3u);
         EXPECT_EQ(m.runs[0].keys, 0x0104);
         EXPECT_EQ(m.runs[0].mouseX, -2);
         EXPECT_EQ(m.runs[0].mouseY, 300);
         EXPECT_EQ(m.runs[0].mouse, 2);
     }},
    {"input of 63 runs of 255, the largest message",
     [] {
         Bytes b = {0x11, 1, 0xff, 0xff, 0xff, 0xff, 63};
         for (int i = 0; i < 63; ++i) b.insert(b.end(), {255, 0, 0, 0, 0, 0, 0, 0});
         return b;
     }(),
     [](const Message& m) {
         EXPECT_EQ(m.firstFrame, 0xffffffffu);
         EXPECT_EQ(m.frames, 63u * 255u);
     }},
    {"hash", {0x12, 3, 59, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8},
     [](const Message& m) {
         EXPECT_EQ(m.frame, 59u);
         EXPECT_EQ(m.hash, 0x0807060504030201u);
     }},
    {"takeover", {0x13, 0, 2, 4, 0x10, 0, 0, 0},
     [](const Message& m) {
         EXPECT_EQ(m.target, 2);
         EXPECT_EQ(m.kind, KIND_LEFT_OUT);
         EXPECT_EQ(m.frame, 16u);
     }},
    {"desync", {0x14, 1, 0x3b, 0x01, 0, 0}, [](const Message& m) { EXPECT_EQ(m.frame, 315u); }},
    {"history, empty chunk", {0x15, 0, 1, 0, 0, 1, 0},
     [](const Message& m) {
         EXPECT_EQ(m.toSeat, 1);
         EXPECT_EQ(m.chunkSize, 0u);
     }},
    {"history, full chunk", Cat({{0x15, 0, 3, 1, 0, 2, 0}, Fill(480, 0x5a)}),
     [](const Message& m) {
         EXPECT_EQ(m.index, 1);
         EXPECT_EQ(m.total, 2);
         ASSERT_EQ(m.chunkSize, 480u);
         EXPECT_EQ(m.chunk[479], 0x5a);
     }},
};

TEST(Reader, GoodMessagesAreReadAndWrittenBack) {
    for (const Good& g : GOOD) {
        SCOPED_TRACE(g.name);
        Message m;
        ASSERT_EQ(ReadMessage(g.bytes.data(), g.bytes.size(), &m), READ_OK);
        EXPECT_EQ(m.type, g.bytes[0]);
        g.check(m);
        uint8_t out[MAX_MESSAGE];
        const size_t size = WriteMessage(m, out);
        EXPECT_EQ(Bytes(out, out + size), g.bytes);
    }
}

struct Bad {
    const char* name;
    Bytes bytes;
    ReadError error;
};

const Bad BAD[] = {
    {"nothing", {}, READ_EMPTY},
    {"513 bytes", Cat({{0x15, 0, 1, 0, 0, 1, 0}, Fill(506, 0)}), READ_TOO_LONG},
    {"type 0", {0x00, 1}, READ_UNKNOWN_TYPE},
    {"type 0x83 (no message)", {0x83, 1, 1}, READ_UNKNOWN_TYPE},
    {"type 0xff", {0xff}, READ_UNKNOWN_TYPE},
    {"host without its version", {0x01}, READ_WRONG_SIZE},
    {"host with a byte more", {0x01, 1, 0}, READ_WRONG_SIZE},
    {"join with a short code", Cat({{0x02, 1}, Text("ABCDE")}), READ_WRONG_SIZE},
    {"join with an I", Cat({{0x02, 1}, Text("ABCDEI")}), READ_BAD_CODE},
    {"join with an O", Cat({{0x02, 1}, Text("OBCDEF")}), READ_BAD_CODE},
    {"join in small letters", Cat({{0x02, 1}, Text("abcdef")}), READ_BAD_CODE},
    {"join with a zero byte", Cat({{0x02, 1}, Text("ABC"), {0}, Text("EF")}), READ_BAD_CODE},
    {"rejoin of seat 4", Cat({{0x03, 1}, Text("ABCDEF"), {4}, Fill(16, 0)}), READ_BAD_SEAT},
    {"rejoin without its token's last byte", Cat({{0x03, 1}, Text("ABCDEF"), {1}, Fill(15, 0)}), READ_WRONG_SIZE},
    {"ping of three bytes", {0x04, 1, 2, 3}, READ_WRONG_SIZE},
    {"a relayed message of seat 4", {0x14, 4, 0, 0, 0, 0}, READ_BAD_SEAT},
    {"a relayed message of seat 255", {0x12, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, READ_BAD_SEAT},
    {"start for one player", {0x10, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2}, READ_BAD_FIELD},
    {"start for five players", {0x10, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 2}, READ_BAD_FIELD},
    {"start with delay 0", {0x10, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0}, READ_BAD_FIELD},
    {"start with delay 31", {0x10, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 31}, READ_BAD_FIELD},
    {"start with kind 5", {0x10, 0, 0, 0, 0, 0, 2, 0, 0, 0, 5, 2}, READ_BAD_FIELD},
    {"start of 11 bytes", {0x10, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0}, READ_WRONG_SIZE},
    {"input of no runs", {0x11, 0, 0, 0, 0, 0, 0}, READ_WRONG_SIZE},
    {"input claiming no runs", Cat({{0x11, 0, 0, 0, 0, 0, 0}, RUN}), READ_BAD_FIELD},
    {"input claiming 64 runs", Cat({{0x11, 0, 0, 0, 0, 0, 64}, RUN}), READ_BAD_FIELD},
    {"input claiming two runs with one", Cat({{0x11, 0, 0, 0, 0, 0, 2}, RUN}), READ_WRONG_SIZE},
    {"input claiming one run with two", Cat({{0x11, 0, 0, 0, 0, 0, 1}, RUN, RUN}), READ_WRONG_SIZE},
    {"input with half a run", Cat({{0x11, 0, 0, 0, 0, 0, 1}, RUN, {3, 0, 0}}), READ_WRONG_SIZE},
    {"input with a run of length 0", Cat({{0x11, 0, 0, 0, 0, 0, 1}, {0}, Fill(7, 0)}), READ_BAD_FIELD},
    {"hash of 13 bytes", {0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, READ_WRONG_SIZE},
    {"takeover of seat 4", {0x13, 0, 4, 1, 0, 0, 0, 0}, READ_BAD_SEAT},
    {"takeover by kind 5", {0x13, 0, 1, 5, 0, 0, 0, 0}, READ_BAD_FIELD},
    {"history to seat 4", {0x15, 0, 4, 0, 0, 1, 0}, READ_BAD_SEAT},
    {"history chunk past its total", {0x15, 0, 1, 2, 0, 2, 0}, READ_BAD_FIELD},
    {"history of total 0", {0x15, 0, 1, 0, 0, 0, 0}, READ_BAD_FIELD},
    {"history with 481 bytes", Cat({{0x15, 0, 1, 0, 0, 1, 0}, Fill(481, 0)}), READ_WRONG_SIZE},
    {"history without its total", {0x15, 0, 1, 0, 0, 1}, READ_WRONG_SIZE},
    {"room with seat 4", Cat({{0x81}, Text("ZZZZZZ"), {4, 0, 1, 0}, Fill(16, 0)}), READ_BAD_SEAT},
    {"room with a fifth seat present", Cat({{0x81}, Text("ZZZZZZ"), {0, 0, 0x11, 0}, Fill(16, 0)}), READ_BAD_FIELD},
    {"seats with host 5", {0x82, 5, 1}, READ_BAD_SEAT},
};

TEST(Reader, BadMessagesAreNamed) {
    for (const Bad& b : BAD) {
        SCOPED_TRACE(b.name);
        Message m;
        EXPECT_STREQ(ReadErrorName(ReadMessage(b.bytes.data(), b.bytes.size(), &m)), ReadErrorName(b.error));
    }
}

TEST(Reader, WriterRefusesWhatNoMessageCanHold) {
    uint8_t out[MAX_MESSAGE];
    Message m{};
    m.type = MSG_INPUT;
    m.runCount = MAX_RUNS + 1;
    EXPECT_EQ(WriteMessage(m, out), 0u);
    m.type = MSG_HISTORY;
    m.chunkSize = MAX_HISTORY_CHUNK + 1;
    EXPECT_EQ(WriteMessage(m, out), 0u);
    m.type = static_cast<MessageType>(0x83);
    EXPECT_EQ(WriteMessage(m, out), 0u);
}

}  // namespace

// The messages of the network protocol (docs/protocol.md), read from and
// written to bytes. Pure: no sockets, no clock, no allocation; the game's
// lockstep session (session.h), potemaru-server, their tests, the fuzzer and
// the load generator all read and write through it.
//
// ReadMessage takes the bytes of one whole WebSocket message and fills a
// Message, or names what is wrong with them. It checks what the bytes alone
// can tell: the type is known, the size is the one of its type (or within its
// bounds), every field is in its range (seats 0-3, code letters of
// ROOM_CODE_LETTERS, START's player count, kinds and delay, INPUT's runs and
// lengths, HISTORY's index below its total). What needs the room (whose seat,
// the host, the order) is the server's to check.
//
// WriteMessage is its inverse: for any Message that ReadMessage filled, it
// gives back the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t MAX_MESSAGE = 512;
constexpr uint8_t PROTOCOL_VERSION = 1;
constexpr int SEATS = 4;
constexpr size_t ROOM_CODE_SIZE = 6;
constexpr size_t TOKEN_SIZE = 16;
// The code's letters: A-Z but I and O, which are read as 1 and 0.
constexpr char ROOM_CODE_LETTERS[] = "ABCDEFGHJKLMNPQRSTUVWXYZ";
constexpr int ROOM_CODE_LETTER_COUNT = sizeof ROOM_CODE_LETTERS - 1;
constexpr int MAX_RUNS = 63;
constexpr int MAX_RUN_LENGTH = 255;
constexpr size_t MAX_HISTORY_CHUNK = 480;
constexpr int MIN_PLAYERS = 2;
constexpr int MIN_DELAY = 1;
constexpr int MAX_DELAY = 30;
// A connection sending more than this in a second (the server's own windows
// of a second) is refused FLOOD.
constexpr int MAX_MESSAGES_PER_SECOND = 240;

enum MessageType : uint8_t {
    MSG_HOST = 0x01,
    MSG_JOIN = 0x02,
    MSG_REJOIN = 0x03,
    MSG_PING = 0x04,
    MSG_START = 0x10,
    MSG_INPUT = 0x11,
    MSG_HASH = 0x12,
    MSG_TAKEOVER = 0x13,
    MSG_DESYNC = 0x14,
    MSG_HISTORY = 0x15,
    MSG_ROOM = 0x81,
    MSG_SEATS = 0x82,
    MSG_PONG = 0x84,
    MSG_REFUSED = 0x85,
    MSG_CLOSING = 0x86,
};

// REFUSED's reasons; CLOSING's only reason is REASON_SERVER_STOPPING.
enum Reason : uint8_t {
    REASON_NONE = 0,  // no refusal; never sent
    REASON_BAD_VERSION = 1,
    REASON_NO_SUCH_ROOM = 2,
    REASON_ROOM_FULL = 3,
    REASON_BAD_TOKEN = 4,
    REASON_TOO_MANY_JOINS = 5,
    REASON_MALFORMED = 6,
    REASON_NOT_YOUR_SEAT = 7,
    REASON_NOT_HOST = 8,
    REASON_FLOOD = 9,
    REASON_SERVER_STOPPING = 1,
};

// START's kinds and TAKEOVER's kind.
enum SeatKind : uint8_t {
    KIND_PERSON = 0,
    KIND_WEAK = 1,  // the computer, weak to strong
    KIND_MEDIUM = 2,
    KIND_STRONG = 3,
    KIND_LEFT_OUT = 4,  // the last
};

// An INPUT run's sample: bit k of keys is the k-th shared key of
// docs/protocol.md's table, mouse has these bits.
constexpr int SAMPLE_KEY_COUNT = 10;
constexpr uint8_t SAMPLE_MOUSE_MOVED = 1u << 0;
constexpr uint8_t SAMPLE_MOUSE_CLICKED = 1u << 1;

enum ReadError {
    READ_OK,
    READ_EMPTY,         // no bytes
    READ_TOO_LONG,      // more than MAX_MESSAGE
    READ_UNKNOWN_TYPE,  // the first byte names no message
    READ_WRONG_SIZE,    // not the size of its type
    READ_BAD_SEAT,      // a seat past 3
    READ_BAD_CODE,      // a code letter not of ROOM_CODE_LETTERS
    READ_BAD_FIELD,     // a field out of its range
};

// The name of an error, for the server's log lines ("WRONG_SIZE").
const char* ReadErrorName(ReadError error);
// The name of a REFUSED reason ("NOT_YOUR_SEAT"), "?" for none.
const char* ReasonName(uint8_t reason);
// Whether a message is one that a client sends for the others of its room.
bool IsRelayed(uint8_t type);
// True when code[0, size) is ROOM_CODE_SIZE letters of ROOM_CODE_LETTERS;
// the reader's check, and the game's for a code typed or given.
bool ValidRoomCode(const char* code, size_t size);

// One frame of a seat's shared keys, repeated for length frames.
struct InputRun {
    uint8_t length;
    uint16_t keys;
    int16_t mouseX, mouseY;
    uint8_t mouse;
};

// Every message's fields in one record; type says which of them it has.
// seat is the relayed messages' stamp, and REJOIN's seat.
struct Message {
    MessageType type;
    uint8_t seat;
    // HOST, JOIN, REJOIN; ROOM
    uint8_t version;
    char code[ROOM_CODE_SIZE];
    uint8_t token[TOKEN_SIZE];
    // PING, PONG
    uint32_t clientTime;
    // ROOM, SEATS
    uint8_t yourSeat, hostSeat, present, started;
    // REFUSED, CLOSING
    uint8_t reason;
    // START
    uint32_t seed;
    uint8_t playerCount;
    uint8_t kinds[SEATS];
    uint8_t delay;
    // INPUT: runs covering frames firstFrame to firstFrame + frames - 1
    uint32_t firstFrame;
    uint8_t runCount;
    InputRun runs[MAX_RUNS];
    uint32_t frames;
    // HASH, TAKEOVER, DESYNC
    uint32_t frame;
    uint64_t hash;
    uint8_t target, kind;
    // HISTORY: chunk points into the bytes read
    uint8_t toSeat;
    uint16_t index, total;
    const uint8_t* chunk;
    size_t chunkSize;
};

// Reads the message in bytes[0, size) into *m (its other fields zero).
ReadError ReadMessage(const uint8_t* bytes, size_t size, Message* m);

// Writes m into out and returns its size; 0 when its type is unknown or a
// count exceeds its bound (runCount, chunkSize).
size_t WriteMessage(const Message& m, uint8_t out[MAX_MESSAGE]);

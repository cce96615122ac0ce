// The messages between the game's clients and potemaru-server
// (docs/protocol.md): their types, fields and limits, and their bytes. The
// lockstep session (session.h) builds and reads them; nothing here knows a
// socket.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint8_t PROTOCOL_VERSION = 1;
constexpr size_t MESSAGE_LIMIT = 512;
constexpr int NET_SEATS = 4;
constexpr int ROOM_CODE_BYTES = 6;
constexpr int TOKEN_BYTES = 16;
// The letters of a room code: A to Z but I and O.
constexpr char ROOM_CODE_LETTERS[] = "ABCDEFGHJKLMNPQRSTUVWXYZ";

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

// REFUSED's reasons, and CLOSING's.
enum RefusedReason : uint8_t {
    REFUSED_BAD_VERSION = 1,
    REFUSED_NO_SUCH_ROOM = 2,
    REFUSED_ROOM_FULL = 3,
    REFUSED_BAD_TOKEN = 4,
    REFUSED_TOO_MANY_JOINS = 5,
    REFUSED_MALFORMED = 6,
    REFUSED_NOT_YOUR_SEAT = 7,
    REFUSED_NOT_HOST = 8,
    REFUSED_FLOOD = 9,
};
constexpr uint8_t CLOSING_SERVER_STOPPING = 1;

// Who plays a seat, as START and TAKEOVER give it.
enum NetKind : uint8_t {
    NET_PERSON = 0,
    NET_WEAK = 1,
    NET_MEDIUM = 2,
    NET_STRONG = 3,
    NET_LEFT_OUT = 4,
};

// The bits of a sample's keys: the keys that cross the network.
enum NetKeyBit : uint16_t {
    NET_ESCAPE = 1u << 0,
    NET_BACK = 1u << 1,
    NET_RETURN = 1u << 2,
    NET_S = 1u << 3,
    NET_C = 1u << 4,
    NET_UP = 1u << 5,
    NET_DOWN = 1u << 6,
    NET_LEFT = 1u << 7,
    NET_RIGHT = 1u << 8,
    NET_F12 = 1u << 9,
};
constexpr int NET_KEY_COUNT = 10;
constexpr uint8_t NET_MOUSE_MOVED = 1u << 0;
constexpr uint8_t NET_MOUSE_CLICKED = 1u << 1;

// One frame of one seat's shared keys and pointer.
struct NetSample {
    uint16_t keys = 0;
    int16_t mouseX = 0, mouseY = 0;  // picture pixels
    uint8_t mouse = 0;               // NET_MOUSE_* bits
    bool operator==(const NetSample& o) const {
        return keys == o.keys && mouseX == o.mouseX && mouseY == o.mouseY && mouse == o.mouse;
    }
};
constexpr size_t SAMPLE_BYTES = 7;
constexpr int INPUT_MAX_RUNS = 63;
constexpr int RUN_MAX_LENGTH = 255;

constexpr int DELAY_MIN = 1;
constexpr int DELAY_MAX = 30;
constexpr int PLAYERS_MIN = 2;
constexpr size_t HISTORY_CHUNK = 480;

// The bodies of the messages a session reads. Decoders return false for a
// message of the wrong size or with a field out of its range.
struct StartBody {
    uint32_t seed = 0;
    uint8_t playerCount = 0;
    uint8_t kinds[NET_SEATS] = {};
    uint8_t delay = 0;
};
struct RoomBody {
    char code[ROOM_CODE_BYTES] = {};
    uint8_t yourSeat = 0, hostSeat = 0, present = 0, started = 0;
    uint8_t token[TOKEN_BYTES] = {};
};
struct InputRun {
    uint8_t length;
    NetSample sample;
};
struct TakeoverBody {
    uint8_t target = 0, kind = 0;
    uint32_t frame = 0;
};

using Message = std::vector<uint8_t>;

// The messages a client sends. Called by the session and the lobby.
Message EncodeHost();
Message EncodeJoin(const char code[ROOM_CODE_BYTES]);
Message EncodeRejoin(const char code[ROOM_CODE_BYTES], uint8_t seat, const uint8_t token[TOKEN_BYTES]);
Message EncodePing(uint32_t clientTime);
Message EncodeStart(uint8_t seat, const StartBody& start);
Message EncodeInput(uint8_t seat, uint32_t firstFrame, const std::vector<InputRun>& runs);
Message EncodeHash(uint8_t seat, uint32_t frame, uint64_t hash);
Message EncodeTakeover(uint8_t seat, const TakeoverBody& takeover);
Message EncodeDesync(uint8_t seat, uint32_t frame);
Message EncodeHistory(uint8_t seat, uint8_t toSeat, uint16_t index, uint16_t total, const uint8_t* bytes, size_t size);

// The fields of a message received: bytes[0] is its type; for a relayed
// message bytes[1] is the seat the server stamped.
bool DecodeRoom(const uint8_t* bytes, size_t size, RoomBody* room);
bool DecodeStartBody(const uint8_t* body, size_t size, StartBody* start);
bool DecodeInput(const uint8_t* bytes, size_t size, uint32_t* firstFrame, std::vector<InputRun>* runs);
bool DecodeTakeover(const uint8_t* bytes, size_t size, TakeoverBody* takeover);

// Little-endian fields, for the decoders and the session's log.
inline uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
inline uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void PutU16(Message& m, uint16_t v);
void PutU32(Message& m, uint32_t v);
void PutSample(Message& m, const NetSample& s);
NetSample ReadSample(const uint8_t* p);

// True when code is six letters of ROOM_CODE_LETTERS.
bool ValidRoomCode(const char* code, size_t size);

#include "net/protocol.h"

#include <cstring>

namespace {

constexpr size_t START_SIZE = 12;
constexpr size_t ROOM_SIZE = 27;
constexpr size_t INPUT_HEAD = 7;
constexpr size_t TAKEOVER_SIZE = 8;

Message Relayed(MessageType type, uint8_t seat) { return {type, seat}; }

}  // namespace

void PutU16(Message& m, uint16_t v) {
    m.push_back(static_cast<uint8_t>(v));
    m.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(Message& m, uint32_t v) {
    for (int i = 0; i < 4; ++i) m.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutSample(Message& m, const NetSample& s) {
    PutU16(m, s.keys);
    PutU16(m, static_cast<uint16_t>(s.mouseX));
    PutU16(m, static_cast<uint16_t>(s.mouseY));
    m.push_back(s.mouse);
}

NetSample ReadSample(const uint8_t* p) {
    NetSample s;
    s.keys = ReadU16(p);
    s.mouseX = static_cast<int16_t>(ReadU16(p + 2));
    s.mouseY = static_cast<int16_t>(ReadU16(p + 4));
    s.mouse = p[6];
    return s;
}

bool ValidRoomCode(const char* code, size_t size) {
    if (size != ROOM_CODE_BYTES) return false;
    for (size_t i = 0; i < size; ++i)
        if (code[i] == '\0' || !std::strchr(ROOM_CODE_LETTERS, code[i])) return false;
    return true;
}

Message EncodeHost() { return {MSG_HOST, PROTOCOL_VERSION}; }

Message EncodeJoin(const char code[ROOM_CODE_BYTES]) {
    Message m(2 + ROOM_CODE_BYTES);
    m[0] = MSG_JOIN;
    m[1] = PROTOCOL_VERSION;
    std::memcpy(m.data() + 2, code, ROOM_CODE_BYTES);
    return m;
}

Message EncodeRejoin(const char code[ROOM_CODE_BYTES], uint8_t seat, const uint8_t token[TOKEN_BYTES]) {
    Message m = EncodeJoin(code);
    m[0] = MSG_REJOIN;
    m.push_back(seat);
    m.insert(m.end(), token, token + TOKEN_BYTES);
    return m;
}

Message EncodePing(uint32_t clientTime) {
    Message m{MSG_PING};
    PutU32(m, clientTime);
    return m;
}

Message EncodeStart(uint8_t seat, const StartBody& start) {
    Message m = Relayed(MSG_START, seat);
    PutU32(m, start.seed);
    m.push_back(start.playerCount);
    m.insert(m.end(), start.kinds, start.kinds + NET_SEATS);
    m.push_back(start.delay);
    return m;
}

Message EncodeInput(uint8_t seat, uint32_t firstFrame, const std::vector<InputRun>& runs) {
    Message m = Relayed(MSG_INPUT, seat);
    PutU32(m, firstFrame);
    m.push_back(static_cast<uint8_t>(runs.size()));
    for (const InputRun& run : runs) {
        m.push_back(run.length);
        PutSample(m, run.sample);
    }
    return m;
}

Message EncodeHash(uint8_t seat, uint32_t frame, uint64_t hash) {
    Message m = Relayed(MSG_HASH, seat);
    PutU32(m, frame);
    PutU32(m, static_cast<uint32_t>(hash));
    PutU32(m, static_cast<uint32_t>(hash >> 32));
    return m;
}

Message EncodeTakeover(uint8_t seat, const TakeoverBody& takeover) {
    Message m = Relayed(MSG_TAKEOVER, seat);
    m.push_back(takeover.target);
    m.push_back(takeover.kind);
    PutU32(m, takeover.frame);
    return m;
}

Message EncodeDesync(uint8_t seat, uint32_t frame) {
    Message m = Relayed(MSG_DESYNC, seat);
    PutU32(m, frame);
    return m;
}

Message EncodeHistory(uint8_t seat, uint8_t toSeat, uint16_t index, uint16_t total, const uint8_t* bytes,
                      size_t size) {
    Message m = Relayed(MSG_HISTORY, seat);
    m.push_back(toSeat);
    PutU16(m, index);
    PutU16(m, total);
    m.insert(m.end(), bytes, bytes + size);
    return m;
}

bool DecodeRoom(const uint8_t* bytes, size_t size, RoomBody* room) {
    if (size != ROOM_SIZE) return false;
    std::memcpy(room->code, bytes + 1, ROOM_CODE_BYTES);
    room->yourSeat = bytes[7];
    room->hostSeat = bytes[8];
    room->present = bytes[9];
    room->started = bytes[10];
    std::memcpy(room->token, bytes + 11, TOKEN_BYTES);
    return ValidRoomCode(room->code, ROOM_CODE_BYTES) && room->yourSeat < NET_SEATS && room->hostSeat < NET_SEATS;
}

bool DecodeStartBody(const uint8_t* body, size_t size, StartBody* start) {
    if (size != START_SIZE - 2) return false;
    start->seed = ReadU32(body);
    start->playerCount = body[4];
    std::memcpy(start->kinds, body + 5, NET_SEATS);
    start->delay = body[9];
    if (start->playerCount < PLAYERS_MIN || start->playerCount > NET_SEATS) return false;
    if (start->delay < DELAY_MIN || start->delay > DELAY_MAX) return false;
    for (uint8_t kind : start->kinds)
        if (kind > NET_LEFT_OUT) return false;
    return true;
}

bool DecodeInput(const uint8_t* bytes, size_t size, uint32_t* firstFrame, std::vector<InputRun>* runs) {
    if (size < INPUT_HEAD) return false;
    const size_t count = bytes[6];
    if (count < 1 || count > INPUT_MAX_RUNS || size != INPUT_HEAD + count * (1 + SAMPLE_BYTES)) return false;
    *firstFrame = ReadU32(bytes + 2);
    runs->clear();
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* run = bytes + INPUT_HEAD + i * (1 + SAMPLE_BYTES);
        if (run[0] == 0) return false;
        runs->push_back({run[0], ReadSample(run + 1)});
    }
    return true;
}

bool DecodeTakeover(const uint8_t* bytes, size_t size, TakeoverBody* takeover) {
    if (size != TAKEOVER_SIZE) return false;
    takeover->target = bytes[2];
    takeover->kind = bytes[3];
    takeover->frame = ReadU32(bytes + 4);
    return takeover->target < NET_SEATS && takeover->kind <= NET_LEFT_OUT;
}

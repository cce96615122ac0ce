/*
 * Turns a message's bytes into a Message and back, for a game played between seats in a room.
 * Reading goes from the outside in: ReadMessage settles the type and size, takes the sender's seat
 * where the type has one, and then ReadBody takes the fields in order and checks their ranges.
 * WriteMessage puts out the same fields in the same order, so a change to one layout has to be
 * made in both functions and in the size constants. Numbers are little-endian, and nothing is kept
 * between calls.
 */
#include "net/protocol.h"

#include <cstring>

namespace {

// The fixed sizes by type (whole message, type byte included); INPUT and
// HISTORY vary and are checked on their own.
constexpr size_t SIZE_HOST = 2, SIZE_JOIN = 8, SIZE_REJOIN = 25, SIZE_PING = 5, SIZE_ROOM = 27, SIZE_SEATS = 3,
                 SIZE_PONG = 5, SIZE_REFUSED = 2, SIZE_START = 12, SIZE_HASH = 14, SIZE_TAKEOVER = 8,
                 SIZE_DESYNC = 6;
// INPUT_HEAD is type, seat, firstFrame and runCount (1 + 1 + 4 + 1). RUN_SIZE is length, keys,
// mouseX, mouseY and mouse (1 + 2 + 2 + 2 + 1). HISTORY_HEAD is type, seat, toSeat, index and
// total (1 + 1 + 1 + 2 + 2).
constexpr size_t INPUT_HEAD = 7, RUN_SIZE = 8, HISTORY_HEAD = 7;

// A little-endian reader over one message; the size is checked before.
struct Bytes {
    const uint8_t* p;
    uint8_t u8() { return *p++; }
    uint16_t u16() {
        const uint16_t v = static_cast<uint16_t>(p[0] | p[1] << 8);
        p += 2;
        return v;
    }
    uint32_t u32() {
        // The low half is read in a statement of its own: the operands of | have no fixed order,
        // and both calls move p. Bytes 78 56 34 12 give 0x12345678.
        const uint32_t v = u16();
        return v | static_cast<uint32_t>(u16()) << 16;
    }
    uint64_t u64() {
        const uint64_t v = u32();
        return v | static_cast<uint64_t>(u32()) << 32;
    }
    void copy(void* to, size_t n) {
        std::memcpy(to, p, n);
        p += n;
    }
};

// The writing counterpart of Bytes. It moves p on without knowing where the buffer ends, so the
// room has to be assured before the first write.
struct Out {
    uint8_t* p;
    void u8(uint8_t v) { *p++ = v; }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    void u64(uint64_t v) {
        u32(static_cast<uint32_t>(v));
        u32(static_cast<uint32_t>(v >> 32));
    }
    void copy(const void* from, size_t n) {
        std::memcpy(p, from, n);
        p += n;
    }
};

// The size a message of this type must have; 0 for the variable ones and
// unknown types.
size_t FixedSize(uint8_t type) {
    switch (type) {
        case MSG_HOST: return SIZE_HOST;
        case MSG_JOIN: return SIZE_JOIN;
        case MSG_REJOIN: return SIZE_REJOIN;
        case MSG_PING: return SIZE_PING;
        case MSG_START: return SIZE_START;
        case MSG_HASH: return SIZE_HASH;
        case MSG_TAKEOVER: return SIZE_TAKEOVER;
        case MSG_DESYNC: return SIZE_DESYNC;
        case MSG_ROOM: return SIZE_ROOM;
        case MSG_SEATS: return SIZE_SEATS;
        case MSG_PONG: return SIZE_PONG;
        case MSG_REFUSED:
        case MSG_CLOSING: return SIZE_REFUSED;
    }
    return 0;
}

// The two variable types are named here because FixedSize gives 0 for them as it does for an
// unknown type.
bool KnownType(uint8_t type) { return FixedSize(type) != 0 || type == MSG_INPUT || type == MSG_HISTORY; }

// Reads what follows the type byte and, for a relayed type, the seat. Fields are stored before
// they are checked, so after an error *m is partly filled and only the returned code counts.
ReadError ReadBody(Bytes& b, size_t size, Message* m) {
    switch (m->type) {
        case MSG_HOST: m->version = b.u8(); break;
        case MSG_JOIN:
        case MSG_REJOIN:
            m->version = b.u8();
            b.copy(m->code, ROOM_CODE_SIZE);
            if (!ValidRoomCode(m->code, ROOM_CODE_SIZE)) return READ_BAD_CODE;
            // A JOIN ends with the room code; a REJOIN goes on with the seat it claims and the
            // token.
            if (m->type == MSG_JOIN) break;
            m->seat = b.u8();
            if (m->seat >= SEATS) return READ_BAD_SEAT;
            b.copy(m->token, TOKEN_SIZE);
            break;
        case MSG_PING:
        case MSG_PONG: m->clientTime = b.u32(); break;
        case MSG_ROOM:
            b.copy(m->code, ROOM_CODE_SIZE);
            if (!ValidRoomCode(m->code, ROOM_CODE_SIZE)) return READ_BAD_CODE;
            m->yourSeat = b.u8();
            m->hostSeat = b.u8();
            m->present = b.u8();
            m->started = b.u8();
            b.copy(m->token, TOKEN_SIZE);
            if (m->yourSeat >= SEATS || m->hostSeat >= SEATS) return READ_BAD_SEAT;
            // present holds one bit per seat, so a bit at SEATS or above stands for no seat; the
            // shift leaves exactly those bits.
            if (m->present >> SEATS || m->started > 1) return READ_BAD_FIELD;
            break;
        case MSG_SEATS:
            m->hostSeat = b.u8();
            m->present = b.u8();
            if (m->hostSeat >= SEATS) return READ_BAD_SEAT;
            if (m->present >> SEATS) return READ_BAD_FIELD;
            break;
        case MSG_REFUSED:
        case MSG_CLOSING: m->reason = b.u8(); break;
        case MSG_START:
            m->seed = b.u32();
            m->playerCount = b.u8();
            b.copy(m->kinds, SEATS);
            m->delay = b.u8();
            if (m->playerCount < MIN_PLAYERS || m->playerCount > SEATS) return READ_BAD_FIELD;
            if (m->delay < MIN_DELAY || m->delay > MAX_DELAY) return READ_BAD_FIELD;
            // All SEATS kinds are checked, also those past playerCount.
            for (uint8_t kind : m->kinds) {
                if (kind > KIND_LEFT_OUT) return READ_BAD_FIELD;
            }
            break;
        case MSG_INPUT:
            m->firstFrame = b.u32();
            m->runCount = b.u8();
            if (m->runCount < 1 || m->runCount > MAX_RUNS) return READ_BAD_FIELD;
            // ReadMessage has only checked that the size lies in the range for INPUT. Here it must
            // match runCount exactly, before the loop reads the runs: 3 runs need 7 + 8 * 3 = 31
            // bytes.
            if (size != INPUT_HEAD + RUN_SIZE * m->runCount) return READ_WRONG_SIZE;
            for (int i = 0; i < m->runCount; ++i) {
                InputRun& r = m->runs[i];
                r.length = b.u8();
                r.keys = b.u16();
                // Coordinates travel as two's complement, so 0xFFFF is -1.
                r.mouseX = static_cast<int16_t>(b.u16());
                r.mouseY = static_cast<int16_t>(b.u16());
                r.mouse = b.u8();
                // Each run covers at least one frame; frames becomes the sum of the lengths, so
                // runs of 3 and 5 give 8.
                if (r.length == 0) return READ_BAD_FIELD;
                m->frames += r.length;
            }
            break;
        case MSG_HASH:
            m->frame = b.u32();
            m->hash = b.u64();
            break;
        case MSG_TAKEOVER:
            m->target = b.u8();
            m->kind = b.u8();
            m->frame = b.u32();
            if (m->target >= SEATS) return READ_BAD_SEAT;
            if (m->kind > KIND_LEFT_OUT) return READ_BAD_FIELD;
            break;
        case MSG_DESYNC: m->frame = b.u32(); break;
        case MSG_HISTORY:
            m->toSeat = b.u8();
            m->index = b.u16();
            m->total = b.u16();
            // The chunk is not copied: it points into the caller's bytes and is good only as long
            // as they are. A message of just the head gives chunkSize 0.
            m->chunk = b.p;
            m->chunkSize = size - HISTORY_HEAD;
            if (m->toSeat >= SEATS) return READ_BAD_SEAT;
            // This also refuses a total of 0, since no index is below it.
            if (m->index >= m->total) return READ_BAD_FIELD;
            break;
    }
    return READ_OK;
}

}  // namespace

const char* ReadErrorName(ReadError error) {
    switch (error) {
        case READ_OK: return "OK";
        case READ_EMPTY: return "EMPTY";
        case READ_TOO_LONG: return "TOO_LONG";
        case READ_UNKNOWN_TYPE: return "UNKNOWN_TYPE";
        case READ_WRONG_SIZE: return "WRONG_SIZE";
        case READ_BAD_SEAT: return "BAD_SEAT";
        case READ_BAD_CODE: return "BAD_CODE";
        case READ_BAD_FIELD: return "BAD_FIELD";
    }
    return "?";
}

const char* ReasonName(uint8_t reason) {
    // The reason is the index, so the names must stay in the order of the reason codes' values. 0
    // and anything from 10 up give "?".
    static const char* const NAMES[] = {"?",           "BAD_VERSION", "NO_SUCH_ROOM",  "ROOM_FULL", "BAD_TOKEN",
                                        "TOO_MANY_JOINS", "MALFORMED", "NOT_YOUR_SEAT", "NOT_HOST",  "FLOOD"};
    return reason < sizeof NAMES / sizeof NAMES[0] ? NAMES[reason] : "?";
}

// Relayed messages carry a seat right after the type byte. The test is a range, so it relies on
// the relayed types having consecutive values from MSG_START to MSG_HISTORY.
bool IsRelayed(uint8_t type) { return type >= MSG_START && type <= MSG_HISTORY; }

bool ValidRoomCode(const char* code, size_t size) {
    if (size != ROOM_CODE_SIZE) return false;
    for (size_t i = 0; i < size; ++i) {
        // strchr also finds the terminating zero of the letters, so a '\0' in the code has to be
        // refused first.
        if (code[i] == '\0' || !std::strchr(ROOM_CODE_LETTERS, code[i])) return false;
    }
    return true;
}

ReadError ReadMessage(const uint8_t* bytes, size_t size, Message* m) {
    *m = Message{};
    if (size == 0) return READ_EMPTY;
    if (size > MAX_MESSAGE) return READ_TOO_LONG;
    if (!KnownType(bytes[0])) return READ_UNKNOWN_TYPE;
    m->type = static_cast<MessageType>(bytes[0]);
    const size_t fixed = FixedSize(m->type);
    const size_t least = m->type == MSG_INPUT ? INPUT_HEAD + RUN_SIZE : HISTORY_HEAD;
    const size_t most = m->type == MSG_INPUT ? INPUT_HEAD + RUN_SIZE * MAX_RUNS : HISTORY_HEAD + MAX_HISTORY_CHUNK;
    // A fixed size must match exactly. The bounds least and most serve only the variable types: an
    // INPUT has at least one run, 15 bytes, while a HISTORY may be its 7-byte head alone.
    if (fixed ? size != fixed : size < least || size > most) return READ_WRONG_SIZE;
    Bytes b{bytes + 1};
    if (IsRelayed(m->type)) {
        m->seat = b.u8();
        if (m->seat >= SEATS) return READ_BAD_SEAT;
    }
    return ReadBody(b, size, m);
}

// Returns the bytes written, or 0 for an unknown type or a count that does not fit. Other fields
// go out as they stand, so the caller keeps them within the ranges ReadBody accepts.
size_t WriteMessage(const Message& m, uint8_t out[MAX_MESSAGE]) {
    if (!KnownType(m.type)) return 0;
    if (m.type == MSG_INPUT && (m.runCount < 1 || m.runCount > MAX_RUNS)) return 0;
    if (m.type == MSG_HISTORY && m.chunkSize > MAX_HISTORY_CHUNK) return 0;
    Out o{out};
    o.u8(m.type);
    if (IsRelayed(m.type)) o.u8(m.seat);
    switch (m.type) {
        case MSG_HOST: o.u8(m.version); break;
        case MSG_JOIN:
        case MSG_REJOIN:
            o.u8(m.version);
            o.copy(m.code, ROOM_CODE_SIZE);
            if (m.type == MSG_JOIN) break;
            o.u8(m.seat);
            o.copy(m.token, TOKEN_SIZE);
            break;
        case MSG_PING:
        case MSG_PONG: o.u32(m.clientTime); break;
        case MSG_ROOM:
            o.copy(m.code, ROOM_CODE_SIZE);
            o.u8(m.yourSeat);
            o.u8(m.hostSeat);
            o.u8(m.present);
            o.u8(m.started);
            o.copy(m.token, TOKEN_SIZE);
            break;
        case MSG_SEATS:
            o.u8(m.hostSeat);
            o.u8(m.present);
            break;
        case MSG_REFUSED:
        case MSG_CLOSING: o.u8(m.reason); break;
        case MSG_START:
            o.u32(m.seed);
            o.u8(m.playerCount);
            o.copy(m.kinds, SEATS);
            o.u8(m.delay);
            break;
        case MSG_INPUT:
            o.u32(m.firstFrame);
            o.u8(m.runCount);
            for (int i = 0; i < m.runCount; ++i) {
                const InputRun& r = m.runs[i];
                o.u8(r.length);
                o.u16(r.keys);
                o.u16(static_cast<uint16_t>(r.mouseX));
                o.u16(static_cast<uint16_t>(r.mouseY));
                o.u8(r.mouse);
            }
            break;
        case MSG_HASH:
            o.u32(m.frame);
            o.u64(m.hash);
            break;
        case MSG_TAKEOVER:
            o.u8(m.target);
            o.u8(m.kind);
            o.u32(m.frame);
            break;
        case MSG_DESYNC: o.u32(m.frame); break;
        case MSG_HISTORY:
            o.u8(m.toSeat);
            o.u16(m.index);
            o.u16(m.total);
            // An empty chunk may have a null pointer, which memcpy must not be given even for 0
            // bytes.
            if (m.chunkSize) o.copy(m.chunk, m.chunkSize);
            break;
    }
    return static_cast<size_t>(o.p - out);
}

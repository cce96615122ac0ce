// potemaru-server: the relay of the network game. It knows rooms and seats,
// not the game: it stamps and relays what the machines of a room send each
// other, and refuses what docs/protocol.md does not allow, in one stderr
// line each. docs/server.md says how to run it, alone or behind nginx.
//
//   potemaru-server [--port N] [--listen ADDR] [--code-prefix LETTERS] [--proxied]
//   potemaru-server --help | --version
//
// On SIGTERM or SIGINT it sends CLOSING to every connection and exits 0
// once they are closed (at most STOP_GRACE later). Exit status 1 when it
// cannot listen, 2 on a wrong command line.
//
// It runs on libuv's loop (epoll) rather than lws's own poll(), whose cost
// grows with every connection at each wake-up: thousands of them wake it
// thousands of times a second.
#include <arpa/inet.h>
#include <getopt.h>
#include <libwebsockets.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <uv.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "net/protocol.h"

#ifndef POTEMARU_VERSION
#error "POTEMARU_VERSION is a build setting"
#endif

namespace {

const char USAGE[] =
    "usage: potemaru-server [--port N] [--listen ADDR] [--code-prefix LETTERS] [--proxied]\n"
    "       potemaru-server --help | --version\n"
    "  --port N             the port to serve (default 8765; 0 picks a free one)\n"
    "  --listen ADDR        the address to listen on (default 127.0.0.1)\n"
    "  --code-prefix LETTERS  room codes start with one of LETTERS (for several servers behind a proxy)\n"
    "  --proxied            take the client's address from X-Forwarded-For (behind a proxy that sets it)\n";

constexpr int DEFAULT_PORT = 8765;
constexpr size_t MAX_ROOMS = 10000;
constexpr size_t MAX_QUEUED = 64 * 1024;
constexpr int MAX_FAILED_JOINS = 10;
constexpr lws_usec_t JOIN_WINDOW = 60 * LWS_USEC_PER_SEC;
constexpr lws_usec_t SILENCE_BEFORE_ROOM = 10 * LWS_USEC_PER_SEC;
constexpr lws_usec_t SWEEP_PERIOD = LWS_USEC_PER_SEC;
constexpr lws_usec_t STOP_GRACE = 2 * LWS_USEC_PER_SEC;
constexpr size_t ADDRESS_SIZE = 64;
constexpr uint8_t FRAME_FIN_BINARY = 0x82, FRAME_LENGTH_16 = 126;
constexpr size_t FRAME_SHORT_LENGTH = 125, FRAME_HEAD_MAX = 4;
constexpr size_t MAX_FRAME = FRAME_HEAD_MAX + MAX_MESSAGE;

struct Room;

struct Connection {
    lws* wsi = nullptr;
    char address[ADDRESS_SIZE] = "";
    lws_usec_t connectedAt = 0;
    Room* room = nullptr;
    int seat = -1;
    // The message being received, when a frame comes in pieces.
    uint8_t rx[MAX_MESSAGE];
    size_t rxSize = 0;
    // The frames queued for the next write, after LWS_PRE bytes that
    // lws_write may use; empty when nothing is queued.
    std::vector<uint8_t> out;
    // REFUSED or CLOSING is queued: nothing more is read or queued, and
    // the connection closes once its queue is sent.
    bool closing = false;
    lws_usec_t windowStart = 0;
    int windowMessages = 0;
};

struct Room {
    std::string code;
    Connection* seats[SEATS] = {};
    uint8_t tokens[SEATS][TOKEN_SIZE];
    int host = 0;
    bool started = false;
    // The frame each seat's next INPUT starts at.
    uint64_t nextFrame[SEATS] = {};
};

struct Options {
    int port = DEFAULT_PORT;
    std::string listen = "127.0.0.1";
    std::string codeLetters = ROOM_CODE_LETTERS;
    bool proxied = false;
};

struct Server {
    Options options;
    lws_context* context = nullptr;
    std::unordered_map<std::string, std::unique_ptr<Room>> rooms;
    std::unordered_set<Connection*> connections;
    // The times of the failed JOIN and REJOIN of each address in the last
    // JOIN_WINDOW, at most MAX_FAILED_JOINS of them.
    std::unordered_map<std::string, std::deque<lws_usec_t>> failedJoins;
    uv_loop_t loop{};
    uv_signal_t terminate{}, interrupt{};
    uv_timer_t sweep{}, grace{};
    uv_check_t flush{};
    // The connections with frames queued, and those being written (two
    // lists that keep their room from turn to turn).
    std::vector<Connection*> toFlush, flushing;
    bool stopping = false;
};

Server server;

void Log(const Connection* c, const char* what, const char* detail) {
    const Room* room = c->room;
    std::fprintf(stderr, "potemaru-server: %s room %s seat %d: %s%s%s\n", c->address,
                 room ? room->code.c_str() : "-", c->seat, what, *detail ? " " : "", detail);
}

// Frames a message as the server sends it (RFC 6455: FIN and the binary
// opcode, its length in one byte or 126 and two, no mask) into frame, which
// holds MAX_FRAME; returns the frame's size. A relayed message is framed
// once for all its receivers.
size_t Frame(const uint8_t* message, size_t size, uint8_t* frame) {
    size_t head = 0;
    frame[head++] = FRAME_FIN_BINARY;
    if (size <= FRAME_SHORT_LENGTH) {
        frame[head++] = static_cast<uint8_t>(size);
    } else {
        frame[head++] = FRAME_LENGTH_16;
        frame[head++] = static_cast<uint8_t>(size >> 8);
        frame[head++] = static_cast<uint8_t>(size);
    }
    std::memcpy(frame + head, message, size);
    return head + size;
}

size_t Queued(const Connection* c) { return c->out.empty() ? 0 : c->out.size() - LWS_PRE; }

// Queues a frame for c's next write, which the loop makes once the messages
// that came in together are all handled (Flush).
void Enqueue(Connection* c, const uint8_t* frame, size_t size) {
    if (c->out.empty()) {
        server.toFlush.push_back(c);
        c->out.resize(LWS_PRE);
    }
    const size_t at = c->out.size();
    c->out.resize(at + size);
    std::memcpy(c->out.data() + at, frame, size);
}

void Leave(Connection* c);

// The last message to a connection, REFUSED or CLOSING; it closes once sent.
void SendLast(Connection* c, MessageType type, uint8_t reason) {
    if (c->closing) return;
    Message m{};
    m.type = type;
    m.reason = reason;
    uint8_t bytes[MAX_MESSAGE], frame[MAX_FRAME];
    Enqueue(c, frame, Frame(bytes, WriteMessage(m, bytes), frame));
    c->closing = true;
}

void Refuse(Connection* c, Reason reason, const char* detail) {
    if (c->closing) return;
    char what[64];
    std::snprintf(what, sizeof what, "refused %s", ReasonName(reason));
    Log(c, what, detail);
    Leave(c);
    SendLast(c, MSG_REFUSED, reason);
}

// Queues a frame for c; a connection that lets MAX_QUEUED bytes pile up is
// not reading, and is refused.
void Send(Connection* c, const uint8_t* frame, size_t size) {
    if (c->closing) return;
    if (Queued(c) + size > MAX_QUEUED) {
        Refuse(c, REASON_FLOOD, "(its queue is full)");
        return;
    }
    Enqueue(c, frame, size);
}

void SendMessage(Connection* c, const Message& m) {
    uint8_t bytes[MAX_MESSAGE], frame[MAX_FRAME];
    Send(c, frame, Frame(bytes, WriteMessage(m, bytes), frame));
}

uint8_t Present(const Room* room) {
    uint8_t present = 0;
    for (int s = 0; s < SEATS; ++s) {
        if (room->seats[s]) present |= static_cast<uint8_t>(1 << s);
    }
    return present;
}

void SendSeats(Room* room) {
    Message m{};
    m.type = MSG_SEATS;
    m.hostSeat = static_cast<uint8_t>(room->host);
    m.present = Present(room);
    for (Connection* other : room->seats) {
        if (other) SendMessage(other, m);
    }
}

// Takes c out of its room: the lowest seat left becomes the host if c was;
// the room ends with its last machine.
void Leave(Connection* c) {
    Room* room = c->room;
    if (!room) return;
    room->seats[c->seat] = nullptr;
    c->room = nullptr;
    c->seat = -1;
    int lowest = -1;
    for (int s = SEATS - 1; s >= 0; --s) {
        if (room->seats[s]) lowest = s;
    }
    if (lowest < 0) {
        server.rooms.erase(room->code);
        return;
    }
    if (!room->seats[room->host]) room->host = lowest;
    SendSeats(room);
}

void Seat(Connection* c, Room* room, int seat) {
    room->seats[seat] = c;
    c->room = room;
    c->seat = seat;
    Message m{};
    m.type = MSG_ROOM;
    std::memcpy(m.code, room->code.data(), ROOM_CODE_SIZE);
    m.yourSeat = static_cast<uint8_t>(seat);
    m.hostSeat = static_cast<uint8_t>(room->host);
    m.present = Present(room);
    m.started = room->started;
    std::memcpy(m.token, room->tokens[seat], TOKEN_SIZE);
    SendMessage(c, m);
    SendSeats(room);
}

bool Random(void* bytes, size_t size) {
    return getrandom(bytes, size, 0) == static_cast<ssize_t>(size);
}

// A new room's code, not yet in use: the first letter from --code-prefix.
bool NewCode(std::string* code) {
    for (;;) {
        uint32_t draws[ROOM_CODE_SIZE];
        if (!Random(draws, sizeof draws)) return false;
        code->clear();
        // Drawn modulo a count of at most 24 from 32 bits: a bias of 10^-8.
        code->push_back(server.options.codeLetters[draws[0] % server.options.codeLetters.size()]);
        for (size_t i = 1; i < ROOM_CODE_SIZE; ++i) code->push_back(ROOM_CODE_LETTERS[draws[i] % ROOM_CODE_LETTER_COUNT]);
        if (!server.rooms.count(*code)) return true;
    }
}

void Host(Connection* c) {
    std::string code;
    auto room = std::make_unique<Room>();
    if (server.rooms.size() >= MAX_ROOMS) {
        Refuse(c, REASON_ROOM_FULL, "(the server holds its most rooms)");
        return;
    }
    if (!NewCode(&code) || !Random(room->tokens, sizeof room->tokens)) {
        Refuse(c, REASON_ROOM_FULL, "(no random bytes)");
        return;
    }
    room->code = code;
    Room* r = room.get();
    server.rooms.emplace(code, std::move(room));
    Seat(c, r, 0);
}

// Whether c's address has failed MAX_FAILED_JOINS times in JOIN_WINDOW.
bool TooManyJoins(const Connection* c) {
    auto found = server.failedJoins.find(c->address);
    if (found == server.failedJoins.end()) return false;
    const lws_usec_t now = lws_now_usecs();
    std::deque<lws_usec_t>& times = found->second;
    while (!times.empty() && now - times.front() >= JOIN_WINDOW) times.pop_front();
    return times.size() >= MAX_FAILED_JOINS;
}

// Compares in a time that tells nothing of where two tokens differ.
bool SameToken(const uint8_t* a, const uint8_t* b) {
    uint8_t difference = 0;
    for (size_t i = 0; i < TOKEN_SIZE; ++i) difference |= a[i] ^ b[i];
    return difference == 0;
}

void FailJoin(Connection* c, Reason reason, const char* detail) {
    server.failedJoins[c->address].push_back(lws_now_usecs());
    Refuse(c, reason, detail);
}

void Join(Connection* c, const Message& m) {
    if (TooManyJoins(c)) {
        Refuse(c, REASON_TOO_MANY_JOINS, "");
        return;
    }
    const std::string code(m.code, ROOM_CODE_SIZE);
    auto found = server.rooms.find(code);
    if (found == server.rooms.end()) {
        FailJoin(c, REASON_NO_SUCH_ROOM, code.c_str());
        return;
    }
    Room* room = found->second.get();
    if (m.type == MSG_REJOIN) {
        if (!SameToken(room->tokens[m.seat], m.token)) {
            FailJoin(c, REASON_BAD_TOKEN, code.c_str());
        } else if (room->seats[m.seat]) {
            Refuse(c, REASON_BAD_TOKEN, "(the seat has a machine)");
        } else {
            Seat(c, room, m.seat);
        }
        return;
    }
    int seat = -1;
    for (int s = SEATS - 1; s >= 0; --s) {
        if (!room->seats[s]) seat = s;
    }
    if (room->started || seat < 0) {
        Refuse(c, REASON_ROOM_FULL, room->started ? "(started)" : "(four machines)");
        return;
    }
    // A seat given anew gets a token anew: the machine that left it cannot
    // take it back from its new one.
    if (!Random(room->tokens[seat], TOKEN_SIZE)) {
        Refuse(c, REASON_ROOM_FULL, "(no random bytes)");
        return;
    }
    Seat(c, room, seat);
}

// The first message of a connection: HOST, JOIN or REJOIN.
void Enter(Connection* c, const Message& m) {
    if (m.type != MSG_HOST && m.type != MSG_JOIN && m.type != MSG_REJOIN) {
        Refuse(c, REASON_MALFORMED, "(no HOST, JOIN or REJOIN first)");
        return;
    }
    if (m.version != PROTOCOL_VERSION) {
        Refuse(c, REASON_BAD_VERSION, "");
        return;
    }
    if (m.type == MSG_HOST) {
        Host(c);
    } else {
        Join(c, m);
    }
}

bool HostOnly(uint8_t type) { return type == MSG_START || type == MSG_TAKEOVER || type == MSG_HISTORY; }

// Checks a relayed message against its room: the sender's seat, the host's
// messages, the order of START and of each seat's inputs. REASON_NONE when
// it is to be relayed, else the refusal's reason with *detail.
Reason CheckRelayed(const Connection* c, const Message& m, const char** detail) {
    Room* room = c->room;
    *detail = "";
    if (m.seat != c->seat) return REASON_NOT_YOUR_SEAT;
    if (HostOnly(m.type) && c->seat != room->host) return REASON_NOT_HOST;
    if (m.type == MSG_START) {
        *detail = "(a second START)";
        return room->started ? REASON_MALFORMED : REASON_NONE;
    }
    if (!room->started) {
        *detail = "(before START)";
        return REASON_MALFORMED;
    }
    if (m.type == MSG_INPUT && m.firstFrame != room->nextFrame[m.seat]) {
        *detail = "(not the frame after the seat's last)";
        return REASON_MALFORMED;
    }
    return REASON_NONE;
}

// Records what a relayed message changes in the room: START opens every
// seat's inputs at its delay, INPUT moves its seat on, a person's TAKEOVER
// opens its seat at its frame.
void Apply(Room* room, const Message& m) {
    switch (m.type) {
        case MSG_START:
            room->started = true;
            for (uint64_t& next : room->nextFrame) next = m.delay;
            break;
        case MSG_INPUT: room->nextFrame[m.seat] += m.frames; break;
        case MSG_TAKEOVER:
            if (m.kind == KIND_PERSON) room->nextFrame[m.target] = m.frame;
            break;
        default: break;
    }
}

void Relay(Connection* c, const Message& m, const uint8_t* bytes, size_t size) {
    if (m.type == MSG_PING) {
        Message pong{};
        pong.type = MSG_PONG;
        pong.clientTime = m.clientTime;
        SendMessage(c, pong);
        return;
    }
    if (!IsRelayed(m.type)) {
        Refuse(c, REASON_MALFORMED, "(not a message for the room)");
        return;
    }
    const char* detail;
    const Reason reason = CheckRelayed(c, m, &detail);
    if (reason != REASON_NONE) {
        Refuse(c, reason, detail);
        return;
    }
    Room* room = c->room;
    Apply(room, m);
    uint8_t frame[MAX_FRAME];
    const size_t frameSize = Frame(bytes, size, frame);
    for (int s = 0; s < SEATS; ++s) {
        Connection* other = room->seats[s];
        if (other && other != c && (m.type != MSG_HISTORY || s == m.toSeat)) Send(other, frame, frameSize);
    }
}

void OnMessage(Connection* c, const uint8_t* bytes, size_t size) {
    const lws_usec_t now = lws_now_usecs();
    if (now - c->windowStart >= LWS_USEC_PER_SEC) {
        c->windowStart = now;
        c->windowMessages = 0;
    }
    if (++c->windowMessages > MAX_MESSAGES_PER_SECOND) {
        Refuse(c, REASON_FLOOD, "(messages)");
        return;
    }
    Message m;
    const ReadError error = ReadMessage(bytes, size, &m);
    if (error != READ_OK) {
        char detail[48];
        std::snprintf(detail, sizeof detail, "(%s, type 0x%02x)", ReadErrorName(error), bytes[0]);
        Refuse(c, REASON_MALFORMED, detail);
        return;
    }
    if (!c->room) {
        Enter(c, m);
    } else if (m.type == MSG_HOST || m.type == MSG_JOIN || m.type == MSG_REJOIN) {
        Refuse(c, REASON_MALFORMED, "(already in a room)");
    } else {
        Relay(c, m, bytes, size);
    }
}

// Gathers a frame's pieces into c->rx; a whole message goes to OnMessage.
void OnReceive(Connection* c, const uint8_t* bytes, size_t size) {
    if (c->closing) return;
    if (!lws_frame_is_binary(c->wsi)) {
        Refuse(c, REASON_MALFORMED, "(a text frame)");
        return;
    }
    if (lws_is_first_fragment(c->wsi)) c->rxSize = 0;
    const size_t remaining = lws_remaining_packet_payload(c->wsi);
    if (c->rxSize + size + remaining > MAX_MESSAGE) {
        Refuse(c, REASON_MALFORMED, "(over 512 bytes)");
        return;
    }
    std::memcpy(c->rx + c->rxSize, bytes, size);
    c->rxSize += size;
    if (lws_is_final_fragment(c->wsi)) {
        if (c->rxSize == 0) {
            Refuse(c, REASON_MALFORMED, "(an empty message)");
            return;
        }
        OnMessage(c, c->rx, c->rxSize);
        c->rxSize = 0;
    } else if (remaining == 0) {
        Refuse(c, REASON_MALFORMED, "(a fragmented message)");
    }
}

// Writes every frame queued for c in one write, so that a connection
// getting several messages at once costs one system call. Written from the
// loop straight away rather than from lws's writable callback, whose wait
// for the socket costs two epoll_ctl calls a write; only a socket that took
// less than all (lws keeps the rest) waits for that callback. Returns -1 to
// close.
int Write(Connection* c) {
    if (lws_partial_buffered(c->wsi)) {
        lws_callback_on_writable(c->wsi);
        return 0;
    }
    const size_t size = Queued(c);
    const int written = lws_write(c->wsi, c->out.data() + LWS_PRE, size, LWS_WRITE_RAW);
    c->out.clear();
    return written < static_cast<int>(size) ? -1 : 0;
}

// After each turn of the loop's input: the queued frames go out, and a
// closing connection is closed from lws's writable callback once lws has
// sent all.
void Flush(uv_check_t*) {
    server.flushing.swap(server.toFlush);
    for (Connection* c : server.flushing) {
        if (!c->out.empty() && Write(c) < 0) c->closing = true;
        if (c->closing) lws_callback_on_writable(c->wsi);
    }
    server.flushing.clear();
}

int OnWritable(Connection* c) {
    if (!c->out.empty() && Write(c) < 0) return -1;
    return c->closing && !lws_partial_buffered(c->wsi) ? -1 : 0;
}

// The client's address: the peer's own, or behind a proxy the last of
// X-Forwarded-For, which the proxy sets.
void Address(lws* wsi, char* address) {
    if (server.options.proxied) {
        char header[256];
        const int n = lws_hdr_copy(wsi, header, sizeof header, WSI_TOKEN_X_FORWARDED_FOR);
        if (n > 0) {
            const char* last = std::strrchr(header, ',');
            last = last ? last + 1 : header;
            while (*last == ' ') ++last;
            // The client's words, in the log: only what an address is made of.
            size_t size = 0;
            for (; last[size] && size < ADDRESS_SIZE - 1; ++size)
                address[size] = std::isxdigit(static_cast<unsigned char>(last[size])) || last[size] == '.' ||
                                        last[size] == ':'
                                    ? last[size]
                                    : '?';
            address[size] = '\0';
            return;
        }
    }
    lws_get_peer_simple(wsi, address, ADDRESS_SIZE);
}

// CLOSING to everyone; the rooms go as their connections close.
void StopNow() {
    for (Connection* c : server.connections) SendLast(c, MSG_CLOSING, REASON_SERVER_STOPPING);
}

int Callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len) {
    Connection** slot = static_cast<Connection**>(user);
    switch (reason) {
        case LWS_CALLBACK_ESTABLISHED: {
            auto* c = new Connection;
            c->wsi = wsi;
            c->connectedAt = lws_now_usecs();
            Address(wsi, c->address);
            // Each message goes out at once, never held back for the last
            // one's acknowledgement; and the kernel holds no more unsent than
            // the queue may, where its own would grow to megabytes for a
            // machine that does not read.
            const int fd = lws_get_socket_fd(wsi);
            const int one = 1, sendBuffer = MAX_QUEUED;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
            *slot = c;
            server.connections.insert(c);
            if (server.stopping) SendLast(c, MSG_CLOSING, REASON_SERVER_STOPPING);
            return 0;
        }
        case LWS_CALLBACK_RECEIVE:
            OnReceive(*slot, static_cast<const uint8_t*>(in), len);
            return 0;
        case LWS_CALLBACK_SERVER_WRITEABLE: return OnWritable(*slot);
        case LWS_CALLBACK_CLOSED:
            if (Connection* c = *slot) {
                Leave(c);
                server.connections.erase(c);
                server.toFlush.erase(std::remove(server.toFlush.begin(), server.toFlush.end(), c), server.toFlush.end());
                delete c;
                *slot = nullptr;
            }
            if (server.stopping && server.connections.empty()) uv_stop(&server.loop);
            return 0;
        default: return 0;
    }
}

// Once a second: closes connections silent before ROOM, forgets old failed
// joins.
void Sweep(uv_timer_t*) {
    const lws_usec_t now = lws_now_usecs();
    for (Connection* c : server.connections) {
        if (!c->room && !c->closing && now - c->connectedAt >= SILENCE_BEFORE_ROOM) {
            Log(c, "closed", "(silent before ROOM)");
            c->closing = true;
            lws_callback_on_writable(c->wsi);
        }
    }
    for (auto i = server.failedJoins.begin(); i != server.failedJoins.end();) {
        std::deque<lws_usec_t>& times = i->second;
        while (!times.empty() && now - times.front() >= JOIN_WINDOW) times.pop_front();
        i = times.empty() ? server.failedJoins.erase(i) : std::next(i);
    }
}

void GraceOver(uv_timer_t*) { uv_stop(&server.loop); }

// SIGTERM or SIGINT: CLOSING to everyone; the loop stops once they are
// closed, or when the grace is over.
void OnSignal(uv_signal_t*, int) {
    if (server.stopping) return;
    server.stopping = true;
    StopNow();
    if (server.connections.empty()) uv_stop(&server.loop);
    uv_timer_start(&server.grace, GraceOver, STOP_GRACE / 1000, 0);
}

// lws closes its handles on the loop, then ours close, and the loop ends.
void CloseLoop() {
    if (server.context) lws_context_destroy(server.context);
    for (uv_handle_t* h : {reinterpret_cast<uv_handle_t*>(&server.terminate),
                           reinterpret_cast<uv_handle_t*>(&server.interrupt),
                           reinterpret_cast<uv_handle_t*>(&server.sweep), reinterpret_cast<uv_handle_t*>(&server.grace),
                           reinterpret_cast<uv_handle_t*>(&server.flush)}) {
        uv_close(h, nullptr);
    }
    uv_run(&server.loop, UV_RUN_DEFAULT);
    uv_loop_close(&server.loop);
}

int Usage(const char* message) {
    std::fprintf(stderr, "potemaru-server: %s\n%s", message, USAGE);
    return 2;
}

bool ValidLetters(const std::string& letters) {
    if (letters.empty()) return false;
    for (size_t i = 0; i < letters.size(); ++i) {
        if (!std::strchr(ROOM_CODE_LETTERS, letters[i]) || letters.find(letters[i], i + 1) != std::string::npos)
            return false;
    }
    return true;
}

// Reads the command line into *o; returns -1 to go on, else the exit status.
int ParseOptions(int argc, char** argv, Options* o) {
    enum { OPT_PORT = 256, OPT_LISTEN, OPT_CODE_PREFIX, OPT_PROXIED, OPT_HELP, OPT_VERSION };
    const option options[] = {
        {"port", required_argument, nullptr, OPT_PORT},
        {"listen", required_argument, nullptr, OPT_LISTEN},
        {"code-prefix", required_argument, nullptr, OPT_CODE_PREFIX},
        {"proxied", no_argument, nullptr, OPT_PROXIED},
        {"help", no_argument, nullptr, OPT_HELP},
        {"version", no_argument, nullptr, OPT_VERSION},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;  // the errors below say it in our words
    in6_addr address;
    for (int opt; (opt = getopt_long(argc, argv, "", options, nullptr)) != -1;) {
        char* end = nullptr;
        switch (opt) {
            case OPT_PORT:
                o->port = static_cast<int>(std::strtol(optarg, &end, 10));
                if (!*optarg || *end || o->port < 0 || o->port > 65535) return Usage("--port takes 0 to 65535");
                break;
            case OPT_LISTEN:
                // lws would take a name as an interface to wait for, and
                // serve nothing until it came.
                o->listen = optarg;
                if (inet_pton(AF_INET, optarg, &address) != 1 && inet_pton(AF_INET6, optarg, &address) != 1)
                    return Usage("--listen takes an IPv4 or IPv6 address");
                break;
            case OPT_CODE_PREFIX:
                o->codeLetters = optarg;
                if (!ValidLetters(o->codeLetters))
                    return Usage("--code-prefix takes distinct letters of ABCDEFGHJKLMNPQRSTUVWXYZ");
                break;
            case OPT_PROXIED: o->proxied = true; break;
            case OPT_HELP: std::fputs(USAGE, stdout); return 0;
            case OPT_VERSION: std::printf("potemaru-server %s\n", POTEMARU_VERSION); return 0;
            default: return Usage(("unknown option or missing value: " + std::string(argv[optind - 1])).c_str());
        }
    }
    if (optind < argc) return Usage(("unexpected argument: " + std::string(argv[optind])).c_str());
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    const int status = ParseOptions(argc, argv, &server.options);
    if (status >= 0) return status;
    lws_set_log_level(LLL_ERR, nullptr);
    uv_loop_init(&server.loop);
    for (uv_signal_t* signal : {&server.terminate, &server.interrupt}) uv_signal_init(&server.loop, signal);
    uv_timer_init(&server.loop, &server.sweep);
    uv_timer_init(&server.loop, &server.grace);
    uv_check_init(&server.loop, &server.flush);
    uv_signal_start(&server.terminate, OnSignal, SIGTERM);
    uv_signal_start(&server.interrupt, OnSignal, SIGINT);

    static const lws_protocols PROTOCOLS[] = {
        {"potemaru.1", Callback, sizeof(Connection*), MAX_MESSAGE, 0, nullptr, 0},
        {nullptr, nullptr, 0, 0, 0, nullptr, 0},
    };
    // No pings of lws's own: the clients PING, and lws would reschedule a
    // timer of every connection at each message received.
    static const lws_retry_bo_t NO_VALIDITY_PINGS{};
    void* loops[] = {&server.loop};
    lws_context_creation_info info{};
    info.port = server.options.port;
    info.iface = server.options.listen.c_str();
    info.protocols = PROTOCOLS;
    info.gid = -1;
    info.uid = -1;
    info.options = LWS_SERVER_OPTION_LIBUV;
    info.foreign_loops = loops;
    info.retry_and_idle_policy = &NO_VALIDITY_PINGS;
    if (server.options.listen.find(':') == std::string::npos) info.options |= LWS_SERVER_OPTION_DISABLE_IPV6;
    // The context first, then its one vhost, the listening socket: lws
    // failing to listen inside lws_create_context on a foreign loop crashes.
    info.options |= LWS_SERVER_OPTION_EXPLICIT_VHOSTS;
    server.context = lws_create_context(&info);
    lws_vhost* vhost = server.context ? lws_create_vhost(server.context, &info) : nullptr;
    if (!vhost) {
        std::fprintf(stderr, "potemaru-server: cannot listen on %s port %d\n", server.options.listen.c_str(),
                     server.options.port);
        CloseLoop();
        return 1;
    }
    const int port = lws_get_vhost_listen_port(vhost);
    std::printf("potemaru-server: listening on %s port %d\n", server.options.listen.c_str(), port);
    std::fflush(stdout);

    uv_timer_start(&server.sweep, Sweep, SWEEP_PERIOD / 1000, SWEEP_PERIOD / 1000);
    uv_check_start(&server.flush, Flush);
    uv_run(&server.loop, UV_RUN_DEFAULT);

    CloseLoop();
    std::fprintf(stderr, "potemaru-server: stopped\n");
    return 0;
}

// Network play: the room's connection, the wait for the frames' keys, the
// seats' keys in place of ours, the hash of the shared game. The lockstep
// rules are the session's (net/session.h); this file joins them to the
// frame loop and the relay connection (platform/socket.h).
#include <cstdio>
#include <cstring>
#include <string>

#include "app/game.h"
#include "app/scenes.h"
#include "net/session.h"
#include "platform/lib.h"
#include "platform/socket.h"

namespace {

// The shared keys, bit k of a sample standing for SHARED_KEYS[k] (in the
// order of docs/protocol.md).
constexpr int SHARED_KEYS[SAMPLE_KEY_COUNT] = {KEY_ESCAPE, KEY_BACK, KEY_RETURN, KEY_S,     KEY_C,
                                               KEY_UP,     KEY_DOWN, KEY_LEFT,   KEY_RIGHT, KEY_F12};
// A wait longer than this names the seats waited for.
constexpr uint32_t WAIT_NOTE_MS = 500;
// Each turn of the wait services the window at least this often.
constexpr int WAIT_SLICE_MS = 16;
// A connection lost is tried again this often, this long apart.
constexpr int REJOIN_TRIES = 5;
constexpr uint32_t REJOIN_PAUSE_MS = 500;
// Frames held beyond the delay that make a machine run without pacing: it
// is behind the room (back from a drop), catching up.
constexpr uint32_t CATCH_UP_FRAMES = 30;
// Every so often a round trip is measured, for the delay of the next start.
constexpr uint32_t PING_EVERY_MS = 1000;
constexpr int END_NOTE_FRAMES = 300;
// What is still queued gets this long to go out when we leave the room.
constexpr uint32_t CLOSE_LINGER_MS = 1000;

struct NetPlay {
    bool linked = false;  // a connection to a room is open or opening
    NetSession session;
    uint32_t lastPing = 0;
    bool waitNoted = false;
    bool frameBegun = false;  // NetFrameKeys began the session's frame in this body
    std::string server;  // ws://HOST:PORT/
    int rejoins = 0;     // tries to come back so far
    bool rejoining = false;
    bool leaving = false;  // NetCloseRoom's last sending: a connection lost then is not come back to
    NetPacer pacer;
} net;

void Receive(const uint8_t* bytes, size_t size, void*) { NetReceive(net.session, bytes, size, SocketClockMs()); }

// HOST, JOIN or REJOIN: the first message of a connection, sent as it opens.
void SendFirst(MessageType type, const char* code, uint8_t seat, const uint8_t* token) {
    Message m{};
    m.type = type;
    m.version = PROTOCOL_VERSION;
    if (code) std::memcpy(m.code, code, ROOM_CODE_SIZE);
    m.seat = seat;
    if (token) std::memcpy(m.token, token, TOKEN_SIZE);
    const NetBytes bytes = NetWrite(m);
    SocketSend(bytes.data(), bytes.size());
}

// FNV-1a over the shared game's state: what every machine must agree on.
struct Hasher {
    uint64_t h = 1469598103934665603ull;
    void Bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    template <typename T>
    void Add(const T& v) {
        Bytes(&v, sizeof v);
    }
};

// The records' fields that the frames decide; the handles of images, sounds
// and fonts are each machine's own and stay out.
uint64_t StateHash(const SceneRecords& scenes) {
    Hasher h;
    h.Add(SceneId);
    h.Add(gameState.subState);
    h.Add(playerCount);
    h.Add(seatKinds);
    h.Add(gameState.scores);
    switch (SceneId) {
        case SCENE_LOGO: h.Add(scenes.logo.fade); break;
        case SCENE_TITLE:
            h.Add(scenes.title.fade);
            h.Add(scenes.title.cursor);
            h.Add(scenes.title.startGame);
            h.Add(scenes.title.showStaff);
            break;
        case SCENE_GAME: {
            const PlayScene& p = scenes.play;
            for (const auto& column : p.board.cells)
                for (const CardSlot& cell : column) {
                    h.Add(cell.value);
                    h.Add(cell.state);
                }
            h.Add(p.board.cursorX);
            h.Add(p.board.cursorY);
            h.Add(p.board.flipCount);
            h.Add(p.currentPlayer);
            h.Add(p.drawsLeft);
            h.Add(p.multiplier);
            h.Add(p.slot.reels);
            h.Add(p.slot.reelsStopped);
            h.Add(p.slot.outcome);
            h.Add(p.slot.weights);
            h.Add(p.fade);
            break;
        }
        case SCENE_RESULT: h.Add(scenes.result.fade); break;
        case SCENE_STAFF:
            h.Add(scenes.staff.fade);
            h.Add(scenes.staff.scrollY);
            break;
        default: break;
    }
    return h.h;
}

// The seat whose keys act in this frame: on the board and the slot the
// seat whose turn it is, elsewhere the menus' seat.
int ActingSeat(const SceneRecords& scenes) {
    if (SceneId == SCENE_GAME && gameState.subState != PLAY_LOAD) return scenes.play.currentPlayer - 1;
    return NetMenuSeat(net.session);
}

NetSample OwnSample() {
    NetSample own;
    for (int bit = 0; bit < SAMPLE_KEY_COUNT; ++bit)
        if (gameState.keyHoldFrames[SHARED_KEYS[bit]] > 0) own.keys |= static_cast<uint16_t>(1u << bit);
    own.mouseX = static_cast<int16_t>(gameState.mouseX);
    own.mouseY = static_cast<int16_t>(gameState.mouseY);
    own.mouse = static_cast<uint8_t>((gameState.mouseMoved ? SAMPLE_MOUSE_MOVED : 0) |
                                     (gameState.mouseClicked ? SAMPLE_MOUSE_CLICKED : 0));
    return own;
}

int32_t SeatKindOf(uint8_t kind) {
    return kind >= KIND_WEAK && kind <= KIND_STRONG ? static_cast<int32_t>(kind) : static_cast<int32_t>(SEAT_PERSON);
}

// The room's seats into the game's, at every frame: a takeover applies at
// its frame.
void ApplySeats(SceneRecords& scenes) {
    for (int seat = 0; seat < SEAT_COUNT; ++seat) {
        const int32_t kind = SeatKindOf(NetSeatKind(net.session, seat, net.session.frame));
        if (seatKinds[seat] == kind) continue;
        seatKinds[seat] = kind;
        if (SceneId == SCENE_GAME) PlaySeatChanged(scenes.play, seat);
    }
}

// Frame 0 of a room's game is the load step of a card game on every
// machine, from the host's seed.
void BeginGame() {
    const Message& start = net.session.start;
    SeedRandom(start.seed);
    playerCount = start.playerCount;
    for (int seat = 0; seat < SEAT_COUNT; ++seat) seatKinds[seat] = SeatKindOf(start.kinds[seat]);
    roomSeats = true;
    EndScene(SCENE_GAME);
}

// The note each machine shows, and the line on stderr.
const char* EndNote(int end) {
    switch (end) {
        case NET_DESYNC: return N_("ゲームがずれました（%u フレーム）。ネット対戦を終えます");
        case NET_SERVER_CLOSING: return N_("サーバーがルームを閉じました");
        case NET_REFUSED: return N_("サーバーに断られました");
        default: return N_("サーバーとの接続が切れました");
    }
}

std::string EndLine(const NetSession& s) {
    switch (s.end) {
        case NET_DESYNC: return "the machines' games went apart at frame " + std::to_string(s.endFrame);
        case NET_SERVER_CLOSING: return "the server ended the rooms";
        case NET_REFUSED: return std::string("the server refused us (") + ReasonName(s.refused) + ")";
        case NET_BAD_MESSAGE: return "the server sent a message the protocol has not";
        default: return std::string("the connection was lost: ") + SocketError();
    }
}

// The room's game stops on this machine: one line on stderr, a note, and
// the title, where a game of the room was running.
void EndRoom() {
    char text[128];
    std::snprintf(text, sizeof text, Tr(EndNote(net.session.end)), net.session.endFrame);
    std::fprintf(stderr, "potemaru: network game ended: %s\n", EndLine(net.session).c_str());
    ShowNote(text, END_NOTE_FRAMES);
    // The others learn of a split from our DESYNC.
    NetCloseRoom();
    if (net.session.started) EndScene(SCENE_TITLE);
}

// Back to the room of the seat we had, by its token: a fresh session that
// the host's log brings to the room's frame, from frame 0 on.
void Rejoin() {
    const Message room = net.session.room;
    net.rejoins += 1;
    std::fprintf(stderr, "potemaru: lost the room %.6s; coming back (try %d of %d)\n", room.code, net.rejoins,
                 REJOIN_TRIES);
    SocketClose();
    const uint32_t began = SocketClockMs();
    while (SocketClockMs() - began < REJOIN_PAUSE_MS) SocketPoll(WAIT_SLICE_MS, Receive, nullptr);
    net.session = NetSession{};
    net.session.room = room;
    net.rejoining = true;
    const std::string url = net.server + std::string(room.code, ROOM_CODE_SIZE);
    if (SocketOpen(url.c_str()) != 0) return;
    SendFirst(MSG_REJOIN, room.code, room.yourSeat, room.token);
}

}  // namespace

bool NetCatchingUp() {
    const NetSession& s = net.session;
    if (!net.linked || !s.started) return false;
    // Behind every other person's machine; alone in the room (the others'
    // seats the computer's) there is no room to be behind, and the frames
    // keep their pace.
    bool others = false;
    for (int seat = 0; seat < SEATS; ++seat) {
        if (seat == s.room.yourSeat || NetSeatKind(s, seat, s.frame) != KIND_PERSON) continue;
        if (s.samples[seat].size() < s.frame + s.start.delay + CATCH_UP_FRAMES) return false;
        others = true;
    }
    return others;
}

int NetOpenRoom(const char* server, const char* code) {
    net.server = server;
    if (net.server.empty() || net.server.back() != '/') net.server += '/';
    const std::string url = net.server + (code ? code : "");
    net.session = NetSession{};
    net.waitNoted = false;
    net.rejoins = 0;
    net.rejoining = false;
    if (SocketOpen(url.c_str()) != 0) {
        std::fprintf(stderr, "potemaru: cannot use the server %s: %s\n", server, SocketError());
        return -1;
    }
    SendFirst(code ? MSG_JOIN : MSG_HOST, code, 0, nullptr);
    net.linked = true;
    net.lastPing = SocketClockMs() - PING_EVERY_MS;
    return 0;
}

void NetService(int waitMs) {
    if (!net.linked) return;
    const uint32_t now = SocketClockMs();
    if (net.session.inRoom && now - net.lastPing >= PING_EVERY_MS) {
        net.lastPing = now;
        Message ping{};
        ping.type = MSG_PING;
        ping.clientTime = now;
        net.session.outbox.push_back(NetWrite(ping));
    }
    // The server refuses a flood: frames that run faster than real time
    // (the runner's) send their keys in fewer, longer messages.
    NetPacerFill(net.pacer, now);
    if (NetPacerReady(net.pacer)) NetFlushInput(net.session);
    size_t sent = 0;
    for (; sent < net.session.outbox.size() && NetPacerTake(net.pacer); ++sent)
        SocketSend(net.session.outbox[sent].data(), net.session.outbox[sent].size());
    net.session.outbox.erase(net.session.outbox.begin(), net.session.outbox.begin() + static_cast<long>(sent));
    SocketPoll(waitMs, Receive, nullptr);
    // A game of the room that loses its connection, or whose seat is not
    // free yet again, tries to come back to it.
    const bool lost = SocketState() == SOCKET_CLOSED && net.session.end == NET_RUNNING;
    const bool turnedAway = net.rejoining && net.session.end == NET_REFUSED && net.session.refused == REASON_BAD_TOKEN;
    if ((lost || turnedAway) && (net.session.started || net.rejoining) && !net.leaving && net.rejoins < REJOIN_TRIES)
        Rejoin();
    else if (lost) net.session.end = NET_LOST;
    if (net.rejoining && net.session.started) net.rejoining = false;
    NetCheckSeats(net.session, SocketClockMs());
}

const NetSession& NetRoom() { return net.session; }

bool NetLinked() { return net.linked; }

void NetStartRoom(uint8_t players, const uint8_t kinds[SEATS], uint32_t seed) {
    Message start{};
    start.seed = seed;
    start.playerCount = players;
    std::memcpy(start.kinds, kinds, SEATS);
    start.delay = NetDelayFor(net.session.rttMax);
    NetHostStart(net.session, start);
}

bool NetWaitFrame(const SceneRecords& scenes) {
    if (!net.linked) return true;
    NetService(0);
    const uint32_t began = SocketClockMs();
    while (net.session.end == NET_RUNNING && (net.session.started || net.rejoining) &&
           !NetFrameMayRun(net.session)) {
        if (!net.waitNoted && SocketClockMs() - began >= WAIT_NOTE_MS) {
            std::string seats;
            const uint8_t waiting = NetWaitingFor(net.session);
            for (int seat = 0; seat < SEATS; ++seat)
                if (waiting >> seat & 1) seats += (seats.empty() ? "" : " ") + std::to_string(seat + 1) + "P";
            char text[64];
            std::snprintf(text, sizeof text, Tr("%s を待っています"), seats.c_str());
            // Coming back to the room, before its log: nobody is waited for yet.
            ShowNote(waiting ? text : Tr("サーバーにつないでいます"));
            DrawOverlay(scenes);
            FlipScreen();
            net.waitNoted = true;
        }
        NetService(WAIT_SLICE_MS);
        if (ProcessWindowMessages() != 0) return false;
    }
    net.waitNoted = false;
    if (net.session.end != NET_RUNNING) EndRoom();
    else if (net.session.started && net.session.frame == 0 && !net.frameBegun) BeginGame();
    return true;
}

void NetFrameKeys(SceneRecords& scenes) {
    if (!net.linked || !NetFrameMayRun(net.session)) return;
    NetBeginFrame(net.session, OwnSample());
    net.frameBegun = true;
    ApplySeats(scenes);
    const int seat = ActingSeat(scenes);
    const NetSample acting = seat >= 0 ? NetSampleOf(net.session, seat) : NetSample{};
    for (int bit = 0; bit < SAMPLE_KEY_COUNT; ++bit)
        gameState.keyHoldFrames[SHARED_KEYS[bit]] = seat >= 0 ? net.session.hold[seat][bit] : 0;
    gameState.mouseX = acting.mouseX;
    gameState.mouseY = acting.mouseY;
    gameState.mouseMoved = acting.mouse & SAMPLE_MOUSE_MOVED ? 1 : 0;
    gameState.mouseClicked = acting.mouse & SAMPLE_MOUSE_CLICKED ? 1 : 0;
}

bool NetFrameRuns() { return net.linked && net.session.started && net.session.end == NET_RUNNING; }

void NetFrameDone(const SceneRecords& scenes) {
    if (!net.frameBegun) return;
    net.frameBegun = false;
    NetEndFrame(net.session, StateHash(scenes));
}

void NetCloseRoom() {
    if (!net.linked) return;
    net.leaving = true;
    // Our keys of the frames we ran, which the pacer may still hold back:
    // the others need them to run those frames too.
    NetFlushInput(net.session);
    NetService(0);
    const uint32_t began = SocketClockMs();
    while ((SocketQueued() > 0 || !net.session.outbox.empty()) && SocketState() != SOCKET_CLOSED &&
           SocketClockMs() - began < CLOSE_LINGER_MS)
        NetService(WAIT_SLICE_MS);
    SocketClose();
    net.linked = false;
    net.leaving = false;
    roomSeats = false;
}

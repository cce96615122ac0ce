// The lockstep session: what one machine knows of the room and of the shared
// game, and the rules that keep every machine on the same frames. Every
// machine runs frame f once it holds frame f of every seat a person plays;
// its own keys of frame f go out for frame f + delay. The session reads the
// messages the server relays (NetReceive) and queues what to send in its
// outbox; the caller moves bytes between the outbox and a socket, so a test
// can join sessions by a loopback instead.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "net/protocol.h"

// One message's bytes, as sent or received.
using NetBytes = std::vector<uint8_t>;

// One frame of one seat's shared keys and pointer: an INPUT run's sample.
struct NetSample {
    uint16_t keys = 0;               // SAMPLE_KEY_COUNT bits, one a shared key
    int16_t mouseX = 0, mouseY = 0;  // picture pixels
    uint8_t mouse = 0;               // SAMPLE_MOUSE_* bits
    bool operator==(const NetSample& o) const {
        return keys == o.keys && mouseX == o.mouseX && mouseY == o.mouseY && mouse == o.mouse;
    }
};

// Why a session ended.
enum NetEnd : int {
    NET_RUNNING = 0,
    NET_DESYNC = 1,         // the machines' hashes of a frame differ
    NET_SERVER_CLOSING = 2, // the server ended the rooms
    NET_REFUSED = 3,        // the server refused us (refused gives why)
    NET_LOST = 4,           // the connection went away
    NET_BAD_MESSAGE = 5,    // the server sent what the protocol has not
};

// Frames between the hashes the machines compare; a frame f with
// f % HASH_PERIOD == HASH_PERIOD - 1 is hashed after it ran.
constexpr uint32_t HASH_PERIOD = 60;
// A seat whose machine left is the computer's (or left out) after this.
constexpr uint32_t TAKEOVER_AFTER_MS = 15000;
// A seat given back to its machine takes it this many frames past the delay
// after the host's frame, time for the machine to catch up.
constexpr uint32_t REJOIN_MARGIN = 30;
// The kind a seat passes to when its machine is gone and the room chose none.
constexpr uint8_t TAKEOVER_KIND_DEFAULT = KIND_MEDIUM;

// Messages leave by a token bucket: a message a token, NET_MESSAGE_RATE
// tokens a second, at most NET_MESSAGE_BURST held. The server counts in its
// own seconds, which never line up with ours, and the network bunches what
// was sent apart: with the bucket any second and a half of sending holds at
// most 30 + 180 messages, under MAX_MESSAGES_PER_SECOND.
constexpr int NET_MESSAGE_RATE = 120;
constexpr int NET_MESSAGE_BURST = 30;
struct NetPacer {
    uint32_t filledAt = 0;                      // caller's ms
    int milliTokens = NET_MESSAGE_BURST * 1000;  // tokens held, in thousandths
};
// Called before sending, with the caller's clock: the tokens earned since
// the last call join the bucket.
void NetPacerFill(NetPacer& pacer, uint32_t nowMs);
// Takes a token for one message; false, and nothing taken, when none is held.
bool NetPacerTake(NetPacer& pacer);
// True when a token is held.
bool NetPacerReady(const NetPacer& pacer);

struct NetSession {
    // The room, from ROOM (as read) and SEATS.
    bool inRoom = false;
    Message room{};
    uint8_t hostSeat = 0;
    uint8_t present = 0;  // bit k: seat k has a machine
    uint32_t leftAt[SEATS] = {};  // when (caller's ms) each seat's machine left, for its takeover
    uint8_t takeoverKind = TAKEOVER_KIND_DEFAULT;
    // The game, from START (as read or sent) on.
    bool started = false;
    Message start{};
    std::vector<NetSample> samples[SEATS];      // by frame, from frame 0
    std::vector<Message> takeovers;             // TAKEOVERs in the order applied
    uint32_t frame = 0;                         // the next frame to run
    uint32_t ownSent = 0;                       // our seat's samples before this frame are in INPUTs
    int32_t hold[SEATS][SAMPLE_KEY_COUNT] = {};  // each seat's keys as hold counters, as of frame - 1
    // The hashes of frames: our own, and the others' not yet matched by ours.
    std::map<uint32_t, uint64_t> ownHashes;
    std::multimap<uint32_t, uint64_t> heardHashes;
    // The log a machine that comes back replays: START, INPUT and TAKEOVER as
    // applied, each a u16 length and the message.
    std::vector<uint8_t> log;
    std::vector<uint8_t> history;  // HISTORY chunks received so far
    uint16_t historyNext = 0;
    std::vector<NetBytes> early;  // relayed to us back in a started game before the log was whole
    // The end, and where it came.
    int end = NET_RUNNING;
    uint32_t endFrame = 0;
    uint8_t refused = 0;
    // The largest round trip measured, in ms, for the delay.
    uint32_t rttMax = 0;
    int pongs = 0;  // round trips measured
    std::vector<NetBytes> outbox;
};

// Called by the transport's owner for every message the server sent. A
// message the protocol has not ends the session (NET_BAD_MESSAGE).
void NetReceive(NetSession& session, const uint8_t* bytes, size_t size, uint32_t nowMs);
// Called by the host once, from the menu, with START's seed, playerCount,
// kinds and delay: queues START and starts the game.
void NetHostStart(NetSession& session, const Message& start);
// The bytes of m. Called by the session for what it sends, and by the room's
// connection for HOST, JOIN, REJOIN and PING.
NetBytes NetWrite(const Message& m);
// The delay START carries for the largest round trip measured.
uint8_t NetDelayFor(uint32_t rttMaxMs);

// Who plays seat at frame: START's kind and the takeovers applied by then.
uint8_t NetSeatKind(const NetSession& session, int seat, uint32_t frame);
// The seats whose samples of the next frame are still missing (bit k: seat
// k); 0 when the frame may run.
uint8_t NetWaitingFor(const NetSession& session);
// True when the next frame may run: the game started, has not ended and
// nothing is waited for.
bool NetFrameMayRun(const NetSession& session);
// Called once a frame before the frame runs, when NetFrameMayRun: our
// own sample of this frame is kept for frame + delay (NetFlushInput sends it), and every seat's hold
// counters move on to this frame's samples.
void NetBeginFrame(NetSession& session, const NetSample& own);
// Puts our samples not yet sent into the outbox, as few INPUTs as their
// runs allow. Called before sending: once a frame, or less often when the
// frames run faster than the connection may carry messages.
void NetFlushInput(NetSession& session);
// The sample of seat in the frame begun (empty for a seat no person plays).
NetSample NetSampleOf(const NetSession& session, int seat);
// The lowest seat a person plays in the frame begun: whose keys act in the
// menus. -1 when there is none.
int NetMenuSeat(const NetSession& session);
// Called once the frame ran, with the hash of the game's state after it:
// every HASH_PERIOD frames it goes out and is compared with the others'.
void NetEndFrame(NetSession& session, uint64_t hash);
// Called by every machine now and then, with the caller's clock: the host
// passes seats whose machine has been gone for TAKEOVER_AFTER_MS to the
// computer, and gives a seat back to its machine after sending it the log.
void NetCheckSeats(NetSession& session, uint32_t nowMs);

#include "net/session.h"

#include <algorithm>

namespace {

constexpr int FRAME_MS_TIMES_100 = 1667;  // a frame is 16.67 ms
constexpr int DELAY_MARGIN = 2;
// Messages held for the log before it is whole: far more than a log's time
// of the room's traffic.
constexpr size_t EARLY_LIMIT = 1u << 16;

bool IsHost(const NetSession& s) { return s.inRoom && s.hostSeat == s.room.yourSeat; }

Message Of(MessageType type) {
    Message m{};
    m.type = type;
    return m;
}

// A relayed message of ours: stamped with our seat.
NetBytes Ours(const NetSession& s, Message m) {
    m.seat = s.room.yourSeat;
    return NetWrite(m);
}

void Send(NetSession& s, NetBytes bytes) { s.outbox.push_back(std::move(bytes)); }

void Log(NetSession& s, const uint8_t* bytes, size_t size) {
    s.log.push_back(static_cast<uint8_t>(size));
    s.log.push_back(static_cast<uint8_t>(size >> 8));
    s.log.insert(s.log.end(), bytes, bytes + size);
}

NetSample SampleOf(const InputRun& run) { return {run.keys, run.mouseX, run.mouseY, run.mouse}; }

void End(NetSession& s, int why, uint32_t frame) {
    if (s.end != NET_RUNNING) return;
    s.end = why;
    s.endFrame = frame;
}

void Start(NetSession& s, const Message& start, const uint8_t* bytes, size_t size) {
    s.started = true;
    s.start = start;
    for (int seat = 0; seat < SEATS; ++seat) s.samples[seat].assign(start.delay, NetSample{});
    Log(s, bytes, size);
}

// A seat's samples arrive in order. A machine that came back may hear some
// twice, in the log and from the server: what it holds already is passed
// over. A gap is a fault of the sender or the server.
bool AddRuns(NetSession& s, const Message& input) {
    std::vector<NetSample>& samples = s.samples[input.seat];
    if (input.firstFrame > samples.size()) return false;
    uint32_t frame = input.firstFrame;
    for (int r = 0; r < input.runCount; ++r)
        for (int i = 0; i < input.runs[r].length; ++i, ++frame)
            if (frame == samples.size()) samples.push_back(SampleOf(input.runs[r]));
    // Ours, from the log of a machine we were before: sent already.
    if (input.seat == s.room.yourSeat) s.ownSent = std::max<uint32_t>(s.ownSent, static_cast<uint32_t>(samples.size()));
    return true;
}

// A takeover is applied by every machine before it runs its frame; a seat
// given back to a person has its samples from that frame on, the ones
// between empty.
bool ApplyTakeover(NetSession& s, const Message& t) {
    if (t.frame < s.frame) return false;
    if (t.kind == KIND_PERSON && s.samples[t.target].size() < t.frame) s.samples[t.target].resize(t.frame);
    if (t.kind == KIND_PERSON && t.target == s.room.yourSeat) s.ownSent = t.frame;
    s.takeovers.push_back(t);
    return true;
}

// The host's takeover: applied, logged and sent.
void SendTakeover(NetSession& s, uint8_t target, uint8_t kind, uint32_t frame) {
    Message t = Of(MSG_TAKEOVER);
    t.target = target;
    t.kind = kind;
    t.frame = frame;
    NetBytes bytes = Ours(s, t);
    ApplyTakeover(s, t);
    Log(s, bytes.data(), bytes.size());
    Send(s, std::move(bytes));
}

void CompareHash(NetSession& s, uint32_t frame, uint64_t theirs) {
    const auto own = s.ownHashes.find(frame);
    if (own == s.ownHashes.end()) {
        s.heardHashes.emplace(frame, theirs);
        return;
    }
    if (own->second == theirs) return;
    Message desync = Of(MSG_DESYNC);
    desync.frame = frame;
    Send(s, Ours(s, desync));
    End(s, NET_DESYNC, frame);
}

// The host sends the log in chunks; the machine that asked replays it once
// whole, through the same reading as the messages themselves.
void ReplayHistory(NetSession& s, uint32_t nowMs) {
    const std::vector<uint8_t> history = std::move(s.history);
    s.history.clear();
    for (size_t at = 0; at + 2 <= history.size() && s.end == NET_RUNNING;) {
        const size_t size = history[at] | history[at + 1] << 8;
        if (at + 2 + size > history.size()) {
            End(s, NET_BAD_MESSAGE, s.frame);
            return;
        }
        NetReceive(s, &history[at + 2], size, nowMs);
        at += 2 + size;
    }
    const std::vector<NetBytes> early = std::move(s.early);
    s.early.clear();
    for (const NetBytes& m : early) NetReceive(s, m.data(), m.size(), nowMs);
}

void ReceiveHistory(NetSession& s, const Message& m, uint32_t nowMs) {
    if (m.toSeat != s.room.yourSeat || m.index != s.historyNext) {
        End(s, NET_BAD_MESSAGE, s.frame);
        return;
    }
    s.history.insert(s.history.end(), m.chunk, m.chunk + m.chunkSize);
    s.historyNext = static_cast<uint16_t>(m.index + 1);
    if (s.historyNext == m.total) {
        s.historyNext = 0;
        ReplayHistory(s, nowMs);
    }
}

// false when the log is longer than HISTORY can count (hours of a game):
// the seat stays the computer's.
bool SendHistory(NetSession& s, uint8_t seat) {
    const size_t chunks = (s.log.size() + MAX_HISTORY_CHUNK - 1) / MAX_HISTORY_CHUNK;
    if (chunks > UINT16_MAX) return false;
    Message m = Of(MSG_HISTORY);
    m.toSeat = seat;
    m.total = static_cast<uint16_t>(chunks);
    for (size_t i = 0; i < chunks; ++i) {
        const size_t at = i * MAX_HISTORY_CHUNK;
        m.index = static_cast<uint16_t>(i);
        m.chunk = &s.log[at];
        m.chunkSize = std::min(MAX_HISTORY_CHUNK, s.log.size() - at);
        Send(s, Ours(s, m));
    }
    return true;
}

// A relayed message, read from bytes: its seat is the sender's, stamped by
// the server.
bool ReceiveRelayed(NetSession& s, const Message& m, const uint8_t* bytes, size_t size, uint32_t nowMs) {
    // Back in a started game, what comes before the log waits for it.
    if (s.room.started && !s.started && m.type != MSG_START && m.type != MSG_HISTORY) {
        if (s.early.size() >= EARLY_LIMIT) return false;
        s.early.emplace_back(bytes, bytes + size);
        return true;
    }
    switch (m.type) {
        case MSG_START:
            if (s.started) return false;
            Start(s, m, bytes, size);
            return true;
        case MSG_INPUT:
            if (!s.started || !AddRuns(s, m)) return false;
            Log(s, bytes, size);
            return true;
        case MSG_HASH: CompareHash(s, m.frame, m.hash); return true;
        case MSG_TAKEOVER:
            if (!s.started || !ApplyTakeover(s, m)) return false;
            Log(s, bytes, size);
            return true;
        case MSG_DESYNC: End(s, NET_DESYNC, m.frame); return true;
        case MSG_HISTORY: ReceiveHistory(s, m, nowMs); return true;
        default: return false;
    }
}

void SeatsChanged(NetSession& s, uint8_t hostSeat, uint8_t present, uint32_t nowMs) {
    for (int seat = 0; seat < SEATS; ++seat) {
        const uint8_t bit = static_cast<uint8_t>(1u << seat);
        if ((s.present & bit) && !(present & bit)) s.leftAt[seat] = nowMs;
        // Back in a started game: the host sends it the log and its seat.
        if (!(s.present & bit) && (present & bit) && s.started && hostSeat == s.room.yourSeat &&
            seat != s.room.yourSeat) {
            if (!SendHistory(s, static_cast<uint8_t>(seat))) continue;
            SendTakeover(s, static_cast<uint8_t>(seat), KIND_PERSON, s.frame + s.start.delay + REJOIN_MARGIN);
        }
    }
    s.hostSeat = hostSeat;
    s.present = present;
}

// What the server sends: its own messages, and the others' relayed.
bool Receive(NetSession& s, const Message& m, const uint8_t* bytes, size_t size, uint32_t nowMs) {
    switch (m.type) {
        case MSG_ROOM:
            s.room = m;
            s.inRoom = true;
            s.hostSeat = m.hostSeat;
            s.present = m.present;
            return true;
        case MSG_SEATS:
            if (!s.inRoom) return false;
            SeatsChanged(s, m.hostSeat, m.present, nowMs);
            return true;
        case MSG_PONG:
            s.rttMax = std::max(s.rttMax, nowMs - m.clientTime);
            s.pongs += 1;
            return true;
        case MSG_REFUSED:
            s.refused = m.reason;
            End(s, NET_REFUSED, s.frame);
            return true;
        case MSG_CLOSING: End(s, NET_SERVER_CLOSING, s.frame); return true;
        default: return IsRelayed(m.type) && s.inRoom && ReceiveRelayed(s, m, bytes, size, nowMs);
    }
}

}  // namespace

void NetReceive(NetSession& s, const uint8_t* bytes, size_t size, uint32_t nowMs) {
    if (s.end != NET_RUNNING) return;
    Message m;
    if (ReadMessage(bytes, size, &m) != READ_OK || !Receive(s, m, bytes, size, nowMs)) End(s, NET_BAD_MESSAGE, s.frame);
}

NetBytes NetWrite(const Message& m) {
    uint8_t bytes[MAX_MESSAGE];
    return NetBytes(bytes, bytes + WriteMessage(m, bytes));
}

void NetPacerFill(NetPacer& p, uint32_t nowMs) {
    // A second's tokens at most: more would overflow the burst anyway.
    const int earned = static_cast<int>(std::min<uint32_t>(nowMs - p.filledAt, 1000)) * NET_MESSAGE_RATE;
    p.milliTokens = std::min(p.milliTokens + earned, NET_MESSAGE_BURST * 1000);
    p.filledAt = nowMs;
}

bool NetPacerReady(const NetPacer& p) { return p.milliTokens >= 1000; }

bool NetPacerTake(NetPacer& p) {
    if (!NetPacerReady(p)) return false;
    p.milliTokens -= 1000;
    return true;
}

uint8_t NetDelayFor(uint32_t rttMaxMs) {
    const int frames = (static_cast<int>(rttMaxMs) * 100 / 2 + FRAME_MS_TIMES_100 - 1) / FRAME_MS_TIMES_100;
    return static_cast<uint8_t>(std::clamp(frames + DELAY_MARGIN, MIN_DELAY, MAX_DELAY));
}

void NetHostStart(NetSession& s, const Message& start) {
    Message m = start;
    m.type = MSG_START;
    NetBytes bytes = Ours(s, m);
    Start(s, m, bytes.data(), bytes.size());
    Send(s, std::move(bytes));
}

uint8_t NetSeatKind(const NetSession& s, int seat, uint32_t frame) {
    if (seat >= s.start.playerCount) return KIND_LEFT_OUT;
    uint8_t kind = s.start.kinds[seat];
    for (const Message& t : s.takeovers)
        if (t.target == seat && t.frame <= frame) kind = t.kind;
    return kind;
}

uint8_t NetWaitingFor(const NetSession& s) {
    if (!s.started || s.end != NET_RUNNING) return 0;
    uint8_t waiting = 0;
    for (int seat = 0; seat < SEATS; ++seat)
        if (NetSeatKind(s, seat, s.frame) == KIND_PERSON && s.samples[seat].size() <= s.frame)
            waiting |= static_cast<uint8_t>(1u << seat);
    return waiting;
}

bool NetFrameMayRun(const NetSession& s) { return s.started && s.end == NET_RUNNING && NetWaitingFor(s) == 0; }

void NetBeginFrame(NetSession& s, const NetSample& own) {
    const int me = s.room.yourSeat;
    const uint32_t target = s.frame + s.start.delay;
    // Only for frames our seat is ours; a machine that is catching up has
    // sent these already, or will once its seat is given back.
    if (NetSeatKind(s, me, target) == KIND_PERSON && s.samples[me].size() == target) {
        s.samples[me].push_back(own);
    }
    for (int seat = 0; seat < SEATS; ++seat) {
        const uint16_t keys = NetSampleOf(s, seat).keys;
        for (int bit = 0; bit < SAMPLE_KEY_COUNT; ++bit) {
            int32_t& held = s.hold[seat][bit];
            held = keys >> bit & 1 ? held + 1 : 0;
        }
    }
}

void NetFlushInput(NetSession& s) {
    const int me = s.room.yourSeat;
    const std::vector<NetSample>& samples = s.samples[me];
    if (!s.started || s.ownSent >= samples.size()) return;
    // A seat given back to us: the server takes its INPUT from the frame of
    // the takeover on.
    s.ownSent = std::max<uint32_t>(s.ownSent, s.start.delay);
    while (s.ownSent < samples.size()) {
        Message m = Of(MSG_INPUT);
        m.firstFrame = s.ownSent;
        uint32_t frame = s.ownSent;
        for (; frame < samples.size(); ++frame) {
            InputRun* last = m.runCount ? &m.runs[m.runCount - 1] : nullptr;
            const NetSample& x = samples[frame];
            if (last && SampleOf(*last) == x && last->length < MAX_RUN_LENGTH)
                ++last->length;
            else if (m.runCount == MAX_RUNS)
                break;
            else
                m.runs[m.runCount++] = {1, x.keys, x.mouseX, x.mouseY, x.mouse};
        }
        NetBytes bytes = Ours(s, m);
        Log(s, bytes.data(), bytes.size());
        Send(s, std::move(bytes));
        s.ownSent = frame;
    }
}

NetSample NetSampleOf(const NetSession& s, int seat) {
    if (NetSeatKind(s, seat, s.frame) != KIND_PERSON || s.samples[seat].size() <= s.frame) return {};
    return s.samples[seat][s.frame];
}

int NetMenuSeat(const NetSession& s) {
    for (int seat = 0; seat < SEATS; ++seat)
        if (NetSeatKind(s, seat, s.frame) == KIND_PERSON) return seat;
    return -1;
}

void NetEndFrame(NetSession& s, uint64_t hash) {
    const uint32_t frame = s.frame++;
    if (frame % HASH_PERIOD != HASH_PERIOD - 1) return;
    s.ownHashes[frame] = hash;
    Message m = Of(MSG_HASH);
    m.frame = frame;
    m.hash = hash;
    Send(s, Ours(s, m));
    const auto heard = s.heardHashes.equal_range(frame);
    std::vector<uint64_t> theirs;
    for (auto it = heard.first; it != heard.second; ++it) theirs.push_back(it->second);
    s.heardHashes.erase(heard.first, heard.second);
    for (uint64_t h : theirs) CompareHash(s, frame, h);
    // A hash is kept until every machine's could have come: a few periods.
    while (!s.ownHashes.empty() && s.ownHashes.begin()->first + 8 * HASH_PERIOD < frame)
        s.ownHashes.erase(s.ownHashes.begin());
}

void NetCheckSeats(NetSession& s, uint32_t nowMs) {
    if (!IsHost(s) || !s.started || s.end != NET_RUNNING) return;
    for (int seat = 0; seat < SEATS; ++seat) {
        const bool gone = !(s.present >> seat & 1);
        // Its first missing sample: no machine has run that frame.
        const uint32_t from = static_cast<uint32_t>(s.samples[seat].size());
        if (!gone || NetSeatKind(s, seat, from) != KIND_PERSON || nowMs - s.leftAt[seat] < TAKEOVER_AFTER_MS) continue;
        SendTakeover(s, static_cast<uint8_t>(seat), s.takeoverKind, std::max(from, s.frame));
    }
}

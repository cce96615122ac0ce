#include "net/session.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int FRAME_MS_TIMES_100 = 1667;  // a frame is 16.67 ms
constexpr int DELAY_MARGIN = 2;
// Messages held for the log before it is whole: far more than a log's time
// of the room's traffic.
constexpr size_t EARLY_LIMIT = 1u << 16;

bool IsHost(const NetSession& s) { return s.inRoom && s.hostSeat == s.room.yourSeat; }

void Send(NetSession& s, Message m) { s.outbox.push_back(std::move(m)); }

void Log(NetSession& s, const uint8_t* bytes, size_t size) {
    s.log.push_back(static_cast<uint8_t>(size));
    s.log.push_back(static_cast<uint8_t>(size >> 8));
    s.log.insert(s.log.end(), bytes, bytes + size);
}

void End(NetSession& s, int why, uint32_t frame) {
    if (s.end != NET_RUNNING) return;
    s.end = why;
    s.endFrame = frame;
}

void Start(NetSession& s, const StartBody& start, const uint8_t* bytes, size_t size) {
    s.started = true;
    s.start = start;
    for (int seat = 0; seat < NET_SEATS; ++seat) s.samples[seat].assign(start.delay, NetSample{});
    Log(s, bytes, size);
}

// A seat's samples arrive in order. A machine that came back may hear some
// twice, in the log and from the server: what it holds already is passed
// over. A gap is a fault of the sender or the server.
bool AddRuns(NetSession& s, int seat, uint32_t first, const std::vector<InputRun>& runs) {
    std::vector<NetSample>& samples = s.samples[seat];
    if (first > samples.size()) return false;
    uint32_t frame = first;
    for (const InputRun& run : runs)
        for (int i = 0; i < run.length; ++i, ++frame)
            if (frame == samples.size()) samples.push_back(run.sample);
    // Ours, from the log of a machine we were before: sent already.
    if (seat == s.room.yourSeat) s.ownSent = std::max<uint32_t>(s.ownSent, static_cast<uint32_t>(samples.size()));
    return true;
}

// A takeover is applied by every machine before it runs its frame; a seat
// given back to a person has its samples from that frame on, the ones
// between empty.
bool ApplyTakeover(NetSession& s, const TakeoverBody& t) {
    if (t.frame < s.frame) return false;
    if (t.kind == NET_PERSON && s.samples[t.target].size() < t.frame) s.samples[t.target].resize(t.frame);
    if (t.kind == NET_PERSON && t.target == s.room.yourSeat) s.ownSent = t.frame;
    s.takeovers.push_back(t);
    return true;
}

void CompareHash(NetSession& s, uint32_t frame, uint64_t theirs) {
    const auto own = s.ownHashes.find(frame);
    if (own == s.ownHashes.end()) {
        s.heardHashes.emplace(frame, theirs);
        return;
    }
    if (own->second == theirs) return;
    Send(s, EncodeDesync(s.room.yourSeat, frame));
    End(s, NET_DESYNC, frame);
}

// The host sends the log in chunks; the machine that asked replays it once
// whole, through the same reading as the messages themselves.
void ReplayHistory(NetSession& s, uint32_t nowMs) {
    const std::vector<uint8_t> history = std::move(s.history);
    s.history.clear();
    for (size_t at = 0; at + 2 <= history.size() && s.end == NET_RUNNING;) {
        const size_t size = ReadU16(&history[at]);
        if (at + 2 + size > history.size()) {
            End(s, NET_BAD_MESSAGE, s.frame);
            return;
        }
        NetReceive(s, &history[at + 2], size, nowMs);
        at += 2 + size;
    }
    const std::vector<Message> early = std::move(s.early);
    s.early.clear();
    for (const Message& m : early) NetReceive(s, m.data(), m.size(), nowMs);
}

void ReceiveHistory(NetSession& s, const uint8_t* bytes, size_t size, uint32_t nowMs) {
    const uint16_t index = ReadU16(bytes + 3), total = ReadU16(bytes + 5);
    if (bytes[2] != s.room.yourSeat || index != s.historyNext || index >= total) {
        End(s, NET_BAD_MESSAGE, s.frame);
        return;
    }
    s.history.insert(s.history.end(), bytes + 7, bytes + size);
    s.historyNext = static_cast<uint16_t>(index + 1);
    if (s.historyNext == total) {
        s.historyNext = 0;
        ReplayHistory(s, nowMs);
    }
}

// false when the log is longer than HISTORY can count (hours of a game):
// the seat stays the computer's.
bool SendHistory(NetSession& s, uint8_t seat) {
    const size_t chunks = (s.log.size() + HISTORY_CHUNK - 1) / HISTORY_CHUNK;
    if (chunks > UINT16_MAX) return false;
    for (size_t i = 0; i < chunks; ++i) {
        const size_t at = i * HISTORY_CHUNK;
        Send(s, EncodeHistory(s.room.yourSeat, seat, static_cast<uint16_t>(i), static_cast<uint16_t>(chunks),
                              &s.log[at], std::min(HISTORY_CHUNK, s.log.size() - at)));
    }
    return true;
}

// A relayed message: its seat is the sender's, stamped by the server.
bool ReceiveRelayed(NetSession& s, const uint8_t* bytes, size_t size, uint32_t nowMs) {
    if (size < 2 || bytes[1] >= NET_SEATS) return false;
    const int seat = bytes[1];
    // Back in a started game, what comes before the log waits for it.
    if (s.room.started && !s.started && bytes[0] != MSG_START && bytes[0] != MSG_HISTORY) {
        if (s.early.size() >= EARLY_LIMIT) return false;
        s.early.emplace_back(bytes, bytes + size);
        return true;
    }
    switch (bytes[0]) {
        case MSG_START: {
            StartBody start;
            if (s.started || !DecodeStartBody(bytes + 2, size - 2, &start)) return false;
            Start(s, start, bytes, size);
            return true;
        }
        case MSG_INPUT: {
            uint32_t first;
            std::vector<InputRun> runs;
            if (!s.started || !DecodeInput(bytes, size, &first, &runs) || !AddRuns(s, seat, first, runs)) return false;
            Log(s, bytes, size);
            return true;
        }
        case MSG_HASH:
            if (size != 14) return false;
            CompareHash(s, ReadU32(bytes + 2), static_cast<uint64_t>(ReadU32(bytes + 6)) |
                                                   static_cast<uint64_t>(ReadU32(bytes + 10)) << 32);
            return true;
        case MSG_TAKEOVER: {
            TakeoverBody t;
            if (!s.started || !DecodeTakeover(bytes, size, &t) || !ApplyTakeover(s, t)) return false;
            Log(s, bytes, size);
            return true;
        }
        case MSG_DESYNC:
            if (size != 6) return false;
            End(s, NET_DESYNC, ReadU32(bytes + 2));
            return true;
        case MSG_HISTORY:
            if (size < 7 || size > 7 + HISTORY_CHUNK) return false;
            ReceiveHistory(s, bytes, size, nowMs);
            return true;
        default: return false;
    }
}

void SeatsChanged(NetSession& s, uint8_t hostSeat, uint8_t present, uint32_t nowMs) {
    for (int seat = 0; seat < NET_SEATS; ++seat) {
        const uint8_t bit = static_cast<uint8_t>(1u << seat);
        if ((s.present & bit) && !(present & bit)) s.leftAt[seat] = nowMs;
        // Back in a started game: the host sends it the log and its seat.
        if (!(s.present & bit) && (present & bit) && s.started && hostSeat == s.room.yourSeat &&
            seat != s.room.yourSeat) {
            if (!SendHistory(s, static_cast<uint8_t>(seat))) continue;
            const TakeoverBody back{static_cast<uint8_t>(seat), NET_PERSON,
                                    s.frame + s.start.delay + REJOIN_MARGIN};
            Message m = EncodeTakeover(s.room.yourSeat, back);
            ApplyTakeover(s, back);
            Log(s, m.data(), m.size());
            Send(s, std::move(m));
        }
    }
    s.hostSeat = hostSeat;
    s.present = present;
}

}  // namespace

void NetReceive(NetSession& s, const uint8_t* bytes, size_t size, uint32_t nowMs) {
    if (s.end != NET_RUNNING) return;
    bool ok = size >= 1;
    if (ok && bytes[0] == MSG_ROOM) {
        ok = DecodeRoom(bytes, size, &s.room);
        s.inRoom = ok;
        s.hostSeat = s.room.hostSeat;
        s.present = s.room.present;
    } else if (ok && bytes[0] == MSG_SEATS) {
        ok = s.inRoom && size == 3 && bytes[1] < NET_SEATS;
        if (ok) SeatsChanged(s, bytes[1], bytes[2], nowMs);
    } else if (ok && bytes[0] == MSG_PONG) {
        ok = size == 5;
        if (ok) s.rttMax = std::max(s.rttMax, nowMs - ReadU32(bytes + 1));
        if (ok) s.pongs += 1;
    } else if (ok && (bytes[0] == MSG_REFUSED || bytes[0] == MSG_CLOSING)) {
        ok = size == 2;
        if (ok && bytes[0] == MSG_REFUSED) s.refused = bytes[1];
        if (ok) End(s, bytes[0] == MSG_REFUSED ? NET_REFUSED : NET_SERVER_CLOSING, s.frame);
    } else if (ok) {
        ok = s.inRoom && ReceiveRelayed(s, bytes, size, nowMs);
    }
    if (!ok) End(s, NET_BAD_MESSAGE, s.frame);
}

uint8_t NetDelayFor(uint32_t rttMaxMs) {
    const int frames = (static_cast<int>(rttMaxMs) * 100 / 2 + FRAME_MS_TIMES_100 - 1) / FRAME_MS_TIMES_100;
    return static_cast<uint8_t>(std::clamp(frames + DELAY_MARGIN, DELAY_MIN, DELAY_MAX));
}

void NetHostStart(NetSession& s, const StartBody& start) {
    Message m = EncodeStart(s.room.yourSeat, start);
    Start(s, start, m.data(), m.size());
    Send(s, std::move(m));
}

uint8_t NetSeatKind(const NetSession& s, int seat, uint32_t frame) {
    if (seat >= s.start.playerCount) return NET_LEFT_OUT;
    uint8_t kind = s.start.kinds[seat];
    for (const TakeoverBody& t : s.takeovers)
        if (t.target == seat && t.frame <= frame) kind = t.kind;
    return kind;
}

uint8_t NetWaitingFor(const NetSession& s) {
    if (!s.started || s.end != NET_RUNNING) return 0;
    uint8_t waiting = 0;
    for (int seat = 0; seat < NET_SEATS; ++seat)
        if (NetSeatKind(s, seat, s.frame) == NET_PERSON && s.samples[seat].size() <= s.frame)
            waiting |= static_cast<uint8_t>(1u << seat);
    return waiting;
}

bool NetFrameMayRun(const NetSession& s) { return s.started && s.end == NET_RUNNING && NetWaitingFor(s) == 0; }

void NetBeginFrame(NetSession& s, const NetSample& own) {
    const int me = s.room.yourSeat;
    const uint32_t target = s.frame + s.start.delay;
    // Only for frames our seat is ours; a machine that is catching up has
    // sent these already, or will once its seat is given back.
    if (NetSeatKind(s, me, target) == NET_PERSON && s.samples[me].size() == target) {
        s.samples[me].push_back(own);
    }
    for (int seat = 0; seat < NET_SEATS; ++seat) {
        const uint16_t keys = NetSampleOf(s, seat).keys;
        for (int bit = 0; bit < NET_KEY_COUNT; ++bit) {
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
        std::vector<InputRun> runs;
        uint32_t frame = s.ownSent;
        for (; frame < samples.size(); ++frame) {
            if (!runs.empty() && runs.back().sample == samples[frame] && runs.back().length < RUN_MAX_LENGTH)
                ++runs.back().length;
            else if (runs.size() == INPUT_MAX_RUNS)
                break;
            else
                runs.push_back({1, samples[frame]});
        }
        Message m = EncodeInput(static_cast<uint8_t>(me), s.ownSent, runs);
        Log(s, m.data(), m.size());
        Send(s, std::move(m));
        s.ownSent = frame;
    }
}

NetSample NetSampleOf(const NetSession& s, int seat) {
    if (NetSeatKind(s, seat, s.frame) != NET_PERSON || s.samples[seat].size() <= s.frame) return {};
    return s.samples[seat][s.frame];
}

int NetMenuSeat(const NetSession& s) {
    for (int seat = 0; seat < NET_SEATS; ++seat)
        if (NetSeatKind(s, seat, s.frame) == NET_PERSON) return seat;
    return -1;
}

void NetEndFrame(NetSession& s, uint64_t hash) {
    const uint32_t frame = s.frame++;
    if (frame % HASH_PERIOD != HASH_PERIOD - 1) return;
    s.ownHashes[frame] = hash;
    Send(s, EncodeHash(s.room.yourSeat, frame, hash));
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
    for (int seat = 0; seat < NET_SEATS; ++seat) {
        const bool gone = !(s.present >> seat & 1);
        // Its first missing sample: no machine has run that frame.
        const uint32_t from = static_cast<uint32_t>(s.samples[seat].size());
        if (!gone || NetSeatKind(s, seat, from) != NET_PERSON || nowMs - s.leftAt[seat] < TAKEOVER_AFTER_MS) continue;
        const TakeoverBody t{static_cast<uint8_t>(seat), s.takeoverKind, std::max(from, s.frame)};
        Message m = EncodeTakeover(s.room.yourSeat, t);
        ApplyTakeover(s, t);
        Log(s, m.data(), m.size());
        Send(s, std::move(m));
    }
}

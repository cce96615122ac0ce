// The relay server under load: one potemaru-server process pinned to one
// core holds ROOMS rooms of four simulated players, each sending the keys of
// 60 frames a second, BATCH frames an INPUT (one run per frame), and a HASH
// every 60 frames, as the game does. It measures the time from a player's
// send to that INPUT's arrival in each other player's socket, stamped by
// the kernel (the relay's added latency on loopback), and to the
// generator's read of it; the server's CPU and its resident memory; and
// whether the generator kept up (its threads' CPU, frames sampled late).
//
//   bench_relay [--rooms N] [--batch FRAMES] [--seconds S] [--server-cpu CPU] [--client-cpus FIRST-LAST]
//               [--realtime]   (1000, 1, 20, 0, 1-4; --realtime: the server under chrt -f 10)
//
// The players are shared out among one thread per client CPU, each on its
// own epoll; a player's frames start at a random phase in the frame, as
// machines on their own clocks do. The first two seconds warm up and are
// not counted.
#include <fcntl.h>
#include <getopt.h>
#include <pthread.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "net/protocol.h"
#include "server_process.h"
#include "support/ws_client.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int PLAYERS = 4;
constexpr int FPS = 60;
constexpr int HASH_EVERY = 60;
constexpr uint8_t DELAY = 2;
constexpr double WARM_UP_S = 2;
constexpr auto LATE_FRAME = std::chrono::milliseconds(2);

struct Options {
    int rooms = 1000;
    int batch = 1;
    int seconds = 20;
    int serverCpu = 0;
    int firstClientCpu = 1, lastClientCpu = 4;
    // The server at a real-time priority, so that a shared machine's other
    // work leaves its core to it.
    bool realtime = false;
};

struct Player {
    WsClient ws;
    uint8_t seat = 0;
    uint32_t nextFrame = DELAY;  // the first frame of its next INPUT
    uint32_t sampled = 0;        // frames sampled so far, from a random start below the batch
    uint32_t hashPhase = 0;      // its room's frames differ from the others' rooms' by this
    Clock::time_point due;       // when its next frame is sampled
    std::string pending;         // bytes the socket did not take yet
};

struct Totals {
    // Each relayed INPUT's time from its send to its arrival in the
    // receiver's socket (the kernel's stamp), and to the generator's read of
    // it, which adds the receiving thread's own delays.
    std::vector<uint32_t> latencyUs, readUs;
    long sent = 0, received = 0, stalls = 0;
    // Whether the generator keeps up: its thread's share of its core, and
    // the frames it sampled over LATE_FRAME late, after the warm-up.
    double cpuShare = 0;
    long lateFrames = 0;
};

Clock::time_point start;
// The send and arrival times are on the clock of the kernel's receive
// stamps (SO_TIMESTAMPNS), from here.
timespec stampOrigin;

uint32_t StampUs(const timespec& t) {
    return static_cast<uint32_t>((t.tv_sec - stampOrigin.tv_sec) * 1000000 + (t.tv_nsec - stampOrigin.tv_nsec) / 1000);
}

uint32_t NowUs() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return StampUs(t);
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void Flush(Player* p, Totals* t) {
    while (!p->pending.empty()) {
        const ssize_t n = send(p->ws.fd, p->pending.data(), p->pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0) {
            if (errno == EAGAIN) ++t->stalls;
            return;
        }
        p->pending.erase(0, static_cast<size_t>(n));
    }
}

// Samples one frame of p; every batch frames sends them in one INPUT, the
// send time in the first run's mouse position, and a HASH every 60 frames.
void SampleFrame(Player* p, int batch, Totals* t) {
    ++p->sampled;
    if (p->sampled % static_cast<uint32_t>(batch) == 0) {
        Message m{};
        m.type = MSG_INPUT;
        m.seat = p->seat;
        m.firstFrame = p->nextFrame;
        m.runCount = static_cast<uint8_t>(batch);
        const uint32_t now = NowUs();
        for (int k = 0; k < batch; ++k) m.runs[k] = {1, 0, 0, 0, 0};
        m.runs[0].mouseX = static_cast<int16_t>(now & 0xffff);
        m.runs[0].mouseY = static_cast<int16_t>(now >> 16);
        const std::vector<uint8_t> bytes = Encode(m);
        WsFrame(&p->pending, WS_BINARY, bytes.data(), bytes.size());
        p->nextFrame += static_cast<uint32_t>(batch);
        ++t->sent;
    }
    if ((p->sampled + p->hashPhase) % HASH_EVERY == 0) {
        Message h{};
        h.type = MSG_HASH;
        h.seat = p->seat;
        h.frame = p->nextFrame;
        const std::vector<uint8_t> bytes = Encode(h);
        WsFrame(&p->pending, WS_BINARY, bytes.data(), bytes.size());
    }
    Flush(p, t);
}

// Reads what p's socket holds; each INPUT's delay is counted after the
// warm-up. The kernel stamps what a read returns with the arrival of its
// last segment: a message that came in an earlier one counts a little late.
bool Receive(Player* p, bool counting, Totals* t) {
    char buffer[16384];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    for (;;) {
        iovec io{buffer, sizeof buffer};
        msghdr h{};
        h.msg_iov = &io;
        h.msg_iovlen = 1;
        h.msg_control = control;
        h.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(p->ws.fd, &h, MSG_DONTWAIT);
        if (n == 0) return false;
        if (n < 0) return errno == EAGAIN || errno == EINTR;
        p->ws.in.append(buffer, static_cast<size_t>(n));
        const uint32_t now = NowUs();
        uint32_t arrived = now;
        for (cmsghdr* c = CMSG_FIRSTHDR(&h); c; c = CMSG_NXTHDR(&h, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                timespec stamp;
                std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
                arrived = StampUs(stamp);
            }
        }
        uint8_t opcode;
        std::string payload;
        size_t used;
        size_t at = 0;
        while ((used = WsParse(p->ws.in.substr(at, 2 + 2 + MAX_MESSAGE), &opcode, &payload)) != 0) {
            at += used;
            Message m;
            if (opcode != WS_BINARY ||
                ReadMessage(reinterpret_cast<const uint8_t*>(payload.data()), payload.size(), &m) != READ_OK)
                return false;
            if (m.type == MSG_REFUSED || m.type == MSG_CLOSING) return false;
            if (m.type != MSG_INPUT) continue;
            ++t->received;
            const uint32_t sentAt =
                static_cast<uint16_t>(m.runs[0].mouseX) | static_cast<uint32_t>(static_cast<uint16_t>(m.runs[0].mouseY)) << 16;
            if (counting) {
                t->latencyUs.push_back(arrived - sentAt);
                t->readUs.push_back(now - sentAt);
            }
        }
        p->ws.in.erase(0, at);
    }
}

void Pin(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

// One thread's players until the end; failures counts the connections lost.
void Drive(std::vector<Player*> players, int cpu, const Options& o, Clock::time_point end, Totals* t,
           std::atomic<int>* failures) {
    Pin(cpu);
    const int ep = epoll_create1(EPOLL_CLOEXEC);
    for (Player* p : players) {
        const int one = 1;
        setsockopt(p->ws.fd, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.ptr = p;
        epoll_ctl(ep, EPOLL_CTL_ADD, p->ws.fd, &e);
    }
    const auto frame = std::chrono::nanoseconds(1000000000 / FPS);
    const Clock::time_point countFrom = start + std::chrono::milliseconds(static_cast<int>(WARM_UP_S * 1000));
    std::vector<epoll_event> events(256);
    double cpuFrom = -1;
    while (Clock::now() < end) {
        Clock::time_point next = end;
        const Clock::time_point now = Clock::now();
        if (cpuFrom < 0 && now >= countFrom) cpuFrom = ThreadCpuSeconds();
        for (Player* p : players) {
            if (p->due <= now) {
                if (cpuFrom >= 0 && now - p->due > LATE_FRAME) ++t->lateFrames;
                SampleFrame(p, o.batch, t);
                p->due += frame;
            }
            next = std::min(next, p->due);
        }
        // Rounded up: a frame sampled up to 1 ms late is no matter, a spin is.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
        const int n = epoll_wait(ep, events.data(), static_cast<int>(events.size()), wait > 0 ? static_cast<int>(wait) : 0);
        const bool counting = Clock::now() >= countFrom;
        for (int k = 0; k < n; ++k) {
            auto* p = static_cast<Player*>(events[k].data.ptr);
            if (!Receive(p, counting, t)) {
                ++*failures;
                epoll_ctl(ep, EPOLL_CTL_DEL, p->ws.fd, nullptr);
            }
        }
    }
    t->cpuShare = (ThreadCpuSeconds() - cpuFrom) / std::chrono::duration<double>(Clock::now() - countFrom).count();
    close(ep);
}

// The server's CPU time so far in seconds, from /proc/PID/stat.
double CpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = all.rfind(')');
    if (close == std::string::npos) return 0;
    std::vector<std::string> fields;
    size_t at = close + 2;
    for (size_t end; (end = all.find(' ', at)) != std::string::npos; at = end + 1) fields.push_back(all.substr(at, end - at));
    // utime and stime are the 14th and 15th fields, the 12th and 13th after the state.
    return fields.size() > 12 ? (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) / sysconf(_SC_CLK_TCK)
                              : 0;
}

// A line of /proc/PID/status ("VmRSS"), in MiB.
double StatusMiB(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key + ":", 0) == 0) return std::atof(line.c_str() + key.size() + 1) / 1024;
    }
    return 0;
}

// Seats the room's four players; false when the server refuses or is silent.
bool MakeRoom(int port, Player* room) {
    Message host{};
    host.type = MSG_HOST;
    host.version = PROTOCOL_VERSION;
    if (!WsConnect(&room[0].ws, port) || !WsSend(&room[0].ws, Encode(host))) return false;
    const Message made = NextMessage(&room[0].ws, 5000);
    if (made.type != MSG_ROOM) return false;
    const std::string code(made.code, ROOM_CODE_SIZE);
    for (int s = 1; s < PLAYERS; ++s) {
        Message join{};
        join.type = MSG_JOIN;
        join.version = PROTOCOL_VERSION;
        std::memcpy(join.code, made.code, ROOM_CODE_SIZE);
        if (!WsConnect(&room[s].ws, port, "/" + code) || !WsSend(&room[s].ws, Encode(join))) return false;
        const Message seated = NextMessage(&room[s].ws, 5000);
        if (seated.type != MSG_ROOM) return false;
        room[s].seat = seated.yourSeat;
    }
    Message startGame{};
    startGame.type = MSG_START;
    startGame.seed = 1;
    startGame.playerCount = PLAYERS;
    startGame.delay = DELAY;
    return WsSend(&room[0].ws, Encode(startGame));
}

bool ParseOptions(int argc, char** argv, Options* o) {
    const option options[] = {
        {"rooms", required_argument, nullptr, 'r'},       {"batch", required_argument, nullptr, 'b'},
        {"seconds", required_argument, nullptr, 's'},     {"server-cpu", required_argument, nullptr, 'c'},
        {"client-cpus", required_argument, nullptr, 'C'}, {"realtime", no_argument, nullptr, 't'},
        {nullptr, 0, nullptr, 0},
    };
    for (int opt; (opt = getopt_long(argc, argv, "", options, nullptr)) != -1;) {
        switch (opt) {
            case 'r': o->rooms = std::atoi(optarg); break;
            case 'b': o->batch = std::atoi(optarg); break;
            case 's': o->seconds = std::atoi(optarg); break;
            case 'c': o->serverCpu = std::atoi(optarg); break;
            case 't': o->realtime = true; break;
            case 'C':
                if (std::sscanf(optarg, "%d-%d", &o->firstClientCpu, &o->lastClientCpu) != 2) return false;
                break;
            default: return false;
        }
    }
    return o->rooms > 0 && o->batch >= 1 && o->batch <= MAX_RUNS && o->seconds > WARM_UP_S &&
           o->lastClientCpu >= o->firstClientCpu;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!ParseOptions(argc, argv, &o)) {
        std::fprintf(stderr,
                     "usage: bench_relay [--rooms N] [--batch 1-63] [--seconds S] [--server-cpu CPU] "
                     "[--client-cpus FIRST-LAST] [--realtime]\n");
        return 2;
    }
    const std::string log = "/tmp/bench_relay." + std::to_string(getpid()) + ".log";
    ServerProcess server;
    std::vector<std::string> prefix = {"taskset", "-c", std::to_string(o.serverCpu)};
    if (o.realtime) prefix.insert(prefix.begin(), {"chrt", "-f", "10"});
    if (!StartServer(&server, log, {}, prefix)) {
        std::fprintf(stderr, "bench_relay: the server did not start (its log: %s)\n", log.c_str());
        return 1;
    }
    const double idleMiB = StatusMiB(server.pid, "VmRSS");
    std::vector<Player> players(static_cast<size_t>(o.rooms) * PLAYERS);
    for (int r = 0; r < o.rooms; ++r) {
        if (!MakeRoom(server.port, &players[static_cast<size_t>(r) * PLAYERS])) {
            std::fprintf(stderr, "bench_relay: room %d could not be made (the server's log: %s)\n", r, log.c_str());
            StopServer(&server);
            return 1;
        }
    }
    start = Clock::now();
    clock_gettime(CLOCK_REALTIME, &stampOrigin);
    std::mt19937 random(2026);
    // A random phase over a whole batch: players that all sent on the same
    // frames would come in bursts no set of machines makes.
    std::uniform_int_distribution<int> phase(0, 1000000 / FPS * o.batch - 1);
    // Rooms started at other times hash on other frames.
    std::uniform_int_distribution<uint32_t> hashPhase(0, HASH_EVERY - 1);
    for (size_t k = 0; k < players.size(); ++k) {
        Player& p = players[k];
        const int at = phase(random);
        p.due = start + std::chrono::microseconds(at % (1000000 / FPS));
        p.sampled = static_cast<uint32_t>(at / (1000000 / FPS));
        p.hashPhase = k % PLAYERS ? players[k - 1].hashPhase : hashPhase(random);
    }

    const int threads = o.lastClientCpu - o.firstClientCpu + 1;
    std::vector<std::vector<Player*>> shares(static_cast<size_t>(threads));
    for (size_t k = 0; k < players.size(); ++k) shares[(k / PLAYERS) % static_cast<size_t>(threads)].push_back(&players[k]);
    std::vector<Totals> totals(static_cast<size_t>(threads));
    std::atomic<int> failures{0};
    const Clock::time_point end = start + std::chrono::seconds(o.seconds);
    double cpuFrom = 0;
    std::vector<std::thread> running;
    for (int k = 0; k < threads; ++k)
        running.emplace_back(Drive, shares[static_cast<size_t>(k)], o.firstClientCpu + k, std::cref(o), end,
                             &totals[static_cast<size_t>(k)], &failures);
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(WARM_UP_S * 1000)));
    cpuFrom = CpuSeconds(server.pid);
    const Clock::time_point cpuStart = Clock::now();
    for (std::thread& t : running) t.join();
    const double cpu = (CpuSeconds(server.pid) - cpuFrom) /
                       std::chrono::duration<double>(Clock::now() - cpuStart).count();
    const double rssMiB = StatusMiB(server.pid, "VmRSS"), peakMiB = StatusMiB(server.pid, "VmHWM");

    Totals all;
    double busiest = 0;
    for (Totals& t : totals) {
        busiest = std::max(busiest, t.cpuShare);
        all.lateFrames += t.lateFrames;
        all.latencyUs.insert(all.latencyUs.end(), t.latencyUs.begin(), t.latencyUs.end());
        all.readUs.insert(all.readUs.end(), t.readUs.begin(), t.readUs.end());
        all.sent += t.sent;
        all.received += t.received;
        all.stalls += t.stalls;
    }
    for (Player& p : players) WsClose(&p.ws);
    const int stopped = StopServer(&server);
    std::sort(all.latencyUs.begin(), all.latencyUs.end());
    std::sort(all.readUs.begin(), all.readUs.end());
    auto in = [](const std::vector<uint32_t>& sorted, double q) {
        return sorted.empty() ? 0.0 : sorted[static_cast<size_t>(q * (sorted.size() - 1))] / 1000.0;
    };
    auto at = [&](double q) { return in(all.latencyUs, q); };
    std::printf("rooms %d, players %zu, %d frames an INPUT (%.0f INPUTs a second in, %.0f out), %d s\n", o.rooms,
                players.size(), o.batch, players.size() * double(FPS) / o.batch,
                players.size() * double(FPS) / o.batch * (PLAYERS - 1), o.seconds);
    std::printf("relay latency, send to arrival in the receiver's socket: p50 %.3f ms, p99 %.3f ms, p99.9 %.3f ms, max %.3f ms (%zu INPUTs)\n",
                at(0.5), at(0.99), at(0.999), at(1.0), all.latencyUs.size());
    std::printf("  and to the generator's read: p50 %.3f ms, p99 %.3f ms (its own delays in it)\n", in(all.readUs, 0.5),
                in(all.readUs, 0.99));
    std::printf("INPUTs sent %ld, received %ld (of %ld expected), connections lost %d, sends that waited %ld\n",
                all.sent, all.received, all.sent * (PLAYERS - 1), failures.load(), all.stalls);
    std::printf("generator: its busiest thread %.0f%% of its core, frames sampled over %lld ms late %ld\n",
                busiest * 100, static_cast<long long>(LATE_FRAME.count()), all.lateFrames);
    std::printf("server: CPU %.0f%% of its core, resident memory %.1f MiB (peak %.1f, idle %.1f), exit %d\n",
                cpu * 100, rssMiB, peakMiB, idleMiB, stopped);
    unlink(log.c_str());
    return failures.load() == 0 && stopped == 0 ? 0 : 1;
}

// potemaru-replay: the game itself, run headless in the current directory on
// a virtual clock with scripted keys, controller buttons and pointer; the
// ground of our end-to-end tests and benchmarks.
//
//   potemaru-replay [--answer yes|no|cancel] [--window | --fullscreen]
//                   [--seed N] [--frames N] [--trace FILE] [--bench]
//                   [--server URL (--host SEATS [--code-file FILE] | --join CODE)
//                    [--desync-at N] [--drop-at N]] SCRIPT
//   potemaru-replay --help | --version
//
// With --server the run is a game of a room: the host waits for a machine
// in every seat SEATS gives a person, starts, and every machine's frame 1
// is the load step of that card game; the script's keys act for the
// runner's own seat.
#include <getopt.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/game.h"
#include "app/scenes.h"
#include "platform/capture.h"
#include "net/session.h"
#include "platform/headless.h"
#include "platform/socket.h"
#include "platform/winapi.h"
#include "replay/script.h"
#include "replay/trace.h"

namespace {

// Frames the run goes on after the script's last line, without --frames.
constexpr int TAIL_FRAMES = 600;
// The largest --frames: 2^40, or what a 32-bit long holds (in the browser).
constexpr unsigned long MAX_FRAME_LIMIT = static_cast<unsigned long>(std::min<uint64_t>(uint64_t{1} << 40, LONG_MAX));

struct Run {
    Script script;
    ScriptKeyboard* keyboard = nullptr;
    ScriptMouse* mouse = nullptr;
    long frameLimit = 0;  // bodies to run; 0: no limit
    FILE* trace = nullptr;
    bool bench = false;
    long bodies = 0;
    size_t nextShot = 0;
    size_t nextView = 0;
    size_t nextCost = 0;
    int cost = 0;
    double passStart = 0;  // CPU seconds at the end of the previous body
    std::map<int, std::vector<double>> passMicros;  // by the scene the body ran
    int lastRan = -1;
    std::map<int, double> changeMicros;  // the longest pass that ran a scene after another
    bool failed = false;
    // A game of a room: where, and the test hook that makes this machine's
    // state differ after a frame.
    const char* server = nullptr;
    long desyncAt = 0;
    long dropAt = 0;  // the test hook that cuts the connection after a frame
};

// Real time, bounded, for the room to fill and start.
constexpr uint32_t ROOM_WAIT_MS = 30000;
constexpr int ROOM_POLL_MS = 20;
// The runner's status when the game of its room ended before its frames.
constexpr int ROOM_ENDED_STATUS = 3;

double CpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void FillKeys(uint8_t keys[256], void* user) {
    Run& run = *static_cast<Run*>(user);
    run.keyboard->Fill(static_cast<int>(run.bodies + 1), keys);
}

uint32_t PadButtons(void* user) {
    Run& run = *static_cast<Run*>(user);
    return run.keyboard->Pad(static_cast<int>(run.bodies + 1));
}

// Saves the back buffer for the pictures of this frame in the list.
void SavePictures(Run& run, const std::vector<ScriptShot>& list, size_t& next) {
    const int frame = static_cast<int>(run.bodies);
    while (next < list.size() && list[next].frame == frame) {
        if (SaveBackBufferPng(list[next].file.c_str()) != 0) {
            std::fprintf(stderr, "potemaru-replay: cannot write %s\n", list[next].file.c_str());
            run.failed = true;
        }
        ++next;
    }
    while (next < list.size() && list[next].frame < frame) ++next;
}

void FillMouse(MouseSample* sample, void* user) {
    Run& run = *static_cast<Run*>(user);
    run.mouse->Fill(static_cast<int>(run.bodies + 1), sample);
}

void AfterFrameBody(const SceneRecords& scenes, int ran, void* user) {
    Run& run = *static_cast<Run*>(user);
    ++run.bodies;
    const int frame = static_cast<int>(run.bodies);
    if (run.bench) {
        const double now = CpuSeconds();
        if (run.bodies > 1) {
            const double us = (now - run.passStart) * 1e6;
            run.passMicros[ran].push_back(us);
            if (ran != run.lastRan) run.changeMicros[ran] = std::max(run.changeMicros[ran], us);
        }
        run.lastRan = ran;
        run.passStart = now;
    }
    if (run.desyncAt > 0 && run.bodies == run.desyncAt) gameState.scores[SEAT_COUNT - 1] ^= 1;
    if (run.dropAt > 0 && run.bodies == run.dropAt) SocketClose();
    if (run.server && !NetLinked()) {
        run.failed = true;
        HeadlessRequestQuit();
    }
    const uint64_t ms = HeadlessClock();
    while (run.nextCost < run.script.costs.size() && run.script.costs[run.nextCost].frame <= frame)
        run.cost = run.script.costs[run.nextCost++].ms;
    HeadlessAdvanceClock(static_cast<uint32_t>(run.cost));
    if (run.trace) WriteTraceLine(run.trace, ms, ran, scenes);
    SavePictures(run, run.script.shots, run.nextShot);
    const long limit = run.frameLimit > 0 ? run.frameLimit : run.script.lastFrame + TAIL_FRAMES;
    if (run.bodies >= limit) HeadlessRequestQuit();
    if (run.bench) run.passStart = CpuSeconds();  // the bookkeeping above is not the game's
}

void AfterOverlay(void* user) {
    Run& run = *static_cast<Run*>(user);
    SavePictures(run, run.script.views, run.nextView);
}

const char* SCENE_NAMES[] = {"logo", "title", "game", "result", "staff"};

void PrintBench(const Run& run) {
    std::printf("%-8s %8s %10s %10s %10s %10s\n", "scene", "passes", "median_us", "p99_us", "max_us", "change_us");
    for (const auto& [scene, samples] : run.passMicros) {
        std::vector<double> s = samples;
        std::sort(s.begin(), s.end());
        const auto at = [&](double q) { return s[std::min(s.size() - 1, static_cast<size_t>(q * (s.size() - 1) + 0.5))]; };
        // A scene entered only at the start has none: that pass is the start-up's.
        const auto change = run.changeMicros.find(scene);
        char changed[16] = "-";
        if (change != run.changeMicros.end()) std::snprintf(changed, sizeof changed, "%.1f", change->second);
        std::printf("%-8s %8zu %10.1f %10.1f %10.1f %10s\n", SCENE_NAMES[scene], s.size(), at(0.5), at(0.99), s.back(),
                    changed);
    }
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory: %ld KiB\n", usage.ru_maxrss);
}

const char HELP[] =
    "usage: potemaru-replay [--answer yes|no|cancel] [--window | --fullscreen] [--seed N] [--frames N]\n"
    "                       [--trace FILE] [--bench] [--server URL (--host SEATS [--code-file F] | --join CODE)\n"
    "                       [--desync-at N] [--drop-at N]] SCRIPT\n"
    "       potemaru-replay --help | --version\n"
    "Runs the game headless in this folder on a virtual clock, with the keys, buttons and pointer of SCRIPT.\n"
    "  --answer A      answer the start-up question: yes (a window), no (full screen) or cancel\n"
    "  --window, --fullscreen  ask no start-up question\n"
    "  --seed N        seed the game's random numbers\n"
    "  --frames N      stop after N frames (default: 600 after the script's last line)\n"
    "  --trace FILE    write a line of JSON for each frame\n"
    "  --bench         print the time the frames took, by scene\n"
    "  --server URL    play a game of a room on the relay server at URL (ws://HOST:PORT)\n"
    "  --host SEATS    host it: a letter a seat, P a person, W M S the computer (weak, medium,\n"
    "                  strong), e.g. PP or PPM; the host's seat is the first\n"
    "  --code-file F   write the room's code to F once the server gave us a seat\n"
    "  --join CODE     join the room of CODE\n"
    "  --desync-at N   (tests) make this machine's game differ after frame N\n"
    "  --drop-at N     (tests) cut this machine's connection after frame N; it comes back\n"
    "  --help          print this help and exit\n"
    "  --version       print the version and exit\n";

// A wrong command line: one line on stderr, status 2.
int Refuse(const std::string& what) {
    std::fprintf(stderr, "potemaru-replay: %s (see potemaru-replay --help)\n", what.c_str());
    return 2;
}

bool ParseCount(const char* text, unsigned long max, unsigned long* out) {
    char* end = nullptr;
    if (!text || !*text || *text == '-') return false;
    errno = 0;
    *out = std::strtoul(text, &end, 10);
    return errno == 0 && *end == '\0' && *out <= max;
}

// The seats of --host: P, W, M or S for each, two to four of them.
bool ParseSeats(const char* text, uint8_t* players, uint8_t kinds[SEATS]) {
    const std::string seats = text;
    if (seats.size() < MIN_PLAYERS || seats.size() > SEATS || seats[0] != 'P') return false;
    for (int k = 0; k < SEATS; ++k) kinds[k] = KIND_LEFT_OUT;
    for (size_t k = 0; k < seats.size(); ++k) {
        const char* at = std::strchr("PWMS", seats[k]);
        if (!at || !*at) return false;
        kinds[k] = static_cast<uint8_t>(at - "PWMS");
    }
    *players = static_cast<uint8_t>(seats.size());
    return true;
}

// Waits in real time, servicing the room, until done says so; false with
// a line on stderr when the room ended or the time ran out.
template <typename Done>
bool AwaitRoom(const char* what, Done done) {
    const uint32_t began = SocketClockMs();
    while (!done()) {
        if (!NetLinked() || NetRoom().end != NET_RUNNING || SocketClockMs() - began > ROOM_WAIT_MS) {
            const bool lost = SocketState() == SOCKET_CLOSED && *SocketError();
            std::fprintf(stderr, "potemaru-replay: the room ended or timed out before %s%s%s\n", what,
                         lost ? ": " : "", lost ? SocketError() : "");
            return false;
        }
        NetService(ROOM_POLL_MS);
    }
    return true;
}

// Hosts or joins, and for the host starts once every person's seat has its
// machine and a round trip is measured.
bool EnterRoom(const char* server, const char* join, const char* seats, const char* codeFile, uint32_t seed) {
    uint8_t players = 0, kinds[SEATS];
    if (seats && !ParseSeats(seats, &players, kinds)) return false;
    if (NetOpenRoom(server, join) != 0) {
        std::fprintf(stderr, "potemaru-replay: cannot use %s: %s\n", server, SocketError());
        return false;
    }
    if (!AwaitRoom("the server gave a seat", [] { return NetRoom().inRoom; })) return false;
    if (codeFile) {
        // Written whole under another name first: a reader polling for it
        // never sees half a code.
        const std::string part = std::string(codeFile) + ".part";
        FILE* out = std::fopen(part.c_str(), "w");
        const bool written = out && std::fwrite(NetRoom().room.code, 1, ROOM_CODE_SIZE, out) == ROOM_CODE_SIZE;
        if (!out || std::fclose(out) != 0 || !written || std::rename(part.c_str(), codeFile) != 0) {
            std::fprintf(stderr, "potemaru-replay: cannot write %s\n", codeFile);
            return false;
        }
    }
    if (join) return AwaitRoom("the host started", [] { return NetRoom().started; });
    uint8_t wanted = 0;
    for (int k = 0; k < players; ++k)
        if (kinds[k] == KIND_PERSON) wanted |= static_cast<uint8_t>(1u << k);
    if (!AwaitRoom("every seat had its machine",
                   [&] { return (NetRoom().present & wanted) == wanted && NetRoom().pongs > 0; }))
        return false;
    NetStartRoom(players, kinds, seed);
    NetService(0);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    enum { OPT_ANSWER = 256, OPT_WINDOW, OPT_FULLSCREEN, OPT_SEED, OPT_FRAMES, OPT_TRACE, OPT_BENCH, OPT_HELP,
           OPT_VERSION, OPT_SERVER, OPT_HOST, OPT_JOIN, OPT_CODE_FILE, OPT_DESYNC_AT, OPT_DROP_AT };
    const option options[] = {
        {"answer", required_argument, nullptr, OPT_ANSWER},
        {"window", no_argument, nullptr, OPT_WINDOW},
        {"fullscreen", no_argument, nullptr, OPT_FULLSCREEN},
        {"seed", required_argument, nullptr, OPT_SEED},
        {"frames", required_argument, nullptr, OPT_FRAMES},
        {"trace", required_argument, nullptr, OPT_TRACE},
        {"bench", no_argument, nullptr, OPT_BENCH},
        {"help", no_argument, nullptr, OPT_HELP},
        {"version", no_argument, nullptr, OPT_VERSION},
        {"server", required_argument, nullptr, OPT_SERVER},
        {"host", required_argument, nullptr, OPT_HOST},
        {"join", required_argument, nullptr, OPT_JOIN},
        {"code-file", required_argument, nullptr, OPT_CODE_FILE},
        {"desync-at", required_argument, nullptr, OPT_DESYNC_AT},
        {"drop-at", required_argument, nullptr, OPT_DROP_AT},
        {nullptr, 0, nullptr, 0},
    };
    Run run;
    const char* tracePath = nullptr;
    const char *hostSeats = nullptr, *joinCode = nullptr, *codeFile = nullptr;
    uint32_t seed = 0;
    bool seeded = false;
    DisplayChoice display = DISPLAY_ASK;
    opterr = 0;  // the refusals below say it in our words
    for (int c; (c = getopt_long(argc, argv, "", options, nullptr)) != -1;) {
        const std::string value = optarg ? optarg : "";
        unsigned long n;
        switch (c) {
            case OPT_ANSWER:
                if (value == "yes") HeadlessSetAnswer(IDYES);
                else if (value == "no") HeadlessSetAnswer(IDNO);
                else if (value == "cancel") HeadlessSetAnswer(IDCANCEL);
                else return Refuse("--answer takes yes, no or cancel");
                break;
            case OPT_WINDOW:
            case OPT_FULLSCREEN:
                if (!ChooseDisplay(c == OPT_WINDOW ? DISPLAY_WINDOW : DISPLAY_FULL_SCREEN, &display))
                    return Refuse("--window and --fullscreen cannot go together");
                break;
            case OPT_SEED:
                if (!ParseCount(optarg, 0xFFFFFFFFul, &n)) return Refuse("--seed takes 0 to 4294967295");
                HeadlessSetSeed(static_cast<uint32_t>(n));
                seed = static_cast<uint32_t>(n);
                seeded = true;
                break;
            case OPT_FRAMES:
                if (!ParseCount(optarg, MAX_FRAME_LIMIT, &n) || n == 0)
                    return Refuse("--frames takes 1 to " + std::to_string(MAX_FRAME_LIMIT));
                run.frameLimit = static_cast<long>(n);
                break;
            case OPT_TRACE: tracePath = optarg; break;
            case OPT_BENCH: run.bench = true; break;
            case OPT_SERVER: run.server = optarg; break;
            case OPT_HOST:
                uint8_t players, kinds[SEATS];
                if (!ParseSeats(optarg, &players, &kinds[0]))
                    return Refuse("--host takes two to four of P, W, M, S, the first P");
                hostSeats = optarg;
                break;
            case OPT_JOIN:
                if (!ValidRoomCode(optarg, std::strlen(optarg))) return Refuse("--join takes a room's six letters");
                joinCode = optarg;
                break;
            case OPT_CODE_FILE: codeFile = optarg; break;
            case OPT_DESYNC_AT:
            case OPT_DROP_AT:
                if (!ParseCount(optarg, MAX_FRAME_LIMIT, &n) || n == 0)
                    return Refuse(std::string(c == OPT_DROP_AT ? "--drop-at" : "--desync-at") + " takes 1 to " +
                                  std::to_string(MAX_FRAME_LIMIT));
                (c == OPT_DROP_AT ? run.dropAt : run.desyncAt) = static_cast<long>(n);
                break;
            case OPT_HELP: std::fputs(HELP, stdout); return 0;
            case OPT_VERSION: std::puts("potemaru-replay " POTEMARU_VERSION); return 0;
            default: return Refuse("unknown option or missing value: " + RefusedOption(argv));
        }
    }
    if (optind != argc - 1 || !*argv[optind]) return Refuse("give one SCRIPT");
    if (run.server && !hostSeats == !joinCode) return Refuse("--server takes one of --host and --join");
    if (!run.server && (hostSeats || joinCode || codeFile || run.desyncAt || run.dropAt))
        return Refuse("--host, --join, --code-file, --desync-at and --drop-at go with --server");
    const char* scriptPath = argv[optind];

    std::ifstream in(scriptPath);
    if (!in) {
        std::fprintf(stderr, "potemaru-replay: cannot read %s\n", scriptPath);
        return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    if (!ParseScript(text.str(), &run.script, &error)) {
        std::fprintf(stderr, "potemaru-replay: %s: %s\n", scriptPath, error.c_str());
        return 2;
    }
    if (tracePath && !(run.trace = std::fopen(tracePath, "w"))) {
        std::fprintf(stderr, "potemaru-replay: cannot write %s\n", tracePath);
        return 2;
    }

    ScriptKeyboard keyboard(run.script.keys);
    run.keyboard = &keyboard;
    HeadlessSetKeyboard(FillKeys, &run);
    HeadlessSetPad(PadButtons, &run);
    ScriptMouse mouse(run.script.pointer);
    run.mouse = &mouse;
    HeadlessSetMouse(FillMouse, &run);
    // The host's seed, or one of the clock's, for every machine of the room.
    if (run.server && !EnterRoom(run.server, joinCode, hostSeats, codeFile,
                                 seeded ? seed : static_cast<uint32_t>(std::time(nullptr)))) {
        NetCloseRoom();
        return ROOM_ENDED_STATUS;
    }
    const FrameHooks hooks{AfterFrameBody, AfterOverlay, &run};
    const int status = GameMain(&hooks, display);
    if (run.trace && std::fclose(run.trace) != 0) run.failed = true;
    if (run.bench) PrintBench(run);
    if (run.server && run.failed && !NetLinked()) return ROOM_ENDED_STATUS;
    return status != 0 ? status : run.failed ? 1 : 0;
}

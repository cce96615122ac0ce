// potemaru-replay: the game itself, run headless in the current directory on
// a virtual clock with scripted keys, controller buttons and pointer; the
// ground of our end-to-end tests and benchmarks.
//
//   potemaru-replay [--answer yes|no|cancel] [--window | --fullscreen]
//                   [--seed N] [--frames N] [--trace FILE] [--bench] SCRIPT
//   potemaru-replay --help | --version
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
#include "platform/headless.h"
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
};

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
    "                       [--trace FILE] [--bench] SCRIPT\n"
    "       potemaru-replay --help | --version\n"
    "Runs the game headless in this folder on a virtual clock, with the keys, buttons and pointer of SCRIPT.\n"
    "  --answer A      answer the start-up question: yes (a window), no (full screen) or cancel\n"
    "  --window, --fullscreen  ask no start-up question\n"
    "  --seed N        seed the game's random numbers\n"
    "  --frames N      stop after N frames (default: 600 after the script's last line)\n"
    "  --trace FILE    write a line of JSON for each frame\n"
    "  --bench         print the time the frames took, by scene\n"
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

}  // namespace

int main(int argc, char** argv) {
    enum { OPT_ANSWER = 256, OPT_WINDOW, OPT_FULLSCREEN, OPT_SEED, OPT_FRAMES, OPT_TRACE, OPT_BENCH, OPT_HELP,
           OPT_VERSION };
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
        {nullptr, 0, nullptr, 0},
    };
    Run run;
    const char* tracePath = nullptr;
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
                break;
            case OPT_FRAMES:
                if (!ParseCount(optarg, MAX_FRAME_LIMIT, &n) || n == 0)
                    return Refuse("--frames takes 1 to " + std::to_string(MAX_FRAME_LIMIT));
                run.frameLimit = static_cast<long>(n);
                break;
            case OPT_TRACE: tracePath = optarg; break;
            case OPT_BENCH: run.bench = true; break;
            case OPT_HELP: std::fputs(HELP, stdout); return 0;
            case OPT_VERSION: std::puts("potemaru-replay " POTEMARU_VERSION); return 0;
            default: return Refuse("unknown option or missing value: " + RefusedOption(argv));
        }
    }
    if (optind != argc - 1 || !*argv[optind]) return Refuse("give one SCRIPT");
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
    const FrameHooks hooks{AfterFrameBody, AfterOverlay, &run};
    const int status = GameMain(&hooks, display);
    if (run.trace && std::fclose(run.trace) != 0) run.failed = true;
    if (run.bench) PrintBench(run);
    return status != 0 ? status : run.failed ? 1 : 0;
}

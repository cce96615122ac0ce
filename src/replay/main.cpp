// potemaru-replay: the game itself, run headless in the current directory on
// a virtual clock with scripted keys, controller buttons and pointer; the
// ground of our end-to-end tests and benchmarks.
//
//   potemaru-replay [--answer yes|no|cancel] [--window | --fullscreen]
//                   [--seed N] [--frames N] [--trace FILE] [--bench] SCRIPT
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
        if (run.bodies > 1) run.passMicros[ran].push_back((now - run.passStart) * 1e6);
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
    std::printf("%-8s %8s %10s %10s %10s\n", "scene", "passes", "median_us", "p99_us", "max_us");
    for (const auto& [scene, samples] : run.passMicros) {
        std::vector<double> s = samples;
        std::sort(s.begin(), s.end());
        const auto at = [&](double q) { return s[std::min(s.size() - 1, static_cast<size_t>(q * (s.size() - 1) + 0.5))]; };
        std::printf("%-8s %8zu %10.1f %10.1f %10.1f\n", SCENE_NAMES[scene], s.size(), at(0.5), at(0.99), s.back());
    }
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory: %ld KiB\n", usage.ru_maxrss);
}

int Usage() {
    std::fprintf(stderr,
                 "usage: potemaru-replay [--answer yes|no|cancel] [--window | --fullscreen] [--seed N] "
                 "[--frames N] [--trace FILE] [--bench] SCRIPT\n");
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
    Run run;
    const char* scriptPath = nullptr;
    const char* tracePath = nullptr;
    DisplayChoice display = DISPLAY_ASK;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        unsigned long n;
        if (arg == "--answer" && value) {
            const std::string a = argv[++i];
            if (a == "yes") HeadlessSetAnswer(IDYES);
            else if (a == "no") HeadlessSetAnswer(IDNO);
            else if (a == "cancel") HeadlessSetAnswer(IDCANCEL);
            else return Usage();
        } else if (arg == "--seed" && ParseCount(value, 0xFFFFFFFFul, &n)) {
            HeadlessSetSeed(static_cast<uint32_t>(n));
            ++i;
        } else if (arg == "--frames" && ParseCount(value, MAX_FRAME_LIMIT, &n) && n > 0) {
            run.frameLimit = static_cast<long>(n);
            ++i;
        } else if (arg == "--trace" && value) {
            tracePath = argv[++i];
        } else if (arg == "--bench") {
            run.bench = true;
        } else if (ParseDisplayOption(argv[i], &display)) {
            // the start-up question is not asked
        } else if (!scriptPath && !arg.empty() && arg[0] != '-') {
            scriptPath = argv[i];
        } else {
            return Usage();
        }
    }
    if (!scriptPath) return Usage();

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

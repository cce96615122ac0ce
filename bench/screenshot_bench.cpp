// The cost of F5 when data.dat is back at 1 and the pictures 1 to N are
// already in the screenshot folder, against F5 with the counter at a free
// number in the same folder; the difference is the search for a free number.
// Both include the PNG and the two files written whole. The folder is made
// under TMPDIR (or /tmp).
//   screenshot_bench [PICTURES] [ROUNDS]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/game.h"
#include "platform/lib.h"

namespace fs = std::filesystem;

namespace {

const char SHOT_FOLDER[] = "\xe3\x82\xb9\xe3\x82\xaf\xe3\x83\xaa\xe3\x83\xbc\xe3\x83\xb3\xe3\x82\xb7\xe3\x83\xa7\xe3\x83\x83\xe3\x83\x88";  // スクリーンショット in UTF-8

// Milliseconds of one F5 with the counter at counter; the picture it makes
// is taken away again.
double TimeF5(int32_t counter, int32_t saved) {
    screenshotCounter = counter;
    const auto t0 = std::chrono::steady_clock::now();
    SaveScreenshot();
    const auto t1 = std::chrono::steady_clock::now();
    fs::remove(fs::path(SHOT_FOLDER) / (std::to_string(saved) + ".png"));
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int pictures = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 20;
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/potemaru-screenshot-bench-XXXXXX";
    if (pictures < 0 || rounds < 1 || !mkdtemp(folder.data()) || chdir(folder.c_str()) != 0) return 1;
    if (InitLibrary() != 0) return 1;
    LoadScreenshotCounter();
    EnsureScreenshotFolder();
    for (int n = 1; n <= pictures; ++n) std::ofstream(fs::path(SHOT_FOLDER) / (std::to_string(n) + ".png")) << "x";
    // Alternating, so that both see the same load of the machine.
    std::vector<double> searching, free, search;
    for (int i = 0; i < rounds; ++i) {
        searching.push_back(TimeF5(1, pictures + 1));
        free.push_back(TimeF5(pictures + 1, pictures + 1));
        search.push_back(searching.back() - free.back());
    }
    std::printf("F5 with %d pictures present, counter at 1: median %.2f ms, max %.2f ms\n", pictures,
                Median(searching), *std::max_element(searching.begin(), searching.end()));
    std::printf("F5 with the counter at a free number: median %.2f ms\n", Median(free));
    std::printf("the search for a free number: median %.2f ms over %d rounds\n", Median(search), rounds);
    EndLibrary();
    fs::current_path("/");
    fs::remove_all(folder);
    return 0;
}

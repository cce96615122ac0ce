// Every picture the player sees stays the same to the pixel however the
// drawing is done: frames of the benchmark tour and of a whole game, taken by
// the runner, against the hashes of the same frames kept in tests/app/frames/.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/failures.h"
#include "support/png.h"
#include "support/replay.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// FNV-1a over the picture's RGB bytes, so that the PNG encoder may change.
uint64_t HashOf(const std::vector<uint8_t>& bytes) {
    uint64_t h = 14695981039346656037ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

// "frame hash" lines, the hash in hex.
std::map<int, uint64_t> ReadHashes(const std::string& path) {
    std::map<int, uint64_t> hashes;
    std::istringstream lines(ReadFile(path));
    int frame;
    std::string hex;
    while (lines >> frame >> hex) hashes[frame] = std::stoull(hex, nullptr, 16);
    return hashes;
}

// Runs the script with a shot after each frame that has a kept hash and
// compares. A failure lists the frames that differ as lines for the file,
// and keeps their pictures (support/failures.h).
void ExpectFramesAsKept(const std::string& scriptFile, const std::string& hashFile,
                        const std::vector<std::string>& args) {
    const std::map<int, uint64_t> kept = ReadHashes(std::string(POTEMARU_SOURCE_DIR) + "/tests/app/frames/" + hashFile);
    ASSERT_GT(kept.size(), 20u) << hashFile;
    ReplayDir dir;
    dir.LinkMedia();
    std::string script = ReadFile(std::string(POTEMARU_SOURCE_DIR) + "/scripts/" + scriptFile);
    for (const auto& [frame, hash] : kept)
        script += std::to_string(frame) + " shot " + std::to_string(frame) + ".png\n";
    std::vector<std::string> runArgs = args;
    runArgs.insert(runArgs.end(), {"--frames", std::to_string(kept.rbegin()->first)});
    const ReplayResult r = dir.Run(script, runArgs);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string differ, pictures;
    for (const auto& [frame, hash] : kept) {
        const std::string name = std::to_string(frame) + ".png";
        const PngPicture shot = ReadPng(dir.File(name), PNG_FORMAT_RGB);
        ASSERT_FALSE(shot.pixels.empty()) << "frame " << frame;
        const uint64_t seen = HashOf(shot.pixels);
        if (seen == hash) continue;
        char line[64];
        std::snprintf(line, sizeof line, "%d %016llx\n", frame, static_cast<unsigned long long>(seen));
        differ += line;
        pictures += "\n  " + KeepFailure(name, dir.Read(name));
    }
    EXPECT_EQ(differ, "") << "these frames of " << scriptFile << " differ from " << hashFile << "; as seen:"
                          << pictures;
}

TEST(Pixels, BenchTourFramesAreAsKept) { ExpectFramesAsKept("bench-tour.txt", "tour.txt", {}); }

TEST(Pixels, WholeGameFramesAreAsKept) { ExpectFramesAsKept("bench-game.txt", "game.txt", {"--seed", "2026"}); }

}  // namespace

// A player who uses only the keys, in a Japanese locale, sees and gets
// exactly what the game gave before it spoke other languages, had sound keys
// and a help panel: the trace and the pictures of the standard tour and of a
// whole game, frame by frame, match sums taken from that game.
//
// The sums (keys_only/*.sums) are sha256sum's lines for the trace and the
// shots the run leaves in its folder; a run of the old game made them.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/replay.h"

namespace {

constexpr int SHOT_EVERY = 30;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// sha256sum's lines for the files, run in the folder.
std::string Sums(const ReplayDir& dir, const std::string& files) {
    std::string out;
    FILE* p = popen(("cd '" + dir.path() + "' && sha256sum " + files).c_str(), "r");
    if (!p) return out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
    return out;
}

// The script with a shot every SHOT_EVERY frames up to frames, run in
// Japanese; its trace and shots against the sums.
void ExpectAsBefore(const std::string& scriptPath, int frames, const std::string& sumsName) {
    ReplayDir dir;
    dir.LinkMedia();
    std::filesystem::create_directory(dir.File("shots"));
    std::string script = ReadFile(scriptPath);
    ASSERT_FALSE(script.empty()) << scriptPath;
    char line[64];
    for (int frame = SHOT_EVERY; frame <= frames; frame += SHOT_EVERY) {
        std::snprintf(line, sizeof line, "%d shot shots/%05d.png\n", frame, frame);
        script += line;
    }
    const ReplayResult r = dir.Run(script, {"--seed", "7", "--frames", std::to_string(frames)});
    ASSERT_EQ(r.status, 0) << r.err;
    dir.Write("trace", r.traceText);
    const std::string want = ReadFile(std::string(POTEMARU_SOURCE_DIR) + "/tests/app/keys_only/" + sumsName);
    ASSERT_FALSE(want.empty()) << sumsName;
    EXPECT_EQ(Sums(dir, "trace shots/*.png"), want);
}

TEST(KeysOnly, TheTourIsAsBefore) {
    ExpectAsBefore(std::string(POTEMARU_SOURCE_DIR) + "/scripts/bench-tour.txt", 1800, "bench-tour.sums");
}

TEST(KeysOnly, AWholeGameIsAsBefore) {
    ExpectAsBefore(std::string(POTEMARU_SOURCE_DIR) + "/tests/app/keys_only/whole-game.txt", 960,
                   "whole-game.sums");
}

}  // namespace

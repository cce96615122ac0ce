// A player who uses only the keys, in a Japanese locale, sees and gets exactly
// what the game gave before it learnt the mouse and the display keys: the
// runner's trace and pictures of the benchmark tour and of a whole game for
// two players, frame for frame, against records taken from that game
// (tests/app/keys-only). The pictures are kept as digests of their pixels.
//
// POTEMARU_RECORD=1 writes the records anew from the game as it is now.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/failures.h"
#include "support/png.h"
#include "support/replay.h"

namespace {

const std::string RECORDS = std::string(POTEMARU_SOURCE_DIR) + "/tests/app/keys-only/";
// A picture of the back buffer every this many frames.
constexpr int SHOT_EVERY = 30;

bool Recording() {
    const char* v = std::getenv("POTEMARU_RECORD");
    return v && std::string(v) == "1";
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string ReadGzip(const std::string& path) {
    std::string text;
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return text;
    char buffer[1 << 16];
    for (int n; (n = gzread(f, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    gzclose(f);
    return text;
}

void WriteGzip(const std::string& path, const std::string& text) {
    gzFile f = gzopen(path.c_str(), "wb9");
    ASSERT_NE(f, nullptr) << path;
    ASSERT_EQ(gzwrite(f, text.data(), static_cast<unsigned>(text.size())), static_cast<int>(text.size()));
    ASSERT_EQ(gzclose(f), Z_OK);
}

// FNV-1a, 64 bits, of the picture's RGB pixels.
std::string PixelDigest(const std::string& path) {
    const PngPicture picture = ReadPng(path, PNG_FORMAT_RGB);
    if (picture.pixels.empty()) return "unreadable";
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint8_t byte : picture.pixels) h = (h ^ byte) * 0x100000001b3ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

struct Tour {
    const char* name;    // the records' name
    std::string script;  // the keys
    std::vector<std::string> args;
};

void PrintTo(const Tour& tour, std::ostream* out) { *out << tour.name; }

// Runs the keys with a picture every SHOT_EVERY frames; the trace, one line
// "frame digest" a picture, and the pictures' PNG files by frame.
void RunTour(const Tour& tour, std::string* trace, std::string* shots, std::map<int, std::string>* pictures) {
    ReplayDir dir;
    dir.LinkMedia();
    std::string script = tour.script;
    constexpr int LAST_SHOT = 4000;
    for (int f = SHOT_EVERY; f <= LAST_SHOT; f += SHOT_EVERY)
        script += std::to_string(f) + " shot " + dir.File(std::to_string(f) + ".png") + "\n";
    std::vector<std::string> args = tour.args;
    // The runner takes the last --trace it is given.
    args.insert(args.end(), {"--trace", dir.File("keys.trace")});
    // Without --frames a run goes 600 frames past the script's last line:
    // the pictures' lines must not lengthen it.
    const std::vector<std::string> lines = Lines(tour.script);
    int last = 0;
    for (const std::string& line : lines) last = std::max(last, std::atoi(line.c_str()));
    args.insert(args.end(), {"--frames", std::to_string(last + 600)});
    const ReplayResult r = dir.Run(script, args);
    ASSERT_EQ(r.status, 0) << r.err;
    *trace = dir.Read("keys.trace");
    shots->clear();
    for (int f = SHOT_EVERY; f <= LAST_SHOT && dir.Exists(std::to_string(f) + ".png"); f += SHOT_EVERY) {
        *shots += std::to_string(f) + " " + PixelDigest(dir.File(std::to_string(f) + ".png")) + "\n";
        (*pictures)[f] = dir.Read(std::to_string(f) + ".png");
    }
}

// The first line that differs fails. Lines of pictures ("frame digest")
// come with the pictures by frame: each one that differs is kept for a look
// (support/failures.h) and the message says where.
void ExpectSameLines(const std::string& what, const std::string& expected, const std::string& actual,
                     const std::map<int, std::string>& pictures = {}) {
    const std::vector<std::string> e = Lines(expected), a = Lines(actual);
    ASSERT_FALSE(e.empty()) << "no record of " << what << "; make it with POTEMARU_RECORD=1";
    std::string kept;
    for (size_t i = 0; i < std::min(e.size(), a.size()); ++i) {
        const auto picture = pictures.find(std::atoi(a[i].c_str()));
        if (a[i] != e[i] && picture != pictures.end())
            kept += "\n  " + KeepFailure(std::to_string(picture->first) + ".png", picture->second);
    }
    for (size_t i = 0; i < std::min(e.size(), a.size()); ++i)
        ASSERT_EQ(a[i], e[i]) << what << ": line " << i + 1 << " differs" << (kept.empty() ? "" : "; as seen:" + kept);
    EXPECT_EQ(a.size(), e.size()) << what << ": line count";
}

class KeysOnly : public testing::TestWithParam<Tour> {
protected:
    // Japanese texts: the player of the records.
    void SetUp() override {
        setenv("LC_ALL", "ja_JP.UTF-8", 1);
        setenv("LANG", "ja_JP.UTF-8", 1);
        unsetenv("LANGUAGE");
    }
};

TEST_P(KeysOnly, TraceAndPicturesAreThoseOfTheRecords) {
    const Tour& tour = GetParam();
    std::string trace, shots;
    std::map<int, std::string> pictures;
    ASSERT_NO_FATAL_FAILURE(RunTour(tour, &trace, &shots, &pictures));
    ASSERT_GT(Lines(trace).size(), 1000u);
    const std::string tracePath = RECORDS + tour.name + ".trace.gz";
    const std::string shotsPath = RECORDS + tour.name + ".shots";
    if (Recording()) {
        WriteGzip(tracePath, trace);
        std::ofstream(shotsPath, std::ios::binary) << shots;
        GTEST_SKIP() << "recorded " << tracePath << " and " << shotsPath;
    }
    ExpectSameLines(std::string(tour.name) + " trace", ReadGzip(tracePath), trace);
    ExpectSameLines(std::string(tour.name) + " pictures", ReadText(shotsPath), shots, pictures);
}

INSTANTIATE_TEST_SUITE_P(
    Tours, KeysOnly,
    testing::Values(Tour{"bench-tour", ReadText(std::string(POTEMARU_SOURCE_DIR) + "/scripts/bench-tour.txt"), {}},
                    Tour{"whole-game", ReadText(RECORDS + "whole-game.txt"), {"--seed", "7"}}),
    [](const testing::TestParamInfo<Tour>& info) {
        return std::string(info.param.name) == "bench-tour" ? "BenchTour" : "WholeGameForTwo";
    });

}  // namespace

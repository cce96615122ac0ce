// bench_unpack: how fast packed members come back, and what opening a member
// costs against opening a plain file.
//
//   bench_unpack FOLDER...
//
// Every file under the folders is a corpus file: *.wav counts as audio, the
// rest as text. Each is packed by our packer, by zlib (default level) and by
// LZ4 (default mode); the figures are unpacking throughput in MB/s of output
// over the whole corpus, in CPU time, the best of 40 rounds of 20 ms that the
// three decoders take in turns, with the ratio of each format's packed size.
// Ours against the others is the median of the 40 rounds' ratios; against
// LZ4 also the ratio of the two bests. On a virtual machine whose speed
// changes from minute to minute the first holds for the speed it mostly ran
// at, the second for its fastest. "lz4 -9" is the ratio of LZ4's
// high-compression mode at level 9 (what the lz4 command's -9 packs, less its
// frame), file by file as ours. Then one WAV is opened through the library's
// file access again and again: as a member of an archive already open, as a
// plain file with the lookup on (its folders have no archive), and as a plain
// file with the lookup off. These folders are made in the current directory.
#include <lz4.h>
#include <lz4hc.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "archive/unpack.h"
#include "pack/packer.h"
#include "pack/writer.h"
#include "platform/files/media_access.h"
#include "platform/lib.h"

namespace fs = std::filesystem;

namespace {

struct Sample {
    std::string bytes;
    std::vector<uint8_t> ours;
    std::string zlib, lz4;
    size_t lz4hc;
};

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

Sample Encode(std::string bytes) {
    Sample s;
    s.bytes = std::move(bytes);
    const auto* data = reinterpret_cast<const uint8_t*>(s.bytes.data());
    s.ours = PackBlock(data, s.bytes.size());
    uLongf zsize = compressBound(s.bytes.size());
    s.zlib.resize(zsize);
    compress2(reinterpret_cast<Bytef*>(s.zlib.data()), &zsize, data, s.bytes.size(), Z_DEFAULT_COMPRESSION);
    s.zlib.resize(zsize);
    s.lz4.resize(static_cast<size_t>(LZ4_compressBound(static_cast<int>(s.bytes.size()))));
    s.lz4.resize(static_cast<size_t>(LZ4_compress_default(s.bytes.data(), s.lz4.data(), static_cast<int>(s.bytes.size()),
                                                          static_cast<int>(s.lz4.size()))));
    std::string hc(static_cast<size_t>(LZ4_compressBound(static_cast<int>(s.bytes.size()))), '\0');
    s.lz4hc = static_cast<size_t>(LZ4_compress_HC(s.bytes.data(), hc.data(), static_cast<int>(s.bytes.size()),
                                                  static_cast<int>(hc.size()), 9));
    return s;
}

// The thread's CPU time in seconds: on a busy machine the time the thread
// waits for a core does not count.
double CpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Seconds of CPU time per call of each work in each of 40 rounds of at
// least 20 ms, the works taking turns: times[round][work].
std::vector<std::vector<double>> Time(const std::vector<std::function<void()>>& works) {
    std::vector<std::vector<double>> times(40, std::vector<double>(works.size()));
    for (auto& round : times) {
        for (size_t w = 0; w < works.size(); ++w) {
            long calls = 0;
            const double start = CpuSeconds();
            double elapsed = 0;
            do {
                works[w]();
                ++calls;
                elapsed = CpuSeconds() - start;
            } while (elapsed < 0.02);
            round[w] = elapsed / static_cast<double>(calls);
        }
    }
    return times;
}

double Best(const std::vector<std::vector<double>>& times, size_t work) {
    double best = 1e30;
    for (const auto& round : times) best = std::min(best, round[work]);
    return best;
}

// How many times faster work a is than work b: the median over the rounds of
// the two works timed side by side. This machine's speed drifts between
// rounds, so the ratio of two bests taken in different rounds does not hold.
double Ratio(const std::vector<std::vector<double>>& times, size_t a, size_t b) {
    std::vector<double> ratios;
    for (const auto& round : times) ratios.push_back(round[b] / round[a]);
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
    return ratios[ratios.size() / 2];
}

void Throughput(const char* kind, const std::vector<Sample>& corpus) {
    size_t total = 0, ours = 0, zlib = 0, lz4 = 0, lz4hc = 0;
    for (const Sample& s : corpus) {
        total += s.bytes.size();
        ours += s.ours.size();
        zlib += s.zlib.size();
        lz4 += s.lz4.size();
        lz4hc += s.lz4hc;
    }
    if (total == 0) return;
    std::vector<char> out(total);
    bool ok = true;
    const auto times = Time({[&] {
        char* op = out.data();
        for (const Sample& s : corpus) {
            ok &= Unpack(s.ours.data(), s.ours.size(), reinterpret_cast<uint8_t*>(op), s.bytes.size());
            op += s.bytes.size();
        }
    }, [&] {
        char* op = out.data();
        for (const Sample& s : corpus) {
            uLongf n = s.bytes.size();
            ok &= uncompress(reinterpret_cast<Bytef*>(op), &n, reinterpret_cast<const Bytef*>(s.zlib.data()),
                             s.zlib.size()) == Z_OK;
            op += s.bytes.size();
        }
    }, [&] {
        char* op = out.data();
        for (const Sample& s : corpus) {
            ok &= LZ4_decompress_safe(s.lz4.data(), op, static_cast<int>(s.lz4.size()), static_cast<int>(s.bytes.size())) ==
                  static_cast<int>(s.bytes.size());
            op += s.bytes.size();
        }
    }});
    const double tOurs = Best(times, 0), tZlib = Best(times, 1), tLz4 = Best(times, 2);
    if (!ok) std::fprintf(stderr, "bench_unpack: a block did not unpack\n");
    const double mb = static_cast<double>(total) / 1e6;
    std::printf("%-5s %3zu files %8.2f MB | ours %7.0f MB/s (%.3f) | zlib %6.0f MB/s (%.3f) | lz4 %7.0f MB/s (%.3f)"
                " | lz4 -9 (%.3f) | ours/zlib %.1fx, ours/lz4 %.2fx (bests %.2fx)\n",
                kind, corpus.size(), mb, mb / tOurs, static_cast<double>(ours) / static_cast<double>(total), mb / tZlib,
                static_cast<double>(zlib) / static_cast<double>(total), mb / tLz4,
                static_cast<double>(lz4) / static_cast<double>(total),
                static_cast<double>(lz4hc) / static_cast<double>(total), Ratio(times, 0, 1), Ratio(times, 0, 2),
                tLz4 / tOurs);
}

double OpenCost(const char* path) {
    return Best(Time({[path] {
                    for (int i = 0; i < 100; ++i) MediaClose(MediaOpen(path));
                }}),
                0) /
           100;
}

void Opening(const Sample& wav) {
    const fs::path base = fs::current_path() / ("bench-unpack-" + std::to_string(getpid()));
    fs::create_directories(base / "packed");
    fs::create_directories(base / "plain/media/se");
    const PackNode root = PackDir("", {PackDir("se", {PackFile("a.wav", wav.bytes)})});
    PackOptions o;
    o.keyString = "w3pqaz6m";
    o.store = true;
    std::ofstream(base / "packed/media.pack", std::ios::binary) << WriteArchive(root, o);
    std::ofstream(base / "plain/media/se/a.wav", std::ios::binary) << wav.bytes;
    SetArchiveExtension("pack");
    SetArchiveKey("w3pqaz6m");
    // As the game's folders are, these are older than the lookup's settling
    // time, so what it learns of them holds.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));

    const fs::path before = fs::current_path();
    fs::current_path(base / "packed");
    const double member = OpenCost("media\\se\\a.wav");
    fs::current_path(base / "plain");
    const double plain = OpenCost("media\\se\\a.wav");
    EnableArchiveLookup(FLAG_OFF);
    const double direct = OpenCost("media\\se\\a.wav");
    EnableArchiveLookup(FLAG_ON);
    fs::current_path(before);
    fs::remove_all(base);
    std::printf("open+close of a %zu-byte WAV: member of an open archive %.2f us | plain file, lookup on %.2f us"
                " | plain file, lookup off %.2f us\n",
                wav.bytes.size(), member * 1e6, plain * 1e6, direct * 1e6);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_unpack FOLDER...\n");
        return 2;
    }
    std::vector<Sample> wavs, texts;
    for (int i = 1; i < argc; ++i) {
        for (const auto& e : fs::recursive_directory_iterator(argv[i])) {
            if (!e.is_regular_file()) continue;
            (e.path().extension() == ".wav" ? wavs : texts).push_back(Encode(ReadFile(e.path())));
        }
    }
    std::vector<Sample> all = wavs;
    all.insert(all.end(), texts.begin(), texts.end());
    Throughput("wav", wavs);
    Throughput("text", texts);
    Throughput("all", all);
    if (!wavs.empty()) Opening(wavs.front());
    return 0;
}

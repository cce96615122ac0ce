// potemaru-mediagen: makes every picture, sound effect and piece of music the
// game loads, under the folder given, in the layout the game expects
// (image/, se/, bgm/). The build runs it; the same sources give the same
// bytes every time.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: potemaru-mediagen [--verbose] OUTPUT_FOLDER\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool verbose = false;
    std::string outDir;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--verbose") == 0)
            verbose = true;
        else if (outDir.empty() && argv[i][0] != '-')
            outDir = argv[i];
        else
            return Usage();
    }
    if (outDir.empty()) return Usage();
    const auto started = std::chrono::steady_clock::now();

    // The music first: it takes longest, so the two workers end together.
    std::vector<mediagen::MediaFile> files = mediagen::Music();
    for (auto& list : {mediagen::Effects(), mediagen::Pictures()}) files.insert(files.end(), list.begin(), list.end());
    // The makers are the game's list of media files, each once, and no more.
    std::vector<std::string> made, listed;
    for (const mediagen::MediaFile& f : files) made.push_back(f.path);
    for (const char* path : MEDIA_FILES) listed.push_back(mediagen::UnderMedia(path));
    std::sort(made.begin(), made.end());
    std::sort(listed.begin(), listed.end());
    if (made != listed) {
        std::fprintf(stderr, "potemaru-mediagen: its makers are not the files of src/media/files.h, each once\n");
        return 1;
    }
    for (const char* folder : {"image", "se", "bgm"}) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(outDir) / folder, ec);
        if (ec) {
            std::fprintf(stderr, "potemaru-mediagen: %s/%s: %s\n", outDir.c_str(), folder, ec.message().c_str());
            return 1;
        }
    }

    std::atomic<size_t> next{0};
    std::mutex lock;
    std::vector<std::string> notes(files.size()), errors;
    auto work = [&] {
        for (size_t i; (i = next++) < files.size();) {
            std::string error;
            bool ok;
            try {
                ok = files[i].make(outDir + "/" + files[i].path, &notes[i], &error);
            } catch (const std::exception& e) {
                ok = false;
                error = e.what();
            }
            if (!ok) {
                std::lock_guard<std::mutex> guard(lock);
                errors.push_back(files[i].path + ": " + error);
            }
        }
    };
    std::thread helper(work);
    work();
    helper.join();

    for (const std::string& e : errors) std::fprintf(stderr, "potemaru-mediagen: %s\n", e.c_str());
    if (!errors.empty()) return 1;
    if (verbose) {
        for (size_t i = 0; i < files.size(); ++i)
            std::printf("%-28s %s\n", files[i].path.c_str(), notes[i].c_str());
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf("%zu files in %.1f s\n", files.size(), seconds);
    }
    return 0;
}

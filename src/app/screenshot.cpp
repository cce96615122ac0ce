// The screenshot key: the numbered pictures and their counter file.
#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/game.h"
#include "app/kept_files.h"
#include "platform/files/player_files.h"
#include "platform/lib.h"
#include "platform/winapi.h"
#include "text/sjis.h"

namespace {

const char SCREENSHOT_FOLDER[] = "スクリーンショット";
const char COUNTER_FILE[] = "data.dat";

// data.dat's four bytes, little-endian, written whole or not at all.
bool SaveCounter(int32_t value, int replace) {
    const auto v = static_cast<uint32_t>(value);
    const unsigned char bytes[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                    static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    return SaveFile(COUNTER_FILE, bytes, sizeof bytes, replace) == 0;
}

// The number after n; after the largest it starts again at 1.
int32_t NextCounter(int32_t n) { return n == INT32_MAX ? 1 : n + 1; }

void FormatScreenshotName(char (&name)[100], int32_t n) {
    std::snprintf(name, sizeof name, "%s\\%d.png", SCREENSHOT_FOLDER, n);
}

// The numbers that FormatScreenshotName's names in the folder stand for,
// sorted, from one listing of it.
std::vector<int32_t> TakenNumbers() {
    std::vector<int32_t> taken;
    DIR* folder = opendir(sjis::NativePath(SCREENSHOT_FOLDER).c_str());
    if (!folder) return taken;
    while (const dirent* entry = readdir(folder)) {
        const char* end = entry->d_name + std::strlen(entry->d_name);
        int32_t n;
        const auto [rest, parsed] = std::from_chars(entry->d_name, end, n);
        if (parsed == std::errc() && entry->d_name[0] != '0' && std::string_view(rest, end - rest) == ".png")
            taken.push_back(n);
    }
    closedir(folder);
    std::sort(taken.begin(), taken.end());
    return taken;
}

}  // namespace

// data.dat holds the number of the next screenshot. Missing, it is created
// holding 1; shorter than 4 bytes, holding a number below 1, or impossible
// to read or create (said on stderr), it counts as 1.
void LoadScreenshotCounter() {
    FILE* f = OpenFileToRead(COUNTER_FILE);
    if (!f && errno == ENOENT && SaveCounter(screenshotCounter, 0)) f = OpenFileToRead(COUNTER_FILE);
    if (!f) {
        std::fprintf(stderr, "potemaru: cannot read or create %s (%s); the screenshots count from %d\n", COUNTER_FILE,
                     FileError(), screenshotCounter);
        return;
    }
    char bytes[4];
    const size_t got = std::fread(bytes, 1, sizeof bytes, f);
    std::fclose(f);
    screenshotCounter = ReadCounterBytes(std::string_view(bytes, got), screenshotCounter);
}

void EnsureScreenshotFolder() {
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA(SCREENSHOT_FOLDER, &data);
    bool present = false;
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (data.dwFileAttributes == FILE_ATTRIBUTE_DIRECTORY &&
                std::string_view(data.cFileName) == SCREENSHOT_FOLDER)
                present = true;
        } while (FindNextFileA(search, &data));
    }
    if (!present) CreateDirectoryA(SCREENSHOT_FOLDER, nullptr);
    FindClose(search);
    RemoveUnfinishedFiles(SCREENSHOT_FOLDER);
}

// Saves the back buffer as the next numbered picture. A number whose name is
// taken is passed over, so no picture is ever overwritten. A picture that
// cannot be written is named on stderr with the reason, and the counter stays.
ScreenshotSaved SaveScreenshot() {
    constexpr int MAX_TRIES = 100000;
    char name[100];
    int32_t n = screenshotCounter;
    FormatScreenshotName(name, n);
    if (GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES) {
        // Taken: one listing of the folder, not one a number, finds the next free one.
        const std::vector<int32_t> taken = TakenNumbers();
        for (int tries = 1; std::binary_search(taken.begin(), taken.end(), n) && tries < MAX_TRIES; ++tries)
            n = NextCounter(n);
        FormatScreenshotName(name, n);
    }
    if (SaveScreenRegionToPng(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, name, PNG_LEVEL_DEFAULT) != 0) {
        std::fprintf(stderr, "potemaru: cannot save the screenshot %s (%s)\n", sjis::NativePath(name).c_str(),
                     FileError());
        return {n, false};
    }
    screenshotCounter = NextCounter(n);
    if (!SaveCounter(screenshotCounter, 1))
        std::fprintf(stderr, "potemaru: cannot write %s (%s)\n", COUNTER_FILE, FileError());
    PlaySoundHandle(gameState.screenshotSound, SOUND_PLAY_ONCE, SOUND_FROM_START);
    return {n, true};
}

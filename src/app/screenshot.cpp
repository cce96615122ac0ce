// The screenshot key: the numbered pictures and their counter file.
#include <cstdio>
#include <string_view>

#include "app/game.h"
#include "platform/lib.h"
#include "platform/winapi.h"

namespace {

const char SCREENSHOT_FOLDER[] = "スクリーンショット";
const char COUNTER_FILE[] = "data.dat";

void WriteCounter(FILE* f, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    const unsigned char bytes[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                    static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    std::fwrite(bytes, 1, 4, f);
}

// The number after n; after the largest it starts again at 1.
int32_t NextCounter(int32_t n) { return n == INT32_MAX ? 1 : n + 1; }

bool FileExists(const char* path) {
    WIN32_FIND_DATAA data;
    HANDLE found = FindFirstFileA(path, &data);
    if (found == INVALID_HANDLE_VALUE) return false;
    FindClose(found);
    return true;
}

void FormatScreenshotName(char (&name)[100], int32_t n) {
    std::snprintf(name, sizeof name, "%s\\%d.png", SCREENSHOT_FOLDER, n);
}

}  // namespace

// data.dat holds the number of the next screenshot. Missing, it is created
// holding 1; shorter than 4 bytes, or impossible to create, it counts as 1.
void LoadScreenshotCounter() {
    FILE* f = std::fopen(COUNTER_FILE, "rb");
    if (!f) {
        if (FILE* out = std::fopen(COUNTER_FILE, "wb")) {
            WriteCounter(out, screenshotCounter);
            std::fclose(out);
        }
        f = std::fopen(COUNTER_FILE, "rb");
        if (!f) return;
    }
    unsigned char bytes[4];
    if (std::fread(bytes, 1, 4, f) == 4)
        screenshotCounter = static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                                                 static_cast<uint32_t>(bytes[3]) << 24);
    std::fclose(f);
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
}

// Saves the back buffer as the next numbered picture. A number whose file
// already exists is passed over, so no picture is ever overwritten.
int32_t SaveScreenshot() {
    constexpr int MAX_TRIES = 100000;
    char name[100];
    FormatScreenshotName(name, screenshotCounter);
    bool taken = FileExists(name);
    for (int tries = 1; taken && tries < MAX_TRIES; ++tries) {
        screenshotCounter = NextCounter(screenshotCounter);
        FormatScreenshotName(name, screenshotCounter);
        taken = FileExists(name);
    }
    const int32_t saved =
        !taken && SaveScreenRegionToPng(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, name, -1) == 0 ? screenshotCounter : 0;
    screenshotCounter = NextCounter(screenshotCounter);
    if (FILE* f = std::fopen(COUNTER_FILE, "wb")) {
        WriteCounter(f, screenshotCounter);
        std::fclose(f);
    }
    PlaySoundHandle(gameState.screenshotSound, 1, 1);
    return saved;
}


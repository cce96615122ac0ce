// The entry: start-up, the frame loop with the scene dispatch, the
// screenshot key and its counter file, and the end.
#include <cstdio>
#include <string_view>

#include "app/game.h"
#include "app/scenes.h"
#include "platform/lib.h"
#include "platform/winapi.h"

#ifndef POTEMARU_ARCHIVE_KEY
#error "POTEMARU_ARCHIVE_KEY is a build setting"
#endif

namespace {

const char SCREENSHOT_SOUND[] = "media\\se\\se_zuvorin_onepoint09.wav";
const char SCREENSHOT_FOLDER[] = "スクリーンショット";
const char COUNTER_FILE[] = "data.dat";

// Each scene's functions take that scene's record; the table calls them all
// through one signature.
using SceneFn = void (*)(SceneRecords&);
template <auto Fn, auto Record>
void Call(SceneRecords& scenes) {
    Fn(scenes.*Record);
}
#define LOGO(fn) Call<fn, &SceneRecords::logo>
#define TITLE(fn) Call<fn, &SceneRecords::title>
#define PLAY(fn) Call<fn, &SceneRecords::play>
#define RESULT(fn) Call<fn, &SceneRecords::result>
#define STAFF(fn) Call<fn, &SceneRecords::staff>

struct SceneRow {
    SceneFn steps[8];  // by subState; none: only the draw runs
    int releaseStep;
    SceneFn draw;
};

// The scene dispatch, by SceneId.
const SceneRow SCENES[] = {
    {{LOGO(LogoLoad), LOGO(LogoPlaySound), LOGO(LogoFadeIn), LOGO(LogoHold), LOGO(LogoFadeOut),
      LOGO(LogoRelease)},
     5, LOGO(LogoDraw)},
    {{TITLE(TitleLoad), TITLE(TitleStartMusic), TITLE(TitleFadeIn), TITLE(TitleWaitEnter),
      TITLE(TitleMenu), TITLE(TitleFadeOut), TITLE(TitleRelease)},
     6, TITLE(TitleDraw)},
    {{PLAY(PlayLoad), PLAY(PlayStartMusic), PLAY(PlayFadeIn), PLAY(PlayNextDraw), PLAY(SlotStep),
      PLAY(CardsTurnStep), PLAY(PlayFadeOut), PLAY(PlayRelease)},
     7, PLAY(PlayDraw)},
    {{RESULT(ResultLoad), RESULT(ResultStartMusic), RESULT(ResultFadeIn), RESULT(ResultWaitEnter),
      RESULT(ResultFadeOut), RESULT(ResultRelease)},
     5, RESULT(ResultDraw)},
    {{STAFF(StaffLoad), STAFF(StaffStartMusic), STAFF(StaffFadeIn), STAFF(StaffScroll),
      STAFF(StaffFadeOut), STAFF(StaffRelease)},
     5, STAFF(StaffDraw)},
};

int LoadScreenshotSound() { return LoadSoundFile(SCREENSHOT_SOUND, 3, -1); }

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

void RunFrameBody(SceneRecords& scenes) {
    gameState.frameCounter = static_cast<int32_t>(static_cast<uint32_t>(gameState.frameCounter) + 1);
    const SceneRow& row = SCENES[SceneId];
    const int step = gameState.subState;
    if (step >= 0 && step < 8 && row.steps[step]) {
        row.steps[step](scenes);
        if (step == row.releaseStep) gameState.screenshotSound = LoadScreenshotSound();
    }
    row.draw(scenes);
    if (gameState.keyHoldFrames[KEY_F5] == 1) SaveScreenshot();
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
void SaveScreenshot() {
    constexpr int MAX_TRIES = 100000;
    char name[100];
    FormatScreenshotName(name, screenshotCounter);
    bool taken = FileExists(name);
    for (int tries = 1; taken && tries < MAX_TRIES; ++tries) {
        screenshotCounter = NextCounter(screenshotCounter);
        FormatScreenshotName(name, screenshotCounter);
        taken = FileExists(name);
    }
    if (!taken) SaveScreenRegionToPng(0, 0, 640, 480, name, -1);
    screenshotCounter = NextCounter(screenshotCounter);
    if (FILE* f = std::fopen(COUNTER_FILE, "wb")) {
        WriteCounter(f, screenshotCounter);
        std::fclose(f);
    }
    PlaySoundHandle(gameState.screenshotSound, 1, 1);
}

int GameMain(const FrameHooks* hooks) {
    const int answer = MessageBoxA(nullptr, "ウィンドウモードで起動しますか？", "起動方法の選択",
                                   MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL) return 0;
    if (answer == IDYES) ChangeWindowMode(1);
    SetRunWhileInactive(1);
    SetLogFileOutput(0);
    SetWindowTitle("ぽてまるぺあ");
    SetWindowIconId(1);
    if (InitLibrary() != 0) {
        std::fprintf(stderr, "potemaru: cannot start: %s\n", LibraryError());
        return 1;
    }
    if (SetDrawTarget(-2) != 0) {
        EndLibrary();
        std::fprintf(stderr, "potemaru: cannot start: no back buffer to draw to\n");
        return 1;
    }
    EnableArchiveLookup(1);
    SetArchiveExtension("pack");
    SetArchiveKey(POTEMARU_ARCHIVE_KEY);
    gameState.screenshotSound = LoadScreenshotSound();
    LoadScreenshotCounter();
    EnsureScreenshotFolder();

    static SceneRecords scenes;  // large; the load step of each scene sets it
    while (FlipScreen() == 0 && WaitFrame() && ProcessWindowMessages() == 0 && ClearDrawTarget() == 0 &&
           UpdateKeyHoldFrames() == 0 && gameState.keyHoldFrames[KEY_ESCAPE] < KEY_HOLD_LONG &&
           AdvanceFrameWindow()) {
        const int dispatched = SceneId;
        RunFrameBody(scenes);
        if (hooks) hooks->afterFrameBody(scenes, dispatched, hooks->user);
    }
    EndLibrary();
    return 0;
}

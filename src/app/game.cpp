// The entry: start-up, the frame loop with the scene dispatch, and the end.
#include <getopt.h>

#include <cstdio>

#include "app/game.h"
#include "app/scenes.h"
#include "media/files.h"
#include "platform/files/player_files.h"
#include "platform/lib.h"
#include "platform/winapi.h"

#ifndef POTEMARU_ARCHIVE_KEY
#error "POTEMARU_ARCHIVE_KEY is a build setting"
#endif

namespace {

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

// Each scene starts at its load step, where EndScene leaves subState.
static_assert(LOGO_LOAD == SCENE_FIRST_STEP && TITLE_LOAD == SCENE_FIRST_STEP && PLAY_LOAD == SCENE_FIRST_STEP &&
              RESULT_LOAD == SCENE_FIRST_STEP && STAFF_LOAD == SCENE_FIRST_STEP);

// The game scene has the most steps.
constexpr int MAX_STEPS = PLAY_RELEASE + 1;

struct SceneRow {
    SceneFn steps[MAX_STEPS];  // by subState; none: only the draw runs
    int releaseStep;
    SceneFn draw;
    SceneFn keys;  // run before each step: keys of the scene's own beside the people's; mostly none
};

// The scene dispatch, by SceneId.
const SceneRow SCENES[] = {
    {{LOGO(LogoLoad), LOGO(LogoPlaySound), LOGO(LogoFadeIn), LOGO(LogoHold), LOGO(LogoFadeOut),
      LOGO(LogoRelease)},
     LOGO_RELEASE, LOGO(LogoDraw), nullptr},
    {{TITLE(TitleLoad), TITLE(TitleStartMusic), TITLE(TitleFadeIn), TITLE(TitleWaitEnter),
      TITLE(TitleMenu), TITLE(TitleFadeOut), TITLE(TitleRelease)},
     TITLE_RELEASE, TITLE(TitleDraw), nullptr},
    {{PLAY(PlayLoad), PLAY(PlayStartMusic), PLAY(PlayFadeIn), PLAY(PlayNextDraw), PLAY(SlotStep),
      PLAY(CardsTurnStep), PLAY(PlayFadeOut), PLAY(PlayRelease)},
     PLAY_RELEASE, PLAY(PlayDraw), PLAY(PlayComputerKeys)},
    {{RESULT(ResultLoad), RESULT(ResultStartMusic), RESULT(ResultFadeIn), RESULT(ResultWaitEnter),
      RESULT(ResultFadeOut), RESULT(ResultRelease)},
     RESULT_RELEASE, RESULT(ResultDraw), nullptr},
    {{STAFF(StaffLoad), STAFF(StaffStartMusic), STAFF(StaffFadeIn), STAFF(StaffScroll),
      STAFF(StaffFadeOut), STAFF(StaffRelease)},
     STAFF_RELEASE, STAFF(StaffDraw), nullptr},
};

int LoadScreenshotSound() { return LoadSoundFile(SE_SCREENSHOT, SOUND_BUFFERS, SOUND_NOT_SHARED); }

// A picture that could not be saved says so, as one saved does.
void NoteScreenshot(ScreenshotSaved shot) {
    char note[64];
    std::snprintf(note, sizeof note, shot.saved ? Tr("%d.png を保存しました") : Tr("%d.png を保存できませんでした"),
                  shot.number);
    ShowNote(note);
}

void RunFrameBody(SceneRecords& scenes) {
    gameState.frameCounter = static_cast<int32_t>(static_cast<uint32_t>(gameState.frameCounter) + 1);
    NetFrameKeys(scenes);
    OverlayKeys();
    const SceneRow& row = SCENES[SceneId];
    const int step = gameState.subState;
    if (!GamePaused() && step >= 0 && step < MAX_STEPS && row.steps[step]) {
        if (row.keys) row.keys(scenes);
        row.steps[step](scenes);
        if (step == row.releaseStep) gameState.screenshotSound = LoadScreenshotSound();
    }
    row.draw(scenes);
    if (KeyPressed(KEY_F5)) NoteScreenshot(SaveScreenshot());
    NetFrameDone(scenes);
}

}  // namespace

bool ChooseDisplay(DisplayChoice chosen, DisplayChoice* display) {
    if (*display != DISPLAY_ASK && *display != chosen) return false;
    *display = chosen;
    return true;
}

std::string RefusedOption(char** argv) {
    // A short option may stand in a cluster: only its letter is known.
    if (optopt > 0 && optopt < 256) return {'-', static_cast<char>(optopt)};
    return argv[optind - 1];
}

int GameMain(const FrameHooks* hooks, DisplayChoice display) {
    LoadLanguage();
    int answer = display == DISPLAY_WINDOW ? IDYES : IDNO;
    if (display == DISPLAY_ASK) {
        SetQuestionButtons(Tr("はい"), Tr("いいえ"), Tr("キャンセル"));
        answer = MessageBoxA(nullptr, Tr("ウィンドウモードで起動しますか？"), Tr("起動方法の選択"),
                             MB_YESNOCANCEL | MB_ICONQUESTION);
    }
    if (answer == IDCANCEL) return 0;
    if (answer == IDYES) ChangeWindowMode(WINDOW_MODE_WINDOWED);
    SetRunWhileInactive(FLAG_ON);
    SetLogFileOutput(FLAG_OFF);
    SetWindowTitle("ぽてまるぺあ");
    SetWindowIconId(WINDOW_ICON_GAME);
    if (InitLibrary() != 0) {
        std::fprintf(stderr, "potemaru: cannot start: %s\n", LibraryError());
        return 1;
    }
    if (SetDrawTarget(DRAW_TARGET_BACK_BUFFER) != 0) {
        EndLibrary();
        std::fprintf(stderr, "potemaru: cannot start: no back buffer to draw to\n");
        return 1;
    }
    EnableArchiveLookup(FLAG_ON);
    SetArchiveExtension("pack");
    SetArchiveKey(POTEMARU_ARCHIVE_KEY);
    gameState.screenshotSound = LoadScreenshotSound();
    LoadSoundSettings();
    // What writes cut short by a kill left beside data.dat and Slot.txt.
    RemoveUnfinishedFiles(".");
    LoadScreenshotCounter();
    EnsureScreenshotFolder();

    static SceneRecords scenes;  // large; the load step of each scene sets it
    while (FlipScreen() == 0 && WaitFrame() && ProcessWindowMessages() == 0 && NetWaitFrame(scenes) &&
           ClearDrawTarget() == 0 &&
           UpdateKeyHoldFrames() == 0 && UpdateMouse() == 0 && gameState.keyHoldFrames[KEY_ESCAPE] < KEY_HOLD_LONG &&
           AdvanceFrameWindow()) {
        const int dispatched = SceneId;
        RunFrameBody(scenes);
        if (hooks) hooks->afterFrameBody(scenes, dispatched, hooks->user);
        DrawOverlay(scenes);
        if (hooks && hooks->afterOverlay) hooks->afterOverlay(hooks->user);
    }
    NetCloseRoom();
    EndLibrary();
    return 0;
}

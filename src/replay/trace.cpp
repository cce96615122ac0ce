/*
 * Builds one JSON object per call in pieces: WriteTraceLine opens it with the fields common to all
 * scenes, at most one scene writer adds a nested object, and a brace and newline close it. Each
 * piece after the opening brings its own leading comma, so a piece can be left out and the line
 * stays valid JSON. The common fields come from the global game state, the nested ones from the
 * records passed in.
 */
#include "replay/trace.h"

#include "app/state.h"
#include "app/scenes.h"

namespace {

// Must follow an earlier member of the open object, because it starts with a comma. Values 3, 0, 7
// named reels give ,"reels":[3,0,7] and a count of 0 gives an empty array.
void WriteInts(FILE* out, const char* name, const int32_t* values, int count) {
    std::fprintf(out, ",\"%s\":[", name);
    for (int i = 0; i < count; ++i) std::fprintf(out, i ? ",%d" : "%d", values[i]);
    std::fputc(']', out);
}

void WriteLogo(FILE* out, const LogoScene& s) {
    // Nine significant digits are enough to read back the same float, so traces can be compared
    // exactly.
    std::fprintf(out, ",\"logo\":{\"fade\":%.9g,\"image\":%d,\"sound\":%d}", s.fade, s.logoImage, s.effectSound);
}

// The board is written in board order, row by row: [value, state] pairs.
void WriteGame(FILE* out, const PlayScene& s) {
    std::fputs(",\"game\":{\"board\":[", out);
    // x + y is 0 only for the first cell, the one pair that takes no comma before it.
    for (int y = 0; y < BOARD_ROWS; ++y)
        for (int x = 0; x < BOARD_COLUMNS; ++x)
            std::fprintf(out, x + y ? ",[%d,%d]" : "[%d,%d]", s.board.cells[x][y].value, s.board.cells[x][y].state);
    std::fprintf(out, "],\"cursor\":[%d,%d],\"player\":%d,\"draws\":%d,\"mult\":%d,\"flip\":%d", s.board.cursorX,
                 s.board.cursorY, s.currentPlayer, s.drawsLeft, s.multiplier, s.board.flipCount);
    WriteInts(out, "reels", s.slot.reels, REEL_COUNT);
    std::fprintf(out, ",\"stopped\":%d,\"outcome\":%d,\"fade\":%.9g", s.slot.reelsStopped, s.slot.outcome, s.fade);
    WriteInts(out, "weights", s.slot.weights, SLOT_WEIGHT_COUNT);
    WriteInts(out, "pairs", s.board.pairAvailable, PAIR_COUNT);
    std::fputc('}', out);
}

void WriteTitle(FILE* out, const TitleScene& s) {
    std::fprintf(out, ",\"title\":{\"fade\":%.9g,\"cursor\":%d,\"startGame\":%d,\"showStaff\":%d}", s.fade,
                 s.cursor, s.startGame, s.showStaff);
}

// ResultDraw fills rank and lineY, not the scene's steps, and only for the first playerCount
// players; all four entries are written regardless.
void WriteResult(FILE* out, const ResultScene& s) {
    std::fprintf(out, ",\"result\":{\"fade\":%.9g", s.fade);
    WriteInts(out, "rank", s.rank, 4);
    WriteInts(out, "lineY", s.lineY, 4);
    std::fputc('}', out);
}

void WriteStaff(FILE* out, const StaffScene& s) {
    std::fprintf(out, ",\"staff\":{\"fade\":%.9g,\"scrollY\":%.9g}", s.fade, s.scrollY);
}

}  // namespace

void WriteTraceLine(FILE* out, uint64_t ms, int ran, const SceneRecords& scenes) {
    std::fprintf(out, "{\"frame\":%d,\"ms\":%llu,\"scene\":%d,\"sub\":%d,\"ran\":%d,\"players\":%d",
                 gameState.frameCounter, static_cast<unsigned long long>(ms), SceneId, gameState.subState,
                 ran, playerCount);
    WriteInts(out, "scores", gameState.scores, 4);
    std::fprintf(out, ",\"shots\":%d", screenshotCounter);
    // Only in frames where the pointer did something.
    if (gameState.mouseMoved || gameState.mouseClicked)
        std::fprintf(out, ",\"mouse\":{\"x\":%d,\"y\":%d,\"moved\":%d,\"click\":%d}", gameState.mouseX,
                     gameState.mouseY, gameState.mouseMoved, gameState.mouseClicked);
    // The record of the scene that ran, as its step left it.
    switch (ran) {
        case SCENE_LOGO: WriteLogo(out, scenes.logo); break;
        case SCENE_TITLE: WriteTitle(out, scenes.title); break;
        case SCENE_GAME: WriteGame(out, scenes.play); break;
        case SCENE_RESULT: WriteResult(out, scenes.result); break;
        case SCENE_STAFF: WriteStaff(out, scenes.staff); break;
        // The line then keeps just the common fields.
        default: break;
    }
    std::fputs("}\n", out);
}

#include "replay/trace.h"

#include "app/game.h"
#include "app/scenes.h"

namespace {

void WriteInts(FILE* out, const char* name, const int32_t* values, int count) {
    std::fprintf(out, ",\"%s\":[", name);
    for (int i = 0; i < count; ++i) std::fprintf(out, i ? ",%d" : "%d", values[i]);
    std::fputc(']', out);
}

void WriteLogo(FILE* out, const LogoScene& s) {
    std::fprintf(out, ",\"logo\":{\"fade\":%.9g,\"image\":%d,\"sound\":%d}", s.fade, s.logoImage, s.effectSound);
}

}  // namespace

void WriteTraceLine(FILE* out, uint64_t ms, int ran, const SceneRecords& scenes) {
    std::fprintf(out, "{\"frame\":%d,\"ms\":%llu,\"scene\":%d,\"sub\":%d,\"ran\":%d,\"players\":%d",
                 gameState.frameCounter, static_cast<unsigned long long>(ms), SceneId, gameState.subState,
                 ran, playerCount);
    WriteInts(out, "scores", gameState.scores, 4);
    std::fprintf(out, ",\"shots\":%d", screenshotCounter);
    // The record of the scene that ran, as its step left it.
    switch (ran) {
        case SCENE_LOGO: WriteLogo(out, scenes.logo); break;
        default: break;
    }
    std::fputs("}\n", out);
}

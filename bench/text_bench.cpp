// Text costs, headless: drawing the play screen's texts once their glyphs
// are cached, and creating a size-158 font with its first text.
//
//   bench_text [FRAMES] [PNG]
//
// Prints milliseconds of the thread's CPU time (other programs on a busy
// machine do not count), as medians and the slowest run; with PNG, saves the
// last play-screen frame there for a look.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/capture.h"
#include "platform/core.h"
#include "platform/lib.h"

namespace {

const char FACE[] = "HG創英角ﾎﾟｯﾌﾟ体";
const int COLORS[4][3] = {{255, 128, 255}, {0, 255, 255}, {0, 255, 0}, {255, 255, 0}};

int Font(int size) {
    return CreateFontToHandle(FACE, size, FONT_THICKNESS_DEFAULT, FONT_TYPE_ANTIALIASED_EDGE, FONT_CHARSET_DEFAULT,
                              FONT_EDGE_DEFAULT, FONT_UPRIGHT, FONT_NEW_HANDLE);
}

uint32_t Color(int player) { return MakeColor(COLORS[player][0], COLORS[player][1], COLORS[player][2]); }

// The thread's CPU time in milliseconds (<chrono> does not build with the
// Shift-JIS execution character set).
double Now() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

struct Stats {
    double median, slowest;
};
Stats Summarise(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

// The play screen's texts as the game scene draws them, with the widths it
// takes for centring and right-aligning.
void DrawPlayTexts(int hudFont, int cardFont) {
    const uint32_t red = MakeColor(255, 0, 0);
    char text[32];
    DrawTextWithFont(640 - TextWidthWithFont("TURN:1P", 7, hudFont, TEXT_HORIZONTAL), 0, "TURN:1P", Color(0), hudFont,
                     red, TEXT_HORIZONTAL);
    for (int i = 0; i < 40; ++i) {
        const int n = i % 20 + 1;
        std::snprintf(text, sizeof text, "%02d", n);
        const int x = i % 10, y = i / 10;
        DrawTextWithFont(64 * x + 32 - TextWidthWithFont(text, 2, cardFont, TEXT_HORIZONTAL) / 2, 72 * y + 100, text,
                         Color((n + 3) % 4), cardFont, red, TEXT_HORIZONTAL);
    }
    const int scores[4] = {120, 42, 0, 1234};
    for (int p = 0; p < 4; ++p) {
        std::snprintf(text, sizeof text, "%dP:%04d", p + 1, scores[p]);
        const int x = p % 2 ? FormattedTextWidthWithFont(hudFont, "%dP:%04d ", p, scores[p - 1]) : 0;
        DrawTextWithFont(x, p < 2 ? 380 : 430, text, Color(p), hudFont, red, TEXT_HORIZONTAL);
    }
    std::snprintf(text, sizeof text, "得点:%02d倍", 2);
    DrawTextWithFont(640 - TextWidthWithFont(text, 9, hudFont, TEXT_HORIZONTAL), 380, text, Color(0), hudFont, red,
                     TEXT_HORIZONTAL);
    std::snprintf(text, sizeof text, "残り:%02d回", 1);
    DrawTextWithFont(640 - TextWidthWithFont(text, 9, hudFont, TEXT_HORIZONTAL), 430, text, Color(0), hudFont, red,
                     TEXT_HORIZONTAL);
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    const char* png = argc > 2 ? argv[2] : nullptr;
    double start = Now();
    if (InitLibrary() != 0 || SetDrawTarget(DRAW_TARGET_BACK_BUFFER) != 0) {
        std::fprintf(stderr, "bench_text: the library does not start: %s\n", LibraryError());
        return 1;
    }
    std::printf("InitLibrary (fontconfig, the default font): %.2f ms\n", Now() - start);

    // The results heading: a new font of size 158 and its first text.
    const auto heading = [] {
        const int f = Font(158);
        DrawTextWithFont(320 - TextWidthWithFont("結果発表", TEXT_WHOLE, f, TEXT_HORIZONTAL) / 2, 0, "結果発表",
                         MakeColor(255, 255, 0), f, MakeColor(255, 0, 0), TEXT_HORIZONTAL);
        BackBufferPixels();  // the drawing is composed when looked at
    };
    start = Now();
    heading();
    std::printf("size-158 font and its first text, first in the process: %.2f ms\n", Now() - start);
    std::vector<double> creates;
    for (int i = 0; i < 20; ++i) {
        DeleteAllFonts();
        start = Now();
        heading();
        creates.push_back(Now() - start);
    }
    const Stats create = Summarise(creates);
    std::printf("size-158 font and its first text, again (20 runs): median %.2f ms, slowest %.2f ms\n",
                create.median, create.slowest);

    DeleteAllFonts();
    const int hudFont = Font(50), cardFont = Font(64);
    ClearDrawTarget();
    DrawPlayTexts(hudFont, cardFont);  // renders and caches the glyphs
    std::vector<double> draws;
    for (int i = 0; i < frames; ++i) {
        core::ForgetFrames();  // composed whole, as a frame that differs from the last
        ClearDrawTarget();
        start = Now();
        DrawPlayTexts(hudFont, cardFont);
        BackBufferPixels();
        draws.push_back(Now() - start);
    }
    const Stats draw = Summarise(draws);
    std::printf("play-screen texts, glyphs cached (%d frames): median %.3f ms, slowest %.3f ms\n", frames,
                draw.median, draw.slowest);
    if (png && SaveBackBufferPng(png) != 0) std::fprintf(stderr, "bench_text: cannot write %s\n", png);
    EndLibrary();
    return 0;
}

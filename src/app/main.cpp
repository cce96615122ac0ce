// potemaru: the game in a window, with sound.
//
//   potemaru [--window | --fullscreen]
#include <cstdio>

#include "app/game.h"

int main(int argc, char** argv) {
    DisplayChoice display = DISPLAY_ASK;
    for (int i = 1; i < argc; ++i) {
        if (!ParseDisplayOption(argv[i], &display)) {
            std::fprintf(stderr, "usage: potemaru [--window | --fullscreen]\n");
            return 2;
        }
    }
    return GameMain(nullptr, display);
}

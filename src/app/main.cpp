// potemaru: the game in a window, with sound.
//
//   potemaru [--window | --fullscreen]
//   potemaru --help | --version
//
// A wrong command line is refused in one line on stderr with status 2.
#include <getopt.h>

#include <cstdio>

#include "app/game.h"

#ifndef POTEMARU_VERSION
#error "POTEMARU_VERSION is a build setting"
#endif

namespace {

// fputs adds no newline, so the text ends with its own.
const char HELP[] =
    "usage: potemaru [--window | --fullscreen]\n"
    "       potemaru --help | --version\n"
    "Plays the memory card game for one to four players. It first asks whether\n"
    "to play in a window; either option answers beforehand.\n"
    "  --window      start in a window\n"
    "  --fullscreen  start in full screen\n"
    "  --help        print this help and exit\n"
    "  --version     print the version and exit\n"
    "The keys are in the manual page, potemaru(6), and on F1 in the game.\n";

// what and arg are printed with nothing between them, so what brings its own trailing space.
int Refuse(const char* what, const char* arg) {
    std::fprintf(stderr, "potemaru: %s%s (see potemaru --help)\n", what, arg);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // From 256 up, so that no value collides with a short option's character; RefusedOption counts
    // on this.
    enum { OPT_WINDOW = 256, OPT_FULLSCREEN, OPT_HELP, OPT_VERSION };
    // The null flag makes getopt_long return the fourth field; the zero entry ends the table.
    const option options[] = {
        {"window", no_argument, nullptr, OPT_WINDOW},
        {"fullscreen", no_argument, nullptr, OPT_FULLSCREEN},
        {"help", no_argument, nullptr, OPT_HELP},
        {"version", no_argument, nullptr, OPT_VERSION},
        {nullptr, 0, nullptr, 0},
    };
    DisplayChoice display = DISPLAY_ASK;
    opterr = 0;  // the refusals below say it in our words
    // The short option string is empty, so every "-x" ends in the default case.
    for (int c; (c = getopt_long(argc, argv, "", options, nullptr)) != -1;) {
        switch (c) {
            case OPT_WINDOW:
            case OPT_FULLSCREEN:
                if (!ChooseDisplay(c == OPT_WINDOW ? DISPLAY_WINDOW : DISPLAY_FULL_SCREEN, &display))
                    return Refuse("--window and --fullscreen cannot go together", "");
                break;
            // Options act in the order they are met: "--help --bogus" prints the help and returns
            // 0, "--bogus --help" is refused.
            case OPT_HELP:
                std::fputs(HELP, stdout);
                return 0;
            case OPT_VERSION:
                std::puts("potemaru " POTEMARU_VERSION);
                return 0;
            default:
                // The temporary string lives until Refuse has returned, so its c_str() stays valid
                // for the printing.
                return Refuse("unknown option ", RefusedOption(argv).c_str());
        }
    }
    // optind now stands at the first argument that is no option; the game takes none.
    if (optind < argc) return Refuse("unexpected argument ", argv[optind]);
    return GameMain(nullptr, display);
}

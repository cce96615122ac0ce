// Preloaded into a program by scripts/measure-window: at the program's first
// SDL_RenderPresent it writes the milliseconds since FIRST_PICTURE_FROM (the
// CLOCK_REALTIME nanoseconds at which the script started the program) to the
// file FIRST_PICTURE_FILE.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer) {
    using Present = void (*)(SDL_Renderer*);
    static const auto next = reinterpret_cast<Present>(dlsym(RTLD_NEXT, "SDL_RenderPresent"));
    static bool done = false;
    next(renderer);
    if (done) return;
    done = true;
    const char* from = std::getenv("FIRST_PICTURE_FROM");
    const char* path = std::getenv("FIRST_PICTURE_FILE");
    if (!from || !path) return;
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const double ms = (static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec) - std::atof(from)) / 1e6;
    if (FILE* f = std::fopen(path, "w")) {
        std::fprintf(f, "%.1f\n", ms);
        std::fclose(f);
    }
}

// Text: fonts and the on-screen console. Not built yet: every operation gives
// its failure result.
#include "core.h"
#include "lib.h"

bool core::TextStart(std::string*) { return true; }
void core::TextStop() {}
void core::ConsoleDraw() {}

int CreateFontToHandle(const char*, int, int, int, int, int, int, int) { return -1; }
int DrawTextWithFont(int, int, const char*, uint32_t, int, uint32_t, int) { return -1; }
int TextWidthWithFont(const char*, int, int, int) { return -1; }
int FormattedTextWidthWithFont(int, const char*, ...) { return -1; }
int DebugPrint(const char*, ...) { return 0; }
int DeleteAllFonts() { return core::running ? 0 : -1; }

// The on-screen console: DebugPrint appends to it, FlipScreen draws it over
// every frame in the default font, white on a black edge, from the top-left
// corner down. The newest lines stay; older ones scroll off the top.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core.h"
#include "platform/lib.h"
#include "platform/text/font.h"
#include "text/sjis.h"

namespace {

constexpr int LINE_HEIGHT = font::DEFAULT_SIZE + 2 * font::DEFAULT_EDGE;
constexpr size_t MAX_LINES = SCREEN_HEIGHT / LINE_HEIGHT;
// Longer lines run off the screen's right edge anyway.
constexpr size_t MAX_LINE_BYTES = 1024;

// The last line is the one being written; a line feed starts the next.
std::vector<std::string> lines;

// Appends text without line feeds to the current line, up to its limit and
// never splitting a double-byte character.
void AppendToLine(const char* text, size_t n) {
    std::string& line = lines.back();
    size_t take = 0;
    while (take < n) {
        char32_t cp;
        const size_t used = sjis::DecodeChar(text + take, n - take, &cp);
        if (line.size() + take + used > MAX_LINE_BYTES) break;
        take += used;
    }
    line.append(text, take);
}

}  // namespace

int DebugPrint(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (written <= 0) return 0;
    if (lines.empty()) lines.emplace_back();
    // A line feed byte is never the second byte of a Shift-JIS character.
    const char* p = text;
    for (const char* feed; (feed = std::strchr(p, '\n')) != nullptr; p = feed + 1) {
        AppendToLine(p, static_cast<size_t>(feed - p));
        lines.emplace_back();
    }
    AppendToLine(p, std::strlen(p));
    if (lines.size() > MAX_LINES) lines.erase(lines.begin(), lines.end() - MAX_LINES);
    return 0;
}

void core::ConsoleDraw() {
    if (lines.empty()) return;
    // Unblended and at full brightness, leaving the game's draw state as it was.
    const DrawState saved = drawState;
    drawState = DrawState();
    const uint32_t white = MakeColor(255, 255, 255), black = MakeColor(0, 0, 0);
    int y = 0;
    for (const std::string& line : lines) {
        DrawTextWithFont(0, y, line.c_str(), white, font::DefaultFontHandle(), black, 0);
        y += LINE_HEIGHT;
    }
    drawState = saved;
}

void core::ConsoleClear() { lines.clear(); }

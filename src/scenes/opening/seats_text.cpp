/*
 * Parses line by line straight into the caller's SeatChoice: a line that fits replaces its value,
 * so the last one wins, and what no good line names stays as it was.
 */
#include "scenes/opening/seats_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/state.h"

namespace {

// One line of Seats.txt into seats; false when it says nothing that fits.
bool ReadSeatsLine(const char* line, SeatChoice& seats) {
    int value;
    char kinds[8];
    if (std::sscanf(line, "strength %d", &value) == 1) {
        if (value < SEAT_WEAK || value > SEAT_STRONG) return false;
        seats.strength = value;
        return true;
    }
    if (std::sscanf(line, "entry %d %7s", &value, kinds) != 2 || value < 1 || value > MENU_ENTRIES ||
        std::strlen(kinds) != static_cast<size_t>(value) || std::strspn(kinds, "PC") != std::strlen(kinds))
        return false;
    // Cleared first because the loop only sets bits: "entry 3 PCC" gives 6, the computer in seats
    // 1 and 2.
    seats.computers[value - 1] = 0;
    for (int seat = 0; seat < value; ++seat)
        if (kinds[seat] == 'C') seats.computers[value - 1] |= 1 << seat;
    return true;
}

}  // namespace

bool ReadSeatsText(std::string_view text, SeatChoice& seats) {
    bool damaged = false;
    for (size_t start = 0; start < text.size();) {
        // Without a newline find gives npos, and min makes the last line end with the text.
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string line(text.substr(start, end - start));
        start = end + 1;
        if (line.c_str()[std::strspn(line.c_str(), " \t\r\n")] != '\0' && !ReadSeatsLine(line.c_str(), seats))
            damaged = true;
    }
    return damaged;
}

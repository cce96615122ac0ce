// The program's icon, drawn by code so the program carries it without a file:
// a card with a round potato face. The window uses the 48 by 48 rendering;
// the install step writes larger ones for the desktop.
#pragma once

#include <cstdint>
#include <vector>

// size by size pixels of straight (not premultiplied) RGBA, row by row.
std::vector<uint8_t> RenderIcon(int size);

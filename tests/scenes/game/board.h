// Boards for the card game's tests, written as four rows of ten characters:
// '.' an empty cell, a letter a face-down card, an upper-case letter a
// face-up one. A and a carry the number 1, B and b 2, and so on up to t (20).
#pragma once

#include <string>

#include "scenes/game/play.h"

// Fills the board and marks the numbers that stand on it as available.
inline void SetBoard(PlayScene& scene, const char* const (&rows)[BOARD_ROWS]) {
    for (int& available : scene.board.pairAvailable) available = 0;
    for (int y = 0; y < BOARD_ROWS; ++y) {
        for (int x = 0; x < BOARD_COLUMNS; ++x) {
            const char c = rows[y][x];
            CardSlot& cell = scene.board.cells[x][y];
            if (c == '.') {
                cell = {0, CARD_TAKEN};
            } else {
                const bool up = c >= 'A' && c <= 'Z';
                cell = {(up ? c - 'A' : c - 'a') + 1, up ? CARD_UP : CARD_DOWN};
                scene.board.pairAvailable[cell.value - 1] = 1;
            }
        }
    }
}

// The board in the same notation; a card without a number shows as '?'.
inline std::string BoardText(const PlayScene& scene) {
    std::string text;
    for (int y = 0; y < BOARD_ROWS; ++y) {
        for (int x = 0; x < BOARD_COLUMNS; ++x) {
            const CardSlot& cell = scene.board.cells[x][y];
            const bool numbered = cell.value >= 1 && cell.value <= PAIR_COUNT;
            if (cell.state == CARD_TAKEN) text += '.';
            else if (!numbered) text += '?';
            else text += static_cast<char>((cell.state == CARD_UP ? 'A' : 'a') + cell.value - 1);
        }
        if (y + 1 < BOARD_ROWS) text += '/';
    }
    return text;
}

// What breaks the board's invariant, or "" when it holds: every pair still on
// the board (pairAvailable 1) stands on exactly two cards in play and no
// other number does, except a pair just judged a match, which stays on its
// two face-up cards until the closing Enter removes it.
inline std::string BoardFault(const PlayScene& scene) {
    int inPlay[PAIR_COUNT + 1] = {};
    int faceUp[PAIR_COUNT + 1] = {};
    for (const auto& column : scene.board.cells) {
        for (const CardSlot& cell : column) {
            if (cell.state == CARD_TAKEN) continue;
            if (cell.value < 1 || cell.value > PAIR_COUNT) return "a card without a number: " + BoardText(scene);
            inPlay[cell.value] += 1;
            faceUp[cell.value] += cell.state == CARD_UP;
        }
    }
    for (int v = 1; v <= PAIR_COUNT; ++v) {
        const bool judged = inPlay[v] == 2 && faceUp[v] == 2;
        if (scene.board.pairAvailable[v - 1] == 1 ? inPlay[v] != 2 : inPlay[v] != 0 && !judged)
            return "pair " + std::to_string(v) + " on " + std::to_string(inPlay[v]) + " cards: " + BoardText(scene);
    }
    return "";
}

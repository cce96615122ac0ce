/*
 * Keeps, for each menu entry, a bit mask of the seats the computer plays, and one strength shared
 * by all entries. SeatsLoad sets defaults and lets Seats.txt override them; SeatsStep then changes
 * the choice from keys and clicks, and saves it when a frame leaves it different. SeatsApply turns
 * the chosen entry's mask into seatKinds when a game starts. Entry e has only seats 0 to e, so no
 * bit above e gets set.
 */
#include "scenes/opening/seats.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/state.h"
#include "platform/files/player_files.h"
#include "platform/lib.h"
#include "scenes/opening/seats_text.h"

namespace {

const char SEATS_FILE[] = "Seats.txt";

// Beside each entry of the menu, one tag a seat; the hint above the menu.
constexpr int TAG_X = 452;
constexpr int TAG_WIDTH = 46;
constexpr int TAG_TEXT_Y = 7;  // a 16-pixel text in a 30-pixel row
constexpr int HINT_Y = 330;
constexpr int HINT_HEIGHT = 22;

// The hint, by the strength it names; on a touch screen without keys the
// seats and the hint itself are tapped.
const char* const HINT_TEXT[] = {N_("←→: コンピュータの席　C: 強さ（弱い）"), N_("←→: コンピュータの席　C: 強さ（ふつう）"),
                                 N_("←→: コンピュータの席　C: 強さ（強い）")};
const char* const TAP_HINT_TEXT[] = {N_("席をタップ: コンピュータ　ここをタップ: 強さ（弱い）"),
                                     N_("席をタップ: コンピュータ　ここをタップ: 強さ（ふつう）"),
                                     N_("席をタップ: コンピュータ　ここをタップ: 強さ（強い）")};

const char* const PERSON_TAGS[SEAT_COUNT] = {"1P", "2P", "3P", "4P"};
const char COMPUTER_TAG[] = "CPU";

// A mask of 12 (binary 1100) for entry 3 gives seats 2 and 3, tagged 3P and 4P, to the computer.
bool IsComputer(const SeatChoice& seats, int entry, int seat) { return (seats.computers[entry] >> seat & 1) != 0; }

// Left: the first computer seat becomes a person's; Right: the last person's
// seat becomes the computer's, so that the computer fills from the last seat.
void FewerComputers(SeatChoice& seats, int entry) {
    // Mask 12 of entry 3 becomes 8, as seat 2 is the first computer seat. With no computer seat
    // left nothing changes, so SeatsStep neither plays the sound nor saves.
    for (int seat = 0; seat <= entry; ++seat)
        if (IsComputer(seats, entry, seat)) {
            seats.computers[entry] &= ~(1 << seat);
            return;
        }
}

void MoreComputers(SeatChoice& seats, int entry) {
    for (int seat = entry; seat >= 0; --seat)
        if (!IsComputer(seats, entry, seat)) {
            seats.computers[entry] |= 1 << seat;
            return;
        }
}

// Goes 1, 2, 3 and back to 1, since 3 % 3 + 1 = 1; it must not reach 0, as SeatsHint indexes its
// texts by strength - 1.
void NextStrength(SeatChoice& seats) { seats.strength = seats.strength % SEAT_STRONG + 1; }

// Written whole or not at all (files.h), like the other files of the player.
void SaveSeats(const SeatChoice& seats) {
    char text[128];
    int size = std::snprintf(text, sizeof text, "strength %d\n", seats.strength);
    for (int entry = 0; entry < MENU_ENTRIES; ++entry) {
        size += std::snprintf(text + size, sizeof text - static_cast<size_t>(size), "entry %d ", entry + 1);
        for (int seat = 0; seat <= entry; ++seat) text[size++] = IsComputer(seats, entry, seat) ? 'C' : 'P';
        text[size++] = '\n';
    }
    if (SaveFile(SEATS_FILE, text, static_cast<size_t>(size), 1) == 0) return;
    std::fprintf(stderr, "potemaru: cannot write %s (%s); the seats last until the game ends\n", SEATS_FILE,
                 FileError());
}

int TagUnderMouse(int entry) {
    for (int seat = 0; seat <= entry; ++seat)
        if (MouseOver(TAG_X + seat * TAG_WIDTH, MENU_Y[entry], TAG_WIDTH, MENU_ROW_HEIGHT)) return seat;
    return -1;
}

}  // namespace

void SeatsLoad(SeatChoice& seats) {
    // Set before the file is read, so that a missing file, or a line missing from it, leaves these
    // values.
    seats = {{0, 0, 0, 0}, SEAT_MEDIUM};
    std::string text;
    if (ReadSmallFile(SEATS_FILE, PLAYER_FILE_LIMIT, &text) != 0) {
        if (errno != ENOENT)
            std::fprintf(stderr, "potemaru: cannot read %s (%s); people play every seat\n", SEATS_FILE, FileError());
        return;
    }
    if (ReadSeatsText(text, seats))
        std::fprintf(stderr, "potemaru: %s has lines that say no seats; they are passed over\n", SEATS_FILE);
}

bool SeatsStep(SeatChoice& seats, int entry, int cursorSound) {
    // Left and Right in one frame can cancel out, as when mask 12 goes to 8 and back to 12; the
    // comparison with this copy then finds no change.
    const SeatChoice before = seats;
    if (KeyPressed(KEY_LEFT)) FewerComputers(seats, entry);
    if (KeyPressed(KEY_RIGHT)) MoreComputers(seats, entry);
    if (KeyPressed(KEY_C)) NextStrength(seats);
    bool clicked = false;
    if (MouseClicked()) {
        for (int e = 0; e < MENU_ENTRIES && !clicked; ++e) {
            const int seat = TagUnderMouse(e);
            if (seat < 0) continue;
            seats.computers[e] ^= 1 << seat;
            clicked = true;
        }
        if (!clicked && MouseOver(0, HINT_Y, SCREEN_WIDTH, HINT_HEIGHT)) {
            NextStrength(seats);
            clicked = true;
        }
    }
    if (std::memcmp(&before, &seats, sizeof seats) != 0) {
        PlaySoundHandle(cursorSound, SOUND_PLAY_ONCE, SOUND_FROM_START);
        SaveSeats(seats);
    }
    // The tags lie inside the menu's rows, so without this result TitleMenu would also start a
    // game on the same click.
    return clicked;
}

void SeatsApply(const SeatChoice& seats, int entry) {
    // Writes every seat, so that none keeps its kind from an earlier game. Entry 1 with mask 2 and
    // strength 3 gives person, 3, person, person.
    for (int seat = 0; seat < SEAT_COUNT; ++seat)
        seatKinds[seat] = seat <= entry && IsComputer(seats, entry, seat) ? seats.strength : SEAT_PERSON;
}

const char* SeatsHint(const SeatChoice& seats) {
    return Tr((TouchOnly() ? TAP_HINT_TEXT : HINT_TEXT)[seats.strength - 1]);
}

void SeatsDraw(const SeatChoice& seats, int cursor, int font) {
    const char* hint = SeatsHint(seats);
    DrawGameText(CentredX(hint, font), HINT_Y, hint, font, ColorOf(COLOR_WHITE));
    for (int entry = 0; entry < MENU_ENTRIES; ++entry) {
        const int b = entry == cursor ? 255 : MENU_DIMMED;
        SetDrawBrightness(b, b, b);
        for (int seat = 0; seat <= entry; ++seat) {
            const char* text = IsComputer(seats, entry, seat) ? COMPUTER_TAG : PERSON_TAGS[seat];
            DrawGameText(TAG_X + seat * TAG_WIDTH, MENU_Y[entry] + TAG_TEXT_Y, text, font,
                         ColorOf(PLAYER_COLOR[seat]));
        }
    }
    // Full brightness again, so that a dimmed last entry does not darken what is drawn next.
    SetDrawBrightness(255, 255, 255);
}

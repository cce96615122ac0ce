// Slot.txt's text as SlotLoad reads it, apart from the file, so that the
// fuzz target reads it as the game does.
#pragma once

#include <string_view>

#include "scenes/game/slot.h"

struct SlotText {
    int count = 0;  // the integers read, up to SLOT_WEIGHT_COUNT
    long long weights[SLOT_WEIGHT_COUNT] = {};
    long long sum = 0;
};

// Up to SLOT_WEIGHT_COUNT decimal integers as "%d" reads them (white space,
// a sign, digits), up to the first text that is none. A negative one counts
// as 0 and one beyond 2^31 as 2^31, so the sum never overflows. Called by
// SlotLoad on the file's bytes.
SlotText ReadSlotText(std::string_view text);

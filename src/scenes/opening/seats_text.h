// Seats.txt's text as SeatsLoad reads it, apart from the file, so that the
// fuzz target reads it as the game does.
#pragma once

#include <string_view>

#include "scenes/opening/title.h"

// Each line of text into seats: "strength N" (1 to 3) or "entry N KINDS"
// (N of 1 to 4 and N letters P or C, a person or the computer). true when
// some line that is not blank says nothing that fits; it is passed over.
// Called by SeatsLoad on the file's bytes.
bool ReadSeatsText(std::string_view text, SeatChoice& seats);

// Who plays each seat of the menu's entries: for each entry (one to four
// players) the seats the computer takes, and the computer's strength. Chosen
// in the menu: Left and Right take one computer seat fewer or more (the
// computer fills the seats from the last), C or the controller's X the next
// strength, a click on a seat's tag that seat, a click on the strength the next
// strength. Kept in Seats.txt, written only when the choice changes.
//
// It is drawn over the menu for the player only, as the help is: the menu's
// picture is the same whatever is chosen, and a game of people only, as when
// nothing was ever chosen, is the game as it always was.
#pragma once

#include "scenes/opening/title.h"

// Called by TitleLoad: the choice kept in Seats.txt, or people only at medium
// strength when there is none. A file that cannot be read well is said on
// stderr in one line and left as it is.
void SeatsLoad(SeatChoice& seats);
// Called by TitleMenu every frame, with the entry under the cursor: the keys
// and clicks that change the choice. True when a click fell on the seats'
// tags or the strength, which is then no click on the menu's entries.
bool SeatsStep(SeatChoice& seats, int entry, int cursorSound);
// Called by TitleRelease when a game starts from the entry: seatKinds for it.
void SeatsApply(const SeatChoice& seats, int entry);
// The hint above the menu, in the player's language: SeatsDraw, and the
// overlay laying it out before the menu first shows.
const char* SeatsHint(const SeatChoice& seats);
// Called by the overlay over the menu: each entry's seats beside it, the
// strength and the hint of the keys.
void SeatsDraw(const SeatChoice& seats, int cursor, int font);

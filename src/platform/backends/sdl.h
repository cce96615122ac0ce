// What the SDL backend offers beyond backend.h, for its tests.
#pragma once

// The DirectInput scan code of an SDL scancode, 0 for keys without one.
int DikFromSdlScancode(int scancode);

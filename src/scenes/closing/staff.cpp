// Placeholder until the scene is built: its steps do nothing.
#include "scenes/closing/staff.h"

void StaffLoad(StaffScene&) {}
void StaffStartMusic(StaffScene&) {}
void StaffFadeIn(StaffScene&) {}
void StaffScroll(StaffScene&) {}
void StaffFadeOut(StaffScene&) {}
void StaffRelease(StaffScene&) {}
void StaffDraw(StaffScene&) {}

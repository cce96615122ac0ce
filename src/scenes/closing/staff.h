// The staff credits: the list of credits rolls up over the background to its
// own music, five times as fast while Enter is held, then the logo follows.
#pragma once

struct StaffScene {
    float fade;
    float scrollY;  // y of the list's first line; starts at 480 and decreases
    int backgroundImage;
    int music;
    int headlineFont;
    int creditFont;
};

// The scene's steps, by subState.
enum : int {
    STAFF_LOAD = 0,
    STAFF_START_MUSIC = 1,
    STAFF_FADE_IN = 2,
    STAFF_SCROLL = 3,
    STAFF_FADE_OUT = 4,
    STAFF_RELEASE = 5,
};

void StaffLoad(StaffScene& scene);
void StaffStartMusic(StaffScene& scene);
void StaffFadeIn(StaffScene& scene);
void StaffScroll(StaffScene& scene);
void StaffFadeOut(StaffScene& scene);
void StaffRelease(StaffScene& scene);
void StaffDraw(StaffScene& scene);

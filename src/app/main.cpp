// potemaru: the game in a window, with sound.
#include "app/game.h"

int main() { return GameMain(nullptr); }

// potemaru in a browser page: the start page's choice, a game from the logo,
// and the start page again when the player quits.
#include "app/game.h"

int main() {
    for (;;) {
        gameState = GameState();
        SceneId = SCENE_LOGO;
        playerCount = 1;
        GameMain(nullptr, DISPLAY_ASK);
    }
}

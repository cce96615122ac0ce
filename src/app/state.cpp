// GameState, the globals beside it and the scenes' shared helpers.
#include "app/state.h"
#include "platform/lib.h"

GameState gameState;
int32_t SceneId = SCENE_LOGO;
int32_t playerCount = 1;
int32_t screenshotCounter = 1;

const char FONT_FACE[] = "HG創英角ﾎﾟｯﾌﾟ体";

int CreateGameFont(int size) { return CreateFontToHandle(FONT_FACE, size, -1, FONT_TYPE_EDGED, -1, -1, 0, -1); }

uint32_t EdgeColor() { return MakeColor(255, 0, 0); }

uint32_t ColorOf(const int (&rgb)[3]) { return MakeColor(rgb[0], rgb[1], rgb[2]); }

int CentredX(const char* text, int font, int length) { return SCREEN_WIDTH / 2 - TextWidthWithFont(text, length, font, 0) / 2; }

int RightAlignedX(const char* text, int font, int length) { return SCREEN_WIDTH - TextWidthWithFont(text, length, font, 0); }

void DrawGameText(int x, int y, const char* text, int font, uint32_t color) {
    DrawTextWithFont(x, y, text, color, font, EdgeColor(), 0);
}

void EndScene(int32_t nextScene) {
    DeleteAllImages(0);
    DeleteAllSounds(0);
    DeleteAllFonts();
    gameState.subState = 0;
    SceneId = nextScene;
}

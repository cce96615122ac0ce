// GameState, the globals beside it and the scenes' shared helpers.
#include "app/state.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/lib.h"
#include "text/catalog.h"
#include "text/recent.h"

// Holds the state that outlives a scene and the helpers that scenes and overlay draw through. A
// scene makes its fonts with CreateGameFont, places text by its measured width, and draws it with
// the shared edge colour. Tr looks texts up in a catalogue that LoadLanguage fills, so
// LoadLanguage has to run before the first text is translated. EndScene frees what a scene loaded
// and selects the next one.
GameState gameState;
int32_t SceneId = SCENE_LOGO;
int32_t playerCount = 1;
int32_t screenshotCounter = 1;
int32_t seatKinds[SEAT_COUNT] = {SEAT_PERSON, SEAT_PERSON, SEAT_PERSON, SEAT_PERSON};
bool roomSeats = false;

bool ComputerInGame() {
    // The second bound keeps the index inside seatKinds even if playerCount exceeds SEAT_COUNT.
    for (int seat = 0; seat < playerCount && seat < SEAT_COUNT; ++seat)
        if (seatKinds[seat] != SEAT_PERSON) return true;
    return false;
}

const char FONT_FACE[] = "HG創英角ﾎﾟｯﾌﾟ体";

int CreateGameFont(int size) {
    return CreateFontToHandle(FONT_FACE, size, FONT_THICKNESS_DEFAULT, FONT_TYPE_ANTIALIASED_EDGE, FONT_CHARSET_DEFAULT,
                              FONT_EDGE_DEFAULT, FONT_UPRIGHT, FONT_NEW_HANDLE);
}

uint32_t EdgeColor() { return ColorOf(COLOR_RED); }

uint32_t ColorOf(const int (&rgb)[3]) { return MakeColor(rgb[0], rgb[1], rgb[2]); }

int CentredX(const char* text, int font, int length) {
    return SCREEN_WIDTH / 2 - TextWidthWithFont(text, length, font, TEXT_HORIZONTAL) / 2;
}

int RightAlignedX(const char* text, int font, int length) {
    return SCREEN_WIDTH - TextWidthWithFont(text, length, font, TEXT_HORIZONTAL);
}

void DrawGameText(int x, int y, const char* text, int font, uint32_t color) {
    DrawTextWithFont(x, y, text, color, font, EdgeColor(), TEXT_HORIZONTAL);
}

// Keeps no progress of its own: the position is worked out afresh from frame. With texts of 6 and
// 3 bytes, frames 0 and 1 measure 4 and then 6 bytes of the first, frames 2 and 3 measure 2 and
// then 3 of the second, and from frame 4 on nothing is measured.
void WarmTexts(const WarmText* texts, int count, int frame) {
    int bytes = (frame + 1) * WARM_BYTES_A_FRAME;
    for (int i = 0; i < count; ++i) {
        // A text takes one frame more than its bytes need, the one that lays
        // it out whole, as it will be drawn.
        const int length = static_cast<int>(std::strlen(texts[i].text));
        if (bytes <= length + WARM_BYTES_A_FRAME) {
            TextWidthWithFont(texts[i].text, std::min(bytes, length), texts[i].font, TEXT_HORIZONTAL);
            return;
        }
        bytes -= length + WARM_BYTES_A_FRAME;
    }
}

const char* NumberTextOf(NumberText& kept, const char* format, int a, int b) {
    // The format is compared by address, not by content, so a buffer rewritten in place would go
    // unnoticed.
    if (kept.format != format || kept.a != a || kept.b != b) {
        kept = {format, a, b, {}};
        std::snprintf(kept.text, sizeof kept.text, format, a, b);
    }
    return kept.text;
}

namespace {

// Empty: the game's own Japanese texts.
catalog::Messages messages;
RecentTexts<const char*> recentlyTranslated;  // of messages

// The catalogue of the language into messages; false when it has none.
bool ReadCatalogue(const std::string& language) {
    const std::string path = "locale/" + language + "/LC_MESSAGES/potemaru.mo";
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string error;
    if (catalog::ParseMo(bytes.str(), &messages, &error)) return true;
    std::fprintf(stderr, "potemaru: %s: %s; looking further\n", path.c_str(), error.c_str());
    return false;
}

}  // namespace

const char* Tr(const char* text) {
    if (messages.empty()) return text;
    const size_t bytes = std::strlen(text);
    if (const char* const* kept = recentlyTranslated.Find(text, bytes, 0)) return *kept;
    const auto found = messages.find(std::string_view(text, bytes));
    // The pointer reaches into messages, or is the id itself on a miss, and both outcomes are
    // kept. LoadLanguage therefore has to clear the two together, or kept pointers would dangle.
    const char* translated = found == messages.end() ? text : found->second.c_str();
    recentlyTranslated.Keep(text, bytes, 0, translated);
    return translated;
}

void LoadLanguage() {
    messages.clear();
    recentlyTranslated.Clear();
    const auto get = [](const char* name) -> const char* { return std::getenv(name); };
    for (const std::string& language : catalog::Languages(get)) {
        // Japanese needs no catalogue: messages stays empty and Tr hands back its argument. With
        // fr before ja and no French catalogue, the search ends here and never reaches English.
        if (language == "ja" || language.starts_with("ja_")) return;
        if (ReadCatalogue(language)) return;
    }
    ReadCatalogue("en");
}

void EndScene(int32_t nextScene) {
    // Handles from before these calls are dead afterwards, including the overlay's fonts, which it
    // makes again when measuring with them fails.
    DeleteAllImages();
    DeleteAllSounds();
    DeleteAllFonts();
    gameState.subState = SCENE_FIRST_STEP;
    SceneId = nextScene;
}

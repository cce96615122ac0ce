/*
 * Runs the credits as a chain of steps, each setting gameState.subState to the one that follows,
 * until the release step ends the scene. StaffLoad has to come first, since the later steps and
 * StaffDraw use the handles and the start position it stores. StaffDraw derives the place of every
 * line from the single scrollY, which only the scroll step moves, so the list stands still during
 * both fades.
 */
#include "scenes/closing/staff.h"

#include "app/state.h"
#include "media/files.h"
#include "platform/lib.h"
#include "scenes/fade.h"

namespace {

constexpr float SCROLL_START = SCREEN_HEIGHT;  // just below the screen
// Pixels a frame: without Enter the way from 480 to below -775 takes 2511 frames.
constexpr float SCROLL_STEP = 0.5f;
// Comes on top of SCROLL_STEP, so 2.5 a frame, or 503 frames with Enter held throughout.
constexpr float SCROLL_EXTRA_WITH_ENTER = 2.0f;
// The last line, 725 below the first and 50 tall, has left the top edge.
constexpr float SCROLL_END = -775.0f;

enum class Column { Centred, Role, Name };
enum class Font { Headline, Credit };

struct CreditLine {
    // Pixels below the first line; a role and a name with the same offset share a row.
    int offset;
    Column column;
    const char* text;
    Font font;
    bool green;  // the closing lines; the others are yellow
};

const char* const STUDIO = N_("ぽてまる工房");
const char RUNNER[] = "potemaru-replay";
const char MEDIA_TOOL[] = "potemaru-mediagen";

// The last offset and SCROLL_END belong together: 725 plus the headline's 50 gives 775. A line
// added further down needs a lower SCROLL_END, or the fade-out starts while it is still on the
// screen.
const CreditLine CREDITS[] = {
    {0, Column::Centred, "ぽてまるぺあ", Font::Headline, false},
    {50, Column::Centred, N_("制作スタッフ"), Font::Headline, false},
    {150, Column::Role, N_("監督"), Font::Credit, false},
    {150, Column::Name, STUDIO, Font::Credit, false},
    {200, Column::Role, N_("原作"), Font::Credit, false},
    {200, Column::Name, STUDIO, Font::Credit, false},
    {250, Column::Role, N_("プログラミング"), Font::Credit, false},
    {250, Column::Name, STUDIO, Font::Credit, false},
    {300, Column::Role, N_("デザイン"), Font::Credit, false},
    {300, Column::Name, STUDIO, Font::Credit, false},
    {350, Column::Role, N_("デバッグ"), Font::Credit, false},
    {350, Column::Name, STUDIO, Font::Credit, false},
    {375, Column::Name, RUNNER, Font::Credit, false},
    {425, Column::Role, N_("ゲーム名アイデア"), Font::Credit, false},
    {425, Column::Name, STUDIO, Font::Credit, false},
    {475, Column::Role, N_("BGM"), Font::Credit, false},
    {475, Column::Name, MEDIA_TOOL, Font::Credit, false},
    {525, Column::Role, N_("効果音"), Font::Credit, false},
    {525, Column::Name, MEDIA_TOOL, Font::Credit, false},
    {575, Column::Role, N_("スペシャルサンクス"), Font::Credit, false},
    {575, Column::Name, N_("遊んでくれたあなた"), Font::Credit, false},
    {675, Column::Centred, N_("PRESENTED BY"), Font::Headline, true},
    {725, Column::Centred, STUDIO, Font::Headline, true},
};

constexpr int HEADLINE_SIZE = 50;
constexpr int CREDIT_SIZE = 25;
// Roles end here and names begin at 340, which keeps a gap of 40 between them however long a
// translated role is.
constexpr int ROLE_RIGHT_EDGE = 300;
constexpr int NAME_LEFT_EDGE = 340;

}  // namespace

void StaffLoad(StaffScene& scene) {
    scene.fade = 0;
    scene.backgroundImage = LoadImageFile(IMAGE_STAFF_BG, IMAGE_FLAG_DEFAULT);
    scene.music = LoadSoundFile(BGM_STAFF, SOUND_BUFFERS, SOUND_NOT_SHARED);
    scene.headlineFont = CreateGameFont(HEADLINE_SIZE);
    scene.creditFont = CreateGameFont(CREDIT_SIZE);
    scene.scrollY = SCROLL_START;
    gameState.subState = STAFF_START_MUSIC;
}

void StaffStartMusic(StaffScene& scene) {
    // Nothing starts the track again, unlike the looped music of the results.
    PlaySoundHandle(scene.music, SOUND_PLAY_ONCE, SOUND_FROM_START);
    gameState.subState = STAFF_FADE_IN;
}

void StaffFadeIn(StaffScene& scene) { SceneFadeIn(scene.fade, STAFF_SCROLL); }

void StaffScroll(StaffScene& scene) {
    scene.scrollY -= SCROLL_STEP;
    if (KeyHeld(KEY_RETURN)) scene.scrollY -= SCROLL_EXTRA_WITH_ENTER;
    // The test is strict: at the plain speed frame 2510 stands at exactly -775 and stays in this
    // step, and the next one, at -775.5, leaves it.
    if (scene.scrollY < SCROLL_END) gameState.subState = STAFF_FADE_OUT;
}

void StaffFadeOut(StaffScene& scene) { SceneFadeOut(scene.fade, scene.music, STAFF_RELEASE); }

void StaffRelease(StaffScene&) {
    EndScene(SCENE_LOGO);
}

void StaffDraw(StaffScene& scene) {
    BlendWithFade(scene.fade);
    DrawImage(0, 0, scene.backgroundImage, DRAW_TRANSPARENT);
    const uint32_t yellow = ColorOf(COLOR_YELLOW), green = ColorOf(COLOR_GREEN);
    for (const CreditLine& line : CREDITS) {
        const int font = line.font == Font::Headline ? scene.headlineFont : scene.creditFont;
        const char* text = Tr(line.text);
        // Holds for names; the two tests below replace it for the other columns, measuring the
        // text after translation.
        int x = NAME_LEFT_EDGE;
        if (line.column == Column::Centred) x = CentredX(text, font);
        if (line.column == Column::Role)
            x = ROLE_RIGHT_EDGE - TextWidthWithFont(text, TEXT_WHOLE, font, TEXT_HORIZONTAL);
        // Truncated toward zero: -0.5 stands at 0, -1.5 at -1.
        const int y = static_cast<int>(scene.scrollY + static_cast<float>(line.offset));
        DrawGameText(x, y, text, font, line.green ? green : yellow);
    }
}

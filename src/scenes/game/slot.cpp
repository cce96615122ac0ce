#include "scenes/game/slot.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/state.h"
#include "media/files.h"
#include "platform/files/player_files.h"
#include "platform/lib.h"
#include "scenes/game/play.h"
#include "scenes/game/slot_text.h"

namespace {

// Slot.txt in the working directory: eleven decimal integers, the weights of
// the outcomes 0 to 9 (a triple of that digit) and of the miss.
const char SLOT_FILE[] = "Slot.txt";
const int SLOT_DEFAULT_WEIGHTS[SLOT_WEIGHT_COUNT] = {150, 75, 125, 75, 125, 75, 125, 50, 125, 75, 2000};

// The digits of a reel, 0 to 9, and the size they are drawn at; the reels
// stand the width of one digit apart.
constexpr int REEL_DIGITS = 10;
constexpr int REEL_SIZE = 100;
constexpr int DIGIT_BYTES = 1;
// The line of the outcome's message, under the turn label.
constexpr int MESSAGE_Y = 50;

// The weight index of the miss; 0 to 9 are the triples of that digit.
constexpr int MISS_INDEX = SLOT_WEIGHT_COUNT - 1;

// What each outcome gives the turn, by weight index.
struct SlotBonus {
    int multiplier;
    int draws;
    bool reshuffle;
    const char* message;
};
const SlotBonus BONUSES[SLOT_WEIGHT_COUNT] = {
    {1, 1, true, N_("シャッフルされたよ＞＜")},
    {1, 2, false, N_("2回引けるよ！")},
    {2, 1, false, N_("ポイント2倍！")},
    {1, 2, false, N_("2回引けるよ！")},
    {2, 1, false, N_("ポイント2倍！")},
    {1, 2, false, N_("2回引けるよ！")},
    {2, 1, false, N_("ポイント2倍！")},
    {10, 3, false, N_("10倍で3回引けるよ！！")},
    {2, 1, false, N_("ポイント2倍！")},
    {1, 2, false, N_("2回引けるよ！")},
    {1, 1, false, N_("残念＞＜")},
};

// A reel digit is drawn in the colour of its bonus, which is one of the
// players' colours (index of PLAYER_COLOR): green reshuffle, pink two draws,
// cyan double, yellow jackpot.
const int DIGIT_COLOR[REEL_DIGITS] = {2, 0, 1, 0, 1, 0, 1, 3, 1, 0};

// Slot.txt with the default weights, one a line. Never over a file, or a
// link, that stands at its name.
bool CreateSlotFile() {
    std::string text;
    for (int w : SLOT_DEFAULT_WEIGHTS) text += std::to_string(w) + "\n";
    return SaveFile(SLOT_FILE, text.data(), text.size(), 0) == 0;
}

// Slot.txt into weights, created with the defaults when it does not exist.
// Negative weights count as 0. false, with a line on stderr, when the file
// can be neither read nor created, is over PLAYER_FILE_LIMIT (damaged; it is
// never read), holds fewer than eleven integers, or its
// weights sum beyond a 32-bit integer; the file is left as it is.
bool ReadSlotWeights(int (&weights)[SLOT_WEIGHT_COUNT]) {
    std::string text;
    bool read = ReadSmallFile(SLOT_FILE, PLAYER_FILE_LIMIT, &text) == 0;
    const bool missing = !read && errno == ENOENT;
    if (missing && CreateSlotFile()) read = ReadSmallFile(SLOT_FILE, PLAYER_FILE_LIMIT, &text) == 0;
    if (!read) {
        std::fprintf(stderr, "potemaru: cannot %s %s (%s); the slot uses its default weights\n",
                     missing ? "read or create" : "read", SLOT_FILE, FileError());
        return false;
    }
    const SlotText slot = ReadSlotText(text);
    if (slot.count < SLOT_WEIGHT_COUNT) {
        std::fprintf(stderr, "potemaru: %s holds %d of its %d whole numbers; the slot uses its default weights\n",
                     SLOT_FILE, slot.count, SLOT_WEIGHT_COUNT);
        return false;
    }
    if (slot.sum > INT32_MAX) {
        std::fprintf(stderr, "potemaru: the weights in %s add up to more than %d; the slot uses its default weights\n",
                     SLOT_FILE, INT32_MAX);
        return false;
    }
    for (int i = 0; i < SLOT_WEIGHT_COUNT; ++i) weights[i] = static_cast<int>(slot.weights[i]);
    return true;
}

// SlotLoad keeps every weight at 0 or more and their sum within 32 bits.
int WeightSum(const PlayScene& scene) {
    int sum = 0;
    for (int w : scene.slot.weights) sum += w;
    return sum;
}

// The weight index of a drawn outcome.
int OutcomeIndex(int outcome) { return outcome == SLOT_MISS ? MISS_INDEX : outcome; }

// Enter at the slot: the next reel stops on the outcome's digit; a miss keeps
// what the reel shows, but never lets the third make a triple.
void StopReel(PlayScene& scene) {
    int& reel = scene.slot.reels[scene.slot.reelsStopped];
    if (scene.slot.outcome >= 0) {
        reel = scene.slot.outcome;
    } else if (scene.slot.outcome == SLOT_MISS && scene.slot.reelsStopped == REEL_COUNT - 1 &&
               scene.slot.reels[0] == scene.slot.reels[1]) {
        do reel = RandomInt(REEL_DIGITS - 1);
        while (reel == scene.slot.reels[1]);
    }
    PlaySoundHandle(scene.reelStopSound, SOUND_PLAY_ONCE, SOUND_FROM_START);
    scene.slot.reelsStopped += 1;
    if (scene.slot.reelsStopped == REEL_COUNT) {
        SlotApply(scene);
        gameState.subState = PLAY_CARDS;
    }
}

}  // namespace

void SlotLoad(PlayScene& scene) {
    // A game of a room plays the same slot on every machine, whatever each
    // one's Slot.txt says.
    if (roomSeats || !ReadSlotWeights(scene.slot.weights))
        for (int i = 0; i < SLOT_WEIGHT_COUNT; ++i) scene.slot.weights[i] = SLOT_DEFAULT_WEIGHTS[i];
    // Until the first roll the reels show no triple.
    scene.slot.outcome = WeightSum(scene) == 0 ? SLOT_OFF : SLOT_MISS;
    scene.slotFont = CreateGameFont(REEL_SIZE);
    scene.reelStopSound = LoadSoundFile(SE_REEL_STOP, SOUND_BUFFERS, SOUND_NOT_SHARED);
    for (int& reel : scene.slot.reels) reel = RandomInt(REEL_DIGITS - 1);
    scene.slot.reshuffles = 0;
    SlotReset(scene);
    scene.multiplier = 1;
}

void SlotReset(PlayScene& scene) { scene.slot.reelsStopped = 0; }

// r from 1 to the sum falls in the range of weight i, [bound, bound + weight):
// the ranges follow each other from 1, and a weight of 0 has none.
bool SlotRoll(PlayScene& scene) {
    const int sum = WeightSum(scene);
    if (sum == 0) return false;
    const int r = RandomInt(sum - 1) + 1;
    int i = 0;
    for (int bound = 1; i < MISS_INDEX && r - bound >= scene.slot.weights[i]; ++i) bound += scene.slot.weights[i];
    scene.slot.outcome = i == MISS_INDEX ? SLOT_MISS : i;
    return true;
}

void SlotStep(PlayScene& scene) {
    for (int i = scene.slot.reelsStopped; i < REEL_COUNT; ++i)
        scene.slot.reels[i] = (scene.slot.reels[i] + 1) % REEL_DIGITS;
    // In the fade-in the reels only spin.
    if ((KeyPressed(KEY_RETURN) || MouseClicked()) && gameState.subState > PLAY_FADE_IN) StopReel(scene);
    if (KeyPressed(KEY_F12)) gameState.subState = PLAY_FADE_OUT;
}

void SlotApply(PlayScene& scene) {
    if (scene.slot.outcome < SLOT_MISS || scene.slot.outcome >= REEL_DIGITS) return;
    const SlotBonus& bonus = BONUSES[OutcomeIndex(scene.slot.outcome)];
    if (bonus.reshuffle) {
        CardsDeal(scene);
        scene.slot.reshuffles += 1;
    }
    scene.multiplier = bonus.multiplier;
    scene.drawsLeft = bonus.draws;
}

void SlotDraw(PlayScene& scene) {
    if (scene.slot.outcome == SLOT_OFF) return;
    for (int i = 0; i < REEL_COUNT; ++i) {
        const char* text = NumberTextOf(scene.reelTexts[i], "%d", scene.slot.reels[i]);
        const int x = i * TextWidthWithFont(text, DIGIT_BYTES, scene.slotFont, TEXT_HORIZONTAL);
        DrawGameText(x, 0, text, scene.slotFont, ColorOf(PLAYER_COLOR[DIGIT_COLOR[scene.slot.reels[i]]]));
    }
    if (scene.slot.reelsStopped == REEL_COUNT) {
        const char* message = Tr(BONUSES[OutcomeIndex(scene.slot.outcome)].message);
        DrawGameText(RightAlignedX(message, scene.hudFont), MESSAGE_Y, message, scene.hudFont,
                     ColorOf(PLAYER_COLOR[scene.currentPlayer - 1]));
    }
}

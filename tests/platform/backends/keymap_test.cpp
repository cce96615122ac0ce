// The SDL keyboard reaches the game as DirectInput scan codes.
#include <set>

#include <gtest/gtest.h>

#include "platform/backends/sdl.h"
#include "platform/keys.h"

// Checks DikFromSdlScancode from three sides: chosen scancodes give the expected codes, no two
// scancodes give the same code, and every entry of GAME_KEYS is reached from some scancode. A
// result of 0 means that a scancode has no code, so the check for shared codes skips it.
TEST(KeyMap, GameKeysAndOthersMapToDirectInputCodes) {
    // SDL scancodes are USB usage numbers.
    const struct {
        int sdl, dik;
    } cases[] = {
        {41, 0x01},  {42, 0x0E},  {40, 0x1C},  {22, 0x1F},  {62, 0x3F},  {69, 0x58},
        {82, 0xC8},  {80, 0xCB},  {79, 0xCD},  {81, 0xD0},  {4, 0x1E},   {29, 0x2C},
        {30, 0x02},  {39, 0x0B},  {44, 0x39},  {88, 0x9C},  {224, 0x1D}, {228, 0x9D},
        {225, 0x2A}, {229, 0x36}, {226, 0x38}, {230, 0xB8}, {58, 0x3B},  {68, 0x57},
        {74, 0xC7},  {77, 0xCF},  {76, 0xD3},  {98, 0x52},  {135, 0x73}, {137, 0x7D},
    };
    for (const auto& c : cases) EXPECT_EQ(DikFromSdlScancode(c.sdl), c.dik) << "scancode " << c.sdl;
    EXPECT_EQ(DikFromSdlScancode(0), 0);
}

TEST(KeyMap, NoTwoKeysShareACode) {
    std::set<int> seen;
    int mapped = 0;
    for (int sc = 0; sc < 512; ++sc) {
        const int dik = DikFromSdlScancode(sc);
        if (dik == 0) continue;
        ++mapped;
        EXPECT_TRUE(seen.insert(dik).second) << "scan code " << dik << " twice";
        // ReadKeyboard fills an array of 256 keys that is indexed by these codes, so a larger one
        // would fall outside it.
        EXPECT_LT(dik, 256);
    }
    EXPECT_GE(mapped, 100) << "the whole keyboard, not only the game's keys";
}

TEST(KeyMap, EveryKeyTheGameReadsHasAnSdlKey) {
    for (const auto& k : GAME_KEYS) {
        bool found = false;
        for (int sc = 0; sc < 512 && !found; ++sc) found = DikFromSdlScancode(sc) == k.code;
        EXPECT_TRUE(found) << k.name;
    }
}

// The message catalogues: which languages the environment asks for, in
// gettext's order, and reading .mo files, sound or damaged.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/catalog.h"

namespace {

// Stands in for the process's environment, so that the cases do not depend on the machine they run
// on.
std::map<std::string, std::string> environment;

const char* Get(const char* name) {
    const auto found = environment.find(name);
    // Null for an unset name, as getenv gives; a variable set to "" stays distinct from it, which
    // the case with an empty LC_ALL needs. The pointer holds until the map is next assigned.
    return found == environment.end() ? nullptr : found->second.c_str();
}

struct LanguageCase {
    std::map<std::string, std::string> env;
    std::vector<std::string> languages;
};

TEST(Languages, FollowGettextsOrder) {
    // LC_ALL goes before LC_MESSAGES, and that before LANG. A locale gives its name without
    // charset or modifier, then the bare language: fr_FR@euro gives fr_FR and fr. The entries of
    // LANGUAGE come ahead of the locale's own, and empty ones are skipped.
    const LanguageCase cases[] = {
        {{}, {}},
        {{{"LANG", "ja_JP.UTF-8"}}, {"ja_JP", "ja"}},
        {{{"LANG", "C.UTF-8"}}, {}},
        {{{"LANG", "C"}, {"LANGUAGE", "ja"}}, {}},  // gettext ignores LANGUAGE in the C locale
        {{{"LANG", "POSIX"}, {"LANGUAGE", "ja"}}, {}},
        {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "ja"}}, {"ja"}},
        {{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "ja_JP.eucJP"}}, {"ja_JP", "ja"}},
        {{{"LANG", "ja_JP.UTF-8"}, {"LC_MESSAGES", "de_DE"}, {"LC_ALL", "fr_FR@euro"}}, {"fr_FR", "fr"}},
        {{{"LC_ALL", ""}, {"LANG", "ja_JP.UTF-8"}}, {"ja_JP", "ja"}},
        {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "fr:ja_JP::en"}}, {"fr", "ja_JP", "ja", "en", "de_DE", "de"}},
        {{{"LC_ALL", "C"}, {"LANG", "ja_JP.UTF-8"}}, {}},
    };
    for (const LanguageCase& c : cases) {
        // Replaced as a whole, so no variable of the case before is left.
        environment = c.env;
        EXPECT_EQ(catalog::Languages(Get), c.languages) << ::testing::PrintToString(c.env);
    }
}

// A .mo file of these entries, ids in ascending order, little- or
// big-endian.
std::string Mo(const std::vector<std::pair<std::string, std::string>>& entries, bool bigEndian = false) {
    std::string out;
    const auto word = [&](uint32_t v) {
        // 28 is written as 1c 00 00 00 little-endian and as 00 00 00 1c big-endian.
        for (int i = 0; i < 4; ++i) out += static_cast<char>(bigEndian ? v >> (24 - 8 * i) : v >> (8 * i));
    };
    const auto n = static_cast<uint32_t>(entries.size());
    // The header is seven words, 28 bytes, and each table has a length and an offset per entry.
    // With one entry the ids' table is at 28, the texts' at 36 and the strings start at 44.
    const uint32_t ids = 28, texts = ids + 8 * n;
    uint32_t at = texts + 8 * n;
    std::string strings;
    // The magic number is written in the file's own byte order, which is how a reader tells the
    // two apart.
    word(0x950412de);
    word(0);
    word(n);
    word(ids);
    word(texts);
    word(0);
    word(0);
    // All ids come first, then all texts; the running offset goes on from one table to the next.
    for (int table = 0; table < 2; ++table) {
        for (const auto& [id, text] : entries) {
            const std::string& s = table == 0 ? id : text;
            // The stated length leaves out the closing zero byte, while the offset below steps
            // over it.
            word(static_cast<uint32_t>(s.size()));
            word(at);
            strings += s + '\0';
            at += static_cast<uint32_t>(s.size()) + 1;
        }
    }
    return out + strings;
}

using namespace std::string_literals;

// The bytes of a UTF-8 literal: the ids and texts of a catalogue file.
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// The text of the empty id is the catalogue's header, which names the charset.
const char HEADER[] = "Content-Type: text/plain; charset=UTF-8\n";

TEST(ParseMo, ReadsUtf8IntoShiftJis) {
    for (const bool bigEndian : {false, true}) {
        catalog::Messages m;
        std::string error;
        // The ids go in as UTF-8, while the expected strings below are plain literals in the
        // compiler's execution charset. The s suffix keeps the zero byte inside the plural entry,
        // of which the part before it is expected as id and as text.
        ASSERT_TRUE(catalog::ParseMo(Mo({{"", HEADER},
                                         {U8(u8"1人で遊ぶ"), "1 player"},
                                         {U8(u8"残念＞＜"), U8(u8"残念 ＞＜")},
                                         {"PRESS", ""},
                                         {"one\0many"s, "1 card\0many cards"s}},
                                        bigEndian),
                                     &m, &error))
            << error;
        EXPECT_EQ(m.size(), 3u);  // the header and the empty translation are left out
        EXPECT_EQ(m["1人で遊ぶ"], "1 player");
        EXPECT_EQ(m["残念＞＜"], "残念 ＞＜");
        EXPECT_EQ(m["one"], "1 card");
    }
}

TEST(ParseMo, LeavesOutTranslationsThatReadOtherArguments) {
    catalog::Messages m;
    std::string error;
    // Kept are the entry with three %d conversions on both sides and the volume, where %% reads no
    // argument. Dropped are %02d against %s, and one %d against two.
    ASSERT_TRUE(catalog::ParseMo(Mo({{U8(u8"%d位　%dP　%04d点"), "#%d %dP %04d pts"},
                                     {U8(u8"得点:%02d倍"), "Points x%s"},
                                     {U8(u8"音量 %d%%"), "Volume %d%%"},
                                     {"%d.png", "%d%% %d"}}),
                                 &m, &error));
    EXPECT_EQ(m.size(), 2u);
    EXPECT_EQ(m.count("得点:%02d倍"), 0u);
    EXPECT_EQ(m.count("%d.png"), 0u);
}

TEST(ParseMo, RefusesWhatIsNoCatalogue) {
    const std::string good = Mo({{"a", "b"}});
    std::string outside = good;
    // The 48 bytes end in a, 0, b, 0, so this is the zero after the id, and the last byte is the
    // one after the text.
    outside[good.size() - 3] = 'x';  // the last string loses its zero byte
    outside.back() = 'x';
    std::string farOffset = good;
    // Byte 43 is the high byte of the text's little-endian offset, which goes from 0x2e to
    // 0x7f00002e.
    farOffset[28 + 8 + 4 + 3] = '\x7f';  // the translation table's offset far beyond the end
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"short", good.substr(0, 20)},
        {"bad magic", "x" + good.substr(1)},
        {"cut", good.substr(0, good.size() - 2)},
        {"no zero byte", outside},
        {"far offset", farOffset},
        {"table beyond the end", good.substr(0, 30)},
        {"other charset", Mo({{"", "Content-Type: text/plain; charset=ISO-8859-1\n"}, {"a", "b"}})},
    };
    for (const auto& c : cases) {
        // Filled beforehand to show that a refused file leaves the caller's messages as they were.
        catalog::Messages m = {{"kept", "kept"}};
        std::string error;
        EXPECT_FALSE(catalog::ParseMo(c.bytes, &m, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_EQ(m.size(), 1u) << c.what;  // untouched
    }
}

}  // namespace

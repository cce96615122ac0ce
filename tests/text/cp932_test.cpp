// The code page 932 table the browser build converts with is glibc's iconv,
// code for code. POTEMARU_RECORD=1 writes src/text/cp932_table.inc anew from
// iconv.
#include <cstdlib>
#include <fstream>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "text/cp932_table.h"
#include "text/sjis.h"

namespace {

// U+0080 to U+FFFF in UTF-8.
std::string Utf8(char32_t cp) {
    // Two bytes carry up to 11 bits, so U+00A5 becomes 0xC2 0xA5. A code point below U+0080 would
    // come out here as an overlong pair, so callers must start at U+0080.
    if (cp < 0x800) return {static_cast<char>(0xC0 | cp >> 6), static_cast<char>(0x80 | (cp & 0x3F))};
    return {static_cast<char>(0xE0 | cp >> 12), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
            static_cast<char>(0x80 | (cp & 0x3F))};
}

// The code points from U+0080 to U+FFFF, surrogates left out.
std::vector<char32_t> CodePoints() {
    std::vector<char32_t> all;
    for (char32_t cp = 0x80; cp <= 0xFFFF; ++cp)
        if (cp < 0xD800 || cp > 0xDFFF) all.push_back(cp);
    return all;
}

// iconv's bytes of one code point as a code (0: none).
uint16_t IconvCode(char32_t cp) {
    const std::string bytes = sjis::FromUtf8(Utf8(cp));
    // The question mark can be read as "no code" because CodePoints starts at U+0080, so a real
    // '?' is never asked for.
    if (bytes == "?") return 0;
    // A lone byte is its own code. Of two bytes the lead goes on top, so 0x82 0xA0 becomes 0x82A0.
    return static_cast<uint16_t>(bytes.size() == 1 ? static_cast<unsigned char>(bytes[0])
                                                   : static_cast<unsigned char>(bytes[0]) << 8 | static_cast<unsigned char>(bytes[1]));
}

// The two lists use Pair in opposite directions: doubleBytes goes from code to code point,
// exceptions from code point to code, with 0 for none.
struct Tables {
    std::vector<cp932::Pair> doubleBytes, exceptions;
};

// What iconv converts, in the table's two lists.
Tables FromIconv() {
    Tables t;
    std::map<char32_t, uint16_t> first;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!sjis::IsLeadByte(static_cast<unsigned char>(lead))) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            char32_t cp;
            sjis::DecodeChar(pair, 2, &cp);
            // U+FFFD marks a pair that decodes to no character, so it gets no entry.
            if (cp == 0xFFFD) continue;
            const auto code = static_cast<uint16_t>(lead << 8 | trail);
            t.doubleBytes.push_back({code, static_cast<uint16_t>(cp)});
            // emplace keeps the entry already there. Codes are visited in rising order, so a
            // character with several codes is remembered with its lowest.
            first.emplace(cp, code);
        }
    }
    for (const char32_t cp : CodePoints()) {
        const auto found = first.find(cp);
        // The code expected without any exception: the lowest double-byte code, else for halfwidth
        // katakana the single byte at the same offset, so U+FF71 gives 0xA1 + 0x10 = 0xB1, else
        // none.
        const uint16_t rule = found != first.end() ? found->second
                              : cp >= 0xFF61 && cp <= 0xFF9F ? static_cast<uint16_t>(0xA1 + (cp - 0xFF61)) : 0;
        const uint16_t code = IconvCode(cp);
        // Only departures from the rule are kept, including a code of 0 where the rule has one but
        // iconv does not encode the character.
        if (code != rule) t.exceptions.push_back({static_cast<uint16_t>(cp), code});
    }
    return t;
}

void WriteList(std::ofstream& out, const char* name, const std::vector<cp932::Pair>& list) {
    out << "const Pair " << name << "[] = {\n";
    for (size_t i = 0; i < list.size(); ++i) {
        // A cell takes 17 characters and the terminator, as both values fit four hex digits.
        char cell[24];
        std::snprintf(cell, sizeof cell, "{0x%04X, 0x%04X},", list[i].from, list[i].to);
        // Six cells go on a line, and the last cell ends its line even when the row is short: with
        // 8 entries, i = 5 and i = 7 write the line breaks.
        out << (i % 6 == 0 ? "    " : " ") << cell << (i % 6 == 5 || i + 1 == list.size() ? "\n" : "");
    }
    out << "};\n";
}

bool Same(const std::vector<cp932::Pair>& a, const cp932::Pair* b, size_t n) {
    // The sizes must be compared first, as the loop reads n entries of both lists.
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (a[i].from != b[i].from || a[i].to != b[i].to) return false;
    return true;
}

TEST(Cp932, TheKeptTableIsIconvs) {
    const Tables t = FromIconv();
    if (std::getenv("POTEMARU_RECORD")) {
        std::ofstream out(POTEMARU_SOURCE_DIR "/src/text/cp932_table.inc");
        out << "// Written by POTEMARU_RECORD=1 build/tests/test_cp932 from glibc's iconv.\n";
        WriteList(out, "DOUBLE_BYTES", t.doubleBytes);
        WriteList(out, "ENCODE_EXCEPTIONS", t.exceptions);
        ASSERT_TRUE(out.good());
        // This run was built with the table from before the writing, so comparing against it now
        // would say nothing about the new one.
        GTEST_SKIP() << "written anew; build again to hold it to iconv";
    }
    EXPECT_TRUE(Same(t.doubleBytes, cp932::DOUBLE_BYTES, cp932::DOUBLE_BYTE_COUNT));
    EXPECT_TRUE(Same(t.exceptions, cp932::ENCODE_EXCEPTIONS, cp932::ENCODE_EXCEPTION_COUNT));
    // Two empty lists would pass as the same, so this floor catches a conversion that yields next
    // to nothing on both sides.
    EXPECT_GT(cp932::DOUBLE_BYTE_COUNT, 9000u);
}

TEST(Cp932, EveryCodeConvertsAsIconvDoes) {
    for (int lead = 0x81; lead <= 0xFC; ++lead)
        for (int trail = 0; trail <= 0xFF; ++trail) {
            // Here the trail runs over all 256 values, not just 0x40 to 0xFC, so pairs that are no
            // character must also give the same result on both sides.
            if (!sjis::IsLeadByte(static_cast<unsigned char>(lead))) continue;
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            char32_t cp;
            sjis::DecodeChar(pair, 2, &cp);
            ASSERT_EQ(static_cast<uint32_t>(cp932::Decode(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail))),
                      static_cast<uint32_t>(cp))
                << std::hex << lead << ' ' << trail;
        }
    for (const char32_t cp : CodePoints()) {
        const std::string bytes = cp932::Encode(cp);
        // Encode answers with an empty string where iconv's path gives '?', so the two are brought
        // together before comparing.
        ASSERT_EQ(bytes.empty() ? "?" : bytes, sjis::FromUtf8(Utf8(cp))) << "U+" << std::hex << static_cast<uint32_t>(cp);
    }
}

}  // namespace

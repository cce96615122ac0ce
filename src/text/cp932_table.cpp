/*
 * Converts between double-byte codes and code points using the included tables. Decode searches
 * the pairs directly, while Encode looks in a reverse map built from both tables on its first
 * call.
 */
#include "text/cp932_table.h"

#include <algorithm>
#include <unordered_map>

namespace cp932 {

#include "text/cp932_table.inc"

const size_t DOUBLE_BYTE_COUNT = sizeof DOUBLE_BYTES / sizeof DOUBLE_BYTES[0];
const size_t ENCODE_EXCEPTION_COUNT = sizeof ENCODE_EXCEPTIONS / sizeof ENCODE_EXCEPTIONS[0];

char32_t Decode(unsigned char lead, unsigned char trail) {
    const uint16_t code = static_cast<uint16_t>(lead << 8 | trail);
    const Pair* end = DOUBLE_BYTES + DOUBLE_BYTE_COUNT;
    // The binary search relies on DOUBLE_BYTES ascending by from.
    const Pair* found = std::lower_bound(DOUBLE_BYTES, end, code, [](const Pair& p, uint16_t c) { return p.from < c; });
    return found != end && found->from == code ? found->to : 0xFFFD;
}

std::string Encode(char32_t cp) {
    static const auto bytesOf = [] {
        std::unordered_map<char32_t, uint16_t> map;
        // emplace keeps the first code listed for a repeated code point; the exceptions then
        // overwrite by assignment, so they must come second.
        for (size_t i = 0; i < DOUBLE_BYTE_COUNT; ++i) map.emplace(DOUBLE_BYTES[i].to, DOUBLE_BYTES[i].from);
        for (size_t i = 0; i < ENCODE_EXCEPTION_COUNT; ++i) map[ENCODE_EXCEPTIONS[i].from] = ENCODE_EXCEPTIONS[i].to;
        return map;
    }();
    if (cp < 0x80) return std::string(1, static_cast<char>(cp));
    uint16_t code = 0;
    // An exception of 0 is still found, so it skips the katakana branch and yields an empty
    // string.
    if (const auto found = bytesOf.find(cp); found != bytesOf.end()) code = found->second;
    else if (cp >= 0xFF61 && cp <= 0xFF9F) code = static_cast<uint16_t>(0xA1 + (cp - 0xFF61));
    if (code == 0) return {};
    if (code < 0x100) return std::string(1, static_cast<char>(code));
    return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

}  // namespace cp932

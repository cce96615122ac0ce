// Code page 932 from our own table, for C libraries without it.
#include "text/cp932_table.h"
#include "text/sjis.h"
#include "text/sjis_codec.h"

namespace sjis {

void FillDoubleBytes(char32_t* cells) {
    // (lead - 0x80) * 256 + trail is the code less 0x8000.
    for (size_t i = 0; i < cp932::DOUBLE_BYTE_COUNT; ++i)
        cells[cp932::DOUBLE_BYTES[i].from - 0x8000] = cp932::DOUBLE_BYTES[i].to;
}

// As iconv does it: a character the code page lacks, and a byte that starts
// no UTF-8 character with the continuation bytes after it, become one '?'.
std::string FromUtf8(std::string_view utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const size_t length = c < 0x80 ? 1 : c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        char32_t cp = length == 1 ? c : length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
        bool whole = length > 0 && i + length <= utf8.size();
        for (size_t k = 1; whole && k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            whole = (next & 0xC0) == 0x80;
            cp = cp << 6 | (next & 0x3F);
        }
        const std::string bytes = whole ? cp932::Encode(cp) : std::string();
        if (!bytes.empty()) {
            out += bytes;
            i += length;
            continue;
        }
        out.push_back('?');
        do ++i;
        while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80);
    }
    return out;
}

}  // namespace sjis

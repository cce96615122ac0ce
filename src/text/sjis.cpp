/*
 * Turns code page 932 bytes into code points and UTF-8 strings. ToUtf8 and NativePath share one
 * loop, which takes a character at a time from DecodeChar and appends it as UTF-8. DecodeChar
 * works out single bytes by arithmetic and looks pairs up in a table, filled when the first pair
 * is met. Bytes that form no character come out as U+FFFD instead of stopping the conversion.
 */
#include "text/sjis.h"

#include <array>
#include <memory>

#include "text/sjis_codec.h"

namespace sjis {
namespace {

// Code points of every double-byte character, built once.
// Index: (lead - 0x80) * 256 + trail.
class Table {
public:
    Table() : cells_(std::make_unique<std::array<char32_t, 128 * 256>>()) {
        // Must come before FillDoubleBytes, which leaves the cells of unassigned pairs alone: they
        // keep this U+FFFD.
        cells_->fill(0xFFFD);
        FillDoubleBytes(cells_->data());
    }
    char32_t Get(unsigned char lead, unsigned char trail) const {
        return (*cells_)[(lead - 0x80) * 256 + trail];
    }

private:
    std::unique_ptr<std::array<char32_t, 128 * 256>> cells_;
};

const Table& DoubleByteTable() {
    static const Table table;
    return table;
}

void AppendUtf8(std::string* out, char32_t cp) {
    if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | cp >> 6));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | cp >> 12));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | cp >> 18));
        out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string Convert(std::string_view text, bool slashes) {
    std::string out;
    // A pair grows from 2 bytes to 3; text heavy in single-byte katakana (1 to 3) outgrows this
    // and reallocates.
    out.reserve(text.size() * 3 / 2);
    for (size_t i = 0; i < text.size();) {
        char32_t cp;
        const size_t used = DecodeChar(text.data() + i, text.size() - i, &cp);
        // Tested on the decoded character, so the 0x5C that ends the pair 0x83 0x5C (U+30BD) stays
        // part of it.
        if (slashes && cp == '\\') cp = '/';
        AppendUtf8(&out, cp);
        i += used;
    }
    return out;
}

}  // namespace

size_t DecodeChar(const char* text, size_t n, char32_t* cp) {
    const auto c = static_cast<unsigned char>(text[0]);
    if (c < 0x80) {
        *cp = c;
        return 1;
    }
    if (c >= 0xA1 && c <= 0xDF) {  // single-byte katakana
        *cp = 0xFF61 + (c - 0xA1);
        return 1;
    }
    // A lead byte at the very end falls through to U+FFFD, as do 0x80, 0xA0 and 0xFD-0xFF.
    if (IsLeadByte(c) && n >= 2) {
        *cp = DoubleByteTable().Get(c, static_cast<unsigned char>(text[1]));
        return 2;
    }
    *cp = 0xFFFD;
    return 1;
}

std::string ToUtf8(std::string_view text) { return Convert(text, false); }

std::string NativePath(std::string_view path) { return Convert(path, true); }

}  // namespace sjis

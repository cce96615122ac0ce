// Code page 932 as glibc's iconv converts it, from a table kept in the tree
// (cp932_table.inc), for C libraries that lack the code page: the browser's.
// test_cp932 holds the table to iconv and, with POTEMARU_RECORD=1, writes it
// anew.
#pragma once

#include <cstdint>
#include <string>

namespace cp932 {

// {Shift-JIS code, code point} of every double-byte character, by code; and
// {code point, bytes (0: none; below 0x100: one byte)} of each code point
// whose bytes Encode would not find in the first.
struct Pair {
    uint16_t from, to;
};
extern const Pair DOUBLE_BYTES[];
extern const size_t DOUBLE_BYTE_COUNT;
extern const Pair ENCODE_EXCEPTIONS[];
extern const size_t ENCODE_EXCEPTION_COUNT;

// The code point of a double-byte character, U+FFFD where there is none.
char32_t Decode(unsigned char lead, unsigned char trail);
// The bytes of one code point: itself below 0x80, the half-width katakana
// as their single bytes, the exceptions as listed, else the first
// double-byte character with that code point; empty when there is none.
std::string Encode(char32_t cp);

}  // namespace cp932

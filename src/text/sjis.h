// Shift-JIS (code page 932) text: what the game speaks. The bottom floor of
// the tree: the archive reads member names by its lead-byte rule, and the
// library decodes it to Unicode for drawing and to UTF-8 for file names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sjis {

// A byte that begins a double-byte character: 0x81-0x9F or 0xE0-0xFC.
inline bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Decodes the character at text[0] (n bytes available, n > 0): stores its
// code point in *cp (U+FFFD for a byte pair that is no character) and returns
// the bytes it takes, 1 or 2. A lead byte without its trail byte takes 1.
size_t DecodeChar(const char* text, size_t n, char32_t* cp);

// The whole text as UTF-8.
std::string ToUtf8(std::string_view text);
// UTF-8 back to Shift-JIS; characters it cannot hold become '?'.
std::string FromUtf8(std::string_view utf8);
// A game path ('\' or '/' separators, Shift-JIS) as a native UTF-8 path with
// '/'. The second byte of a double-byte character is never taken for '\'.
std::string NativePath(std::string_view path);

}  // namespace sjis

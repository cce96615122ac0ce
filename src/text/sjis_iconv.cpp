// Code page 932 through the C library's iconv (glibc's).
#include <iconv.h>

#include <cerrno>

#include "text/sjis.h"
#include "text/sjis_codec.h"

namespace sjis {

// Tries every possible pair and keeps those iconv accepts. If the converter cannot be opened, no
// cell is touched.
void FillDoubleBytes(char32_t* cells) {
    iconv_t cd = iconv_open("UTF-32LE", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!IsLeadByte(static_cast<unsigned char>(lead))) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            unsigned char out[8];
            char* ip = in;
            char* op = reinterpret_cast<char*>(out);
            size_t il = 2, ol = sizeof out;
            // Puts the descriptor back in its initial state, so that a refused pair cannot affect
            // the next.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // Takes a pair only if both bytes were consumed and exactly one 4-byte unit came out.
            if (iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && il == 0 &&
                ol == sizeof out - 4) {
                // For 0x82 0xA0 the bytes 42 30 00 00 give U+3042, stored in cell 2 * 256 + 160 =
                // 672.
                cells[(lead - 0x80) * 256 + trail] =
                    out[0] | out[1] << 8 | out[2] << 16 | static_cast<char32_t>(out[3]) << 24;
            }
        }
    }
    iconv_close(cd);
}

std::string FromUtf8(std::string_view utf8) {
    std::string out;
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(utf8);
    std::string in(utf8);
    char* ip = in.data();
    size_t il = in.size();
    char buf[256];
    while (il > 0) {
        char* op = buf;
        size_t ol = sizeof buf;
        const size_t r = iconv(cd, &ip, &il, &op, &ol);
        out.append(buf, static_cast<size_t>(op - buf));
        // E2BIG only means buf is full: ip and il have moved on, and the next pass continues with
        // buf empty.
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            // Skip one undecodable or unmappable UTF-8 character.
            out.push_back('?');
            // Drops at least one byte, so the outer loop ends even on a stray continuation byte.
            do {
                ++ip;
                --il;
            } while (il > 0 && (static_cast<unsigned char>(*ip) & 0xC0) == 0x80);
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace sjis

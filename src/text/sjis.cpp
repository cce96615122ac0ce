#include "text/sjis.h"

#include <iconv.h>

#include <cerrno>
#include <array>
#include <memory>

namespace sjis {
namespace {

// Code points of every double-byte character, built once through iconv.
// Index: (lead - 0x80) * 256 + trail.
class Table {
public:
    Table() : cells_(std::make_unique<std::array<char32_t, 128 * 256>>()) {
        cells_->fill(0xFFFD);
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
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                if (iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && il == 0 &&
                    ol == sizeof out - 4) {
                    (*cells_)[(lead - 0x80) * 256 + trail] =
                        out[0] | out[1] << 8 | out[2] << 16 | static_cast<char32_t>(out[3]) << 24;
                }
            }
        }
        iconv_close(cd);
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
    out.reserve(text.size() * 3 / 2);
    for (size_t i = 0; i < text.size();) {
        char32_t cp;
        const size_t used = DecodeChar(text.data() + i, text.size() - i, &cp);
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
    if (IsLeadByte(c) && n >= 2) {
        *cp = DoubleByteTable().Get(c, static_cast<unsigned char>(text[1]));
        return 2;
    }
    *cp = 0xFFFD;
    return 1;
}

std::string ToUtf8(std::string_view text) { return Convert(text, false); }

std::string NativePath(std::string_view path) { return Convert(path, true); }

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
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            // Skip one undecodable or unmappable UTF-8 character.
            out.push_back('?');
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

/*
 * Picks the languages to try from environment variables, and turns the bytes of a .mo catalogue
 * into a hash map keyed by Shift-JIS text. Languages splits the variables and hands each entry to
 * AddLanguage, which appends at most two names. ParseMo checks the file's header, then reads the
 * entries one by one through a bounds-checked lambda, while HeaderCharset and Conversions decide
 * what is accepted. Neither public function keeps state between calls.
 */
#include "text/catalog.h"

#include <cstdint>
#include <cstring>

#include "text/sjis.h"

namespace catalog {
namespace {

constexpr uint32_t MO_MAGIC = 0x950412de;
constexpr uint32_t MO_MAGIC_SWAPPED = 0xde120495;

bool IsCLocale(std::string_view name) { return name == "C" || name == "POSIX"; }

// "ll_CC.codeset@modifier" as "ll_CC" and "ll".
void AddLanguage(std::string_view entry, std::vector<std::string>* out) {
    entry = entry.substr(0, entry.find_first_of(".@"));
    if (entry.empty() || IsCLocale(entry)) return;
    out->emplace_back(entry);
    const size_t territory = entry.find('_');
    // An entry that starts with the underscore has no language part and would add an empty name.
    // Repeats are kept: "de_DE:de" gives "de_DE", "de", "de".
    if (territory != std::string_view::npos && territory > 0) out->emplace_back(entry.substr(0, territory));
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The charset named in the header's Content-Type line, or "" when none is.
std::string HeaderCharset(std::string_view header) {
    const size_t at = header.find("charset=");
    if (at == std::string_view::npos) return "";
    const std::string_view rest = header.substr(at + 8);
    return Lower(rest.substr(0, rest.find_first_of(" ;\n")));
}

// The conversions of a printf format in order ("%02d点" gives "d"), so a
// translation that would read other arguments than its id is never used.
std::string Conversions(std::string_view format) {
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        // Skips flags, width, precision and length, so "%-5ld" gives "d". For "%%" the search
        // stops on the second sign, which adds nothing and is not taken as the start of another
        // conversion.
        i = format.find_first_not_of("-+ #0123456789.*hlLqjzt", i + 1);
        if (i == std::string_view::npos) break;
        if (format[i] != '%') out += format[i];
    }
    return out;
}

}  // namespace

std::vector<std::string> Languages(const char* (*get)(const char* name)) {
    const auto value = [&](const char* name) -> std::string_view {
        const char* v = get(name);
        return v ? v : "";
    };
    std::string_view locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (!(locale = value(name)).empty()) break;
    std::vector<std::string> out;
    // This compares the whole value, so "C.UTF-8" gets past it and LANGUAGE still counts;
    // AddLanguage later drops the locale itself.
    if (locale.empty() || IsCLocale(locale)) return out;
    std::string_view list = value("LANGUAGE");
    while (!list.empty()) {
        const size_t colon = list.find(':');
        AddLanguage(list.substr(0, colon), &out);
        list = colon == std::string_view::npos ? "" : list.substr(colon + 1);
    }
    AddLanguage(locale, &out);
    return out;
}

bool ParseMo(std::string_view bytes, Messages* out, std::string* error) {
    const auto word = [&](size_t at, bool swapped) {
        uint32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return swapped ? __builtin_bswap32(v) : v;
    };
    if (bytes.size() < 28) {
        *error = "too short for a message catalogue";
        return false;
    }
    const uint32_t magic = word(0, false);
    if (magic != MO_MAGIC && magic != MO_MAGIC_SWAPPED) {
        *error = "not a message catalogue (.mo)";
        return false;
    }
    const bool swapped = magic == MO_MAGIC_SWAPPED;
    // The major revision is the upper half of the word; 0 and 1 pass with any minor revision.
    if (word(4, swapped) >> 16 > 1) {
        *error = "a catalogue revision this game does not know";
        return false;
    }
    const uint32_t count = word(8, swapped), ids = word(12, swapped), texts = word(16, swapped);
    // Entry i of a table is its length and offset; the string ends in a zero byte.
    const auto string = [&](uint32_t table, uint32_t i, std::string_view* s) {
        // Summed in 64 bits, as are offset and length below: in 32 bits a large value could wrap
        // round and pass the bounds checks.
        const uint64_t entry = table + uint64_t{8} * i;
        if (entry + 8 > bytes.size()) return false;
        const uint64_t length = word(static_cast<size_t>(entry), swapped);
        const uint64_t offset = word(static_cast<size_t>(entry) + 4, swapped);
        // The terminator must lie inside the file too, hence >=: 5 bytes at offset 100 need a file
        // of at least 106.
        if (offset + length >= bytes.size() || bytes[offset + length] != '\0') return false;
        *s = bytes.substr(offset, length);
        return true;
    };
    Messages messages;
    for (uint32_t i = 0; i < count; ++i) {
        std::string_view id, text;
        if (!string(ids, i, &id) || !string(texts, i, &text)) {
            *error = "entry " + std::to_string(i) + " lies outside the file";
            return false;
        }
        // A plural entry: the singular forms only.
        id = id.substr(0, id.find('\0'));
        text = text.substr(0, text.find('\0'));
        // The empty id marks the header entry. One that names no charset is accepted and its texts
        // are read as UTF-8.
        if (id.empty()) {
            const std::string charset = HeaderCharset(text);
            if (!charset.empty() && charset != "utf-8" && charset != "utf8" && charset != "ascii" &&
                charset != "us-ascii") {
                *error = "texts in " + charset + "; the game reads UTF-8 catalogues";
                return false;
            }
            continue;
        }
        // Order counts: "%s: %d" gives "sd" against "ds" for "%d %s", so it is dropped. If two ids
        // become the same Shift-JIS text, the later entry wins.
        if (!text.empty() && Conversions(text) == Conversions(id)) messages[sjis::FromUtf8(id)] = sjis::FromUtf8(text);
    }
    *out = std::move(messages);
    return true;
}

}  // namespace catalog

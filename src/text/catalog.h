// The game's message catalogues: gettext's conventions without the C
// library's locale machinery. The language comes from the environment as
// gettext reads it, and the catalogue is a GNU .mo file read by us, so it
// works on a system that has no locale generated but C.UTF-8.
//
// The game's own texts (Shift-JIS) are the message ids: Japanese needs no
// catalogue, and every other language looks its texts up in one.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace catalog {

// Looks an id up by its hash from any string, without making a std::string
// of it. A type of its own, not std::hash itself, and one that may throw, so
// that the map compares the hashes it keeps in its nodes rather than each id
// (see font::LaidKeyHash).
struct IdHash {
    using is_transparent = void;
    size_t operator()(std::string_view id) const { return std::hash<std::string_view>()(id); }
};

// Message id (Shift-JIS) to its translation (Shift-JIS). The game looks up
// a few texts a frame: by hash, not down a tree of compared strings.
using Messages = std::unordered_map<std::string, std::string, IdHash, std::equal_to<>>;

// The languages to try, best first, from the variables as gettext reads
// them: the locale is the first non-empty of LC_ALL, LC_MESSAGES and LANG
// ("C" when none is); LANGUAGE, a colon-separated list, comes before it
// unless the locale is "C" or "POSIX", where gettext ignores it. Each entry
// is given as ll_CC and then ll, without codeset or modifier ("ja_JP.UTF-8"
// gives "ja_JP", "ja"); "C" and "POSIX" give nothing. get is getenv or a
// stand-in.
std::vector<std::string> Languages(const char* (*get)(const char* name));

// Reads a GNU .mo file whose texts are UTF-8 (or ASCII) into *out, ids and
// translations turned into Shift-JIS; characters that Shift-JIS lacks become
// '?'. The header entry, plural forms beyond the first, empty translations
// and translations whose printf conversions differ from their id's (they
// would read other arguments) are left out. false with *error set, and *out
// untouched, for a file that is not such a catalogue.
bool ParseMo(std::string_view bytes, Messages* out, std::string* error);

}  // namespace catalog

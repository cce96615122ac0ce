// Fonts served from the glyph sheet at POTEMARU_GLYPH_SHEET_PATH, for builds
// without FreeType and fontconfig: the same glyphs, advances and ascent as
// the FreeType fonts that rendered the sheet.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/core.h"
#include "platform/text/font.h"
#include "platform/text/glyph_sheet.h"

namespace font {

// The font's record in the sheet, or none: a font the sheet lacks draws
// nothing, as a FreeType font without any face.
struct Source {
    const glyph_sheet::FontRecord* record = nullptr;
};

namespace {

glyph_sheet::Sheet sheet;

const glyph_sheet::FontRecord* FindFont(std::string_view faceSjis, int size, int weight, bool italic, int edgeSize) {
    for (const glyph_sheet::FontRecord& f : sheet.fonts)
        if (glyph_sheet::FaceOf(sheet, f) == faceSjis && f.size == size && f.weight == weight &&
            (f.italic != 0) == italic && f.edgeSize == edgeSize)
            return &f;
    return nullptr;
}

// The record of cp among the font's glyphs, else its missing-glyph box, else
// nullptr.
const glyph_sheet::GlyphRecord* FindGlyph(const glyph_sheet::FontRecord& f, char32_t cp) {
    const auto first = sheet.glyphs.begin() + f.firstGlyph, last = first + f.glyphCount;
    const auto byCodePoint = [](const glyph_sheet::GlyphRecord& g, uint32_t c) { return g.codePoint < c; };
    const auto found = std::lower_bound(first, last, static_cast<uint32_t>(cp), byCodePoint);
    if (found != last && found->codePoint == cp) return &*found;
    return first != last && last[-1].codePoint == glyph_sheet::MISSING_GLYPH ? &last[-1] : nullptr;
}

// The whole file; false with why when it cannot be read.
bool ReadFile(const char* path, std::vector<uint8_t>* bytes, std::string* why) {
    int64_t size = 0;
    const int fd = core::OpenRegularFile(path, why, &size);
    if (fd < 0) return false;
    bytes->resize(static_cast<size_t>(size));
    size_t got = 0;
    while (got < bytes->size()) {
        const ssize_t n = read(fd, bytes->data() + got, bytes->size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *why = n < 0 ? std::strerror(errno) : "it is shorter than its size";
            break;
        }
        got += static_cast<size_t>(n);
    }
    close(fd);
    return got == bytes->size();
}

}  // namespace

Font::~Font() = default;

bool Start(std::string* error) {
    std::vector<uint8_t> file;
    std::string fault;
    if (!ReadFile(POTEMARU_GLYPH_SHEET_PATH, &file, &fault) ||
        !glyph_sheet::ReadSheet(std::move(file), &sheet, &fault)) {
        *error = "the glyph sheet " POTEMARU_GLYPH_SHEET_PATH " is unusable, so no text can be drawn: " + fault;
        return false;
    }
    return true;
}

void Stop() { sheet = glyph_sheet::Sheet(); }

std::unique_ptr<Font> Open(std::string_view faceSjis, int size, int weight, bool italic, int edgeSize) {
    auto font = std::make_unique<Font>();
    font->source = std::make_unique<Source>();
    font->size = size;
    font->edgeSize = edgeSize;
    font->source->record = FindFont(faceSjis, size, weight, italic, edgeSize);
    if (font->source->record)
        font->ascent = font->source->record->ascent;
    else {
        font->ascent = IdeographicAscent(size);
        std::fprintf(stderr,
                     "potemaru: the glyph sheet has no font of size %d, weight %d and edge %d; its texts stay blank\n",
                     size, weight, edgeSize);
    }
    return font;
}

// A font of the sheet holds nothing beyond its glyphs.
void Rest(Font&) {}

const Glyph& GlyphOf(Font& font, char32_t cp) {
    const auto found = font.glyphs.find(cp);
    if (found != font.glyphs.end()) return found->second;
    const glyph_sheet::GlyphRecord* record =
        font.source->record && !IsControl(cp) ? FindGlyph(*font.source->record, cp) : nullptr;
    return font.glyphs.emplace(cp, record ? glyph_sheet::GlyphOf(sheet, *record) : Glyph()).first->second;
}

}  // namespace font

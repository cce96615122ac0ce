// Reading the glyph sheet (the layout is in glyph_sheet.h).
#include "platform/text/glyph_sheet.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace glyph_sheet {
namespace {

// Whether [offset, offset + length) lies within size bytes.
bool Within(uint64_t offset, uint64_t length, uint64_t size) { return offset <= size && length <= size - offset; }

// How many bytes the runs at [at, at + length) of the body stand for, each
// appended to *out unless out is nullptr; -1 when they stand for more than
// limit or end inside a run.
int64_t Decode(const std::vector<uint8_t>& body, uint64_t at, uint64_t length, uint64_t limit,
               std::vector<uint8_t>* out) {
    uint64_t decoded = 0;
    for (uint64_t i = at; i < at + length; ++i) {
        const uint8_t value = body[i];
        uint64_t count = 1;
        if (value == EMPTY || value == FULL) {
            if (++i == at + length) return -1;
            count += body[i];
        }
        decoded += count;
        if (decoded > limit) return -1;
        if (out) out->insert(out->end(), count, value);
    }
    return static_cast<int64_t>(decoded);
}

// The bytes the masks take out of their runs, counting only those whose
// runs lie in the body and are sound (the checks refuse the others).
uint64_t MasksSize(const Sheet& sheet) {
    uint64_t total = 0;
    for (const GlyphRecord& g : sheet.glyphs)
        if (Within(g.maskOffset, g.maskLength, sheet.body.size()))
            total += std::max<int64_t>(
                Decode(sheet.body, g.maskOffset, g.maskLength, 2 * uint64_t{g.width} * g.height, nullptr), 0);
    return total;
}

// The checks of everything ReadSheet has taken in, the masks laid out in
// sheet->masks on the way; the first fault's reason, or nullptr.
const char* CheckBody(Sheet* sheet) {
    const uint64_t size = sheet->body.size();
    const uint64_t masks = MasksSize(*sheet);
    if (masks > MAX_MASKS) return "its masks are too large";
    sheet->masks.reserve(masks);
    // Each glyph is laid out once: the fonts' glyphs follow one another.
    uint64_t nextGlyph = 0;
    for (const FontRecord& font : sheet->fonts) {
        if (!Within(font.faceOffset, font.faceLength, size)) return "a face name lies outside the sheet";
        if (font.size == 0 || font.edgeSize > 64) return "a font has an impossible size or edge";
        if (!Within(font.firstGlyph, font.glyphCount, sheet->glyphs.size()))
            return "a font's glyphs lie outside the table";
        if (font.firstGlyph < nextGlyph) return "two fonts share glyphs";
        nextGlyph = uint64_t{font.firstGlyph} + font.glyphCount;
        for (uint32_t i = font.firstGlyph; i < font.firstGlyph + font.glyphCount; ++i) {
            GlyphRecord& g = sheet->glyphs[i];
            if (g.codePoint > MISSING_GLYPH) return "a glyph has no character";
            if (i > font.firstGlyph && g.codePoint <= sheet->glyphs[i - 1].codePoint)
                return "a font's glyphs are out of order";
            if (g.width > MAX_GLYPH_SIDE || g.height > MAX_GLYPH_SIDE) return "a glyph is too large";
            if (g.edgeForm > EDGE_BELOW_FULL || (g.edgeForm != EDGE_NONE && font.edgeSize == 0))
                return "a glyph has an edge of no form, or in a font without edges";
            if (!Within(g.maskOffset, g.maskLength, size)) return "a glyph's masks lie outside the sheet";
            const uint64_t area = uint64_t{g.width} * g.height;
            const size_t at = sheet->masks.size();
            if (Decode(sheet->body, g.maskOffset, g.maskLength, 2 * area, &sheet->masks) < 0)
                return "a glyph's runs are cut short or stand for too many pixels";
            g.maskOffset = static_cast<uint32_t>(at);
            g.maskLength = static_cast<uint32_t>(sheet->masks.size() - at);
            if (g.maskLength < area) return "a glyph's masks have the wrong length";
            const uint8_t* fill = sheet->masks.data() + g.maskOffset;
            const uint64_t edge = g.edgeForm == EDGE_NONE ? 0
                                  : g.edgeForm == EDGE_WHOLE
                                      ? area
                                      : area - static_cast<uint64_t>(std::count(fill, fill + area, FULL));
            if (g.maskLength != area + edge) return "a glyph's masks have the wrong length";
        }
    }
    return nullptr;
}

// The whole check, one reason for the first fault or nullptr.
const char* Read(std::vector<uint8_t>&& file, Sheet* sheet) {
    SheetHead head;
    if (file.size() < sizeof head) return "it is too short";
    std::memcpy(&head, file.data(), sizeof head);
    if (std::memcmp(head.magic, MAGIC, sizeof MAGIC) != 0) return "it is not a glyph sheet";
    if (head.version != VERSION) return "it is of another version";
    if (head.bodySize > MAX_BODY) return "its body is too large";
    if (file.size() - sizeof head != head.bodySize) return "its body is cut short or followed by other bytes";
    // The file's own bytes, not a copy: the sheet is most of a sheet-font
    // build's memory.
    sheet->body = std::move(file);
    sheet->body.erase(sheet->body.begin(), sheet->body.begin() + sizeof head);
    BodyHead body;
    if (sheet->body.size() < sizeof body) return "its body is too short";
    std::memcpy(&body, sheet->body.data(), sizeof body);
    const uint64_t fontBytes = uint64_t{body.fontCount} * sizeof(FontRecord);
    const uint64_t glyphBytes = uint64_t{body.glyphCount} * sizeof(GlyphRecord);
    if (!Within(sizeof body, fontBytes + glyphBytes, sheet->body.size())) return "its tables lie outside it";
    sheet->fonts.resize(body.fontCount);
    sheet->glyphs.resize(body.glyphCount);
    std::memcpy(sheet->fonts.data(), sheet->body.data() + sizeof body, fontBytes);
    std::memcpy(sheet->glyphs.data(), sheet->body.data() + sizeof body + fontBytes, glyphBytes);
    return CheckBody(sheet);
}

}  // namespace

bool ReadSheet(std::vector<uint8_t> file, Sheet* sheet, std::string* error) {
    const char* fault = Read(std::move(file), sheet);
    if (!fault) return true;
    *sheet = Sheet();
    *error = fault;
    return false;
}

std::string_view FaceOf(const Sheet& sheet, const FontRecord& font) {
    return {reinterpret_cast<const char*>(sheet.body.data()) + font.faceOffset, font.faceLength};
}

font::Glyph GlyphOf(const Sheet& sheet, const GlyphRecord& record) {
    font::Glyph glyph;
    glyph.advance = record.advance;
    glyph.left = record.left;
    glyph.top = record.top;
    glyph.width = record.width;
    glyph.height = record.height;
    const size_t area = size_t{record.width} * record.height;
    const uint8_t* masks = sheet.masks.data() + record.maskOffset;
    glyph.fill.assign(masks, masks + area);
    const uint8_t* edge = masks + area;
    if (record.edgeForm == EDGE_WHOLE) glyph.edge.assign(edge, edge + area);
    if (record.edgeForm == EDGE_BELOW_FULL) {
        glyph.edge.resize(area);
        for (size_t i = 0; i < area; ++i) glyph.edge[i] = glyph.fill[i] == FULL ? FULL : *edge++;
    }
    font::FindRuns(&glyph);
    return glyph;
}

}  // namespace glyph_sheet

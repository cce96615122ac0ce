// Reading the glyph sheet (the layout is in glyph_sheet.h).
#include "platform/text/glyph_sheet.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace glyph_sheet {
namespace {

// Whether [offset, offset + length) lies within size bytes.
bool Within(uint64_t offset, uint64_t length, uint64_t size) { return offset <= size && length <= size - offset; }

// What a glyph's runs stand for.
struct Decoded {
    bool sound = false;  // they end at a run's end, within the room
    uint64_t length = 0;
    uint64_t fullInFill = 0;  // FULL bytes among the first area
};

// Writes from out on what the runs at [at, at + length) of the body stand
// for, at most room bytes.
Decoded Decode(const std::vector<uint8_t>& body, uint64_t at, uint64_t length, uint64_t room, uint64_t area,
               uint8_t* out) {
    Decoded d;
    const uint8_t* in = body.data() + at;
    const uint8_t* const end = in + length;
    while (in < end) {
        const uint8_t value = *in++;
        uint64_t count = 1;
        if (value == EMPTY || value == FULL) {
            if (in == end) return d;
            count += *in++;
        }
        if (count > room - d.length) return d;
        if (value == FULL && d.length < area) d.fullInFill += std::min(count, area - d.length);
        if (count == 1)
            out[d.length] = value;
        else
            std::memset(out + d.length, value, count);
        d.length += count;
    }
    d.sound = true;
    return d;
}

// The checks of everything ReadSheet has taken in, the masks laid out in
// sheet->masks on the way; the first fault's reason, or nullptr.
const char* CheckBody(Sheet* sheet, uint32_t masksSize) {
    const uint64_t size = sheet->body.size();
    if (masksSize > MAX_MASKS) return "its masks are too large";
    sheet->masks.resize(masksSize);
    uint64_t laid = 0;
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
            // No further than the masks' size, whatever the runs say.
            const Decoded d = Decode(sheet->body, g.maskOffset, g.maskLength,
                                     std::min(2 * area, sheet->masks.size() - laid), area, sheet->masks.data() + laid);
            if (!d.sound) return "a glyph's runs are cut short or stand for too many pixels";
            const uint64_t edge = g.edgeForm == EDGE_NONE ? 0 : g.edgeForm == EDGE_WHOLE ? area : area - d.fullInFill;
            if (d.length < area || d.length != area + edge) return "a glyph's masks have the wrong length";
            g.maskOffset = static_cast<uint32_t>(laid);
            g.maskLength = static_cast<uint32_t>(d.length);
            laid += d.length;
        }
    }
    if (laid != sheet->masks.size()) return "its masks are of another size than it says";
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
    return CheckBody(sheet, body.masksSize);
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

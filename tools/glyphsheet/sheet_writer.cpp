/*
 * Packs rendered fonts and their glyph masks into the bytes of a glyph sheet. SheetBody reserves a
 * head, a table of font records and a table of glyph records, then appends face names and
 * run-packed masks behind them and fills in each record once its offsets are known. SheetFile puts
 * the magic, version and body size in front, and WriteSheet chains the two. Offsets in the records
 * count from the start of the body, not of the file.
 */
#include "sheet_writer.h"

#include <algorithm>
#include <cstring>

#include "platform/text/glyph_sheet.h"

namespace {

// Copies the record's bytes as they lie in memory, so layout and byte order are the building
// machine's. The space must already be there, since nothing is grown.
template <typename Record>
void Put(std::vector<uint8_t>* out, size_t at, const Record& record) {
    std::memcpy(out->data() + at, &record, sizeof record);
}

// The form the glyph's edge takes in the sheet: only below the full fill
// when it is full wherever the fill is, as the FreeType fonts draw it.
glyph_sheet::EdgeForm EdgeFormOf(const font::Glyph& g) {
    using namespace glyph_sheet;
    if (g.edge.empty()) return EDGE_NONE;
    // One pixel with a full fill but a lesser edge is enough to need the whole edge stored.
    for (size_t i = 0; i < g.fill.size(); ++i)
        if (g.fill[i] == FULL && g.edge[i] != FULL) return EDGE_WHOLE;
    return EDGE_BELOW_FULL;
}

// Appends the bytes in runs (glyph_sheet.h).
void PutRuns(const std::vector<uint8_t>& bytes, std::vector<uint8_t>* out) {
    using namespace glyph_sheet;
    for (size_t i = 0; i < bytes.size();) {
        const uint8_t value = bytes[i];
        size_t count = 1;
        // Only EMPTY and FULL are gathered into runs; another value is always a single byte.
        if (value == EMPTY || value == FULL)
            while (i + count < bytes.size() && bytes[i + count] == value && count < MAX_RUN) ++count;
        out->push_back(value);
        // The count is stored less one: three EMPTY bytes become EMPTY, 2.
        if (value == EMPTY || value == FULL) out->push_back(static_cast<uint8_t>(count - 1));
        i += count;
    }
}

}  // namespace

std::vector<uint8_t> SheetBody(const std::vector<SheetFont>& fonts) {
    using namespace glyph_sheet;
    size_t glyphCount = 0;
    for (const SheetFont& f : fonts) glyphCount += f.glyphs.size();
    const size_t fontTable = sizeof(BodyHead), glyphTable = fontTable + fonts.size() * sizeof(FontRecord);
    // Both tables are sized up front, so body.size() is from here on the offset of the next name
    // or mask.
    std::vector<uint8_t> body(glyphTable + glyphCount * sizeof(GlyphRecord));
    size_t masksSize = 0;
    uint32_t glyph = 0;
    for (size_t i = 0; i < fonts.size(); ++i) {
        const SheetFont& f = fonts[i];
        // Built before the name is appended, so its first field is the name's offset. glyph counts
        // on across fonts: after a font of 3 glyphs the next one starts at 3.
        const FontRecord record{static_cast<uint32_t>(body.size()), static_cast<uint32_t>(f.faceSjis.size()),
                                static_cast<uint16_t>(f.size), static_cast<uint16_t>(f.weight),
                                static_cast<uint8_t>(f.italic), static_cast<uint8_t>(f.edgeSize),
                                static_cast<int16_t>(f.ascent), glyph, static_cast<uint32_t>(f.glyphs.size())};
        Put(&body, fontTable + i * sizeof(FontRecord), record);
        body.insert(body.end(), f.faceSjis.begin(), f.faceSjis.end());
        for (const auto& [codePoint, g] : f.glyphs) {
            const size_t at = body.size();
            const EdgeForm form = EdgeFormOf(g);
            std::vector<uint8_t> masks = g.fill;
            // Below a full fill the edge is left out unless the form is EDGE_WHOLE. With 4 pixels,
            // one of them full, 4 + 3 = 7 bytes remain.
            for (size_t i = 0; i < g.edge.size(); ++i)
                if (form == EDGE_WHOLE || g.fill[i] != FULL) masks.push_back(g.edge[i]);
            PutRuns(masks, &body);
            // Counts the masks before they are packed into runs.
            masksSize += masks.size();
            const GlyphRecord r{codePoint,
                                g.advance,
                                static_cast<int16_t>(g.left),
                                static_cast<int16_t>(g.top),
                                static_cast<uint16_t>(g.width),
                                static_cast<uint16_t>(g.height),
                                static_cast<uint32_t>(at),
                                static_cast<uint32_t>(body.size() - at),
                                form};
            Put(&body, glyphTable + glyph++ * sizeof(GlyphRecord), r);
        }
    }
    // The head comes last because masksSize is complete only after the loop.
    Put(&body, 0,
        BodyHead{static_cast<uint32_t>(fonts.size()), static_cast<uint32_t>(glyphCount),
                 static_cast<uint32_t>(masksSize)});
    return body;
}

std::vector<uint8_t> SheetFile(const std::vector<uint8_t>& body) {
    glyph_sheet::SheetHead head;
    std::memcpy(head.magic, glyph_sheet::MAGIC, sizeof head.magic);
    head.version = glyph_sheet::VERSION;
    head.bodySize = static_cast<uint32_t>(body.size());
    std::vector<uint8_t> file(sizeof head + body.size());
    Put(&file, 0, head);
    std::copy(body.begin(), body.end(), file.begin() + sizeof head);
    return file;
}

std::vector<uint8_t> WriteSheet(const std::vector<SheetFont>& fonts) { return SheetFile(SheetBody(fonts)); }

#include "sheet_writer.h"

#include <cstring>

#include "pack/packer.h"
#include "platform/text/glyph_sheet.h"

namespace {

template <typename Record>
void Put(std::vector<uint8_t>* out, size_t at, const Record& record) {
    std::memcpy(out->data() + at, &record, sizeof record);
}

}  // namespace

std::vector<uint8_t> SheetBody(const std::vector<SheetFont>& fonts) {
    using namespace glyph_sheet;
    size_t glyphCount = 0;
    for (const SheetFont& f : fonts) glyphCount += f.glyphs.size();
    const size_t fontTable = sizeof(BodyHead), glyphTable = fontTable + fonts.size() * sizeof(FontRecord);
    std::vector<uint8_t> body(glyphTable + glyphCount * sizeof(GlyphRecord));
    Put(&body, 0, BodyHead{static_cast<uint32_t>(fonts.size()), static_cast<uint32_t>(glyphCount)});
    uint32_t glyph = 0;
    for (size_t i = 0; i < fonts.size(); ++i) {
        const SheetFont& f = fonts[i];
        const FontRecord record{static_cast<uint32_t>(body.size()), static_cast<uint32_t>(f.faceSjis.size()),
                                static_cast<uint16_t>(f.size), static_cast<uint16_t>(f.weight),
                                static_cast<uint8_t>(f.italic), static_cast<uint8_t>(f.edgeSize),
                                static_cast<int16_t>(f.ascent), glyph, static_cast<uint32_t>(f.glyphs.size())};
        Put(&body, fontTable + i * sizeof(FontRecord), record);
        body.insert(body.end(), f.faceSjis.begin(), f.faceSjis.end());
        for (const auto& [codePoint, g] : f.glyphs) {
            const GlyphRecord r{codePoint,
                                g.advance,
                                static_cast<int16_t>(g.left),
                                static_cast<int16_t>(g.top),
                                static_cast<uint16_t>(g.width),
                                static_cast<uint16_t>(g.height),
                                static_cast<uint32_t>(body.size()),
                                static_cast<uint32_t>(g.fill.size() + g.edge.size())};
            Put(&body, glyphTable + glyph++ * sizeof(GlyphRecord), r);
            body.insert(body.end(), g.fill.begin(), g.fill.end());
            body.insert(body.end(), g.edge.begin(), g.edge.end());
        }
    }
    return body;
}

std::vector<uint8_t> SheetFile(const std::vector<uint8_t>& body) {
    glyph_sheet::SheetHead head;
    std::memcpy(head.magic, glyph_sheet::MAGIC, sizeof head.magic);
    head.version = glyph_sheet::VERSION;
    std::vector<uint8_t> file(sizeof head);
    Put(&file, 0, head);
    const std::vector<uint8_t> packed = PackBlock(body.data(), body.size());
    file.insert(file.end(), packed.begin(), packed.end());
    return file;
}

std::vector<uint8_t> WriteSheet(const std::vector<SheetFont>& fonts) { return SheetFile(SheetBody(fonts)); }

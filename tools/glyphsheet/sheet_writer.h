// Writing a glyph sheet (src/platform/text/glyph_sheet.h describes the file).
// Used by potemaru-glyphsheet and by the tests that damage sheets.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/text/font.h"

struct SheetFont {
    std::string faceSjis;  // as font::Open takes them
    int size = 16, weight = 400;
    bool italic = false;
    int edgeSize = 0;
    int ascent = 0;
    // In rising code point; glyph_sheet::MISSING_GLYPH last, if at all.
    std::vector<std::pair<uint32_t, font::Glyph>> glyphs;
};

// The whole file.
std::vector<uint8_t> WriteSheet(const std::vector<SheetFont>& fonts);

// The body alone, and the file around a body.
std::vector<uint8_t> SheetBody(const std::vector<SheetFont>& fonts);
std::vector<uint8_t> SheetFile(const std::vector<uint8_t>& body);

// The glyph sheet: every glyph the game can draw, rendered by the build with
// the FreeType fonts (tools/glyphsheet), so that a build without FreeType
// (fonts_sheet.cpp) draws the same pixels.
//
// The file, all integers little-endian:
//   SheetHead (16 bytes): magic "PTMGLYPH", version (uint32, 2), bodySize
//   the body (bodySize bytes), and nothing after it
// The body:
//   BodyHead (12 bytes): fontCount, glyphCount, masksSize (uint32): the
//     bytes of all the glyphs' masks out of their runs
//   FontRecord[fontCount] (24 bytes each)
//   GlyphRecord[glyphCount] (28 bytes each)
//   the face names and the masks, anywhere after the records
// A font is the arguments of font::Open (the face's Shift-JIS name, size,
// weight, italic, edge) and the glyphs firstGlyph .. firstGlyph + glyphCount
// - 1, in rising code point; its last may be MISSING_GLYPH, the box drawn
// for a character that the sheet lacks. A glyph's masks: its fill (width *
// height bytes, top row first), then, when it has an edge (only in a font
// with one), the edge in the form edgeForm names: whole, as large, or only
// at the pixels whose fill is below FULL. The edge is drawn over the fill,
// so it is FULL wherever the fill is, and that form leaves out about two
// fifths of its bytes.
//
// The masks lie at maskOffset, maskLength bytes, in runs: a byte EMPTY or
// FULL is followed by a count byte c and stands for c + 1 of itself; any
// other byte stands for itself. Nine pixels in ten are EMPTY or FULL, so
// the runs take under a quarter of the masks' bytes, and they leave the
// server's gzip and brotli copies (docs/web.md) more to find than the media
// archive's packer does.
//
// Sheets are read as untrusted input: every count, length and offset is
// checked against the body before it is used.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/font.h"

namespace glyph_sheet {

static_assert(std::endian::native == std::endian::little, "the records are read as they lie");

constexpr char MAGIC[8] = {'P', 'T', 'M', 'G', 'L', 'Y', 'P', 'H'};
constexpr uint32_t VERSION = 2;
// Beyond any Unicode character: the missing-glyph box.
constexpr uint32_t MISSING_GLYPH = 0x110000;
// A body, or masks out of their runs, larger than this are damage, not a
// sheet (the game's are a few MB and 16 MB).
constexpr uint32_t MAX_BODY = 256u << 20;
constexpr uint32_t MAX_MASKS = 256u << 20;
// As the FreeType fonts allow.
constexpr int MAX_GLYPH_SIDE = 4096;

struct SheetHead {
    char magic[8];
    uint32_t version;
    uint32_t bodySize;
};
static_assert(sizeof(SheetHead) == 16);

struct BodyHead {
    uint32_t fontCount;
    uint32_t glyphCount;
    uint32_t masksSize;
};
static_assert(sizeof(BodyHead) == 12);

struct FontRecord {
    uint32_t faceOffset, faceLength;
    uint16_t size, weight;
    uint8_t italic, edgeSize;
    int16_t ascent;
    uint32_t firstGlyph, glyphCount;
};
static_assert(sizeof(FontRecord) == 24);

struct GlyphRecord {
    uint32_t codePoint;
    int32_t advance;  // in 1/64 pixels
    int16_t left, top;
    uint16_t width, height;
    uint32_t maskOffset;
    uint32_t maskLength;  // the fill's width * height and the edge's bytes
    uint32_t edgeForm;    // an EdgeForm
};
static_assert(sizeof(GlyphRecord) == 28);

// The coverage of a pixel outside the outline, and inside it.
constexpr uint8_t EMPTY = 0;
constexpr uint8_t FULL = 255;
// The most pixels a run stands for.
constexpr int MAX_RUN = 256;

enum EdgeForm : uint32_t {
    EDGE_NONE = 0,
    EDGE_WHOLE = 1,       // width * height bytes
    EDGE_BELOW_FULL = 2,  // a byte for each pixel whose fill is below FULL; FULL at the others
};

// A sheet read whole and checked, every glyph's masks out of their runs in
// masks, where its record's maskOffset and maskLength now point.
struct Sheet {
    std::vector<uint8_t> body;
    std::vector<FontRecord> fonts;
    std::vector<GlyphRecord> glyphs;
    std::vector<uint8_t> masks;
};

// Checks the file, takes its body into *sheet and lays out the masks; false
// with a reason in *error for anything that is not a whole, sound sheet.
bool ReadSheet(std::vector<uint8_t> file, Sheet* sheet, std::string* error);

// The face name of a font record (checked by ReadSheet).
std::string_view FaceOf(const Sheet& sheet, const FontRecord& font);

// The glyph as drawn, runs included, of a record that ReadSheet checked.
font::Glyph GlyphOf(const Sheet& sheet, const GlyphRecord& record);

}  // namespace glyph_sheet

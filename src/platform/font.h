// Fonts of the text operations: faces found through fontconfig, glyphs
// rendered by FreeType once per font and kept. Used by text.cpp and
// console.cpp; the tests read a font's faces through FontOfHandle.
//
// Metrics: a font of size s has an em of s pixels. A text's box starts at
// (x, y); the em box of its characters lies edgeSize pixels in, from
// y + edgeSize to y + edgeSize + s, and the pen starts at x + edgeSize. The
// baseline stands `ascent` pixels below the em box's top. Each character
// stands at its pen position rounded to the whole pixel, the pen moving on by
// the exact advances; a text's width is its last pen position so rounded plus
// the edge on both sides, so drawing and measuring agree to the pixel.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_STROKER_H
#include <fontconfig/fontconfig.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core.h"

namespace font {

// The face asked for when the game's face is not installed: the fixed-pitch
// cut of M PLUS 1 (Debian's fonts-mplus), whose half-width characters are
// half an em like those of the game's own face, so its lines keep their
// widths.
constexpr const char* SUBSTITUTE_FAMILY = "M PLUS 1 Code";

// The library's default font: the substitute face at 16 pixels with a
// 1-pixel edge, so that the console reads on any picture.
constexpr int DEFAULT_SIZE = 16;
constexpr int DEFAULT_EDGE = 1;

// One character as drawn: coverage masks (0..255) of one box, the edge (the
// character grown by the edge size) and the character itself.
struct Glyph {
    int advance = 0;          // the pen moves on by advance / 64 pixels
    int left = 0, top = 0;    // the box's top-left corner: right of the pen, above the baseline
    int width = 0, height = 0;
    std::vector<uint8_t> edge;  // width * height; empty for a font without edge
    std::vector<uint8_t> fill;  // width * height
    // Where each mask covers anything; and the ring, the part of the edge
    // that the glyph does not cover whole, which is all an unblended drawing
    // of the edge needs.
    std::vector<core::MaskRun> edgeRuns, ringRuns, fillRuns;
};

// An entry of the font's fallback list, in fontconfig's order: the asked
// face (or its substitute) first.
struct Face {
    std::string file;
    int index = 0;
    const FcCharSet* charset = nullptr;  // owned by the fallback-list cache
    FT_Face ft = nullptr;                // opened when first needed
    bool unusable = false;               // FreeType could not open it
};

struct Font {
    int size = 16;
    int edgeSize = 0;
    int ascent = 0;
    std::vector<Face> faces;
    FT_Stroker stroker = nullptr;
    std::unordered_map<char32_t, Glyph> glyphs;

    Font() = default;
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    ~Font();
};

// Called by core::TextStart and core::TextStop.
bool Start(std::string* error);
void Stop();

// A font of the face (Shift-JIS name; empty: the substitute) with size
// pixels to the em, an OpenType weight 100..900 and an edge of edgeSize
// pixels (0: none). Never fails while Start has succeeded: without any face
// installed the font draws nothing.
std::unique_ptr<Font> Open(std::string_view faceSjis, int size, int weight, bool italic,
                           int edgeSize);

// The character's glyph, rendered on first use and kept. A character that no
// face has shows the first face's missing-glyph box; control characters
// are empty.
const Glyph& GlyphOf(Font& font, char32_t cp);

// The face that serves cp: the first of the fallback list that has it, or
// nullptr. glyphIndex gets its glyph.
Face* FaceFor(Font& font, char32_t cp, FT_UInt* glyphIndex);

// The live font of a handle, or nullptr (text.cpp).
Font* FontOfHandle(int handle);
// The handle of the library's default font, -1 while there is none.
int DefaultFontHandle();

}  // namespace font

// The FreeType side of the fonts (freetype.cpp): a font's faces, found through
// fontconfig. The glyph sheet tool and the tests read them here.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_STROKER_H
#include <fontconfig/fontconfig.h>

#include <string>
#include <vector>

#include "platform/text/font.h"

namespace font {

// An entry of the font's fallback list, in fontconfig's order: the asked
// face (or its substitute) first.
struct Face {
    std::string file;
    int index = 0;
    const FcCharSet* charset = nullptr;  // owned by the fallback-list cache
    // Opened when first needed: the face, shared by every font that has it
    // open, and this font's size of it.
    FT_Face ft = nullptr;
    FT_Size size = nullptr;
    bool unusable = false;  // FreeType could not open it
};

struct Source {
    std::vector<Face> faces;
    FT_Stroker stroker = nullptr;
};

// The face that serves cp: the first of the fallback list that has it, or
// nullptr. glyphIndex gets its glyph.
Face* FaceFor(Font& font, char32_t cp, FT_UInt* glyphIndex);

// The glyph drawn for a character that no face has.
Glyph MissingGlyph(Font& font);

}  // namespace font

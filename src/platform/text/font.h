// Fonts of the text operations, as text.cpp and console.cpp use them. Two
// implementations serve the same glyphs: freetype.cpp renders them with
// FreeType from the faces fontconfig finds (freetype.h), fonts_sheet.cpp reads
// them from the glyph sheet that the build renders with freetype.cpp
// (glyph_sheet.h). Each glyph is made once per font and kept.
//
// Metrics: a font of size s has an em of s pixels. A text's box starts at
// (x, y); the em box of its characters lies edgeSize pixels in, from
// y + edgeSize to y + edgeSize + s, and the pen starts at x + edgeSize. The
// baseline stands `ascent` pixels below the em box's top. Each character
// stands at its pen position rounded to the whole pixel, the pen moving on by
// the exact advances; a text's width is its last pen position so rounded plus
// the edge on both sides, so drawing and measuring agree to the pixel.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core.h"
#include "text/recent.h"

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

// Pixels from the em box's top to the baseline where no face tells: the
// height Japanese faces use.
inline int IdeographicAscent(int size) { return static_cast<int>(std::lround(size * 0.88)); }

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

// Where an implementation finds a font's glyphs; its own.
struct Source;

// A character of a text as placed: its pen position in whole pixels.
struct Placed {
    const Glyph* glyph;
    int pen;
};

// A text laid out in one font (text.cpp): its characters placed from the
// font's edge, its width, and the box its glyphs cover, from the text's x and
// its baseline (empty when left == right).
struct Laid {
    std::vector<Placed> placed;
    int width = 0;
    long left = 0, top = 0, right = 0, bottom = 0;
};

// The hash of a laid-out text's key. Hashed with std::hash<std::string>
// itself, the map would look a text up in a table of up to 20 by comparing
// it with each, one scattered node after the other; and with a hash that
// cannot throw, it would keep no hash in its nodes and hash the texts of a
// bucket's nodes again to walk it. A frame looks up every text it measures.
struct LaidKeyHash {
    size_t operator()(const std::string& key) const { return std::hash<std::string>()(key); }
};

struct Font {
    int size = 16;
    int edgeSize = 0;
    int ascent = 0;
    std::unique_ptr<Source> source;
    std::unordered_map<char32_t, Glyph> glyphs;  // a glyph stays where it is made
    // The texts laid out, kept: the scenes measure and draw the same few
    // frame after frame.
    std::unordered_map<std::string, Laid, LaidKeyHash> laid;
    RecentTexts<const Laid*> recent;  // of laid, found again without it
    std::string madeAs;  // the arguments it was made with, to find it again after DeleteAllFonts (text.cpp)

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

// Lets go of what the font holds beyond its glyphs and laid-out texts (the
// faces FreeType has open), for a font kept after DeleteAllFonts; what it
// needs again for a new character is opened again then. text.cpp.
void Rest(Font& font);

// The character's glyph, made on first use and kept. A character that no
// face has shows the first face's missing-glyph box; control characters
// are empty.
const Glyph& GlyphOf(Font& font, char32_t cp);

// True for the characters every font leaves empty: C0 controls and DEL.
inline bool IsControl(char32_t cp) { return cp < 0x20 || cp == 0x7F; }

// The mask runs of a glyph whose masks are set (text.cpp).
void FindRuns(Glyph* glyph);

// The live font of a handle, or nullptr (text.cpp).
Font* FontOfHandle(int handle);
// The handle of the library's default font, -1 while there is none.
int DefaultFontHandle();

}  // namespace font

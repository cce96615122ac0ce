// potemaru-glyphsheet OUT TEXT...: renders with the FreeType fonts every
// glyph the game can draw into the glyph sheet OUT. The fonts are those the
// game and the library open; the characters are printable ASCII (numbers,
// file names) and every character of the TEXT files (the game's sources and
// the catalogues, UTF-8) as the game draws it: through Shift-JIS, where a
// character it lacks is '?'.
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text/freetype.h"
#include "platform/text/glyph_sheet.h"
#include "sheet_writer.h"
#include "text/sjis.h"

namespace {

// CreateGameFont's face at the library's defaults for it (thickness 6, an
// edge of 1) in every size the scenes and the overlay ask for.
const char GAME_FACE_UTF8[] = "HG創英角ﾎﾟｯﾌﾟ体";
constexpr int GAME_WEIGHT = 600;
constexpr int GAME_EDGE = 1;
constexpr int GAME_SIZES[] = {16, 24, 25, 30, 50, 60, 64, 79, 100, 158};
// The library's default font: the console and a font of no size.
constexpr int DEFAULT_WEIGHT = 600;

bool ReadText(const char* path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    // An empty file leaves s failed, and is no fault.
    if (in.peek() != std::ifstream::traits_type::eof()) s << in.rdbuf();
    *text = s.str();
    return !in.bad() && s;
}

// The characters as the game draws them.
void AddCharacters(const std::string& utf8, std::set<char32_t>* characters) {
    const std::string text = sjis::FromUtf8(utf8);
    for (size_t i = 0; i < text.size();) {
        char32_t cp;
        i += sjis::DecodeChar(text.data() + i, text.size() - i, &cp);
        if (!font::IsControl(cp)) characters->insert(cp);
    }
}

SheetFont Render(const std::string& faceSjis, int size, int weight, int edgeSize,
                 const std::set<char32_t>& characters) {
    SheetFont sheetFont{faceSjis, size, weight, false, edgeSize, 0, {}};
    const std::unique_ptr<font::Font> f = font::Open(faceSjis, size, weight, false, edgeSize);
    sheetFont.ascent = f->ascent;
    for (char32_t cp : characters) {
        FT_UInt index;
        // A character no face has draws the missing-glyph box, kept once.
        if (font::FaceFor(*f, cp, &index)) sheetFont.glyphs.emplace_back(cp, font::GlyphOf(*f, cp));
    }
    sheetFont.glyphs.emplace_back(glyph_sheet::MISSING_GLYPH, font::MissingGlyph(*f));
    return sheetFont;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: potemaru-glyphsheet OUT [TEXT...]\n");
        return 2;
    }
    std::set<char32_t> characters;
    for (char32_t c = 0x20; c < 0x7F; ++c) characters.insert(c);
    for (int i = 2; i < argc; ++i) {
        std::string text;
        if (!ReadText(argv[i], &text)) {
            std::fprintf(stderr, "potemaru-glyphsheet: cannot read %s\n", argv[i]);
            return 1;
        }
        AddCharacters(text, &characters);
    }
    std::string error;
    if (!font::Start(&error)) {
        std::fprintf(stderr, "potemaru-glyphsheet: %s\n", error.c_str());
        return 1;
    }
    std::vector<SheetFont> fonts;
    const std::string gameFace = sjis::FromUtf8(GAME_FACE_UTF8);
    for (int size : GAME_SIZES) fonts.push_back(Render(gameFace, size, GAME_WEIGHT, GAME_EDGE, characters));
    fonts.push_back(Render("", font::DEFAULT_SIZE, DEFAULT_WEIGHT, font::DEFAULT_EDGE, characters));
    font::Stop();
    const std::vector<uint8_t> sheet = WriteSheet(fonts);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(sheet.data()), static_cast<std::streamsize>(sheet.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "potemaru-glyphsheet: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

/*
 * Turns UTF-8 text into a mask of coverage values. Open asks fontconfig for the font file and
 * loads it with FreeType; it must have returned true before Render is called. Render decodes the
 * text, makes one bitmap per character along a pen that moves right, tracks the box around them
 * all, then merges them into one mask. It sets the size on the shared face, so although it is
 * const, one Lettering must not render on two threads at once.
 */
#include "lettering.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <climits>

namespace mediagen {

namespace {

// Expects well-formed UTF-8. The lead byte gives the number of continuation bytes, and 0x3F >>
// extra keeps its payload bits: E3 81 82 has extra 2, so 3, then 0xC1, then 0x3042. The test
// against size() stops a sequence cut off at the end from reading past the string.
std::u32string Decode(const std::string& utf8) {
    std::u32string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < utf8.size(); ++k) cp = cp << 6 | (utf8[i + k] & 0x3F);
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

// Owns its glyph by convention only: the last loop of Render frees it.
struct Placed {
    FT_BitmapGlyph glyph;
    int x, y;  // top-left corner relative to the pen origin on the baseline
};

}  // namespace

Lettering::Lettering() = default;

Lettering::~Lettering() {
    // The face goes first, because FT_Done_FreeType also destroys the faces that belong to the
    // library.
    if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
    if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

bool Lettering::Open(int weight, std::string* error) {
    FcConfig* config = FcInitLoadConfigAndFonts();
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("M PLUS 1"));
    FcPatternAddInteger(pattern, FC_WEIGHT, weight);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcChar8* family = nullptr;
    FcChar8* file = nullptr;
    // Fontconfig answers with its closest font even when the family is absent, so the name has to
    // be compared before the file is accepted.
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
        FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
        std::string(reinterpret_cast<char*>(family)) == "M PLUS 1")
        file_ = reinterpret_cast<char*>(file);
    // The strings belong to the match, so file_ has taken its copy before this.
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    if (file_.empty()) {
        *error = "the M PLUS 1 face is not installed (Debian package fonts-mplus)";
        return false;
    }
    FT_Library library;
    if (FT_Init_FreeType(&library)) {
        *error = "FreeType does not start";
        return false;
    }
    // Stored before the face is tried, so that the destructor frees the library even if the face
    // fails.
    library_ = library;
    FT_Face face;
    if (FT_New_Face(library, file_.c_str(), 0, &face)) {
        *error = file_ + ": FreeType cannot read the face";
        return false;
    }
    face_ = face;
    return true;
}

TextMask Lettering::Render(const std::string& utf8, int pixelSize, float stroke) const {
    const auto face = static_cast<FT_Face>(face_);
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));
    FT_Stroker stroker = nullptr;
    if (stroke > 0) {
        FT_Stroker_New(static_cast<FT_Library>(library_), &stroker);
        // The radius is in 1/64 pixel: a stroke of 2.5 becomes 160.
        FT_Stroker_Set(stroker, static_cast<FT_Fixed>(stroke * 64), FT_STROKER_LINECAP_ROUND,
                       FT_STROKER_LINEJOIN_ROUND, 0);
    }
    std::vector<Placed> placed;
    int pen = 0;
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (char32_t cp : Decode(utf8)) {
        // A character that fails to load is skipped and does not move the pen.
        if (FT_Load_Char(face, cp, FT_LOAD_NO_HINTING)) continue;
        FT_Glyph glyph;
        if (FT_Get_Glyph(face->glyph, &glyph)) continue;
        // Takes the outer border and frees the original glyph, leaving the letter grown outwards.
        if (stroker) FT_Glyph_StrokeBorder(&glyph, stroker, 0, 1);
        FT_Vector origin = {0, 0};
        if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, &origin, 1)) {
            // On failure the outline has not been replaced and is still ours to free.
            FT_Done_Glyph(glyph);
            continue;
        }
        const auto bitmap = reinterpret_cast<FT_BitmapGlyph>(glyph);
        // FreeType counts top upwards from the baseline while rows run downwards, hence the minus
        // sign.
        const Placed p{bitmap, pen + bitmap->left, -bitmap->top};
        left = std::min(left, p.x);
        top = std::min(top, p.y);
        right = std::max(right, p.x + static_cast<int>(bitmap->bitmap.width));
        bottom = std::max(bottom, p.y + static_cast<int>(bitmap->bitmap.rows));
        placed.push_back(p);
        // Whole pixels from 1/64 units, so 650 gives 10. The advance comes from the unstroked
        // slot, so stroked and plain masks of one text share pen positions and line up by origin
        // and baseline.
        pen += static_cast<int>(face->glyph->advance.x >> 6);
    }
    if (stroker) FT_Stroker_Done(stroker);
    TextMask mask;
    if (placed.empty()) return mask;
    mask.width = right - left;
    mask.height = bottom - top;
    mask.baseline = -top;
    mask.origin = -left;
    mask.advance = pen;
    mask.coverage.assign(static_cast<size_t>(mask.width) * mask.height, 0.0f);
    for (const Placed& p : placed) {
        const FT_Bitmap& b = p.glyph->bitmap;
        for (unsigned row = 0; row < b.rows; ++row)
            for (unsigned col = 0; col < b.width; ++col) {
                float& c = mask.coverage[static_cast<size_t>(p.y - top + row) * mask.width + (p.x - left + col)];
                // The larger value wins where neighbouring glyphs overlap, so coverage stays
                // within 1.
                c = std::max(c, b.buffer[row * b.pitch + col] / 255.0f);
            }
        FT_Done_Glyph(reinterpret_cast<FT_Glyph>(p.glyph));
    }
    return mask;
}

}  // namespace mediagen

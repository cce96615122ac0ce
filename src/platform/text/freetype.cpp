// Faces and glyphs: fontconfig chooses the faces, FreeType renders the
// characters with its exact-area anti-aliasing (finer than 8 by 8
// supersampling) and strokes the edge.
#include <ft2build.h>
#include FT_GLYPH_H
#include FT_SIZES_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <tuple>

#include "platform/text/freetype.h"
#include "text/sjis.h"

namespace font {
namespace {

FT_Library library = nullptr;

// The fallback list of each face name, weight and slant asked for so far;
// fontconfig's sort is the slow part of opening a font.
std::map<std::tuple<std::string, int, bool>, FcFontSet*> fallbackLists;

// Sizes are at most 1024 pixels and edges 64, so a sound glyph's box stays
// well within this; it also keeps mask runs within their 16-bit columns.
constexpr long MAX_GLYPH_SIDE = 4096;

const FcFontSet* FallbackList(const std::string& familyUtf8, int weight, bool italic) {
    const auto key = std::make_tuple(familyUtf8, weight, italic);
    const auto found = fallbackLists.find(key);
    if (found != fallbackLists.end()) return found->second;
    FcPattern* pattern = FcPatternCreate();
    if (!familyUtf8.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(familyUtf8.c_str()));
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(SUBSTITUTE_FAMILY));
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    // Trimmed: a face that adds no character to those before it is left out.
    FcFontSet* set = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
    FcPatternDestroy(pattern);
    fallbackLists[key] = set;
    return set;
}

// A face file read as FreeType asks for its parts, rather than mapped whole
// as FT_New_Face does: a Japanese face is megabytes, of which every page
// ended up resident, while a game's few hundred characters need a small
// part. FreeType reads a table's fields a few bytes at a time, so the last
// pieces read are kept. FreeType calls CloseFaceFile when the face is done.
struct FaceFile {
    static constexpr unsigned long PIECE = 16384;
    static constexpr int PIECES = 4;
    FT_StreamRec stream;
    int fd;
    unsigned long at[PIECES];      // where each piece starts in the file
    unsigned long length[PIECES];  // its bytes read; 0: none yet
    int next;                      // the piece read over next
    unsigned char piece[PIECES][PIECE];
};

// Up to count bytes at offset into buffer, straight from the file.
unsigned long ReadFromFile(int fd, unsigned long offset, unsigned char* buffer, unsigned long count) {
    unsigned long got = 0;
    while (got < count) {
        const ssize_t n = pread(fd, buffer + got, count - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<unsigned long>(n);
    }
    return got;
}

unsigned long ReadFaceFile(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count) {
    // A count of 0 is a seek, which FreeType has bounded by the size.
    if (count == 0) return offset <= stream->size ? 0 : 1;
    auto* file = reinterpret_cast<FaceFile*>(stream);
    if (count > FaceFile::PIECE / 2) return ReadFromFile(file->fd, offset, buffer, count);
    int i = 0;
    while (i < FaceFile::PIECES && !(offset >= file->at[i] && offset + count <= file->at[i] + file->length[i])) ++i;
    if (i == FaceFile::PIECES) {
        i = file->next;
        file->next = (file->next + 1) % FaceFile::PIECES;
        file->at[i] = offset;
        file->length[i] = ReadFromFile(file->fd, offset, file->piece[i], FaceFile::PIECE);
        count = std::min(count, file->length[i]);
    }
    std::memcpy(buffer, file->piece[i] + (offset - file->at[i]), count);
    return count;
}

void CloseFaceFile(FT_Stream stream) {
    auto* file = reinterpret_cast<FaceFile*>(stream);
    close(file->fd);
    delete file;
}

// FT_Open_Face on the file through ReadFaceFile; the file is closed with the
// face, or now when the face cannot open.
FT_Error OpenFaceFile(const std::string& path, int index, FT_Face* ft) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        if (fd >= 0) close(fd);
        return FT_Err_Cannot_Open_Resource;
    }
    auto* file = new FaceFile{};
    file->fd = fd;
    file->stream.size = static_cast<unsigned long>(st.st_size);
    file->stream.read = ReadFaceFile;
    file->stream.close = CloseFaceFile;
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = &file->stream;
    // FreeType closes a stream it was given even when the face fails.
    return FT_Open_Face(library, &args, index, ft);
}

// The faces open, each once however many fonts use it: FreeType's data of a
// face (its tables, the hinter's globals, the file's pieces read) is the
// larger part of a font; each font has its own size of it.
struct SharedFace {
    std::string file;
    int index;
    FT_Face ft;
    int users;
};
std::vector<SharedFace> sharedFaces;

// The face of the file, opened now when no font has it open; nullptr when
// FreeType cannot open it.
FT_Face ShareFace(const std::string& file, int index) {
    for (SharedFace& shared : sharedFaces)
        if (shared.file == file && shared.index == index) {
            ++shared.users;
            return shared.ft;
        }
    FT_Face ft = nullptr;
    if (OpenFaceFile(file, index, &ft) != 0) return nullptr;
    sharedFaces.push_back({file, index, ft, 1});
    return ft;
}

// A font is done with its face: its size goes, and the face with its last user.
void CloseFace(Face* face) {
    if (face->size) FT_Done_Size(face->size);
    const auto shared = std::find_if(sharedFaces.begin(), sharedFaces.end(),
                                     [&](const SharedFace& s) { return s.ft == face->ft; });
    if (shared != sharedFaces.end() && --shared->users == 0) {
        FT_Done_Face(shared->ft);
        sharedFaces.erase(shared);
    }
    face->ft = nullptr;
    face->size = nullptr;
}

bool OpenFace(const Font& font, Face* face) {
    if (face->ft) return true;
    if (face->unusable) return false;
    face->ft = ShareFace(face->file, face->index);
    if (!face->ft) {
        face->unusable = true;
        return false;
    }
    if (!FT_IS_SCALABLE(face->ft) || FT_New_Size(face->ft, &face->size) != 0 ||
        FT_Activate_Size(face->size) != 0 ||
        FT_Set_Pixel_Sizes(face->ft, 0, static_cast<FT_UInt>(font.size)) != 0) {
        CloseFace(face);
        face->unusable = true;
        return false;
    }
    return true;
}

// Pixels from the em box's top to the baseline: the face's typographic
// ascender when its typographic ascender and descender span exactly one em
// (they then describe the em box), else the height Japanese faces use.
int Ascent(FT_Face face, int size) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF && os2->sTypoAscender > 0 &&
        os2->sTypoAscender - os2->sTypoDescender == face->units_per_EM)
        return static_cast<int>(std::lround(size * (static_cast<double>(os2->sTypoAscender) / face->units_per_EM)));
    return IdeographicAscent(size);
}

// Renders an outline into a w by h coverage mask whose bottom-left corner
// is (x0, y0) in whole pixels.
std::vector<uint8_t> RenderMask(FT_Outline* outline, int x0, int y0, int w, int h) {
    std::vector<uint8_t> mask(static_cast<size_t>(w) * h, 0);
    FT_Bitmap bitmap{};
    bitmap.rows = static_cast<unsigned>(h);
    bitmap.width = static_cast<unsigned>(w);
    bitmap.pitch = w;
    bitmap.buffer = mask.data();
    bitmap.num_grays = 256;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    FT_Outline_Translate(outline, -x0 * 64, -y0 * 64);
    FT_Outline_Get_Bitmap(library, outline, &bitmap);
    FT_Outline_Translate(outline, x0 * 64, y0 * 64);
    return mask;
}

// The masks of a glyph whose box is set.
void Rasterize(FT_Outline* outline, FT_Outline* border, Glyph* glyph) {
    const int w = glyph->width, h = glyph->height;
    const int x0 = glyph->left, y0 = glyph->top - h;
    const std::vector<uint8_t>& fill = glyph->fill = RenderMask(outline, x0, y0, w, h);
    if (!border) return;
    // The stroke is a band on both sides of the outline; with the character
    // itself it makes the character grown by the edge size.
    std::vector<uint8_t>& edge = glyph->edge = RenderMask(border, x0, y0, w, h);
    for (size_t i = 0; i < edge.size(); ++i) edge[i] = std::max(edge[i], fill[i]);
}

// The glyph of index in a face that is open.
Glyph Render(Font& font, const Face& face, FT_UInt index) {
    Glyph glyph;
    FT_Face ft = face.ft;
    // The face's glyph is loaded at its active size: this font's.
    if (FT_Activate_Size(face.size) != 0) return glyph;
    if (FT_Load_Glyph(ft, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT) != 0) return glyph;
    glyph.advance = static_cast<int>((ft->glyph->linearHoriAdvance + 512) >> 10);
    if (ft->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return glyph;
    FT_Outline* outline = &ft->glyph->outline;
    FT_BBox box;
    FT_Outline_Get_CBox(outline, &box);
    FT_Glyph stroked = nullptr;
    FT_Outline* border = nullptr;
    FT_Stroker stroker = font.source->stroker;
    if (stroker && FT_Get_Glyph(ft->glyph, &stroked) == 0 && FT_Glyph_Stroke(&stroked, stroker, 1) == 0 &&
        stroked->format == FT_GLYPH_FORMAT_OUTLINE) {
        border = &reinterpret_cast<FT_OutlineGlyph>(stroked)->outline;
        FT_BBox grown;
        FT_Outline_Get_CBox(border, &grown);
        box.xMin = std::min(box.xMin, grown.xMin);
        box.yMin = std::min(box.yMin, grown.yMin);
        box.xMax = std::max(box.xMax, grown.xMax);
        box.yMax = std::max(box.yMax, grown.yMax);
    }
    const long x0 = box.xMin >> 6, y0 = box.yMin >> 6, x1 = (box.xMax + 63) >> 6, y1 = (box.yMax + 63) >> 6;
    // A box beyond MAX_GLYPH_SIDE comes from a broken face: nothing is drawn.
    if (x1 > x0 && y1 > y0 && x1 - x0 <= MAX_GLYPH_SIDE && y1 - y0 <= MAX_GLYPH_SIDE) {
        glyph.left = static_cast<int>(x0);
        glyph.top = static_cast<int>(y1);
        glyph.width = static_cast<int>(x1 - x0);
        glyph.height = static_cast<int>(y1 - y0);
        Rasterize(outline, border, &glyph);
        FindRuns(&glyph);
    }
    if (stroked) FT_Done_Glyph(stroked);
    return glyph;
}

}  // namespace

Font::~Font() {
    Rest(*this);
    if (source->stroker) FT_Stroker_Done(source->stroker);
}

bool Start(std::string* error) {
    if (FT_Init_FreeType(&library) != 0) {
        library = nullptr;
        *error = "FreeType cannot start, so no text can be drawn";
        return false;
    }
    // Without fontconfig's configuration the fonts find no face and draw
    // nothing; the game still runs.
    FcInit();
    return true;
}

void Stop() {
    for (auto& entry : fallbackLists)
        if (entry.second) FcFontSetDestroy(entry.second);
    fallbackLists.clear();
    // fontconfig's configuration goes too; the next Start loads it again.
    FcFini();
    if (library) FT_Done_FreeType(library);
    library = nullptr;
}

std::unique_ptr<Font> Open(std::string_view faceSjis, int size, int weight, bool italic,
                           int edgeSize) {
    auto font = std::make_unique<Font>();
    font->source = std::make_unique<Source>();
    font->size = size;
    font->edgeSize = edgeSize;
    font->ascent = IdeographicAscent(size);
    if (const FcFontSet* set = FallbackList(sjis::ToUtf8(faceSjis), weight, italic)) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* file = nullptr;
            int index = 0;
            FcCharSet* charset = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
            FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
            FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &charset);
            Face face;
            face.file = reinterpret_cast<const char*>(file);
            face.index = index;
            face.charset = charset;
            font->source->faces.push_back(std::move(face));
        }
    }
    for (Face& face : font->source->faces) {
        if (!OpenFace(*font, &face)) continue;
        font->ascent = Ascent(face.ft, size);
        break;
    }
    if (edgeSize > 0 && FT_Stroker_New(library, &font->source->stroker) == 0)
        FT_Stroker_Set(font->source->stroker, edgeSize * 64, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
    return font;
}

void Rest(Font& font) {
    for (Face& face : font.source->faces)
        if (face.ft) CloseFace(&face);
}

Face* FaceFor(Font& font, char32_t cp, FT_UInt* glyphIndex) {
    for (Face& face : font.source->faces) {
        if (face.charset && !FcCharSetHasChar(face.charset, cp)) continue;
        if (!OpenFace(font, &face)) continue;
        if ((*glyphIndex = FT_Get_Char_Index(face.ft, cp)) != 0) return &face;
    }
    return nullptr;
}

const Glyph& GlyphOf(Font& font, char32_t cp) {
    const auto found = font.glyphs.find(cp);
    if (found != font.glyphs.end()) return found->second;
    Glyph glyph;
    if (!IsControl(cp)) {
        FT_UInt index = 0;
        Face* face = FaceFor(font, cp, &index);
        glyph = face ? Render(font, *face, index) : MissingGlyph(font);
    }
    return font.glyphs.emplace(cp, std::move(glyph)).first->second;
}

Glyph MissingGlyph(Font& font) {
    // The missing-glyph box (glyph 0) of the first face that opens.
    for (Face& face : font.source->faces)
        if (OpenFace(font, &face)) return Render(font, face, 0);
    return Glyph();
}

}  // namespace font

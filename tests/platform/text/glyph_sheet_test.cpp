// The glyph sheet: the runner drawing from it shows exactly what the runner
// drawing with FreeType shows, and a damaged sheet is refused whole.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "platform/text/glyph_sheet.h"
#include "sheet_writer.h"
#include "support/failures.h"
#include "support/replay.h"

namespace {

// What one run leaves to compare. Pictures that the run did not reach are left out, so an index
// into pictures is a position in the list, not a frame number.
struct Played {
    std::string trace;
    std::vector<std::string> pictures;  // the PNG files of the shots and views, in order
};

// Shots fall on 30, 60, ... 3990 and each view 15 frames after its shot, so a run is asked for at
// most 133 of each.
constexpr int PICTURE_EVERY = 30;
constexpr int LAST_PICTURE = 4000;

// The script with a shot (the game's picture) and a view (the player's,
// overlay included) every PICTURE_EVERY frames, run by the runner.
Played RunWith(const std::string& runner, const std::string& script, const std::vector<std::string>& args,
            const std::string& lang) {
    ReplayDir dir;
    dir.LinkMedia();
    dir.SetLanguage(lang);
    dir.SetRunner(runner);
    // As long as the script alone runs: 600 frames past its last line.
    int last = 0;
    std::istringstream in(script);
    // atoi takes the frame number a line starts with and gives 0 for a line that starts with none,
    // which leaves the maximum as it is. The maximum comes from the script alone: taken after the
    // picture lines are added, it would stretch every run past frame 4000.
    for (std::string line; std::getline(in, line);) last = std::max(last, std::atoi(line.c_str()));
    std::string lines = script;
    // The same picture lines go to every script, however short, and are appended after its own
    // lines, so the whole is not in frame order.
    for (int f = PICTURE_EVERY; f <= LAST_PICTURE; f += PICTURE_EVERY)
        lines += std::to_string(f) + " shot " + dir.File(std::to_string(f) + ".png") + "\n" +
                 std::to_string(f + PICTURE_EVERY / 2) + " view " + dir.File(std::to_string(f) + "v.png") + "\n";
    std::vector<std::string> all = args;
    // With COMPUTERS the last line is at 3400, so the run gets 4000 frames; with OVERLAY_KEYS it
    // is at 330, which gives 930.
    all.insert(all.end(), {"--frames", std::to_string(last + 600)});
    const ReplayResult r = dir.Run(lines, all);
    Played run;
    // EXPECT and not ASSERT, because a fatal assertion can only stand in a function returning
    // void; a failed run still returns what it produced, and the caller compares that.
    EXPECT_EQ(r.status, 0) << r.err;
    // Every font the game opened was in the sheet.
    EXPECT_EQ(r.err.find("glyph sheet"), std::string::npos) << r.err;
    run.trace = r.traceText;
    // Walks the frames as the requests did, shot before view, so both runners' lists line up. A
    // file that is absent because the run ended earlier is skipped here; the test compares the
    // counts.
    for (int f = PICTURE_EVERY; f <= LAST_PICTURE; f += PICTURE_EVERY)
        for (const std::string& name : {std::to_string(f) + ".png", std::to_string(f) + "v.png"})
            if (dir.Exists(name)) run.pictures.push_back(dir.Read(name));
    return run;
}

// One parameter of the suite: the script, the runner's extra arguments and the language, all given
// alike to both runners. The name becomes part of the test's name, so it must be unique and hold
// only letters, digits and underscores.
struct Tour {
    const char* name;
    std::string script;
    std::vector<std::string> args;
    const char* lang;
};

// GoogleTest finds this by argument lookup when it prints a parameter; without it a Tour would be
// shown as its raw bytes.
void PrintTo(const Tour& tour, std::ostream* out) { *out << tour.name; }

// The help (F1) with its keys (seen at 225) and its rules (255), a
// screenshot's note (F5), Escape's gauge (345) and the note of a hold let go
// (375) over the title, for the overlay's fonts.
const char OVERLAY_KEYS[] = "200 press F1\n240 press RIGHT\n260 press F1\n300 press F5\n330 hold ESCAPE 20\n";

// Four computers chosen in the menu, then their game, for the fonts of its
// seats; the last line only keeps the run going.
const char COMPUTERS[] =
    "300 press RETURN\n310 press DOWN\n320 press DOWN\n330 press DOWN\n340 press RIGHT\n350 press RIGHT\n"
    "360 press RIGHT\n370 press RIGHT\n380 press RETURN\n3400 up RETURN\n";

class SheetRunner : public testing::TestWithParam<Tour> {};

// Each tour is played twice, with only the runner differing, so a difference in trace or picture
// comes from the runners and not from the input.
TEST_P(SheetRunner, TraceAndPicturesAreTheFreeTypeRunners) {
    const Tour& tour = GetParam();
    const Played freetype = RunWith(POTEMARU_REPLAY, tour.script, tour.args, tour.lang);
    const Played sheet = RunWith(POTEMARU_REPLAY_SHEET, tour.script, tour.args, tour.lang);
    // Two runs that both made no pictures would compare equal; this keeps such a pair from
    // passing.
    ASSERT_GT(freetype.pictures.size(), 20u);
    // Compared as a bool so that a failure does not print both traces whole.
    EXPECT_TRUE(freetype.trace == sheet.trace) << "the traces differ";
    // Fatal, since the loop below indexes both lists by the same i.
    ASSERT_EQ(sheet.pictures.size(), freetype.pictures.size());
    // The PNG files are compared byte for byte. The loop goes on after a difference, so every
    // differing pair is kept for a look.
    for (size_t i = 0; i < freetype.pictures.size(); ++i)
        if (sheet.pictures[i] != freetype.pictures[i])
            ADD_FAILURE() << "picture " << i << " differs: "
                          << KeepFailure(std::to_string(i) + "-freetype.png", freetype.pictures[i]) << " and "
                          << KeepFailure(std::to_string(i) + "-sheet.png", sheet.pictures[i]);
}

// Both scripts are read once, during static initialisation, and each serves a Japanese and an
// English tour.
const std::string TOUR = ReadWholeFile(std::string(POTEMARU_SOURCE_DIR) + "/scripts/bench-tour.txt");
const std::string WHOLE_GAME = ReadWholeFile(std::string(POTEMARU_SOURCE_DIR) + "/tests/platform/whole-game.txt");

INSTANTIATE_TEST_SUITE_P(
    Tours, SheetRunner,
    testing::Values(Tour{"TourJapanese", TOUR, {}, "ja_JP.UTF-8"}, Tour{"TourEnglish", TOUR, {}, "en_US.UTF-8"},
                    Tour{"WholeGameJapanese", WHOLE_GAME, {"--seed", "0"}, "ja_JP.UTF-8"},
                    Tour{"WholeGameEnglish", WHOLE_GAME, {"--seed", "0"}, "en_US.UTF-8"},
                    Tour{"OverlayJapanese", OVERLAY_KEYS, {}, "ja_JP.UTF-8"},
                    Tour{"OverlayEnglish", OVERLAY_KEYS, {}, "en_US.UTF-8"},
                    Tour{"ComputersJapanese", COMPUTERS, {"--seed", "3"}, "ja_JP.UTF-8"},
                    Tour{"ComputersEnglish", COMPUTERS, {"--seed", "3"}, "en_US.UTF-8"}),
    [](const testing::TestParamInfo<Tour>& info) { return std::string(info.param.name); });

// A small sheet: one font with an edge; a glyph whose edge is full wherever
// its fill is (kept only below the full fill), one whose edge is not (kept
// whole), one without, and the missing-glyph box.
std::vector<SheetFont> SmallSheet() {
    // Three by two pixels, so fill and edge hold six bytes each. The fill is 255 at indexes 1 and
    // 4 and the edge is 255 there too, so only the other four edge bytes, 60, 200, 255 and 9, need
    // keeping.
    font::Glyph a;
    a.advance = 640;
    a.left = 1;
    a.top = 3;
    a.width = 3;
    a.height = 2;
    a.fill = {0, 255, 128, 0, 255, 0};
    a.edge = {60, 255, 200, 255, 255, 9};
    font::Glyph thin = a;
    // One step below full under a full fill: leaving this byte out would lose the 254, so the edge
    // has to be kept whole.
    thin.edge[1] = 254;
    font::Glyph b = a;
    b.edge.clear();
    font::Glyph missing = a;
    missing.width = 1;
    missing.height = 1;
    missing.fill = {255};
    missing.edge = {255};
    // The 1 is the edge size, which must not be 0 while glyphs carry edges; the 18 is the ascent
    // that the reading test checks.
    SheetFont f{"face", 20, 600, false, 1, 18, {}};
    // Code points must rise, with the missing-glyph box last. The damage tests count on this
    // order: 'A' is the first record and 'C' the third.
    f.glyphs = {{'A', a}, {'B', b}, {'C', thin}, {glyph_sheet::MISSING_GLYPH, missing}};
    return {f};
}

TEST(GlyphSheet, ReadsBackWhatWasWritten) {
    const std::vector<SheetFont> fonts = SmallSheet();
    glyph_sheet::Sheet sheet;
    std::string error;
    ASSERT_TRUE(glyph_sheet::ReadSheet(WriteSheet(fonts), &sheet, &error)) << error;
    ASSERT_EQ(sheet.fonts.size(), 1u);
    EXPECT_EQ(glyph_sheet::FaceOf(sheet, sheet.fonts[0]), "face");
    EXPECT_EQ(sheet.fonts[0].ascent, 18);
    ASSERT_EQ(sheet.glyphs.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        // The glyphs of SmallSheet carry no runs, so they are found here on a copy before
        // comparing with what GlyphOf returns.
        font::Glyph expected = fonts[0].glyphs[i].second;
        font::FindRuns(&expected);
        const font::Glyph g = glyph_sheet::GlyphOf(sheet, sheet.glyphs[i]);
        EXPECT_EQ(sheet.glyphs[i].codePoint, fonts[0].glyphs[i].first);
        EXPECT_EQ(std::tie(g.advance, g.left, g.top, g.width, g.height, g.fill, g.edge),
                  std::tie(expected.advance, expected.left, expected.top, expected.width, expected.height,
                           expected.fill, expected.edge));
        // Runs are compared by number only; the masks they are found from are compared in full
        // above.
        EXPECT_EQ(g.ringRuns.size(), expected.ringRuns.size());
        EXPECT_EQ(g.fillRuns.size(), expected.fillRuns.size());
    }
}

// A refusal must give a reason and leave nothing half read in the sheet. The what names the case,
// since the callers run through many in a loop.
void ExpectRefused(const std::vector<uint8_t>& file, const std::string& what) {
    glyph_sheet::Sheet sheet;
    std::string error;
    EXPECT_FALSE(glyph_sheet::ReadSheet(file, &sheet, &error)) << what;
    EXPECT_FALSE(error.empty()) << what;
    EXPECT_TRUE(sheet.fonts.empty() && sheet.glyphs.empty() && sheet.body.empty()) << what;
}

TEST(GlyphSheet, RefusesEveryCutAndByteMore) {
    const std::vector<uint8_t> file = WriteSheet(SmallSheet());
    // Begins with the empty file and ends one byte short of the whole, so cuts inside the head,
    // the tables and the masks are all tried.
    for (size_t n = 0; n < file.size(); ++n)
        ExpectRefused(std::vector<uint8_t>(file.begin(), file.begin() + static_cast<long>(n)),
                      "cut at " + std::to_string(n));
    std::vector<uint8_t> longer = file;
    longer.push_back(0);
    ExpectRefused(longer, "a byte more");
}

// Changes one record in place within raw bytes. Record must be trivially copyable and lie wholly
// inside the vector from at on; neither the offset nor the size is checked.
template <typename Record>
void Patch(std::vector<uint8_t>* bytes, size_t at, const std::function<void(Record*)>& change) {
    // Copied out and back rather than cast, because the bytes at this offset need not be aligned
    // for a Record.
    Record r;
    std::memcpy(&r, bytes->data() + at, sizeof r);
    change(&r);
    std::memcpy(bytes->data() + at, &r, sizeof r);
}

struct Damage {
    const char* what;
    std::function<void(std::vector<uint8_t>*)> apply;  // to the body
};

// The body starts with its head, then the font records, then the glyph records. GLYPH_AT is the
// first glyph only because SmallSheet has a single font; a second one would move it.
constexpr size_t FONT_AT = sizeof(glyph_sheet::BodyHead);
constexpr size_t GLYPH_AT = FONT_AT + sizeof(glyph_sheet::FontRecord);

// Record has to be named by the caller, as it cannot be deduced from a lambda. The returned Damage
// holds copies of at and change, so it can be applied after this call has ended.
template <typename Record>
Damage Change(const char* what, size_t at, std::function<void(Record*)> change) {
    return {what, [=](std::vector<uint8_t>* body) { Patch<Record>(body, at, change); }};
}

TEST(GlyphSheet, RefusesDamagedBodies) {
    using namespace glyph_sheet;
    // Each entry breaks one rule of an otherwise good body. Some values aim at careless
    // arithmetic: a first glyph of 0xFFFFFFFF plus four glyphs wraps to 3 in 32 bits, which looks
    // to be inside the table of four. Others are off by little, such as five glyphs where there
    // are four, or a width of 4 that asks for eight pixels where the masks hold six.
    const Damage damages[] = {
        Change<BodyHead>("fonts beyond the body", 0, [](BodyHead* h) { h->fontCount = 0x0FFFFFFF; }),
        Change<BodyHead>("glyphs beyond the body", 0, [](BodyHead* h) { h->glyphCount = 0xFFFFFFFF; }),
        Change<BodyHead>("masks larger than they say", 0, [](BodyHead* h) { --h->masksSize; }),
        Change<BodyHead>("masks smaller than they say", 0, [](BodyHead* h) { ++h->masksSize; }),
        Change<BodyHead>("masks beyond any sheet", 0, [](BodyHead* h) { h->masksSize = 0xFFFFFFFF; }),
        Change<FontRecord>("face beyond", FONT_AT, [](FontRecord* f) { f->faceOffset = 0xFFFFFFF0; }),
        Change<FontRecord>("face too long", FONT_AT, [](FontRecord* f) { f->faceLength = 100000; }),
        Change<FontRecord>("glyphs beyond the table", FONT_AT, [](FontRecord* f) { f->glyphCount = 5; }),
        Change<FontRecord>("first glyph wraps", FONT_AT, [](FontRecord* f) { f->firstGlyph = 0xFFFFFFFF; }),
        Change<FontRecord>("no size", FONT_AT, [](FontRecord* f) { f->size = 0; }),
        Change<FontRecord>("an edge in a font without", FONT_AT, [](FontRecord* f) { f->edgeSize = 0; }),
        Change<GlyphRecord>("masks beyond", GLYPH_AT, [](GlyphRecord* g) { g->maskOffset = 0xFFFFFFFF; }),
        Change<GlyphRecord>("masks of another box", GLYPH_AT, [](GlyphRecord* g) { g->width = 4; }),
        Change<GlyphRecord>("an edge of no form", GLYPH_AT, [](GlyphRecord* g) { g->edgeForm = 3; }),
        Change<GlyphRecord>("runs ending inside a run", GLYPH_AT, [](GlyphRecord* g) { g->maskLength -= 2; }),
        Change<GlyphRecord>("runs for more than the box", GLYPH_AT, [](GlyphRecord* g) { g->width = 1; }),
        Change<GlyphRecord>("an edge whole, of the other form's length", GLYPH_AT,
                            [](GlyphRecord* g) { g->edgeForm = glyph_sheet::EDGE_WHOLE; }),
        Change<GlyphRecord>("no edge, with its bytes", GLYPH_AT,
                            [](GlyphRecord* g) { g->edgeForm = glyph_sheet::EDGE_NONE; }),
        Change<GlyphRecord>("a huge box", GLYPH_AT,
                            [](GlyphRecord* g) {
                                // 65535 times 65535 is 4294836225 pixels, too many for a signed
                                // 32-bit product, claimed here with no mask bytes at all.
                                g->width = g->height = 65535;
                                g->maskLength = 0;
                            }),
        Change<GlyphRecord>("out of order", GLYPH_AT, [](GlyphRecord* g) { g->codePoint = 'C'; }),
        Change<GlyphRecord>("beyond Unicode", GLYPH_AT + 2 * sizeof(GlyphRecord),
                            [](GlyphRecord* g) { g->codePoint = MISSING_GLYPH + 1; }),
        {"cut short", [](std::vector<uint8_t>* body) { body->resize(body->size() - 1); }},
        {"no body", [](std::vector<uint8_t>* body) { body->resize(4); }},
    };
    const std::vector<uint8_t> body = SheetBody(SmallSheet());
    glyph_sheet::Sheet sheet;
    std::string error;
    // The undamaged body must be read first, or the refusals below could come from something other
    // than the damage.
    ASSERT_TRUE(glyph_sheet::ReadSheet(SheetFile(body), &sheet, &error)) << error;
    for (const Damage& d : damages) {
        // A fresh copy for each entry, so damages do not add up. SheetFile wraps the body after
        // the change, so the file around it is built from the damaged bytes.
        std::vector<uint8_t> damaged = body;
        d.apply(&damaged);
        ExpectRefused(SheetFile(damaged), d.what);
    }
}

TEST(GlyphSheet, RefusesAnotherHead) {
    const std::vector<uint8_t> file = WriteSheet(SmallSheet());
    // Offsets into the whole file, not the body as in the test above. The last two both strike the
    // body size, at its first byte and three bytes further on.
    const struct {
        const char* what;
        size_t at;
        uint8_t value;
    } damages[] = {
        {"magic", 0, 'X'},
        {"version", 8, 1},
        {"body size", 12, 0xFF},
        {"body size beyond any sheet", 15, 0x40},
    };
    for (const auto& d : damages) {
        std::vector<uint8_t> damaged = file;
        // The byte is overwritten, not flipped, so a value here must differ from what WriteSheet
        // puts there; an equal one would leave the file whole and it would be read.
        damaged[d.at] = d.value;
        ExpectRefused(damaged, d.what);
    }
}

}  // namespace

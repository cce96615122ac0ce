// The archive format and its reader, on archives our own writer makes.
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/archive.h"
#include "pack/writer.h"
#include "support/replay.h"

namespace {

// Tests that write small archives from trees built in memory, open them again from a temporary
// file and check what comes back: the working key and its fallback, header offsets, member lookup,
// packed and stored contents, and the stream's read and seek rules. Writer and reader are mostly
// checked against each other, so an error shared by both could pass. Literal key bytes and a
// direct look at the raw file pin the scrambling itself.
const std::string GAME_KEY = "w3pqaz6m";

// keyString is filled in whatever the key mode is, so an archive made with PACK_KEY_NONE or
// PACK_KEY_FALLBACK still carries GAME_KEY in its options. Only the mode tells the writer which to
// use.
PackOptions Options(int version, PackKey key = PACK_KEY_STRING, const std::string& keyString = GAME_KEY) {
    PackOptions o;
    o.version = version;
    o.key = key;
    o.keyString = keyString;
    return o;
}

// Each call writes to the same name, so a test that needs two archives open at once should give
// each its own ReplayDir.
std::unique_ptr<Archive> OpenBytes(const ReplayDir& dir, const std::string& bytes, const std::string* key,
                                   ArchiveError* why = nullptr) {
    dir.Write("a.pack", bytes);
    return OpenArchive(dir.File("a.pack"), key, why);
}

// The whole member, read through a stream.
bool ReadWhole(const Archive& a, const std::string& path, std::string* out) {
    MemberStream s;
    if (!OpenMember(a, path, &s)) return false;
    // dataSize is the unpacked size, so the buffer fits packed members too. An empty member reads
    // 0 of 0 bytes and counts as success.
    out->assign(s.entry.dataSize, '\0');
    return ReadMember(s, out->data(), out->size()) == out->size();
}

WorkingKey Key(std::initializer_list<uint8_t> bytes) {
    WorkingKey k;
    // The copy goes by the length of the list, not of the key, so pass exactly 12 bytes.
    std::copy(bytes.begin(), bytes.end(), k.begin());
    return k;
}

struct Lookup {
    const char* path;
    bool found;
};

void ExpectFound(const Archive& a, std::initializer_list<Lookup> cases) {
    FileEntry e;
    // EXPECT rather than ASSERT lets the remaining paths run after a mismatch, and the path
    // printed tells which one failed.
    for (const Lookup& c : cases) EXPECT_EQ(FindMember(a, c.path, &e), c.found) << c.path;
}

TEST(WorkingKey, FillAndTransformation) {
    // These bytes are what every archive we have written was scrambled with.
    const std::string game = GAME_KEY;
    EXPECT_EQ(DeriveWorkingKey(&game), Key({0x88, 0x33, 0xFA, 0x74, 0x9E, 0xD6, 0xC9, 0x52, 0xDD, 0x4F, 0xDE, 0xA2}));
    EXPECT_EQ(DeriveWorkingKey(nullptr), Key({0x55, 0xAA, 0x20, 0xAA, 0x55, 0x06, 0x55, 0xAA, 0xAA, 0xD6, 0xB5, 0x79}));
    // Twelve equal bytes give the same result at any key index, so a wrong starting index can't
    // show up under the fallback key.
    EXPECT_EQ(FallbackKey(), Key({0x5B, 0x5B, 0x5B, 0x5B, 0x5B, 0x5B, 0x5B, 0x5B, 0x5B, 0x5B, 0x5B, 0x5B}));

    const struct {
        std::string key, filled;
    } cases[] = {
        {"w3pqaz6m", "w3pqaz6mw3pq"},
        {"abcde", "abcdeabcdeab"},
        {"abcdefghijkl", "abcdefghijkl"},
        {"abcdefghijklmnopqrst", "abcdefghijkl"},
        {"x", "xxxxxxxxxxxx"},
    };
    // Both sides go through DeriveWorkingKey, so this checks only how a key is repeated or cut to
    // 12 characters: 5 characters go in twice plus 2 more, 20 lose their last 8. The literal bytes
    // above are what catch a changed transformation.
    for (const auto& c : cases) EXPECT_EQ(DeriveWorkingKey(&c.key), DeriveWorkingKey(&c.filled)) << c.key;
    const std::string empty;
    EXPECT_EQ(DeriveWorkingKey(&empty), DeriveWorkingKey(nullptr)) << "an empty key string is no key string";
}

// The long run gives the packer something to shrink, and the different ending shows up an unpacker
// that stops early.
const PackNode TREE = PackDir("", {
    PackFile("playbg.png", std::string(3000, 'p') + "end"),
    PackDir("image", {PackFile("logo.png", "logo picture"), PackFile("empty", "")}),
});

TEST(Archive, EveryVersionAndKeyOpensAndReads) {
    ReplayDir dir;
    const std::string game = GAME_KEY;
    for (int version = 0; version <= 5; ++version) {
        for (PackKey key : {PACK_KEY_STRING, PACK_KEY_NONE, PACK_KEY_FALLBACK}) {
            SCOPED_TRACE("version " + std::to_string(version) + ", key " + std::to_string(key));
            // The fallback opens whatever key is set; no key needs none set.
            const std::unique_ptr<Archive> a =
                OpenBytes(dir, WriteArchive(TREE, Options(version, key)), key == PACK_KEY_NONE ? nullptr : &game);
            ASSERT_TRUE(a);
            // The data area starts 4 bytes later from version 4 on.
            EXPECT_EQ(a->header.dataAreaOffset, version >= 4 ? 28u : 24u);
            std::string bytes;
            ASSERT_TRUE(ReadWhole(*a, "playbg.png", &bytes));
            EXPECT_EQ(bytes, std::string(3000, 'p') + "end");
            ASSERT_TRUE(ReadWhole(*a, "image\\logo.png", &bytes));
            EXPECT_EQ(bytes, "logo picture");
            ASSERT_TRUE(ReadWhole(*a, "image/empty", &bytes));
            EXPECT_EQ(bytes, "");
            FileEntry e;
            ASSERT_TRUE(FindMember(*a, "playbg.png", &e));
            EXPECT_EQ(e.storedSize != ARCHIVE_NOT_PACKED, version >= 2) << "packed from version 2 on";
        }
    }
    // The key is right here, so the version alone is the reason for the refusal.
    ArchiveError why;
    EXPECT_FALSE(OpenBytes(dir, WriteArchive(TREE, Options(6)), &game, &why));
    EXPECT_EQ(why, ARCHIVE_TOO_NEW);
}

TEST(Archive, AnotherKeyFailsTheMagic) {
    ReplayDir dir;
    const std::string game = GAME_KEY, other = "otherkey", longer = "w3pqaz6mw3pqXYZ";
    ArchiveError why;
    // Opening also tries the fallback key, and neither it nor the key given yields the magic.
    EXPECT_FALSE(OpenBytes(dir, WriteArchive(TREE, Options(5, PACK_KEY_STRING, other)), &game, &why));
    EXPECT_EQ(why, ARCHIVE_NOT_DX);
    EXPECT_FALSE(OpenBytes(dir, WriteArchive(TREE, Options(5)), nullptr));
    // The longer key is the 8 characters of the game key, its first 4 again, then 3 that are
    // dropped, so both derive the same working key.
    EXPECT_TRUE(OpenBytes(dir, WriteArchive(TREE, Options(5)), &longer)) << "only the first 12 characters count";
}

TEST(Archive, MemberKeyIndexStartsAtItsSizeInVersionFive) {
    ReplayDir dir;
    const std::string game = GAME_KEY;
    const WorkingKey key = DeriveWorkingKey(&game);
    for (int version : {4, 5}) {
        for (size_t size : {12u, 13u}) {
            const std::string contents(size, 'm');
            PackOptions o = Options(version);
            // Stored unpacked, the raw bytes differ from the contents by the key alone. Packed
            // data could not be compared byte by byte below.
            o.store = true;
            const std::string bytes = WriteArchive(PackDir("", {PackFile("m", contents)}), o);
            const std::unique_ptr<Archive> a = OpenBytes(dir, bytes, &game);
            ASSERT_TRUE(a);
            FileEntry e;
            ASSERT_TRUE(FindMember(*a, "m", &e));
            const size_t at = a->header.dataAreaOffset + e.dataOffset;
            // Version 5 starts from the member's size wherever the member lies; version 4 goes by
            // its position in the file. With a dataOffset of 0, for example, version 4 would start
            // at 28 % 12 = 4.
            const size_t first = version == 5 ? size % 12 : at % 12;  // 12: index 0; 13: index 1
            // XOR with the right key byte gives back the 'm'. With size 13 in version 5 the index
            // starts at 1, wraps to 0 at j = 11 and ends at 1.
            for (size_t j = 0; j < size; ++j)
                ASSERT_EQ(static_cast<uint8_t>(bytes[at + j]) ^ key[(first + j) % 12], 'm') << version << " " << size;
        }
    }
}

TEST(Archive, NamesMatchWithoutRegardToAsciiCaseOnly) {
    EXPECT_EQ(MakeSearchName("abcd", CHAR_RULE_SHIFT_JIS).units, 2) << "4 bytes take 8 with their zero";
    EXPECT_EQ(MakeSearchName("abc", CHAR_RULE_SHIFT_JIS).units, 1);
    // The sum is taken over the upper-cased bytes, 65 + 66 + 67 + 68 = 266, so it must not be cut
    // to one byte.
    EXPECT_EQ(MakeSearchName("abcd", CHAR_RULE_SHIFT_JIS).parity, 'A' + 'B' + 'C' + 'D');
    EXPECT_EQ(MakeSearchName("", CHAR_RULE_SHIFT_JIS).units, 1);
    EXPECT_EQ(MakeSearchName("", CHAR_RULE_SHIFT_JIS).parity, 0);

    ReplayDir dir;
    const std::string game = GAME_KEY;
    // \x82\x81 is a full-width a, \x82\x60 a full-width A; \x83\x41 has a
    // second byte that would be 'A', \x83\x5C one that would be '\'.
    const PackNode tree = PackDir("", {PackFile("playbg.png", "bg"), PackFile("\x82\x81.png", "wide"), PackFile("\x83\x41x", "pair"),
                                   PackDir("\x83\x5C", {PackFile("in.png", "inside")})});
    const std::unique_ptr<Archive> a = OpenBytes(dir, WriteArchive(tree, Options(5)), &game);
    ASSERT_TRUE(a);
    // Only single-byte letters fold: the second byte of a pair is neither folded nor taken as a
    // separator. When adding names, remember that a hex escape swallows any hex digits after it,
    // so the next character can't be 0-9 or a-f.
    ExpectFound(*a, {
        {"playbg.png", true}, {"PLAYBG.PNG", true}, {"PlayBg.Png", true}, {"playbg.pn", false},
        {"\x82\x81.png", true}, {"\x82\x60.png", false}, {"\x82\x81.PNG", true},
        {"\x83\x41X", true}, {"\x83\x61x", false}, {"\x83\x5C/in.png", true}, {"\x83\x5C\\IN.PNG", true},
    });
}

TEST(Archive, MemberPathsWalkSubdirectoriesOnly) {
    ReplayDir dir;
    const std::string game = GAME_KEY;
    const PackNode tree = PackDir("", {PackFile("a.png", "a"), PackDir("image", {PackFile("logo.png", "logo"), PackDir("deep", {PackFile("x", "x")})})});
    const std::unique_ptr<Archive> a = OpenBytes(dir, WriteArchive(tree, Options(5)), &game);
    ASSERT_TRUE(a);
    // One leading separator is allowed, and lookup starts at the root without searching below it.
    // A directory is never a member, nor can a file stand in the middle of a path.
    ExpectFound(*a, {
        {"image/logo.png", true}, {"image\\logo.png", true}, {"\\image\\logo.png", true}, {"/a.png", true},
        {"image/deep/x", true}, {"IMAGE/DEEP/X", true},
        {"image", false}, {"image/", false}, {"image/deep", false}, {"a.png/logo.png", false},
        {"logo.png", false}, {"nothing/logo.png", false}, {"", false}, {"/", false},
    });
}

TEST(MemberStream, ReadsToTheEndAndSeeksClamped) {
    ReplayDir dir;
    const std::string game = GAME_KEY;
    const std::string packed(100, 'q');
    const std::unique_ptr<Archive> a =
        OpenBytes(dir, WriteArchive(PackDir("", {PackFile("ten", "0123456789"), PackFile("packed", packed)}), Options(5)), &game);
    ASSERT_TRUE(a);
    for (const char* name : {"ten", "packed"}) {
        SCOPED_TRACE(name);
        MemberStream s;
        ASSERT_TRUE(OpenMember(*a, name, &s));
        // Only the packed member has an unpacked buffer, so the same checks run over both ways of
        // reading.
        EXPECT_EQ(s.unpacked != nullptr, std::string(name) == "packed");
        const size_t size = s.entry.dataSize;
        const std::string expected = size == 10 ? "0123456789" : packed;
        // Two fifths of the size makes the third read fall short: 4, 4, 2 for ten bytes and 40,
        // 40, 20 for a hundred. A piece must fit the 64-byte buffer.
        const size_t piece = size * 4 / 10;
        std::string got;
        char buffer[64];
        for (size_t want : {piece, piece, size - 2 * piece}) {
            ASSERT_EQ(ReadMember(s, buffer, piece), want);
            EXPECT_FALSE(s.atEnd) << "the read that copies the last bytes leaves eof unset";
            got.append(buffer, want);
        }
        EXPECT_EQ(got, expected);
        // Only a read that finds nothing left sets atEnd, which the first seek below then has to
        // clear.
        EXPECT_EQ(ReadMember(s, buffer, piece), 0u);
        EXPECT_TRUE(s.atEnd);

        // Order matters, as each seek starts where the last one ended: -3 from the current
        // position gives 1 only after the seek to 4. Origin 0 is the start, 1 the current
        // position, 2 the end, and the unknown origin 7 counts from the start. Results are clamped
        // to 0 and the size.
        const struct {
            int64_t offset;
            int origin;
            uint32_t position;
        } seeks[] = {
            {-5, 0, 0}, {100000, 0, static_cast<uint32_t>(size)}, {4, 0, 4}, {-3, 1, 1}, {-2, 2, static_cast<uint32_t>(size - 2)},
            {5, 2, static_cast<uint32_t>(size)}, {3, 7, 3}, {INT64_MIN, 1, 0}, {INT64_MAX, 1, static_cast<uint32_t>(size)},
        };
        for (const auto& k : seeks) {
            SeekMember(s, k.offset, k.origin);
            EXPECT_EQ(s.position, k.position) << k.offset << " from " << k.origin;
            EXPECT_FALSE(s.atEnd);
        }
        // Reading after a seek shows that the data follows the position, not just the field. The
        // request for 64 bytes is cut to the 2 that remain.
        SeekMember(s, -2, 2);
        ASSERT_EQ(ReadMember(s, buffer, 64), 2u);
        EXPECT_EQ(std::string(buffer, 2), expected.substr(size - 2));
    }
}

}  // namespace

// Damaged archives: every offset, size and count that points outside the
// table block or the file is refused, the archive at opening or the member at
// its opening, and no walk loops. The ASan build checks that nothing is read
// or written outside a buffer.
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "archive/archive.h"
#include "archive/unpack.h"
#include "exercise.h"
#include "pack/writer.h"
#include "support/replay.h"

namespace {

const std::string GAME_KEY = "w3pqaz6m";

// Version 4 scrambles every byte by its archive offset, so a field is
// rewritten by offset alone.
struct Patchable {
    std::string bytes;
    WorkingKey key = DeriveWorkingKey(&GAME_KEY);
    ArchiveHeader header{};

    uint32_t Get(size_t at) const {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + k]) ^ key[(at + k) % 12]) << (8 * k);
        return v;
    }
    void Set(size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>(static_cast<uint8_t>(v >> (8 * k)) ^ key[(at + k) % 12]);
    }
    size_t Table(size_t at) const { return header.tableOffset + at; }
    size_t RootEntry(int i, size_t field) const { return Table(header.fileTableOffset + 44 * i + field); }
    size_t RootDir(size_t field) const { return Table(header.dirTableOffset + field); }
};

// Root: a.txt (packed), sub/ with b.txt.
Patchable Sample() {
    const PackNode root = PackDir("", {PackFile("a.txt", std::string(1000, 'a') + "tail"),
                                       PackDir("sub", {PackFile("b.txt", "bee")})});
    PackOptions o;
    o.version = 4;
    o.keyString = GAME_KEY;
    Patchable p;
    p.bytes = WriteArchive(root, o);
    std::memcpy(&p.header, p.bytes.data(), sizeof p.header);
    for (size_t i = 0; i < sizeof p.header; ++i) reinterpret_cast<uint8_t*>(&p.header)[i] ^= p.key[i % 12];
    return p;
}

enum Refused { AT_OPENING, MEMBER, LISTING };

TEST(DamagedArchive, IsRefusedAndNothingRunsOutside) {
    const struct {
        const char* what;
        void (*damage)(Patchable&);
        Refused refused;
        const char* member;  // the member that must not open
    } cases[] = {
        {"table block past the end of the file", [](Patchable& p) { p.Set(12, static_cast<uint32_t>(p.bytes.size())); }, AT_OPENING, ""},
        {"table block larger than the file", [](Patchable& p) { p.Set(4, 0xFFFFFFF0); }, AT_OPENING, ""},
        {"file table past the block", [](Patchable& p) { p.Set(16, p.header.tableSize + 1); }, AT_OPENING, ""},
        {"no room for the root's record", [](Patchable& p) { p.Set(20, p.header.tableSize - 8); }, AT_OPENING, ""},
        {"a file shorter than its header", [](Patchable& p) { p.bytes.resize(20); }, AT_OPENING, ""},
        {"a name past the block", [](Patchable& p) { p.Set(p.RootEntry(0, 0), p.header.tableSize - 2); }, MEMBER, "a.txt"},
        {"a name's units past the block", [](Patchable& p) {
             const size_t at = p.Table(p.Get(p.RootEntry(0, 0)));
             p.Set(at, (p.Get(at) & 0xFFFF0000) | 0xFFFF);
         }, MEMBER, "a.txt"},
        {"entries counted past the block", [](Patchable& p) { p.Set(p.RootDir(8), 0xFFFFFFFF); }, MEMBER, "zzz"},
        {"a directory that holds itself", [](Patchable& p) { p.Set(p.RootEntry(1, 32), 0); }, LISTING, ""},
        {"a subdirectory past the block", [](Patchable& p) { p.Set(p.RootEntry(1, 32), 0x7FFFFFF0); }, MEMBER, "sub/b.txt"},
        {"first entry past the block", [](Patchable& p) { p.Set(p.RootDir(12), 0xFFFFFF00); }, MEMBER, "a.txt"},
        {"member data past the end of the file", [](Patchable& p) { p.Set(p.RootEntry(0, 32), 0xFFFFFF00); }, MEMBER, "a.txt"},
        {"packed size past the end of the file", [](Patchable& p) { p.Set(p.RootEntry(0, 40), 0x7FFFFFFF); }, MEMBER, "a.txt"},
        {"packed size below the head", [](Patchable& p) { p.Set(p.RootEntry(0, 40), 4); }, MEMBER, "a.txt"},
        {"a size the block does not unpack to", [](Patchable& p) { p.Set(p.RootEntry(0, 36), 999); }, MEMBER, "a.txt"},
        {"a size no block of its length can make", [](Patchable& p) {
             // The member and its block agree on 2 GiB from a few bytes.
             p.Set(p.RootEntry(0, 36), 0x7FFFFFFF);
             p.Set(p.header.dataAreaOffset + p.Get(p.RootEntry(0, 32)), 0x7FFFFFFF);
         }, MEMBER, "a.txt"},
        {"a stored member past the end of the file", [](Patchable& p) {
             p.Set(p.RootEntry(0, 40), ARCHIVE_NOT_PACKED);
             p.Set(p.RootEntry(0, 36), 0x10000000);
         }, MEMBER, "a.txt"},
    };
    ReplayDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Patchable p = Sample();
        c.damage(p);
        dir.Write("d.pack", p.bytes);
        const std::unique_ptr<Archive> a = OpenArchive(dir.File("d.pack"), &GAME_KEY);
        EXPECT_EQ(a == nullptr, c.refused == AT_OPENING);
        if (!a) continue;
        MemberStream s;
        if (c.refused == MEMBER) {
            EXPECT_FALSE(OpenMember(*a, c.member, &s));
        }
        std::vector<MemberInfo> files;
        if (c.refused == LISTING) {
            EXPECT_FALSE(ListMembers(*a, &files));
        }
        ExerciseArchive(dir.File("d.pack"));
    }
    // The sample itself is sound.
    dir.Write("d.pack", Sample().bytes);
    const ArchiveRun run = ExerciseArchive(dir.File("d.pack"));
    EXPECT_TRUE(run.listed);
    EXPECT_EQ(run.members, 2u);
}

// Archives kept from damage found by fuzzing and by hand: each opens or is
// refused without reading or writing outside a buffer and without hanging.
TEST(DamagedArchive, CorpusRunsClean) {
    const std::filesystem::path corpus = std::filesystem::path(POTEMARU_SOURCE_DIR) / "tests/archive/damaged";
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(corpus)) {
        SCOPED_TRACE(e.path().string());
        ExerciseArchive(e.path().string());
        ++files;
    }
    EXPECT_GT(files, 0);
}

}  // namespace

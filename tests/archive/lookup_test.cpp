// The archive lookup: canonical paths, which archive serves a path, the
// cache, the shared archives and their references, and the library's file
// access on top.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "archive/lookup.h"
#include "pack/writer.h"
#include "platform/files/media_access.h"
#include "platform/lib.h"
#include "support/replay.h"

namespace fs = std::filesystem;

namespace {

// Checks the archive lookup on three levels: NormalisePath alone on strings, OpenInArchive on
// archives written into a scratch folder, and the Media functions as the loaders call them. The
// Lookup fixture keeps one ArchiveLookup for a whole test, so the table of loaded archives and the
// cache carry over from one Open to the next and the order of the calls is part of what is
// checked. Assigning a fresh ArchiveLookup starts over. The FileAccess tests depend on the
// process's current folder and on global lookup settings instead, and put the current folder back
// at their end.
const std::string GAME_KEY = "w3pqaz6m";

// Relative paths are joined to /home/me/game. That folder is three names deep, so of the five ".."
// in one case three climb to the root and the other two change nothing. A byte that is the second
// half of a Shift-JIS character is neither a separator nor a letter: 0x5C stays in its name and
// 0x61 is not upper-cased.
TEST(NormalisePath, CanonicalUpperCasedAbsolute) {
    const struct {
        const char* path;
        const char* text;
    } cases[] = {
        {"media\\image\\playbg.png", "/HOME/ME/GAME/MEDIA/IMAGE/PLAYBG.PNG"},
        {"media/image/playbg.png", "/HOME/ME/GAME/MEDIA/IMAGE/PLAYBG.PNG"},
        {".\\media\\\\image/./playbg.png", "/HOME/ME/GAME/MEDIA/IMAGE/PLAYBG.PNG"},
        {"media\\..\\media\\image\\playbg.png", "/HOME/ME/GAME/MEDIA/IMAGE/PLAYBG.PNG"},
        {"..\\x.png", "/HOME/ME/X.PNG"},
        {"..\\..\\..\\..\\..\\x.png", "/X.PNG"},
        {"\\srv\\x.png", "/SRV/X.PNG"},
        {"\\\\server\\x.png", "/SERVER/X.PNG"},
        {"C:\\x.png", "/HOME/ME/GAME/C:/X.PNG"},  // no drives here
        {"media\\image\\..", "/HOME/ME/GAME/MEDIA/IMAGE/.."},  // the last name stays as it is
        {"\x83\x5Cmedia\\a.png", "/HOME/ME/GAME/\x83\x5CMEDIA/A.PNG"},  // 0x5C as a second byte
        {"\x83\x61" "b\\x", "/HOME/ME/GAME/\x83\x61" "B/X"},  // 'a' as a second byte
    };
    for (const auto& c : cases) EXPECT_EQ(NormalisePath("/home/me/game", c.path).text, c.text) << c.path;

    // The current directory is UTF-8; its names keep their spelling for the
    // disk and become Shift-JIS in the text.
    const NormalPath p = NormalisePath("/home/\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0/Game", "a.png");
    // The three characters take nine bytes in UTF-8 and six in Shift-JIS. The text is what
    // archives are compared by; native holds the names the disk is asked for, so "Game" is
    // upper-cased in the first only.
    EXPECT_EQ(p.text, "/HOME/\x83\x51\x81\x5B\x83\x80/GAME/A.PNG");
    EXPECT_EQ(p.native, (std::vector<std::string>{"home", "\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0", "Game", "a.png"}));
}

// A game folder T/game with a media folder holding image/playbg.png as a
// plain file.
class Lookup : public ::testing::Test {
protected:
    // The plain file is there in every test and differs from what the archives hold, so the bytes
    // that come back tell who served the path.
    void SetUp() override {
        fs::create_directories(dir.File("game/media/image"));
        dir.Write("game/media/image/playbg.png", "plain");
        settings.extension = settings.extensionNative = "pack";
        settings.hasKey = true;
        settings.key = GAME_KEY;
    }

    // The name is taken from the scratch folder, not from cwd, so a test can also put archives
    // beside the game's folder or above it.
    void Pack(const std::string& name, const PackNode& tree, const std::string& key = GAME_KEY) const {
        PackOptions o;
        o.keyString = key;
        dir.Write(name, WriteArchive(tree, o));
    }

    // What opening path gives: the member's bytes, "plain" read from the
    // folder, "none" or "failed".
    std::string Open(const std::string& path) {
        // Opens, reads and closes in one go, so no reference outlives the call; what stays behind
        // is the loaded archive and the cache.
        LookupFile f;
        switch (OpenInArchive(lookup, cwd, path, settings, &f)) {
            case LOOKUP_NO_ARCHIVE: {
                // LOOKUP_NO_ARCHIVE leaves the plain file to the caller. Only its existence is
                // looked at here, under the names exactly as spelled.
                std::string native = path;
                std::replace(native.begin(), native.end(), '\\', '/');
                return fs::exists(native[0] == '/' ? native : cwd + "/" + native) ? "plain" : "none";
            }
            case LOOKUP_FAILED: return "failed";
            case LOOKUP_OPENED: break;
        }
        // The string is cut to the count that ReadMember returns, so a short read shows as missing
        // bytes and not as zeros at the end.
        std::string bytes(f.stream.entry.dataSize, '\0');
        bytes.resize(ReadMember(f.stream, bytes.data(), bytes.size()));
        CloseInArchive(lookup, &f);
        return bytes;
    }

    ReplayDir dir;
    // Built from dir, so it has to be declared after it: members are initialised in the order of
    // their declaration.
    std::string cwd = dir.File("game");
    ArchiveLookup lookup;
    LookupSettings settings;
};

const PackNode MEDIA = PackDir("", {PackDir("image", {PackFile("playbg.png", "from media.pack")}), PackDir("se", {PackFile("a.wav", "wave")})});

TEST_F(Lookup, MediaPackServesItsFolderBeforeThePlainFiles) {
    EXPECT_EQ(Open("media\\image\\playbg.png"), "plain");
    Pack("game/media.pack", MEDIA);
    EXPECT_EQ(Open("media\\image\\playbg.png"), "from media.pack") << "a new archive is seen at once";
    EXPECT_EQ(Open("media\\se\\a.wav"), "wave");
    for (const char* same : {"media/image/playbg.png", "./media//image/./playbg.png", "media\\se\\..\\image\\PLAYBG.png",
                             "..\\game\\media\\image\\playbg.png"})
        EXPECT_EQ(Open(same), "from media.pack") << same;
    EXPECT_EQ(Open("media\\image\\missing.png"), "failed");
    dir.Write("game/media/image/only-plain.png", "plain");
    EXPECT_EQ(Open("media\\image\\only-plain.png"), "failed") << "a found archive is not passed over";
    // No archive covers this path, so the answer is "none" and not "failed", which is kept for an
    // archive that was found but lacks the member.
    EXPECT_EQ(Open("other\\x.png"), "none");
}

// For media\image\playbg.png the candidates are game/media.pack and then game/media/image.pack;
// the outer one wins though the inner one has the member too.
TEST_F(Lookup, CandidatesRunOutsideInFromTheGamesFolderAndNeverAbove) {
    Pack("game/media.pack", MEDIA);
    Pack("game/media/image.pack", PackDir("", {PackFile("playbg.png", "from image.pack")}));
    EXPECT_EQ(Open("media\\image\\playbg.png"), "from media.pack");
    // Archives beside the game's folder or above it: whoever may write
    // there would decide what the game shows.
    lookup = ArchiveLookup();
    // Holds the member both as media/image and as game/media/image, so game.pack would answer
    // whether its root were taken for the game's folder or for the one above.
    const PackNode above = PackDir("", {PackDir("media", {PackDir("image", {PackFile("playbg.png", "from above")})}),
                                        PackDir("game", {PackDir("media", {PackDir("image", {PackFile("playbg.png", "from above")})})})});
    Pack("game.pack", above);
    fs::create_directories(dir.File("other"));
    dir.Write("other/x.png", "plain");
    Pack("other.pack", PackDir("", {PackFile("x.png", "from other.pack")}));
    EXPECT_EQ(Open("media\\image\\playbg.png"), "from media.pack");
    EXPECT_EQ(Open(dir.File("game/media/image/playbg.png")), "from media.pack") << "an absolute path in the folder";
    EXPECT_EQ(Open("..\\other\\x.png"), "plain") << "a path out of the game's folder gets no archive";
    EXPECT_EQ(Open(dir.File("other/x.png")), "plain");
    // Below the game's folder a deeper game sees none of its parent's.
    cwd = dir.File("game/media");
    // The lookup is not reset, so media.pack is still loaded from the opens above. It has to be
    // kept out by where it stands, not by being unknown.
    EXPECT_EQ(Open("image\\playbg.png"), "from image.pack") << "media.pack stands above this folder";
    fs::create_directories(dir.File("Game/media/image"));
    // Game and game give the same upper-cased text. Comparing that text alone would take the path
    // as lying inside this folder and let game/media.pack serve it.
    cwd = dir.File("Game");
    EXPECT_EQ(Open("..\\game\\media\\image\\playbg.png"), "plain") << "names compare as spelled, not upper-cased";
}

TEST_F(Lookup, CacheServesTheLastArchiveWithoutAWalk) {
    Pack("game/media/image.pack", PackDir("", {PackFile("playbg.png", "from image.pack")}));
    EXPECT_EQ(Open("media\\image\\playbg.png"), "from image.pack");
    // The path is the upper-cased text with the extension added as it is set, so ".pack" stays in
    // lower case. The prefix leaves out those five characters and covers just the folder the
    // archive stands for.
    EXPECT_EQ(lookup.cache.path, NormalisePath(cwd, "media\\image").text + ".pack");
    EXPECT_EQ(lookup.cache.prefixLength, NormalisePath(cwd, "media\\image").text.size());
    // An outer archive that a walk would find first is not looked for.
    Pack("game/media.pack", MEDIA);
    EXPECT_EQ(Open("media\\image\\playbg.png"), "from image.pack");
    EXPECT_EQ(Open("media\\se\\a.wav"), "wave") << "a path the cache does not cover walks";
    EXPECT_EQ(Open("media\\image\\playbg.png"), "from media.pack") << "the walk found media.pack";
    // Another game's folder starts with an empty cache.
    cwd = dir.File("game/media");
    // The cached media.pack would cover this path by its text, but it now stands above the game's
    // folder and must not serve it.
    EXPECT_EQ(Open("image\\playbg.png"), "from image.pack");
}

TEST_F(Lookup, WrongKeyOrNoArchiveLeavesTheFolder) {
    Pack("game/media.pack", MEDIA, "otherkey");
    EXPECT_EQ(Open("media\\image\\playbg.png"), "plain");
    EXPECT_EQ(Open("media\\image\\playbg.png"), "plain");
    EXPECT_EQ(lookup.table.count, 0) << "a failed candidate is not kept";
    // Only the key changes here, not the file. The next open can succeed because the earlier
    // refusals were not remembered.
    settings.key = "otherkey";
    EXPECT_EQ(Open("media\\image\\playbg.png"), "from media.pack") << "and is tried again every time";
}

TEST_F(Lookup, CandidatesOnDiskIgnoreAsciiCaseAndTakeTheExtensionAsSet) {
    Pack("game/MEDIA.PACK", MEDIA);
    EXPECT_EQ(Open("media\\image\\playbg.png"), "from media.pack");
    Pack("game/media.pack", PackDir("", {PackDir("image", {PackFile("playbg.png", "spelled as the path")})}));
    // Without a fresh lookup the archive loaded from MEDIA.PACK would go on serving the path, and
    // the choice between the two spellings would not be made.
    lookup = ArchiveLookup();
    EXPECT_EQ(Open("media\\image\\playbg.png"), "spelled as the path");

    ReplayDir other;
    fs::create_directories(other.File("Game"));
    other.Write("Game/media.DXA", WriteArchive(MEDIA, [] { PackOptions o; o.keyString = GAME_KEY; return o; }()));
    other.Write("Game/media..pack", WriteArchive(PackDir("", {PackDir("se", {PackFile("a.wav", "two dots")})}),
                                                 [] { PackOptions o; o.keyString = GAME_KEY; return o; }()));
    cwd = other.File("Game");
    lookup = ArchiveLookup();
    settings.extension = settings.extensionNative = "";
    EXPECT_EQ(Open("media\\se\\a.wav"), "wave") << "no extension set: DXA";
    lookup = ArchiveLookup();
    // The extension is put after a dot of its own, so "media" and ".pack" make "media..pack". The
    // two archives differ in the bytes of a.wav, which shows which one was opened.
    settings.extension = settings.extensionNative = ".pack";
    EXPECT_EQ(Open("media\\se\\a.wav"), "two dots");
}

TEST_F(Lookup, OpenFilesHoldReferencesAndArchivesStayLoaded) {
    Pack("game/media.pack", MEDIA);
    LookupFile a, b, c;
    ASSERT_EQ(OpenInArchive(lookup, cwd, "media\\image\\playbg.png", settings, &a), LOOKUP_OPENED);
    ASSERT_EQ(OpenInArchive(lookup, cwd, "media\\se\\a.wav", settings, &b), LOOKUP_OPENED);
    ASSERT_EQ(a.slot, b.slot);
    const ArchiveSlot& slot = lookup.table.slots[a.slot];
    EXPECT_EQ(slot.refCount, 2);
    EXPECT_EQ(OpenInArchive(lookup, cwd, "media\\se\\missing.wav", settings, &c), LOOKUP_FAILED);
    EXPECT_EQ(slot.refCount, 2) << "a failed open gives its reference back";
    CloseInArchive(lookup, &a);
    EXPECT_EQ(slot.refCount, 1);
    CloseInArchive(lookup, &b);
    EXPECT_EQ(slot.refCount, 0);
    // One release more than there were opens. At -1 the next open would bring the count to 0, and
    // an archive in use would look unused.
    ReleaseArchive(lookup, b.slot);
    EXPECT_EQ(slot.refCount, 0) << "never below 0";
    EXPECT_EQ(lookup.table.count, 1) << "unreferenced, still loaded";
    // With the file gone the bytes can only come through the archive already loaded. Once that is
    // closed nothing is left, as this test has no plain a.wav.
    fs::remove(dir.File("game/media.pack"));
    EXPECT_EQ(Open("media\\se\\a.wav"), "wave") << "served by the loaded archive";
    CloseUnusedArchives(lookup);
    EXPECT_EQ(lookup.table.count, 0);
    EXPECT_EQ(Open("media\\se\\a.wav"), "none");
}

// The library's file access, as the loaders use it, in a folder of its own.
TEST(FileAccess, MembersReadLikeFilesAndLookupCanBeSwitchedOff) {
    ReplayDir dir;
    fs::create_directories(dir.File("media/se"));
    // Both versions of ten.wav are ten bytes long but differ in content, so the reads below show
    // whether the archive or the folder answered.
    dir.Write("media/se/ten.wav", "plain file");
    PackOptions o;
    o.keyString = GAME_KEY;
    dir.Write("media.pack", WriteArchive(PackDir("", {PackDir("se", {PackFile("ten.wav", "0123456789")})}), o));
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    EnableArchiveLookup(FLAG_ON);
    SetArchiveExtension("pack");
    SetArchiveKey(GAME_KEY.c_str());

    MediaFile* f = MediaOpen("media\\se\\ten.wav");
    ASSERT_TRUE(f);
    char buffer[16] = {};
    EXPECT_EQ(MediaRead(buffer, 4, 2, f), 2u);
    // Eight bytes are wanted and two are left. The two are copied over the start of the buffer and
    // the position moves from 8 to 10, but no element of four is complete, so the result is 0. The
    // end is reported only by the next read, which finds nothing.
    EXPECT_EQ(MediaRead(buffer, 4, 2, f), 0u) << "a partial element is not counted";
    EXPECT_EQ(MediaTell(f), 10) << "but it is consumed";
    EXPECT_EQ(std::string(buffer, 2), "89");
    EXPECT_EQ(MediaEof(f), 0);
    EXPECT_EQ(MediaRead(buffer, 1, 1, f), 0u);
    EXPECT_EQ(MediaEof(f), -1);
    // From 10, twenty back would be -10; in a member this is clamped to 0 and succeeds, where a
    // plain file refuses it.
    EXPECT_EQ(MediaSeek(f, -20, 1), 0);
    EXPECT_EQ(MediaTell(f), 0);
    // An element size of 0 must be caught before bytes are divided by it to count the elements.
    EXPECT_EQ(MediaRead(buffer, 0, 5, f), 0u);
    MediaClose(f);

    EXPECT_EQ(MediaOpen("media\\se\\none.wav"), nullptr);
    EXPECT_EQ(MediaOpen("media\\se"), nullptr) << "a folder is no media file";
    EnableArchiveLookup(FLAG_OFF);
    f = MediaOpen("media\\se\\ten.wav");
    ASSERT_TRUE(f);
    EXPECT_EQ(MediaRead(buffer, 1, 16, f), 10u);
    EXPECT_EQ(std::string(buffer, 10), "plain file");
    MediaClose(f);
    EnableArchiveLookup(FLAG_ON);
    fs::current_path(before);
}

// A plain file keeps to whole elements: a read that reaches past the end is
// cut down to the whole elements that remain, and only a read that finds
// nothing reports the end.
TEST(FileAccess, PlainFilesReadWholeElementsAndReportTheEndOnlyAfterAnEmptyRead) {
    ReplayDir dir;
    fs::create_directories(dir.File("media/se"));
    dir.Write("media/se/ten.wav", "0123456789");
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    MediaFile* f = MediaOpen("media\\se\\ten.wav");
    ASSERT_TRUE(f);
    char buffer[16] = {};
    // The steps run on one open file, each from where the last one stopped; position and eof are
    // the values after the step. The third step finds two bytes and brings eof back from -1 to 0.
    const struct {
        size_t size, count;
        size_t read;
        int64_t position;
        int eof;
        const char* bytes;
    } steps[] = {
        {4, 2, 2, 8, 0, "01234567"},
        {4, 2, 0, 8, -1, ""},     // two bytes left: no whole element, and they stay
        {1, 4, 2, 10, 0, "89"},   // a read that found something is not the end
        {1, 1, 0, 10, -1, ""},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(MediaRead(buffer, s.size, s.count, f), s.read) << s.size << " x " << s.count;
        // Compares only as many bytes as the step should deliver, so what earlier steps left in
        // the buffer does not matter.
        EXPECT_EQ(std::string(buffer, std::strlen(s.bytes)), s.bytes);
        EXPECT_EQ(MediaTell(f), s.position) << s.size << " x " << s.count;
        EXPECT_EQ(MediaEof(f), s.eof) << s.size << " x " << s.count;
    }
    EXPECT_EQ(MediaSeek(f, -11, 1), -1) << "no clamping: before the start is refused";
    EXPECT_EQ(MediaTell(f), 10);
    EXPECT_EQ(MediaSeek(f, 3, 0), 0);
    EXPECT_EQ(MediaEof(f), 0) << "a seek clears the end";
    // Seven bytes remain from position 3 and twelve are wanted: one whole element is read, the
    // position moves to 7 and three bytes stay unread.
    EXPECT_EQ(MediaRead(buffer, 4, 3, f), 1u);
    EXPECT_EQ(std::string(buffer, 4), "3456");
    EXPECT_EQ(MediaTell(f), 7);
    EXPECT_EQ(MediaEof(f), 0);
    MediaClose(f);
    fs::current_path(before);
}

}  // namespace

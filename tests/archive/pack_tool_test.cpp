// potemaru-pack from outside: create, list and cat, its options, its
// errors, the trees it refuses and the same bytes from the same tree.
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "archive/archive.h"
#include "support/replay.h"

namespace fs = std::filesystem;

namespace {

// Runs the packing tool as a separate process through the shell and judges it by its exit status,
// its two output streams and the files it leaves. Pack gathers the first three into a Result,
// ExpectOneLineError checks the refusals, and the PackTool fixture builds a small tree for each
// test to pack. Status 1 stands for trouble with the input or the files, status 2 for a wrong
// command line, and the tests keep the two apart. Where the tool's own output does not show
// enough, a test opens the archive through the library and looks at the entry.
struct Result {
    int status;
    std::string out, err;
};

// Runs the tool in dir with the arguments (already quoted for the shell).
Result Pack(const ReplayDir& dir, const std::string& args) {
    // The tool runs inside dir, so arguments can be relative names and the messages show them as
    // given.
    const std::string command = "cd '" + dir.path() + "' && '" + POTEMARU_PACK + "' " + args + " >.out 2>.err";
    const int status = std::system(command.c_str());
    // Both streams are read before their files are removed. The removal matters to
    // WritesOnlyItsOwnOutputs, which lists this folder and expects nothing besides the tool's
    // files and its own.
    Result r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir.Read(".out"), dir.Read(".err")};
    fs::remove(dir.File(".out"));
    fs::remove(dir.File(".err"));
    return r;
}

// One line naming the tool and the trouble.
void ExpectOneLineError(const Result& r, int status, const std::string& says) {
    EXPECT_EQ(r.status, status);
    // rfind with position 0 tries only the start of the text, so this asks whether the message
    // begins with the tool's name.
    EXPECT_EQ(r.err.rfind("potemaru-pack: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
    // Only status 1 is held to a single line; the answer to a wrong command line may run longer.
    if (status == 1) {
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// SOURCE_DATE_EPOCH for the tool while it lives; unset with nullptr.
class SourceDateEpoch {
public:
    // The old value is copied, not kept as a pointer, because setenv may overwrite what getenv
    // returned.
    explicit SourceDateEpoch(const char* value) {
        if (const char* old = std::getenv("SOURCE_DATE_EPOCH")) saved_ = old;
        value ? setenv("SOURCE_DATE_EPOCH", value, 1) : unsetenv("SOURCE_DATE_EPOCH");
    }
    ~SourceDateEpoch() {
        saved_.empty() ? unsetenv("SOURCE_DATE_EPOCH") : setenv("SOURCE_DATE_EPOCH", saved_.c_str(), 1);
    }

private:
    // Empty means there was nothing to put back, and the destructor then unsets the variable.
    std::string saved_;
};

// A file of size bytes that takes no room on disk, or false where the file
// system cannot make one.
bool SparseFile(const std::string& path, uintmax_t size) {
    // resize_file needs a file that exists, so an empty one is made first.
    std::ofstream(path, std::ios::binary).close();
    fs::resize_file(path, size);
    struct stat st;
    // st_blocks counts units of 512 bytes. A 4 GiB file written in full would take 8388608 of
    // them; less than 1 MiB in use is taken as proof that the file is sparse.
    return stat(path.c_str(), &st) == 0 && static_cast<uintmax_t>(st.st_blocks) * 512 < (uintmax_t{1} << 20);
}

const char LOGO[] = "\xe3\x83\xad\xe3\x82\xb4.png";  // ロゴ.png in UTF-8

class PackTool : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir.File("tree/image"));
        fs::create_directories(dir.File("tree/se"));
        // The lines are 30 or 31 bytes long and start over after 37 lines, or 1137 bytes; all 400
        // come to 12290 bytes. That is long and regular enough to be packed, while the logo's 10
        // bytes are stored.
        for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i % 37) + " of a text that repeats\n";
        dir.Write(std::string("tree/image/") + LOGO, "logo bytes");
        dir.Write("tree/se/text.wav", text);
        dir.Write("tree/se/empty.wav", "");
        dir.Write("tree/.stamp", "left out");
    }
    ReplayDir dir;
    std::string text;
};

TEST_F(PackTool, CreateListCatRoundTrip) {
    Result r = Pack(dir, "create out.pack tree");
    ASSERT_EQ(r.status, 0) << r.err;
    r = Pack(dir, "list out.pack");
    ASSERT_EQ(r.status, 0) << r.err;
    // The size is set right in ten columns, then comes "stored" for a member kept unpacked, then
    // the path in UTF-8 with forward slashes.
    EXPECT_NE(r.out.find(std::string("        10     stored  image/") + LOGO + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("         0     stored  se/empty.wav\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(std::to_string(text.size()) + " "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("stamp"), std::string::npos) << "names starting with '.' are left out";
    // One line for each of the three members; the folders image and se get none of their own.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3);

    EXPECT_EQ(Pack(dir, "cat out.pack se/text.wav").out, text);
    // The folder is given in upper case and with a backslash, which the single quotes keep from
    // the shell: cat finds members as the game does.
    EXPECT_EQ(Pack(dir, std::string("cat out.pack 'IMAGE\\") + LOGO + "'").out, "logo bytes");

    // Inside, the name is Shift-JIS, as the game asks for it.
    const std::string key = POTEMARU_ARCHIVE_KEY;
    const std::unique_ptr<Archive> a = OpenArchive(dir.File("out.pack"), &key);
    ASSERT_TRUE(a);
    FileEntry e;
    // The two characters before ".png" take six bytes in the tree's UTF-8 name and four in the
    // archive.
    EXPECT_TRUE(FindMember(*a, "image\\\x83\x8D\x83\x53.png", &e));
    EXPECT_TRUE(FindMember(*a, "se\\text.wav", &e));
    // The second FindMember has filled e anew, so these checks are about text.wav. A quarter of
    // its 12290 bytes is 3072, and the packed size must stay below that.
    EXPECT_NE(e.storedSize, ARCHIVE_NOT_PACKED);
    EXPECT_LT(e.storedSize, text.size() / 4);
}

TEST_F(PackTool, VersionsKeysStoringAndCodePages) {
    // Each round overwrites out.pack, and cat is not told the version: it has to learn it from the
    // archive.
    for (int v = 0; v <= 5; ++v) {
        ASSERT_EQ(Pack(dir, "create out.pack tree --version " + std::to_string(v)).status, 0) << v;
        EXPECT_EQ(Pack(dir, "cat out.pack se/text.wav").out, text) << v;
    }
    ASSERT_EQ(Pack(dir, "create out.pack tree --store").status, 0);
    const std::string listed = Pack(dir, "list out.pack").out;
    size_t stored = 0;
    // Moving on by one after each hit keeps find from returning the same one again. With --store
    // the long text is stored as well, which makes three.
    for (size_t at = 0; (at = listed.find("stored", at)) != std::string::npos; ++at) ++stored;
    EXPECT_EQ(stored, 3u) << listed;

    ASSERT_EQ(Pack(dir, "create out.pack tree --key abcdefghijklmnopqrst").status, 0);
    EXPECT_EQ(Pack(dir, "cat out.pack se/text.wav --key abcdefghijklXYZ").out, text) << "12 characters count";
    // Without --key the tool uses its built-in key, the one the test above opens its archive with.
    // That is why calls without key options can read each other's archives, and why this one
    // fails.
    ExpectOneLineError(Pack(dir, "list out.pack"), 1, "written with another key");

    // Having no key string is a setting of its own: the built-in key does not open such an
    // archive, so reading needs --no-key too, or an empty --key, which means the same.
    ASSERT_EQ(Pack(dir, "create out.pack tree --no-key").status, 0);
    EXPECT_EQ(Pack(dir, "list out.pack").status, 1);
    EXPECT_EQ(Pack(dir, "list out.pack --no-key").status, 0);
    EXPECT_EQ(Pack(dir, "list out.pack --key ''").status, 0) << "an empty key string is no key string";

    ASSERT_EQ(Pack(dir, "create out.pack tree --fallback-key").status, 0);
    // The key given here had no part in creating the archive, and the member still comes out
    // whole.
    EXPECT_EQ(Pack(dir, "cat out.pack se/text.wav --key anything").out, text);

    fs::create_directories(dir.File("gbk"));
    dir.Write("gbk/\xe6\x95\xb0\xe6\x8d\xae.txt", "data");  // 数据.txt
    ASSERT_EQ(Pack(dir, "create out.pack gbk --code-page 936").status, 0);
    // list is given no code page, so it can turn the name back into UTF-8 only by what the archive
    // itself records.
    EXPECT_EQ(Pack(dir, "list out.pack").out, "         4     stored  \xe6\x95\xb0\xe6\x8d\xae.txt\n");
    ExpectOneLineError(Pack(dir, "create out.pack gbk --code-page 936 --version 3"), 2, "version 4 or 5");
}

TEST_F(PackTool, ErrorsSayWhatIsWrong) {
    // This archive has to survive all the failing runs below; the last check reads a member from
    // it again.
    ASSERT_EQ(Pack(dir, "create out.pack tree").status, 0);
    ExpectOneLineError(Pack(dir, "cat out.pack se/none.wav"), 1, "no member se/none.wav");
    ExpectOneLineError(Pack(dir, "cat out.pack se"), 1, "no member se");
    ExpectOneLineError(Pack(dir, "list missing.pack"), 1, "cannot read missing.pack");
    ExpectOneLineError(Pack(dir, "list tree/se/text.wav"), 1, "not an archive");
    const std::string corpus = std::string(POTEMARU_SOURCE_DIR) + "/tests/archive/damaged/";
    // The three damaged archives fail at different stages: the first when it is opened, the second
    // when its folders are walked, the third when the member is unpacked. The first two read the
    // same to the user, the third names the member.
    ExpectOneLineError(Pack(dir, "list '" + corpus + "table-block-larger-than-the-file.pack'"), 1, "damaged archive");
    ExpectOneLineError(Pack(dir, "list '" + corpus + "a-directory-that-holds-itself.pack'"), 1, "damaged archive");
    ExpectOneLineError(Pack(dir, "cat '" + corpus + "a-size-the-block-does-not-unpack-to.pack' a.txt"), 1,
                       "member a.txt is damaged");
    ExpectOneLineError(Pack(dir, "create out.pack nowhere"), 1, "nowhere is not a folder");
    ExpectOneLineError(Pack(dir, "create out.pack tree --version 6"), 2, "--version takes 0 to 5");
    ExpectOneLineError(Pack(dir, "create out.pack tree --no-key --key x"), 2, "one of");
    ExpectOneLineError(Pack(dir, "extract out.pack"), 2, "unknown command");
    ExpectOneLineError(Pack(dir, "list"), 2, "list takes ARCHIVE");
    EXPECT_EQ(Pack(dir, "cat out.pack se/text.wav").out, text) << "a failed run leaves the archive alone";
}

// Trees the archive cannot hold, or that would be read forever, are refused
// in one line before anything is written; the sizes are looked at before
// any file is read, so these sparse files are never read.
TEST_F(PackTool, RefusesTreesItCannotWrite) {
    constexpr uintmax_t GiB = uintmax_t{1} << 30;
    const struct {
        const char* what;
        // A false result is counted as a failure of the test, not as a case to skip quietly.
        std::function<bool(const ReplayDir&)> make;  // false: not on this file system
        const char* says;
    } cases[] = {
        {"a link back to a folder that holds it",
         [](const ReplayDir& d) {
             fs::create_directories(d.File("big/sub"));
             d.Write("big/a.txt", "a");
             // A link's target is taken from the folder that holds the link, so ".." in big/sub is
             // big itself, and following it would never end.
             fs::create_directory_symlink("..", d.File("big/sub/up"));
             return true;
         },
         "cannot pack big/sub/up: a link back to big, which holds it"},
        {"files whose data offsets pass 32 bits",
         [](const ReplayDir& d) {
             fs::create_directories(d.File("big"));
             // Each file is below 4 GiB by itself; together they come to 4 GiB + 1 byte before any
             // table is counted.
             return SparseFile(d.File("big/a.bin"), 2 * GiB + 1) && SparseFile(d.File("big/b.bin"), 2 * GiB);
         },
         "its files and tables come to 4 GiB or more"},
        // Header 28, root DirEntry 16, a.bin's entry 44 and NameEntry 4 + 8 + 8.
        {"a file that fits, the tables after it passing 32 bits",
         [](const ReplayDir& d) {
             fs::create_directories(d.File("big"));
             // The file is 4 GiB - 108 bytes long. With the 108 bytes of header and tables the sum
             // is exactly 4 GiB, one more than 32 bits can hold.
             return SparseFile(d.File("big/a.bin"), 4 * GiB - 1 - 108 + 1);
         },
         "its files and tables come to 4 GiB or more"},
        {"a file of 4 GiB",
         [](const ReplayDir& d) {
             fs::create_directories(d.File("big"));
             // Here the file is too large by itself, so the message names it instead of speaking
             // of the total.
             return SparseFile(d.File("big/a.bin"), 4 * GiB);
         },
         "cannot pack big/a.bin: 4 GiB or larger"},
        // What lies outside the tree, or is no file, never enters the archive.
        {"a link to a file outside the tree",
         [](const ReplayDir& d) {
             fs::create_directories(d.File("big"));
             // /proc/self leads to a folder named after the process id, which changes from run to
             // run, so the expected text stops at /proc/.
             fs::create_symlink("/proc/self/environ", d.File("big/environ"));
             return true;
         },
         "cannot pack big/environ: a link out of the tree, to /proc/"},
        {"a link to a folder outside the tree",
         [](const ReplayDir& d) {
             fs::create_directories(d.File("big"));
             fs::create_directory_symlink("../tree/se", d.File("big/se"));
             return true;
         },
         "cannot pack big/se: a link out of the tree, to "},
        {"a link to nothing",
         [](const ReplayDir& d) {
             fs::create_directories(d.File("big"));
             fs::create_symlink("nowhere", d.File("big/gone"));
             return true;
         },
         "cannot pack big/gone: a link to nothing"},
        {"a FIFO",
         [](const ReplayDir& d) {
             fs::create_directories(d.File("big"));
             return mkfifo(d.File("big/pipe").c_str(), 0644) == 0;
         },
         "cannot pack big/pipe: a FIFO, neither a file nor a folder"},
        // Names one member would hide behind another.
        {"a\\b.txt beside a/b.txt",
         [](const ReplayDir& d) {
             fs::create_directories(d.File("big/a"));
             d.Write("big/a/b.txt", "one");
             // A backslash is an ordinary character in a file name on Linux, so both files can
             // exist on disk, but in the archive both would be asked for as a\b.txt.
             d.Write("big/a\\b.txt", "two");
             return true;
         },
         "cannot pack big/a\\b.txt: a name holding '\\', which separates names in an archive"},
        {"names that differ in ASCII case only",
         [](const ReplayDir& d) {
             fs::create_directories(d.File("big/se"));
             d.Write("big/se/Beep.wav", "one");
             d.Write("big/se/beep.WAV", "two");
             return true;
         },
         "cannot pack big/se: Beep.wav and beep.WAV would be one name in the archive"},
        // Bounded as it is listed: two links a level make 2^18 paths of 18 folders.
        {"two links a level, 18 levels",
         [](const ReplayDir& d) {
             // Folders d0 to d17 each hold links a and b to the next one, so the ways to reach a
             // folder double with each level. No folder holds itself and 18 levels are within the
             // depth limit, so only a limit on the number of entries stops this tree.
             for (int level = 0; level <= 18; ++level) {
                 const std::string folder = d.File("big/d" + std::to_string(level));
                 fs::create_directories(folder);
                 if (level == 18) continue;
                 for (const char* link : {"a", "b"})
                     fs::create_directory_symlink("../d" + std::to_string(level + 1), folder + "/" + link);
             }
             d.Write("big/d18/leaf.txt", "leaf");
             return true;
         },
         "files and folders in the tree"},
        {"folders 40 deep",
         [](const ReplayDir& d) {
             std::string folder = d.File("big");
             // Plain nested folders without a link, 40 below big, so that only the depth can be
             // the reason for the refusal.
             for (int level = 0; level < 40; ++level) folder += "/f";
             fs::create_directories(folder);
             return true;
         },
         "more than 32 folders deep"},
    };
    for (const auto& c : cases) {
        // Every case builds its own big; what an earlier case left there could be refused first
        // and hide the reason under test.
        fs::remove_all(dir.File("big"));
        if (!c.make(dir)) {
            ADD_FAILURE() << c.what << ": no sparse files here";
            continue;
        }
        const auto start = fs::file_time_type::clock::now();  // <chrono> is not for this code page
        ExpectOneLineError(Pack(dir, "create out.pack big"), 1, c.says);
        // The limit covers both kinds of excess: reading gigabytes of sparse data and walking all
        // the paths through the doubled links.
        EXPECT_LT(fs::file_time_type::clock::now() - start, std::chrono::seconds(5)) << c.what << ": read the files";
        // No case before this one has created out.pack, so finding it would mean that writing
        // began before the tree was refused.
        EXPECT_FALSE(fs::exists(dir.File("out.pack"))) << c.what;
    }
    // A link inside the tree is followed, to a file or a folder.
    fs::remove_all(dir.File("big"));
    fs::create_directories(dir.File("big/shared"));
    dir.Write("big/shared/text.wav", text);
    // The folder shared is reached twice, under its own name and as se. That is allowed, as
    // neither place lies inside itself, and the text can be read under each name that leads to it.
    fs::create_directory_symlink("shared", dir.File("big/se"));
    fs::create_symlink("../shared/text.wav", dir.File("big/shared/again.wav"));
    ASSERT_EQ(Pack(dir, "create out.pack big").status, 0);
    EXPECT_EQ(Pack(dir, "cat out.pack se/text.wav").out, text);
    EXPECT_EQ(Pack(dir, "cat out.pack shared/again.wav").out, text);
}

// OUT and the depfile are written through temporary files of their own,
// created exclusively: a link planted at a name the tool might use is never
// written through, and nothing is left behind, whether the run works or not.
TEST_F(PackTool, WritesOnlyItsOwnOutputs) {
    dir.Write("victim", "untouched");
    fs::create_symlink("victim", dir.File("out.pack.tmp"));
    fs::create_symlink("victim", dir.File("out.d.tmp"));
    // This link stands at OUT's own name. Putting the finished temporary file in its place by a
    // rename replaces the link, where opening OUT for writing would have changed victim.
    fs::create_symlink("victim", dir.File("linked.pack"));
    ASSERT_EQ(Pack(dir, "create out.pack tree --depfile out.d").status, 0);
    ASSERT_EQ(Pack(dir, "create linked.pack tree").status, 0);
    EXPECT_EQ(dir.Read("victim"), "untouched");
    EXPECT_EQ(Pack(dir, "cat out.pack se/text.wav").out, text);
    EXPECT_EQ(dir.Read("out.d").rfind("out.pack:", 0), 0u);
    for (const char* name : {"out.pack", "out.d", "linked.pack"})
        EXPECT_FALSE(fs::is_symlink(dir.File(name))) << name << ": the link itself is replaced";

    // A rename that fails (a folder at OUT's name) takes its temporary file with it.
    fs::create_directory(dir.File("folder.pack"));
    ExpectOneLineError(Pack(dir, "create folder.pack tree"), 1, "cannot write folder.pack");
    std::vector<std::string> names;
    // The whole folder is compared, so a leftover under any name is noticed. The two .tmp entries
    // are the links planted above, which the tool must neither use nor remove. A directory is read
    // in no fixed order, hence the sort.
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"folder.pack", "linked.pack", "out.d", "out.d.tmp", "out.pack",
                                               "out.pack.tmp", "tree", "victim"}));
}

// Names with control characters are listed escaped: they cannot clear the
// terminal or move its cursor.
TEST_F(PackTool, ListEscapesControlCharacters) {
    // A control character is listed as a backslash, an x and two lower-case hex digits: the tab,
    // byte 0x09, becomes the four characters \x09.
    const struct {
        const char* name;
        const char* listed;
    } cases[] = {
        {"a\x1b[2Jb", "a\\x1b[2Jb"},
        {"tab\there", "tab\\x09here"},
        {"bell\a", "bell\\x07"},
        {"del\x7f", "del\\x7f"},
        {"cr\rline", "cr\\x0dline"},
    };
    fs::create_directories(dir.File("odd/sub"));
    for (const auto& c : cases) dir.Write(std::string("odd/sub/") + c.name, "x");
    ASSERT_EQ(Pack(dir, "create out.pack odd").status, 0);
    const Result r = Pack(dir, "list out.pack");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const auto& c : cases)
        EXPECT_NE(r.out.find(std::string("  sub/") + c.listed + "\n"), std::string::npos) << c.listed << "\n" << r.out;
    // Looks at the whole output, not only the names. It relies on the names being ASCII: where
    // char is signed, a UTF-8 byte is negative and would fail the comparison.
    for (const char ch : r.out) EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch != 0x7F)) << static_cast<int>(ch);
}

// The same tree gives the same bytes, whenever it was touched: every entry
// records SOURCE_DATE_EPOCH, or the start of 1980 without it.
TEST_F(PackTool, SameTreeSameBytes) {
    const auto times = [&](const std::string& archive) {
        const std::string key = POTEMARU_ARCHIVE_KEY;
        const std::unique_ptr<Archive> a = OpenArchive(dir.File(archive), &key);
        // Zeroed, so that a member that is not found gives times of 0 and not chance values; the
        // failed expectation does not end the lambda.
        FileEntry e{};
        EXPECT_TRUE(a && FindMember(*a, "se\\text.wav", &e));
        // Each time is stored as two 32-bit halves, the low one first.
        return std::vector<uint64_t>{uint64_t{e.createTime[1]} << 32 | e.createTime[0],
                                     uint64_t{e.writeTime[1]} << 32 | e.writeTime[0]};
    };
    const auto touch = [&] {
        // An hour ahead, so the times on disk surely differ between the two runs; an archive that
        // recorded them would not come out the same.
        const auto later = fs::file_time_type::clock::now() + std::chrono::hours(1);
        for (const auto& e : fs::recursive_directory_iterator(dir.File("tree"))) fs::last_write_time(e.path(), later);
    };
    const struct {
        const char* epoch;  // nullptr: unset
        uint64_t seconds;   // since 1970
    } cases[] = {{nullptr, 315532800}, {"1700000000", 1700000000}};  // the first: 1980-01-01 00:00 UTC
    for (const auto& c : cases) {
        // Lives for one round, so the variable is back to its old state before the next case sets
        // its own.
        const SourceDateEpoch epoch(c.epoch);
        ASSERT_EQ(Pack(dir, "create one.pack tree").status, 0);
        touch();
        ASSERT_EQ(Pack(dir, "create two.pack tree").status, 0);
        EXPECT_EQ(dir.Read("one.pack"), dir.Read("two.pack")) << c.seconds;
        // FILETIME: 100-ns units from 1601, 11644473600 s before 1970.
        EXPECT_EQ(times("one.pack"), std::vector<uint64_t>(2, (c.seconds + 11644473600ull) * 10000000ull));
    }
    // A value that cannot be used is an error; the tool does not fall back to 1980 as it does when
    // the variable is unset.
    const SourceDateEpoch wrong("yesterday");
    ExpectOneLineError(Pack(dir, "create three.pack tree"), 1, "SOURCE_DATE_EPOCH is not a number");
}

TEST_F(PackTool, DepfileNamesEveryInput) {
    ASSERT_EQ(Pack(dir, "create out.pack tree --depfile out.d").status, 0);
    const std::string rule = dir.Read("out.d");
    EXPECT_EQ(rule.rfind("out.pack:", 0), 0u) << rule;
    // The second name is the folder se itself, told apart from the files in it by the space and
    // the backslash that continues the rule. A folder's time changes when a file is added or
    // removed, which the times of the known files would not show.
    for (const std::string& name : {std::string("tree/se/text.wav"), std::string("tree/se \\"), std::string("tree/image/") + LOGO})
        EXPECT_NE(rule.find(name), std::string::npos) << name << "\n" << rule;
}

}  // namespace

// potemaru-pack from outside: create, list and cat, its options, and its
// errors.
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "archive/archive.h"
#include "support/replay.h"

namespace fs = std::filesystem;

namespace {

struct Result {
    int status;
    std::string out, err;
};

// Runs the tool in dir with the arguments (already quoted for the shell).
Result Pack(const ReplayDir& dir, const std::string& args) {
    const std::string command = "cd '" + dir.path() + "' && '" + POTEMARU_PACK + "' " + args + " >.out 2>.err";
    const int status = std::system(command.c_str());
    Result r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir.Read(".out"), dir.Read(".err")};
    fs::remove(dir.File(".out"));
    fs::remove(dir.File(".err"));
    return r;
}

// One line naming the tool and the trouble.
void ExpectOneLineError(const Result& r, int status, const std::string& says) {
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.err.rfind("potemaru-pack: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
    if (status == 1) {
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

const char LOGO[] = "\xe3\x83\xad\xe3\x82\xb4.png";  // ロゴ.png in UTF-8

class PackTool : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir.File("tree/image"));
        fs::create_directories(dir.File("tree/se"));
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
    EXPECT_NE(r.out.find(std::string("        10     stored  image/") + LOGO + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("         0     stored  se/empty.wav\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(std::to_string(text.size()) + " "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("stamp"), std::string::npos) << "names starting with '.' are left out";
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3);

    EXPECT_EQ(Pack(dir, "cat out.pack se/text.wav").out, text);
    EXPECT_EQ(Pack(dir, std::string("cat out.pack 'IMAGE\\") + LOGO + "'").out, "logo bytes");

    // Inside, the name is Shift-JIS, as the game asks for it.
    const std::string key = POTEMARU_ARCHIVE_KEY;
    const std::unique_ptr<Archive> a = OpenArchive(dir.File("out.pack"), &key);
    ASSERT_TRUE(a);
    FileEntry e;
    EXPECT_TRUE(FindMember(*a, "image\\\x83\x8D\x83\x53.png", &e));
    EXPECT_TRUE(FindMember(*a, "se\\text.wav", &e));
    EXPECT_NE(e.storedSize, ARCHIVE_NOT_PACKED);
    EXPECT_LT(e.storedSize, text.size() / 4);
}

TEST_F(PackTool, VersionsKeysStoringAndCodePages) {
    for (int v = 0; v <= 5; ++v) {
        ASSERT_EQ(Pack(dir, "create out.pack tree --version " + std::to_string(v)).status, 0) << v;
        EXPECT_EQ(Pack(dir, "cat out.pack se/text.wav").out, text) << v;
    }
    ASSERT_EQ(Pack(dir, "create out.pack tree --store").status, 0);
    const std::string listed = Pack(dir, "list out.pack").out;
    size_t stored = 0;
    for (size_t at = 0; (at = listed.find("stored", at)) != std::string::npos; ++at) ++stored;
    EXPECT_EQ(stored, 3u) << listed;

    ASSERT_EQ(Pack(dir, "create out.pack tree --key abcdefghijklmnopqrst").status, 0);
    EXPECT_EQ(Pack(dir, "cat out.pack se/text.wav --key abcdefghijklXYZ").out, text) << "12 characters count";
    ExpectOneLineError(Pack(dir, "list out.pack"), 1, "written with another key");

    ASSERT_EQ(Pack(dir, "create out.pack tree --no-key").status, 0);
    EXPECT_EQ(Pack(dir, "list out.pack").status, 1);
    EXPECT_EQ(Pack(dir, "list out.pack --no-key").status, 0);
    EXPECT_EQ(Pack(dir, "list out.pack --key ''").status, 0) << "an empty key string is no key string";

    ASSERT_EQ(Pack(dir, "create out.pack tree --fallback-key").status, 0);
    EXPECT_EQ(Pack(dir, "cat out.pack se/text.wav --key anything").out, text);

    fs::create_directories(dir.File("gbk"));
    dir.Write("gbk/\xe6\x95\xb0\xe6\x8d\xae.txt", "data");  // 数据.txt
    ASSERT_EQ(Pack(dir, "create out.pack gbk --code-page 936").status, 0);
    EXPECT_EQ(Pack(dir, "list out.pack").out, "         4     stored  \xe6\x95\xb0\xe6\x8d\xae.txt\n");
    ExpectOneLineError(Pack(dir, "create out.pack gbk --code-page 936 --version 3"), 2, "version 4 or 5");
}

TEST_F(PackTool, ErrorsSayWhatIsWrong) {
    ASSERT_EQ(Pack(dir, "create out.pack tree").status, 0);
    ExpectOneLineError(Pack(dir, "cat out.pack se/none.wav"), 1, "no member se/none.wav");
    ExpectOneLineError(Pack(dir, "cat out.pack se"), 1, "no member se");
    ExpectOneLineError(Pack(dir, "list missing.pack"), 1, "cannot read missing.pack");
    ExpectOneLineError(Pack(dir, "list tree/se/text.wav"), 1, "not an archive");
    const std::string corpus = std::string(POTEMARU_SOURCE_DIR) + "/tests/archive/damaged/";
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

TEST_F(PackTool, DepfileNamesEveryInput) {
    ASSERT_EQ(Pack(dir, "create out.pack tree --depfile out.d").status, 0);
    const std::string rule = dir.Read("out.d");
    EXPECT_EQ(rule.rfind("out.pack:", 0), 0u) << rule;
    for (const std::string& name : {std::string("tree/se/text.wav"), std::string("tree/se \\"), std::string("tree/image/") + LOGO})
        EXPECT_NE(rule.find(name), std::string::npos) << name << "\n" << rule;
}

}  // namespace

// The game reads its media from media.pack, through the runner.
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/replay.h"

namespace fs = std::filesystem;

namespace {

int Pack(const std::string& args) {
    const int status = std::system((std::string("'") + POTEMARU_PACK + "' " + args).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(MediaPack, GameReadsItsMediaFromMediaPackWithTheFolderAbsent) {
    if (!fs::is_directory(BuiltMediaDir())) GTEST_SKIP() << "the media are not generated yet";
    // What the game loads from the folder, it loads from the archive alone.
    ReplayDir folder;
    folder.LinkMedia();
    const ReplayResult plain = folder.Run("", {"--frames", "3"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    ReplayDir dir;
    ASSERT_EQ(Pack("create '" + dir.File("media.pack") + "' '" + BuiltMediaDir() + "'"), 0);
    ASSERT_FALSE(dir.Exists("media"));
    ReplayResult r = dir.Run("", {"--frames", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.Frame(1)["logo"]["image"].i(), -1);
    for (const char* handle : {"image", "sound"})
        EXPECT_EQ(r.Frame(1)["logo"][handle].i() != -1, plain.Frame(1)["logo"][handle].i() != -1) << handle;

    // Every media file comes out of the archive as it went in.
    for (const auto& e : fs::recursive_directory_iterator(BuiltMediaDir())) {
        if (!e.is_regular_file() || e.path().filename().string()[0] == '.') continue;
        const std::string member = fs::relative(e.path(), BuiltMediaDir()).string();
        const std::string out = dir.File("member");
        ASSERT_EQ(Pack("cat '" + dir.File("media.pack") + "' '" + member + "' >'" + out + "'"), 0) << member;
        EXPECT_EQ(ReadFile(out), ReadFile(e.path())) << member;
    }

    // With another key the archive is not seen, and nothing is left to load.
    ASSERT_EQ(Pack("create '" + dir.File("media.pack") + "' '" + BuiltMediaDir() + "' --key another"), 0);
    r = dir.Run("", {"--frames", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.Frame(1)["logo"]["image"].i(), -1);
    EXPECT_EQ(r.Frame(1)["logo"]["sound"].i(), -1);
}

}  // namespace

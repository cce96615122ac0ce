// The player's files through the runner, when things go wrong: a kill in the
// middle of a write, a folder that takes no picture, names that are not files,
// media that cannot be loaded, and a folder full of pictures.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/png.h"
#include "support/replay.h"

namespace fs = std::filesystem;

namespace {

const char SHOT_FOLDER[] = "\xe3\x82\xb9\xe3\x82\xaf\xe3\x83\xaa\xe3\x83\xbc\xe3\x83\xb3\xe3\x82\xb7\xe3\x83\xa7\xe3\x83\x83\xe3\x83\x88";  // スクリーンショット in UTF-8
const char DEFAULT_SLOT_FILE[] = "150\n75\n125\n75\n125\n75\n125\n50\n125\n75\n2000\n";

std::string Shot(int n) { return std::string(SHOT_FOLDER) + "/" + std::to_string(n) + ".png"; }

std::string Counter(int32_t n) {
    const auto v = static_cast<uint32_t>(n);
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
}

// The runner under strace, with calls failing or killing it as the inject
// rule says (strace's own -e inject syntax).
std::vector<std::string> Strace(const std::string& inject) {
    return {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "inject=" + inject};
}

// Three screenshots from the logo on, then the game chosen from the title
// menu, whose load creates Slot.txt.
std::string ShotsThenAGame() {
    std::string script = "2 press F5\n4 press F5\n6 press F5\n";
    for (int frame = 130; frame <= 200; frame += 5) script += std::to_string(frame) + " press RETURN\n";
    return script;
}

// Every name in the folder, and in the screenshot folder under it.
std::set<std::string> Names(const ReplayDir& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        names.insert(fs::relative(e.path(), dir.path()).string());
    return names;
}

TEST(Files, AKillAtAnyWriteLeavesTheOldFileOrTheWholeNewOne) {
    const std::string calls = "write,fsync,fdatasync,rename,renameat,renameat2,link,linkat,unlink,unlinkat";
    const std::regex picture(std::string(SHOT_FOLDER) + "/[1-9][0-9]*\\.png");
    bool finished = false;
    for (int n = 1; !finished && n < 200; ++n) {
        ReplayDir dir;
        dir.Write("data.dat", Counter(41));
        const ReplayResult killed =
            dir.RunUnder(Strace(calls + ":signal=KILL:when=" + std::to_string(n)), ShotsThenAGame(), {"--frames", "260"}, 120);
        finished = killed.status == 0;
        if (!finished) {
            ASSERT_EQ(killed.status, 128 + SIGKILL) << "killed at call " << n << ": " << killed.err;
        }

        const std::string counter = dir.Read("data.dat");
        ASSERT_EQ(counter.size(), 4u) << "killed at call " << n;
        EXPECT_GE(static_cast<uint8_t>(counter[0]), 41) << "killed at call " << n;
        if (dir.Exists("Slot.txt")) {
            EXPECT_EQ(dir.Read("Slot.txt"), DEFAULT_SLOT_FILE) << "killed at call " << n;
        }
        for (int shot = 41; shot <= 43; ++shot) {
            if (!dir.Exists(Shot(shot))) continue;
            EXPECT_EQ(ReadPng(dir.File(Shot(shot)), PNG_FORMAT_RGB).pixels.size(), 640u * 480 * 3)
                << Shot(shot) << " whole, killed at call " << n;
        }

        // The next start clears away whatever the kill left half done.
        ASSERT_EQ(dir.Run("", {"--frames", "2"}).status, 0);
        for (const std::string& name : Names(dir))
            EXPECT_TRUE(name == "data.dat" || name == "Slot.txt" || name == SHOT_FOLDER || std::regex_match(name, picture))
                << name << " left by a kill at call " << n;
    }
    EXPECT_TRUE(finished) << "the run never got through";
}

TEST(Files, AScreenshotThatCannotBeWrittenSaysWhyAndTheCounterStays) {
    const struct {
        const char* what;
        void (*spoil)(const ReplayDir&);
        std::vector<std::string> prefix;
        const char* reason;
    } cases[] = {
        {"a file where the folder should be", [](const ReplayDir& d) { d.Write(SHOT_FOLDER, "not a folder"); }, {},
         "Not a directory"},
        {"a link to nowhere where the folder should be",
         [](const ReplayDir& d) { fs::create_symlink("nowhere", d.File(SHOT_FOLDER)); }, {}, "No such file"},
        {"a full disk", [](const ReplayDir&) {}, Strace("fsync:error=ENOSPC"), "No space left on device"},
    };
    for (const auto& c : cases) {
        ReplayDir dir;
        dir.Write("data.dat", Counter(7));
        c.spoil(dir);
        const ReplayResult r = dir.RunUnder(c.prefix, "2 press F5\n", {"--frames", "4"}, 60);
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(Shot(7)), std::string::npos) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(r.Frame(3)["shots"].i(), 7) << c.what << ": the counter moves on only past a picture";
        EXPECT_EQ(dir.Read("data.dat"), Counter(7)) << c.what;
        EXPECT_FALSE(dir.Exists(Shot(7))) << c.what;
    }
}

TEST(Files, NamesThatAreNotFilesAreRefusedAtOnceWithTheTrueReason) {
    const struct {
        const char* name;
        void (*make)(const std::string& path);
        const char* reason;
    } cases[] = {
        {"data.dat", [](const std::string& p) { mkfifo(p.c_str(), 0644); }, "a FIFO, not a file"},
        {"Slot.txt", [](const std::string& p) { mkfifo(p.c_str(), 0644); }, "a FIFO, not a file"},
        {"Slot.txt", [](const std::string& p) { fs::create_directory(p); }, "a folder, not a file"},
        {"Slot.txt", [](const std::string& p) { fs::create_symlink("nowhere/Slot.txt", p); },
         "a link to a missing file"},
        {"data.dat", [](const std::string& p) { fs::create_symlink("nowhere/data.dat", p); },
         "a link to a missing file"},
    };
    for (const auto& c : cases) {
        ReplayDir dir;
        c.make(dir.File(c.name));
        const ReplayResult r = dir.RunUnder({}, ShotsThenAGame(), {"--frames", "260"}, 60);
        ASSERT_EQ(r.status, 0) << c.name << " as " << c.reason << " holds the game";
        EXPECT_NE(r.err.find(std::string(c.name) + " (" + c.reason), std::string::npos) << r.err;
        EXPECT_EQ(r.Frame(260)["scene"].i(), 2) << "the game goes on";
    }
}

// Every file the game writes, written once: the counter and a picture (F5),
// the sound settings (-), and the seats (Right in the menu).
const char EVERY_WRITE[] = "2 press F5\n3 press MINUS\n260 press RETURN\n265 press RIGHT\n";

// Every name in a folder and below it.
std::set<std::string> NamesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder)) names.insert(fs::relative(e.path(), folder).string());
    return names;
}

// A link at a name the game writes, or at its screenshot folder, leads to
// someone else's file or folder: the game writes through none, says so in
// one line, and leaves no temporary file behind, here or there.
TEST(Files, NothingIsWrittenThroughALink) {
    const struct {
        const char* name;  // the link
        bool folder;       // to a folder (else to a file)
        const char* says;
    } cases[] = {
        {"data.dat", false, "cannot write data.dat (a link stands at its name"},
        {"Sound.txt", false, "cannot write Sound.txt (a link stands at its name"},
        {"Seats.txt", false, "cannot write Seats.txt (a link stands at its name"},
        {SHOT_FOLDER, true, "(a link stands at the name of the folder "},
    };
    for (const auto& c : cases) {
        ReplayDir dir;
        TempDir elsewhere;
        elsewhere.Write("victim", "someone else's");
        // What a kill left there must stay too: it is not the game's.
        elsewhere.Write(".victim.potemaru-abcdef", "not the game's");
        fs::create_symlink(c.folder ? elsewhere.path() : elsewhere.File("victim"), dir.File(c.name));
        const ReplayResult r = dir.RunUnder({}, EVERY_WRITE, {"--frames", "270"}, 60);
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(elsewhere.Read("victim"), "someone else's") << c.name;
        EXPECT_EQ(NamesIn(elsewhere.path()), (std::set<std::string>{"victim", ".victim.potemaru-abcdef"})) << c.name;
        EXPECT_TRUE(fs::is_symlink(dir.File(c.name))) << c.name;
        for (const std::string& name : Names(dir))
            EXPECT_EQ(name.find(".potemaru-"), std::string::npos) << name << " left beside " << c.name;
        // The other files are written as ever.
        for (const char* other : {"data.dat", "Sound.txt", "Seats.txt"}) {
            if (std::string(other) == c.name) continue;
            EXPECT_TRUE(fs::is_regular_file(dir.File(other))) << other;
        }
    }
}

// A settings file of the player's larger than the game ever writes is
// damaged: one line, the defaults, the file left as it is, and never read,
// so that a gigabyte costs no time.
TEST(Files, SettingsFilesOver64KBAreDamagedAndNeverRead) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"Slot.txt", std::string(64 * 1024, ' ') + DEFAULT_SLOT_FILE},
        {"Sound.txt", "volume 50\n" + std::string(64 * 1024, '\n')},
        {"Seats.txt", "strength 3\n" + std::string(64 * 1024, '\n')},
        {"Sound.txt", ""},  // a gigabyte, below
    };
    for (const auto& c : cases) {
        ReplayDir dir;
        dir.LinkMedia();
        dir.Write(c.name, c.text);
        if (c.text.empty()) fs::resize_file(dir.File(c.name), uintmax_t{1} << 30);
        const uintmax_t size = fs::file_size(dir.File(c.name));
        // Enter at the title and in the menu: a game of one.
        const ReplayResult r = dir.RunUnder({}, "260 press RETURN\n270 press RETURN\n", {"--frames", "400"}, 60);
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(std::string(c.name) + " (damaged: over 64 KB)"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.Frame(400)["scene"].i(), 2) << c.name << ": the game goes on";
        EXPECT_EQ(fs::file_size(dir.File(c.name)), size) << c.name << " left as it is";
    }
}

// media.pack cut short is named in one line, in place of a line for every
// file it held.
TEST(Files, ADamagedArchiveIsNamedInOneLine) {
    const std::string pack = (fs::path(BuiltMediaDir()).parent_path() / "media.pack").string();
    if (!fs::exists(pack)) GTEST_SKIP() << "media.pack is not built yet";
    ReplayDir dir;
    const std::string whole = ReadWholeFile(pack);
    dir.Write("media.pack", whole.substr(0, whole.size() / 2));
    const ReplayResult r = dir.RunUnder({}, ShotsThenAGame(), {"--frames", "260"}, 60);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "potemaru: cannot use " + fs::canonical(dir.File("media.pack")).string() +
                         ": damaged (cut short, or its header points outside it); its media come from the folder, "
                         "if there is one\n");
}

// The archive is looked for at every media load: a FIFO of its name is no
// archive, and the game plays as it does without it, from the media folder.
TEST(Files, AFifoNamedLikeTheArchiveDoesNotHoldTheGame) {
    ReplayDir plain, fifo;
    plain.LinkMedia();
    fifo.LinkMedia();
    ASSERT_EQ(mkfifo(fifo.File("media.pack").c_str(), 0644), 0);
    const ReplayResult expected = plain.RunUnder({}, ShotsThenAGame(), {"--frames", "260"}, 60);
    const ReplayResult r = fifo.RunUnder({}, ShotsThenAGame(), {"--frames", "260"}, 60);
    ASSERT_EQ(r.status, 0) << "media.pack as a FIFO holds the game";
    EXPECT_EQ(r.traceText, expected.traceText);
    EXPECT_EQ(r.err, expected.err);
}

TEST(Files, MediaThatCannotBeLoadedIsNamedOnceEach) {
    ReplayDir dir;
    fs::create_directories(dir.File("media/image"));
    fs::create_directories(dir.File("media/se"));
    dir.Write("media/image/logo.png", "not a picture");
    dir.Write("media/se/se_zuvorin_effect11.wav", "RIFF and nothing more");
    // Larger than any media file: refused before a byte of it is read.
    dir.Write("media/image/titlebg.png", "");
    fs::resize_file(dir.File("media/image/titlebg.png"), uintmax_t{300} << 20);
    // The screenshot sound is loaded again after every scene.
    const ReplayResult r = dir.Run("", {"--frames", "260"});
    ASSERT_EQ(r.status, 0);
    const struct {
        const char* path;
        const char* reason;
    } cases[] = {
        {"media/image/logo.png", "not a PNG picture, or damaged"},
        {"media/se/se_zuvorin_effect11.wav", "not a sound we play, damaged, or longer than ten minutes"},
        {"media/image/titlebg.png", "larger than 256 MB, more than any media file holds"},
        {"media/se/se_zuvorin_onepoint09.wav", "No such file or directory"},
        {"media/bgm/qelau03.mp3", "No such file or directory"},
    };
    for (const auto& c : cases) {
        const std::string line = std::string("potemaru: cannot load ") + c.path + ": " + c.reason + "\n";
        const size_t at = r.err.find(line);
        EXPECT_NE(at, std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(line, at + 1), std::string::npos) << "once: " << r.err;
    }
}

TEST(Files, FindingAFreeNumberDoesNotListTheFolderForEachNumber) {
    ReplayDir dir;
    fs::create_directory(dir.File(SHOT_FOLDER));
    constexpr int PICTURES = 500;
    for (int n = 1; n <= PICTURES; ++n) dir.Write(Shot(n), "mine");
    const std::string calls = dir.File("calls");
    const ReplayResult r =
        dir.RunUnder({"strace", "-f", "-qq", "-o", calls, "-e", "trace=getdents64"}, "2 press F5\n", {"--frames", "3"}, 60);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(dir.Exists(Shot(PICTURES + 1)));
    const std::string trace = dir.Read("calls");
    size_t listings = 0;
    for (size_t at = trace.find("getdents64"); at != std::string::npos; at = trace.find("getdents64", at + 1))
        ++listings;
    EXPECT_LT(listings, 100u) << "folder listings in the whole run, start-up and fonts included";
}

}  // namespace

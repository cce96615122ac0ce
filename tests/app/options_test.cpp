// The programs' command lines from outside: --help and --version on stdout
// with status 0, and a wrong command line refused in one line on stderr with
// status 2 before the game starts.
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/replay.h"

namespace {

// What one run left behind: its exit status, or -1 when there is no normal exit to report, and the
// full text of both output streams.
struct Outcome {
    int status;
    std::string out, err;
};

// Runs the program in dir with the arguments (quoted for the shell already).
Outcome RunIn(const ReplayDir& dir, const std::string& program, const std::string& args) {
    // The arguments stay unquoted so that the shell splits them: "--window --help" arrives as two.
    // The redirections take effect after the cd, so both files land in the test's own directory,
    // where Read finds them.
    const std::string command = "cd '" + dir.path() + "' && '" + program + "' " + args + " >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    // system() returns a wait status, not an exit code, so a program's exit with 2 has to be
    // unpacked before it compares equal to 2.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir.Read("out.txt"), dir.Read("err.txt")};
}

struct Program {
    // Also the word each program is expected to put before its refusals, as in "potemaru: ".
    const char* name;
    const char* path;
};
const Program GAME{"potemaru", POTEMARU_GAME};
const Program REPLAY{"potemaru-replay", POTEMARU_REPLAY};
const Program PACK{"potemaru-pack", POTEMARU_PACK};

TEST(Options, HelpAndVersionPrintOnStdoutAndSucceed) {
    struct Case {
        Program program;
        const char* args;
        // A std::string, not a pointer, because the version lines are joined at run time and the
        // case has to own them.
        std::string out;  // the start of what it prints
    };
    const Case cases[] = {
        {GAME, "--help", "usage: potemaru [--window | --fullscreen]\n"},
        {GAME, "--window --help", "usage: potemaru "},
        {GAME, "--version", std::string("potemaru ") + POTEMARU_VERSION + "\n"},
        {REPLAY, "--help", "usage: potemaru-replay [--answer yes|no|cancel] "},
        {REPLAY, "--version", std::string("potemaru-replay ") + POTEMARU_VERSION + "\n"},
        {PACK, "--help", "usage: potemaru-pack create OUT DIR "},
        {PACK, "list --help", "usage: potemaru-pack create OUT DIR "},
    };
    for (const Case& c : cases) {
        // A new directory for each case, so a data.dat found below can only come from this run.
        ReplayDir dir;
        const Outcome r = RunIn(dir, c.program.path, c.args);
        const std::string what = std::string(c.program.name) + " " + c.args;
        EXPECT_EQ(r.status, 0) << what;
        // Searching backwards from position 0 can match only at the start, so 0 means that the
        // output begins with c.out, and a match further on gives npos.
        EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << what << ": " << r.out;
        EXPECT_EQ(r.out.back(), '\n') << what;
        EXPECT_EQ(r.err, "") << what;
        EXPECT_FALSE(dir.Exists("data.dat")) << what;
    }
}

TEST(Options, AWrongCommandLineIsRefusedInOneLine) {
    struct Case {
        Program program;
        const char* args;
        const char* says;
    };
    // Both orders of a clashing pair are tried, and "-wf" is to be reported by its first letter
    // alone, as "-w".
    const Case cases[] = {
        {GAME, "--window --fullscreen", "--window and --fullscreen cannot go together"},
        {GAME, "--fullscreen --window", "--window and --fullscreen cannot go together"},
        {GAME, "--windowed", "unknown option --windowed"},
        {GAME, "--window=yes", "unknown option --window=yes"},
        {GAME, "-w", "unknown option -w"},
        {GAME, "-wf", "unknown option -w"},
        {GAME, "--window extra", "unexpected argument extra"},
        {REPLAY, "--window --fullscreen script.txt", "--window and --fullscreen cannot go together"},
        {REPLAY, "--frames 0 script.txt", "--frames takes 1 to "},
        {REPLAY, "--answer maybe script.txt", "--answer takes yes, no or cancel"},
        {REPLAY, "script.txt --seed", "missing value: --seed"},
        {REPLAY, "--bogus script.txt", "unknown option or missing value: --bogus"},
        {REPLAY, "script.txt other.txt", "give one SCRIPT"},
        {REPLAY, "", "give one SCRIPT"},
    };
    for (const Case& c : cases) {
        ReplayDir dir;
        // The script exists, though empty, so that a refusal is about the command line and not
        // about a missing file.
        dir.Write("script.txt", "");
        const Outcome r = RunIn(dir, c.program.path, c.args);
        const std::string what = std::string(c.program.name) + " " + c.args;
        EXPECT_EQ(r.status, 2) << what;
        EXPECT_EQ(r.out, "") << what;
        EXPECT_EQ(r.err.rfind(std::string(c.program.name) + ": ", 0), 0u) << what << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << what << ": " << r.err;
        // Exactly one newline: a second line, such as a usage text after the message, would fail
        // here.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << ": " << r.err;
        EXPECT_FALSE(dir.Exists("data.dat")) << what;
    }
}

// potemaru-pack keeps its words: --version is the archive's, options go
// anywhere among the command's words, and a refusal shows the usage.
TEST(Options, ThePackToolsOptionsKeepTheirMeaning) {
    // One directory for the whole test, since the later runs list the archive that the first one
    // creates.
    ReplayDir dir;
    std::filesystem::create_directory(dir.File("tree"));
    dir.Write("tree/a.txt", "");
    // Options stand before and after the command's words, and --version takes the value 3 here
    // instead of printing the program's version. Without the archive the rest means nothing, hence
    // the ASSERT.
    ASSERT_EQ(RunIn(dir, POTEMARU_PACK, "--store --version 3 create v3.pack tree --no-key").status, 0);
    const Outcome listed = RunIn(dir, POTEMARU_PACK, "list --no-key v3.pack");
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("stored  a.txt"), std::string::npos) << listed.out;
    // In turn a known option whose value is missing at the end, an unknown long option and an
    // unknown short one.
    for (const char* args : {"list v3.pack --key", "list v3.pack --keys x", "-k list v3.pack"}) {
        const Outcome r = RunIn(dir, POTEMARU_PACK, args);
        EXPECT_EQ(r.status, 2) << args;
        // The expected text stops at the first dash, so one string fits --key, --keys and -k
        // alike.
        EXPECT_EQ(r.err.rfind("potemaru-pack: unknown option or missing value: -", 0), 0u) << args << ": " << r.err;
        // The leading newline requires the usage to start a line of its own after the message.
        EXPECT_NE(r.err.find("\nusage: potemaru-pack "), std::string::npos) << args << ": " << r.err;
    }
}

}  // namespace

/*
 * Starts the runner as a child process in the test's folder, waits for it and gathers its exit
 * status, output and parsed trace. Run is RunUnder without a prefix or time limit. The script,
 * trace and output pass through files with fixed names in that folder, so two runs there at the
 * same time would overwrite each other's.
 */
#include "support/replay.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

const Json& ReplayResult::Frame(int n) const {
    // Static, so the reference returned stays valid. It is a Null value: reading a member of it
    // throws, which ends a test that goes on after the failure.
    static const Json none;
    if (n < 1 || static_cast<size_t>(n) > trace.size()) {
        ADD_FAILURE() << "no trace line for frame " << n << " (the run had " << trace.size() << ")";
        return none;
    }
    return trace[static_cast<size_t>(n) - 1];
}

ReplayDir::ReplayDir() : runner_(POTEMARU_REPLAY) {}

std::string BuiltMediaDir() { return std::string(POTEMARU_BINARY_DIR) + "/media"; }

void ReplayDir::LinkMedia() const {
    fs::create_directory_symlink(BuiltMediaDir(), File("media"));
    fs::create_directory_symlink(std::string(POTEMARU_BINARY_DIR) + "/locale", File("locale"));
}

std::string ReplayDir::AwaitFile(const std::string& name) const {
    // A thousand waits of 10 ms make the ten seconds. The file is looked for before each wait, so
    // one already there costs no delay.
    for (int i = 0; i < 1000 && !Exists(name); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return Read(name);
}

ReplayResult ReplayDir::Run(const std::string& script, const std::vector<std::string>& args) const {
    return RunUnder({}, script, args, 0);
}

ReplayResult ReplayDir::RunUnder(const std::vector<std::string>& prefix, const std::string& script,
                                 const std::vector<std::string>& args, int seconds) const {
    Write(".script", script);
    std::vector<std::string> argv = prefix;
    // The prefix comes first, so its program is the one executed and gets the runner's command
    // line as its arguments. The script goes last, after the extra arguments.
    argv.insert(argv.end(), {runner_, "--trace", File(".trace")});
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(File(".script"));
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);  // a group of its own, to be killed whole
        const int out = open(File(".stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(File(".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Leaves by _exit, so the copy of the test program does not run its exit handlers. 127
        // also stands for a program that could not be started, below.
        if (out < 0 || err < 0 || chdir(path().c_str()) != 0) _exit(127);
        dup2(out, 1);
        dup2(err, 2);
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) unsetenv(name);
        setenv("LANG", lang_.c_str(), 1);
        if (!prefix.empty()) {
            // LeakSanitizer stops a sanitizer build that runs under a tracer
            // (strace); the leak checks run in every other test.
            const char* asan = getenv("ASAN_OPTIONS");
            // Added after the options already set, which are kept.
            setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
        }
        std::vector<char*> raw;
        for (std::string& a : argv) raw.push_back(a.data());
        raw.push_back(nullptr);
        execvp(raw[0], raw.data());
        _exit(127);
    }
    // Parent and child both set the group, so it exists whichever runs first and the kill below
    // can reach it.
    setpgid(pid, pid);
    ReplayResult r;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // With no limit waitpid blocks until the child ends, and the loop body, deadline included, is
    // not entered. With a limit it returns 0 while the child runs, and the loop looks again every
    // 5 ms.
    while (waitpid(pid, &status, seconds > 0 ? WNOHANG : 0) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(-pid, SIGKILL);
            // Collects the killed child, so status is filled and no zombie is left.
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A death by signal is told as shells do: SIGKILL, 9, gives 137.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = Read(".stdout");
    r.err = Read(".stderr");
    r.traceText = Read(".trace");
    // A runner killed while writing leaves its last line unfinished.
    const size_t lastLine = r.traceText.rfind('\n');
    // Keeps everything through the last newline; with no newline at all nothing is kept, so
    // Json::Parse never sees half a line.
    r.traceText.erase(lastLine == std::string::npos ? 0 : lastLine + 1);
    std::istringstream lines(r.traceText);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) r.trace.push_back(Json::Parse(line));
    // Removed so that a later run in this folder cannot read this one's trace or output as its
    // own.
    for (const char* f : {".script", ".trace", ".stdout", ".stderr"}) fs::remove(File(f));
    return r;
}

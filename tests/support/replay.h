// Runs the real game through potemaru-replay in a folder of its own and reads
// back its trace, for the end-to-end tests.
#pragma once

#include <string>
#include <vector>

#include "support/json.h"
#include "support/temp_dir.h"

struct ReplayResult {
    int status = -1;           // exit status of the runner
    std::string out, err;      // what it printed
    std::vector<Json> trace;   // one object a frame body, frame 1 first
    std::string traceText;     // the trace as the runner wrote it

    // The trace line of frame n (1-based); fails the test when absent.
    const Json& Frame(int n) const;
    // The first frame from `from` on whose step left the scene in subState
    // sub, or 0.
    int FirstIn(int scene, int sub, int from = 1) const {
        return FirstFrame([&](const Json& f) { return f["scene"].i() == scene && f["sub"].i() == sub; }, from);
    }
    // The first frame whose line satisfies pred, or 0.
    template <typename Pred>
    int FirstFrame(Pred pred, int from = 1) const {
        for (size_t i = static_cast<size_t>(from > 0 ? from - 1 : 0); i < trace.size(); ++i)
            if (pred(trace[i])) return static_cast<int>(i) + 1;
        return 0;
    }
};

// A temporary folder (support/temp_dir.h) the runner runs in.
class ReplayDir : public TempDir {
public:
    ReplayDir();

    // Puts the build's generated media folder and, beside it, the message
    // catalogues into this folder (links).
    void LinkMedia() const;
    // The runner's LANG from now on (ja_JP.UTF-8 unless set); LANGUAGE,
    // LC_ALL and LC_MESSAGES are always unset, so the machine's own never count.
    void SetLanguage(const std::string& lang) { lang_ = lang; }
    // The runner program from now on (potemaru-replay unless set).
    void SetRunner(const std::string& runner) { runner_ = runner; }

    // The file a runner started apart writes whole under another name
    // first (a room's --code-file, say), once it is here, or empty after ten
    // seconds.
    std::string AwaitFile(const std::string& name) const;
    // Runs the runner here with the script, --trace and the extra arguments.
    ReplayResult Run(const std::string& script, const std::vector<std::string>& args = {}) const;
    // As Run, with the runner started through the command prefix (strace,
    // say), and killed with all it started after seconds of real time
    // (status 128 + SIGKILL); 0: no limit.
    ReplayResult RunUnder(const std::vector<std::string>& prefix, const std::string& script,
                          const std::vector<std::string>& args, int seconds) const;

private:
    std::string lang_ = "ja_JP.UTF-8";
    std::string runner_;
};

// The folder of the build's generated media.
std::string BuiltMediaDir();

// A real X display for the tests that play the game as a person does: an
// Xvfb of the test's own, xdotool to press keys and move the pointer, and
// pictures of windows taken from the server.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// An Xvfb started for this test and DISPLAY pointing at it; stopped again at
// the end. ok() is false when none could be started.
class XServer {
public:
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool ok() const { return pid_ > 0; }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string oldDisplay_;
};

// Runs xdotool with the arguments on DISPLAY; its output (trailing newline
// dropped), and false in *ok when it failed.
std::string Xdo(const std::vector<std::string>& args, bool* ok = nullptr);

// The first window on show whose name is exactly name (UTF-8), waited for up to
// seconds; 0 when none came.
unsigned long WaitForWindow(const std::string& name, double seconds);
// True when no window of that name is left, waited for up to seconds.
bool WaitForNoWindow(const std::string& name, double seconds);

// A picture of a window as the server shows it, 8-bit RGB row by row; empty
// when the window is gone.
struct WindowPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    // How many pixels are of exactly this colour.
    int Count(uint8_t r, uint8_t g, uint8_t b) const;
};
WindowPicture CaptureWindow(unsigned long window);

// The processes whose parent is pid.
std::vector<pid_t> ChildrenOf(pid_t pid);

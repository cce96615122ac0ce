/*
 * Starts an Xvfb as a child process and points DISPLAY at it, which is how everything else here
 * finds the server. Keys and pointer moves go through xdotool, run as a program with its output
 * captured; windows are found and pictured through Xlib, on a connection opened and closed for
 * each look. The XServer object must therefore exist before the window helpers are used and
 * outlive their use. Waiting for windows is done by looking again at short intervals. The search
 * for child processes reads /proc and needs no display.
 */
#include "support/xserver.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

namespace {

// The longest wait for Xvfb to report its display number.
constexpr int XVFB_START_MS = 10000;

using Clock = std::chrono::steady_clock;

// Output of a program run to its end, and its exit status.
int RunCapturing(const std::vector<std::string>& argv, std::string* out) {
    int pipeFds[2];
    // Close-on-exec keeps the pipe's own descriptors out of the program started; the dup2 copies
    // on 1 and 2 do not inherit the flag.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        std::vector<char*> raw;
        for (const std::string& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
        // execvp needs the closing null. The pointers borrow the strings of argv, which last until
        // the new program replaces the process.
        raw.push_back(nullptr);
        execvp(raw[0], raw.data());
        // 127 is the shell's status for a command not found. _exit skips the exit handlers and
        // stdio buffers copied from the parent.
        _exit(127);
    }
    // While the parent held its writing end open, the read loop below would not see the end of the
    // output.
    close(pipeFds[1]);
    char buffer[4096];
    // Reads to the end before waiting: a child with more output than the pipe holds would block,
    // and waitpid with it.
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) out->append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    // A failed fork is caught here. The loop above has then ended at once, since no writer was
    // left.
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The window's name as the window manager would read it: _NET_WM_NAME in
// UTF-8, else WM_NAME.
std::string WindowName(Display* display, Window window) {
    std::string name;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // The length is in units of 32 bits, so 1024 reads up to 4096 bytes. A missing or empty
    // property falls through to WM_NAME.
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        name.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
        if (!name.empty()) return name;
    }
    char* plain = nullptr;
    if (XFetchName(display, window, &plain) && plain) {
        name = plain;
        XFree(plain);
    }
    return name;
}

// The windows on show at the top of the screen whose name is name. The
// server has no window manager, so the windows of programs are the root's
// children.
std::vector<unsigned long> WindowsNamed(const std::string& name) {
    std::vector<unsigned long> found;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return found;
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            // Windows that exist but are not mapped are passed over.
            if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
                WindowName(display, children[i]) == name)
                found.push_back(children[i]);
        }
        XFree(children);
    }
    XCloseDisplay(display);
    return found;
}

}  // namespace

XServer::XServer() {
    // Copied before setenv below replaces the value, for the destructor to put back.
    if (const char* d = std::getenv("DISPLAY")) oldDisplay_ = d;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        const int fd = dup(fds[1]);  // without close-on-exec
        const std::string fdText = std::to_string(fd);
        // With -displayfd the server picks a free number itself and writes it once it accepts
        // connections, so several tests can run side by side. -noreset keeps it from resetting
        // when its last client leaves, which happens here after single looks at the windows.
        execlp("Xvfb", "Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Leaves the child as the only writer, so the pipe reports a hang-up if Xvfb dies early.
    close(fds[1]);
    std::string number;
    pollfd p = {fds[0], POLLIN, 0};
    const auto deadline = Clock::now() + std::chrono::milliseconds(XVFB_START_MS);
    char c;
    // Polls in slices of 100 ms to check the deadline in between; a slice without news leaves
    // revents at 0.
    while (Clock::now() < deadline && poll(&p, 1, 100) >= 0) {
        if (!(p.revents & (POLLIN | POLLHUP))) continue;
        // The number ends with a newline: "99\n" makes the display ":99". A failed read or the end
        // of the pipe also stops the loop.
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (pid < 0) return;
    pid_ = pid;
    if (number.empty()) {
        // Without a number the server is of no use; it is killed and reaped, and pid_ goes back to
        // -1 so that ok() is false.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return;
    }
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
}

XServer::~XServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Waiting reaps the child, so the server has exited before DISPLAY is put back.
        waitpid(pid_, nullptr, 0);
    }
    // An empty string stands for a DISPLAY that was not set.
    if (oldDisplay_.empty()) unsetenv("DISPLAY");
    else setenv("DISPLAY", oldDisplay_.c_str(), 1);
}

std::string Xdo(const std::vector<std::string>& args, bool* ok) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    const int status = RunCapturing(argv, &out);
    // A missing xdotool also counts as failed, through the child's exit status 127.
    if (ok) *ok = status == 0;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

unsigned long WaitForWindow(const std::string& name, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    // The check comes before the deadline test, so there is one look even when seconds is 0.
    do {
        const std::vector<unsigned long> found = WindowsNamed(name);
        if (!found.empty()) return found.front();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < deadline);
    return 0;
}

bool WaitForNoWindow(const std::string& name, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    do {
        if (WindowsNamed(name).empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < deadline);
    return false;
}

int WindowPicture::Count(uint8_t r, uint8_t g, uint8_t b) const {
    int n = 0;
    // Each comparison adds 0 or 1. The bound i + 2 keeps the reads inside whole pixels.
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) n += rgb[i] == r && rgb[i + 1] == g && rgb[i + 2] == b;
    return n;
}

WindowPicture CaptureWindow(unsigned long window) {
    WindowPicture picture;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return picture;
    // A window that is gone raises an X error, which must not end the test.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XWindowAttributes attributes;
    // With errors ignored, a request for a lost window returns zero or null, and the picture stays
    // empty.
    if (XGetWindowAttributes(display, window, &attributes)) {
        if (XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                                      static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap)) {
            picture.width = attributes.width;
            picture.height = attributes.height;
            picture.rgb.reserve(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 3);
            for (int y = 0; y < picture.height; ++y)
                for (int x = 0; x < picture.width; ++x) {
                    const unsigned long p = XGetPixel(image, x, y);
                    // The shifts suit the 24-bit screen Xvfb is started with: pixel 0x336699 gives
                    // 0x33, 0x66, 0x99.
                    picture.rgb.push_back(static_cast<uint8_t>((p & image->red_mask) >> 16));
                    picture.rgb.push_back(static_cast<uint8_t>((p & image->green_mask) >> 8));
                    picture.rgb.push_back(static_cast<uint8_t>(p & image->blue_mask));
                }
            XDestroyImage(image);
        }
    }
    XCloseDisplay(display);
    return picture;
}

std::vector<pid_t> ChildrenOf(pid_t pid) {
    std::vector<pid_t> children;
    DIR* proc = opendir("/proc");
    if (!proc) return children;
    while (const dirent* e = readdir(proc)) {
        // atoi gives 0 for names that are no number, such as "self", and they are skipped.
        const pid_t p = static_cast<pid_t>(std::atoi(e->d_name));
        if (p <= 0) continue;
        std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid: the name may hold spaces and parentheses.
        const size_t close = line.rfind(')');
        // A process may end between the listing and the read; its line is then empty and it is
        // left out.
        if (close == std::string::npos) continue;
        char state;
        int parent;
        // Scanning starts after the last parenthesis: in "42 (a) b) S 7" that leaves " S 7", so
        // the parent is 7.
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == pid)
            children.push_back(p);
    }
    closedir(proc);
    return children;
}

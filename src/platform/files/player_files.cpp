// The player's files: opening them for reading without ever hanging on one,
// and writing them so that a kill at any moment leaves the old file or the
// whole new one.
#include "platform/files/player_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/backends/backend.h"
#include "platform/core.h"
#include "platform/lib.h"
#include "text/sjis.h"

namespace {

std::string fileError;

// A temporary file stands beside its place as ".NAME" plus this and six
// random characters until it is given its name.
const char UNFINISHED_MARK[] = ".potemaru-";
const char UNFINISHED_PATTERN[] = ".*.potemaru-??????";

bool Fail(const std::string& why) {
    fileError = why;
    return false;
}

bool FailErrno() { return Fail(std::strerror(errno)); }

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a regular file";
}

// What stands at a name that something else was expected at.
std::string Occupant(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return std::strerror(errno);
    if (S_ISLNK(st.st_mode)) return stat(path.c_str(), &st) == 0 ? "a link stands at its name"
                                                                  : "a link to a missing file stands at its name";
    return S_ISREG(st.st_mode) ? "a file of that name exists" : std::string(KindOf(st.st_mode)) + " stands at its name";
}

// The permissions a new file gets from fopen: 0666 less the umask.
mode_t NewFileMode() {
#ifdef __EMSCRIPTEN__
    // The browser's file system starts with a umask of 0777, which would
    // leave the game unable to read its own files; no one else shares them.
    return 0644;
#else
    static const mode_t mode = [] {
        const mode_t mask = umask(0);
        umask(mask);
        return 0666 & ~mask;
    }();
    return mode;
#endif
}

bool WriteAll(int fd, const uint8_t* bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Gives the finished temporary file its name. Without replace an existing
// name is never taken over.
bool PutInPlace(const std::string& temp, const std::string& path, bool replace) {
    if (replace) return rename(temp.c_str(), path.c_str()) == 0 || FailErrno();
#ifdef __EMSCRIPTEN__
    // The browser's file system has neither the flag nor hard links, and one
    // writer, this game: a name found free stays free until the rename.
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) return Fail(Occupant(path));
    return rename(temp.c_str(), path.c_str()) == 0 || FailErrno();
#else
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return Fail(Occupant(path));
    // File systems without the flag still have hard links.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return FailErrno();
    if (link(temp.c_str(), path.c_str()) != 0) return errno == EEXIST ? Fail(Occupant(path)) : FailErrno();
    unlink(temp.c_str());
    return true;
#endif
}

void SyncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

int core::OpenRegularFile(const std::string& nativePath, std::string* why, int64_t* size) {
    // Without O_NONBLOCK a FIFO would hold the game until someone writes to it.
    const int fd = open(nativePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd < 0) {
        const int error = errno;
        const bool danglingLink = error == ENOENT && lstat(nativePath.c_str(), &st) == 0;
        *why = danglingLink ? "a link to a missing file" : std::strerror(error);
        errno = error;
        return -1;
    }
    const bool stated = fstat(fd, &st) == 0;
    if (stated && S_ISREG(st.st_mode)) {
        if (size) *size = st.st_size;
        return fd;
    }
    *why = stated ? std::string(KindOf(st.st_mode)) + ", not a file" : std::strerror(errno);
    close(fd);
    errno = EINVAL;
    return -1;
}

bool core::SaveFileWhole(std::string path, const void* bytes, size_t size, bool replace) {
    // Replacing through a link replaces the file it leads to, as writing would.
    if (char* real = replace ? realpath(path.c_str(), nullptr) : nullptr) {
        path = real;
        std::free(real);
    }
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp = folder + "/." + name + UNFINISHED_MARK + "XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return FailErrno();
    bool ok = (fchmod(fd, NewFileMode()) == 0 && WriteAll(fd, static_cast<const uint8_t*>(bytes), size) &&
               fsync(fd) == 0) ||
              FailErrno();
    if (close(fd) != 0 && ok) ok = FailErrno();
    if (ok) ok = PutInPlace(temp, path, replace);
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    SyncFolder(folder);
    BackendFileSaved(path);
    return true;
}

FILE* OpenFileToRead(const char* path) {
    if (!path) return nullptr;
    const int fd = core::OpenRegularFile(sjis::NativePath(path), &fileError);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "rb");
    if (!f) {
        FailErrno();
        close(fd);
    }
    return f;
}

int SaveFile(const char* path, const void* bytes, size_t size, int replace) {
    if (!path) return -1;
    return core::SaveFileWhole(sjis::NativePath(path), bytes, size, replace != 0) ? 0 : -1;
}

int RemoveUnfinishedFiles(const char* folder) {
    const std::string native = sjis::NativePath(folder ? folder : "");
    DIR* d = opendir(native.empty() ? "." : native.c_str());
    if (!d) return 0;
    int removed = 0;
    while (const dirent* e = readdir(d))
        if (fnmatch(UNFINISHED_PATTERN, e->d_name, 0) == 0 && unlinkat(dirfd(d), e->d_name, 0) == 0) ++removed;
    closedir(d);
    return removed;
}

const char* FileError() { return fileError.c_str(); }

void core::SetFileError(const std::string& why) { fileError = why; }

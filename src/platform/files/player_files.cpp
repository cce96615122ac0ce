// The player's files: opening them for reading without ever hanging on one,
// and writing them so that a kill at any moment leaves the old file or the
// whole new one.
#include "platform/files/player_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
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

// What stands at a name in folder that something else was expected at.
std::string Occupant(int folder, const std::string& name) {
    struct stat st;
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::strerror(errno);
    if (S_ISLNK(st.st_mode))
        return std::string(fstatat(folder, name.c_str(), &st, 0) == 0 ? "a link" : "a link to a missing file") +
               " stands at its name, and the game writes through no link";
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

// The folder a file of the game is written in, opened name by name from the
// working directory (or the root) without following a link, so that no
// write lands outside the game's own folders. -1 with the reason set.
int OpenFolder(const std::string& folder) {
    int fd = open(!folder.empty() && folder[0] == '/' ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        FailErrno();
        return -1;
    }
    for (size_t start = 0, end; start < folder.size(); start = end + 1) {
        end = std::min(folder.find('/', start), folder.size());
        const std::string name = folder.substr(start, end - start);
        if (name.empty()) continue;
        const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            const int error = errno;
            struct stat st;
            const bool link = fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
            Fail(link ? "a link stands at the name of the folder " + folder.substr(0, end) +
                            ", and the game writes through no link"
                      : std::string(std::strerror(error)));
            close(fd);
            return -1;
        }
        close(fd);
        fd = next;
    }
    return fd;
}

// A new temporary file in folder beside name, created exclusively (never
// over anything, a link included). Its name goes to *temp.
int CreateTemporary(int folder, const std::string& name, std::string* temp) {
    static const char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937 random(std::random_device{}());
    constexpr int TRIES = 100;
    for (int tries = 0; tries < TRIES; ++tries) {
        *temp = "." + name + UNFINISHED_MARK;
        for (int k = 0; k < 6; ++k) *temp += LETTERS[random() % (sizeof LETTERS - 1)];
        const int fd = openat(folder, temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) return fd;
        if (errno != EEXIST) break;
    }
    FailErrno();
    return -1;
}

// Gives the finished temporary file its name in folder. Without replace an
// existing name is never taken over; with it only a regular file is, and a
// rename replaces whatever stands at the name, never what a link leads to.
bool PutInPlace(int folder, const std::string& temp, const std::string& name, bool replace) {
    struct stat st;
    const bool taken = fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (taken && (!replace || !S_ISREG(st.st_mode))) return Fail(Occupant(folder, name));
    if (replace) return renameat(folder, temp.c_str(), folder, name.c_str()) == 0 || FailErrno();
#ifdef __EMSCRIPTEN__
    // The browser's file system has neither the flag nor hard links, and one
    // writer, this game: a name found free stays free until the rename.
    return renameat(folder, temp.c_str(), folder, name.c_str()) == 0 || FailErrno();
#else
    if (renameat2(folder, temp.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return Fail(Occupant(folder, name));
    // File systems without the flag still have hard links.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return FailErrno();
    if (linkat(folder, temp.c_str(), folder, name.c_str(), 0) != 0)
        return errno == EEXIST ? Fail(Occupant(folder, name)) : FailErrno();
    unlinkat(folder, temp.c_str(), 0);
    return true;
#endif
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
    const size_t slash = path.rfind('/');
    const std::string folderPath = slash == std::string::npos ? "" : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const int folder = OpenFolder(folderPath);
    if (folder < 0) return false;
    std::string temp;
    const int fd = CreateTemporary(folder, name, &temp);
    bool ok = fd >= 0;
    if (ok) {
        ok = (fchmod(fd, NewFileMode()) == 0 && WriteAll(fd, static_cast<const uint8_t*>(bytes), size) &&
              fsync(fd) == 0) ||
             FailErrno();
        if (close(fd) != 0 && ok) ok = FailErrno();
        if (ok) ok = PutInPlace(folder, temp, name, replace);
        if (ok) fsync(folder);
        else unlinkat(folder, temp.c_str(), 0);
    }
    close(folder);
    std::string why;
    if (ok && !BackendFileSaved(path, &why)) {
        // Not kept is not written: a new file goes again, so that its name
        // stays free.
        if (!replace) unlink(path.c_str());
        ok = Fail(why);
    }
    return ok;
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

int ReadSmallFile(const char* path, size_t limit, std::string* bytes) {
    if (!path) return -1;
    int64_t size = 0;
    const int fd = core::OpenRegularFile(sjis::NativePath(path), &fileError, &size);
    if (fd < 0) return -1;
    bytes->clear();
    // Read as it goes, so that a file grown since its size was taken stops
    // at the limit as well.
    bool small = static_cast<uint64_t>(size) <= limit;
    int error = 0;
    char buffer[4096];
    while (small && error == 0) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) error = errno == EINTR ? 0 : errno;
        else bytes->append(buffer, static_cast<size_t>(n));
        small = bytes->size() <= limit;
    }
    close(fd);
    if (small && error == 0) return 0;
    bytes->clear();
    Fail(error != 0 ? std::strerror(error) : "damaged: over " + std::to_string(limit / 1024) + " KB");
    errno = error != 0 ? error : EFBIG;
    return -1;
}

int SaveFile(const char* path, const void* bytes, size_t size, int replace) {
    if (!path) return -1;
    return core::SaveFileWhole(sjis::NativePath(path), bytes, size, replace != 0) ? 0 : -1;
}

int RemoveUnfinishedFiles(const char* folder) {
    const int fd = OpenFolder(sjis::NativePath(folder ? folder : ""));
    DIR* d = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!d) {
        if (fd >= 0) close(fd);
        return 0;
    }
    int removed = 0;
    while (const dirent* e = readdir(d))
        if (fnmatch(UNFINISHED_PATTERN, e->d_name, 0) == 0 && unlinkat(dirfd(d), e->d_name, 0) == 0) ++removed;
    closedir(d);
    return removed;
}

const char* FileError() { return fileError.c_str(); }

void core::SetFileError(const std::string& why) { fileError = why; }

/*
 * Serves the bytes of pictures and sounds from an archive member or a plain file behind one
 * handle, and names on stderr what cannot be loaded. MediaOpen tries the archive lookup under the
 * lock, then a regular file on disk. For a plain file the handle keeps its own size, position and
 * end flag, and reads never move the descriptor's offset; a member leaves all that to its stream.
 * ReadMediaFile runs the whole course of open, measure, rewind, read and close.
 */
#include "platform/files/media_access.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "archive/lookup.h"
#include "platform/backends/backend.h"
#include "platform/core.h"
#include "platform/lib.h"
#include "text/sjis.h"

// A plain file, or (plain -1) a member of an archive.
struct MediaFile {
    // -1 marks a member, because 0 is a valid descriptor.
    int plain = -1;
    // Reads and seeks take this as the end, so bytes added to the file later are not seen.
    int64_t size = 0;      // the plain file's, taken at open
    int64_t position = 0;  // the plain file's
    bool atEnd = false;    // the plain file's: a read found nothing
    LookupFile member;
};

namespace {

// The largest media file read: ten minutes of the largest sound the mixer
// takes (48 kHz stereo float WAV) is 230 MB.
constexpr int64_t MEDIA_FILE_LIMIT = int64_t{256} << 20;

bool lookupOn = true;
LookupSettings settings;
ArchiveLookup lookup;
// Guards the settings and the lookup while files open and close; reading
// and seeking need no lock.
std::mutex lock;
// The media paths already named on stderr, each once a run.
std::set<std::string> reported;

void Report(const char* path, const std::string& why) {
    // insert tells whether the path is new; a repeated one ends here, whatever its reason.
    if (!reported.insert(path).second) return;
    std::fprintf(stderr, "potemaru: cannot load %s: %s\n", sjis::NativePath(path).c_str(), why.c_str());
}

}  // namespace

int EnableArchiveLookup(int on) {
    std::lock_guard<std::mutex> hold(lock);
    lookupOn = on != 0;
    return 0;
}

int SetArchiveExtension(const char* extension) {
    std::lock_guard<std::mutex> hold(lock);
    const size_t n = extension ? std::char_traits<char>::length(extension) : 0;
    settings.extension = (n >= 1 && n <= 63) ? std::string(extension, n) : std::string();
    settings.extensionNative = sjis::ToUtf8(settings.extension);
    return 0;
}

int SetArchiveKey(const char* key) {
    std::lock_guard<std::mutex> hold(lock);
    settings.hasKey = key != nullptr;
    settings.key = key ? std::string(key).substr(0, KEY_SIZE) : std::string();
    return 0;
}

MediaFile* MediaOpen(const char* path) {
    if (!path) return nullptr;
    // Called before the lock is taken, so the time it needs holds up no other open.
    BackendAwaitMedia(sjis::NativePath(path));
    auto file = std::make_unique<MediaFile>();
    std::string why, damaged;
    {
        std::lock_guard<std::mutex> hold(lock);
        std::unique_ptr<char, decltype(&std::free)> cwd(lookupOn ? getcwd(nullptr, 0) : nullptr, &std::free);
        if (cwd) {
            const LookupResult r = OpenInArchive(lookup, cwd.get(), path, settings, &file->member);
            if (r == LOOKUP_OPENED) return file.release();
            if (r == LOOKUP_FAILED) {
                Report(path, "missing from, or damaged in, " + lookup.cache.diskPath);
                return nullptr;
            }
            // Copied while the lock is held, since another open may change the lookup once it is
            // released.
            damaged = lookup.damaged;
        }
    }
    // A damaged archive is named once, in place of every file it held.
    if (!damaged.empty() && reported.insert(damaged).second)
        std::fprintf(stderr, "potemaru: cannot use %s: damaged (cut short, or its header points outside it); "
                     "its media come from the folder, if there is one\n", damaged.c_str());
    file->plain = core::OpenRegularFile(sjis::NativePath(path), &why, &file->size);
    if (file->plain >= 0) return file.release();
    // With a damaged archive the message above stands for this file too.
    if (damaged.empty()) Report(path, why);
    return nullptr;
}

size_t MediaRead(void* buffer, size_t elementSize, size_t count, MediaFile* file) {
    if (elementSize == 0) return 0;
    if (file->plain < 0) {
        // A trailing partial element is copied and consumed but not counted.
        count = std::min(count, SIZE_MAX / elementSize);
        return ReadMember(file->member.stream, buffer, elementSize * count) / elementSize;
    }
    // Whole elements only: the position stays after the last whole one.
    const bool asked = count > 0;
    // A seek may have gone past the end: size 100 and position 120 leave 0, not -20.
    const int64_t left = std::max<int64_t>(file->size - file->position, 0);
    // With 10 bytes left and elements of 4, a count of 5 becomes 2 and want is 8. The product can
    // no longer overflow.
    count = std::min(count, static_cast<size_t>(left) / elementSize);
    size_t got = 0;
    const size_t want = count * elementSize;
    while (got < want) {
        const ssize_t n = pread(file->plain, static_cast<char*>(buffer) + got, want - got, file->position + got);
        if (n < 0 && errno == EINTR) continue;
        // An error or an early end stops the loop, but what was read before it still counts.
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    const size_t whole = got / elementSize;
    // If 7 bytes came for elements of 4, one is whole and the position moves by 4; the next read
    // fetches the other 3 again.
    file->position += static_cast<int64_t>(whole * elementSize);
    // A read that gets some elements leaves the flag false, so the end shows only on the next one.
    // Asking for 0 elements does not set it.
    file->atEnd = asked && whole == 0;
    return whole;
}

int MediaSeek(MediaFile* file, int64_t offset, int origin) {
    if (file->plain < 0) {
        SeekMember(file->member.stream, offset, origin);
        return 0;
    }
    const int64_t from = origin == 1 ? file->position : origin == 2 ? file->size : 0;
    // Tested before adding: from the end of a 100-byte file, -101 is refused and the position
    // stays, while -100 reaches the start.
    if (offset < -from) return -1;
    file->position = from + offset;
    file->atEnd = false;
    return 0;
}

int64_t MediaTell(MediaFile* file) { return file->plain >= 0 ? file->position : file->member.stream.position; }

int MediaEof(MediaFile* file) { return (file->plain >= 0 ? file->atEnd : file->member.stream.atEnd) ? -1 : 0; }

void MediaClose(MediaFile* file) {
    if (!file) return;
    if (file->plain >= 0) {
        close(file->plain);
    } else {
        std::lock_guard<std::mutex> hold(lock);
        CloseInArchive(lookup, &file->member);
    }
    delete file;
}

void core::FilesStop() {
    std::lock_guard<std::mutex> hold(lock);
    CloseUnusedArchives(lookup);
    // After a stop, a path that fails again is named again.
    reported.clear();
}

bool core::ReadMediaFile(const char* path, std::vector<uint8_t>* bytes) {
    MediaFile* f = MediaOpen(path);
    if (!f) return false;
    bool ok = MediaSeek(f, 0, 2) == 0;
    const int64_t size = ok ? MediaTell(f) : -1;
    // Checked before the resize, so an oversized file costs no memory; exactly 256 MB still
    // passes. A size of -1 goes on to fail below.
    if (size > MEDIA_FILE_LIMIT) {
        MediaClose(f);
        Report(path, "larger than " + std::to_string(MEDIA_FILE_LIMIT >> 20) + " MB, more than any media file holds");
        return false;
    }
    ok = size >= 0 && MediaSeek(f, 0, 0) == 0;
    if (ok) {
        bytes->resize(static_cast<size_t>(size));
        // Elements of one byte make the count a byte count, so a file that shrank since it was
        // opened fails here.
        ok = MediaRead(bytes->data(), 1, bytes->size(), f) == bytes->size();
    }
    MediaClose(f);
    if (!ok) Report(path, "cannot be read whole");
    return ok;
}

// For files that open but whose content is of no use to the caller; the constant -1 can be handed
// on as the caller's own result.
int core::MediaUnusable(const char* path, const char* why) {
    Report(path, why);
    return -1;
}

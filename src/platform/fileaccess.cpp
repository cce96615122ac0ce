/*
 * Opens a game path either as a member of an archive or as a plain file, and gives both the same
 * read, seek, tell and close calls. MediaOpen asks the archive lookup first and falls back to the
 * disk; from then on the handle's plain pointer decides which way each call goes. The switches for
 * the lookup, its extension and its key are shared state under one mutex, and affect only files
 * opened after them.
 */
#include "fileaccess.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "archive/lookup.h"
#include "core.h"
#include "lib.h"
#include "text/sjis.h"

// A plain file, or (plain null) a member of an archive.
struct MediaFile {
    FILE* plain = nullptr;
    LookupFile member;
};

namespace {

bool lookupOn = true;
LookupSettings settings;
ArchiveLookup lookup;
// Guards the settings and the lookup while files open and close; reading
// and seeking need no lock.
std::mutex lock;

FILE* OpenPlain(const char* path) {
    FILE* f = std::fopen(sjis::NativePath(path).c_str(), "rb");
    struct stat st;
    if (f && (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode))) {
        std::fclose(f);  // a directory opens but is no media file
        f = nullptr;
    }
    return f;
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
    // An extension that is null, empty or longer than 63 bytes is stored as empty, not cut short.
    // The native form below must be renewed with it.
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
    auto file = std::make_unique<MediaFile>();
    {
        std::lock_guard<std::mutex> hold(lock);
        // With a null buffer getcwd allocates the string itself, so free must release it. When the
        // lookup is off or getcwd fails, cwd is null and the plain file is tried.
        std::unique_ptr<char, decltype(&std::free)> cwd(lookupOn ? getcwd(nullptr, 0) : nullptr, &std::free);
        if (cwd) {
            const LookupResult r = OpenInArchive(lookup, cwd.get(), path, settings, &file->member);
            if (r == LOOKUP_OPENED) return file.release();
            // A failed lookup ends the open; only the remaining result goes on to the plain file.
            if (r == LOOKUP_FAILED) return nullptr;
        }
    }
    file->plain = OpenPlain(path);
    return file->plain ? file.release() : nullptr;
}

size_t MediaRead(void* buffer, size_t elementSize, size_t count, MediaFile* file) {
    if (elementSize == 0) return 0;
    if (file->plain) return std::fread(buffer, elementSize, count, file->plain);
    // A trailing partial element is copied and consumed but not counted.
    count = std::min(count, SIZE_MAX / elementSize);
    // With 10 bytes left, 3 elements of 4 bytes ask for 12, get 10 and return 2.
    return ReadMember(file->member.stream, buffer, elementSize * count) / elementSize;
}

int MediaSeek(MediaFile* file, int64_t offset, int origin) {
    if (!file->plain) {
        SeekMember(file->member.stream, offset, origin);
        return 0;
    }
    // Any origin but 1 and 2 counts from the start.
    const int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    return fseeko(file->plain, static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
}

int64_t MediaTell(MediaFile* file) {
    return file->plain ? ftello(file->plain) : file->member.stream.position;
}

int MediaEof(MediaFile* file) {
    return (file->plain ? std::feof(file->plain) != 0 : file->member.stream.atEnd) ? 1 : 0;
}

void MediaClose(MediaFile* file) {
    if (!file) return;
    if (file->plain) {
        std::fclose(file->plain);
    } else {
        // Closing a member changes the shared lookup, so it takes the lock; a plain file does not.
        std::lock_guard<std::mutex> hold(lock);
        CloseInArchive(lookup, &file->member);
    }
    delete file;
}

void core::FilesStop() {
    std::lock_guard<std::mutex> hold(lock);
    CloseUnusedArchives(lookup);
}

bool core::ReadMediaFile(const char* path, std::vector<uint8_t>* bytes) {
    MediaFile* f = MediaOpen(path);
    if (!f) return false;
    bool ok = MediaSeek(f, 0, 2) == 0;
    const int64_t size = ok ? MediaTell(f) : -1;
    ok = size >= 0 && MediaSeek(f, 0, 0) == 0;
    if (ok) {
        bytes->resize(static_cast<size_t>(size));
        // An empty file succeeds with no bytes. After a failed read, bytes keeps its new size, so
        // callers must heed the result.
        ok = MediaRead(bytes->data(), 1, bytes->size(), f) == bytes->size();
    }
    MediaClose(f);
    return ok;
}

#include "fileaccess.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core.h"
#include "lib.h"
#include "sjis.h"

struct MediaFile {
    FILE* plain;
};

namespace {

struct ArchiveSettings {
    bool lookup = true;
    std::string extension;  // empty: none set
    std::string key;
    bool hasKey = false;
} settings;

}  // namespace

int EnableArchiveLookup(int on) {
    settings.lookup = on != 0;
    return 0;
}

int SetArchiveExtension(const char* extension) {
    const size_t n = extension ? std::char_traits<char>::length(extension) : 0;
    settings.extension = (n >= 1 && n <= 63) ? std::string(extension, n) : std::string();
    return 0;
}

int SetArchiveKey(const char* key) {
    settings.hasKey = key != nullptr;
    settings.key = key ? std::string(key).substr(0, 12) : std::string();
    return 0;
}

MediaFile* MediaOpen(const char* path) {
    if (!path) return nullptr;
    FILE* f = std::fopen(sjis::NativePath(path).c_str(), "rb");
    return f ? new MediaFile{f} : nullptr;
}

size_t MediaRead(void* buffer, size_t elementSize, size_t count, MediaFile* file) {
    if (elementSize == 0) return 0;
    return std::fread(buffer, elementSize, count, file->plain);
}

int MediaSeek(MediaFile* file, int64_t offset, int origin) {
    const int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    return fseeko(file->plain, static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
}

int64_t MediaTell(MediaFile* file) { return ftello(file->plain); }

int MediaEof(MediaFile* file) { return std::feof(file->plain) ? 1 : 0; }

void MediaClose(MediaFile* file) {
    if (!file) return;
    std::fclose(file->plain);
    delete file;
}

bool core::ReadMediaFile(const char* path, std::vector<uint8_t>* bytes) {
    MediaFile* f = MediaOpen(path);
    if (!f) return false;
    bool ok = MediaSeek(f, 0, 2) == 0;
    const int64_t size = ok ? MediaTell(f) : -1;
    ok = size >= 0 && MediaSeek(f, 0, 0) == 0;
    if (ok) {
        bytes->resize(static_cast<size_t>(size));
        ok = MediaRead(bytes->data(), 1, bytes->size(), f) == bytes->size();
    }
    MediaClose(f);
    return ok;
}

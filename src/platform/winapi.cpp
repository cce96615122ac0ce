/*
 * Answers a few Windows calls with POSIX ones, turning Shift-JIS text into UTF-8 on the way in and
 * found names back on the way out. A search reads its whole folder at once into a heap-allocated
 * Search whose address is the handle; FindNextFileA only steps through that list, and FindClose
 * frees it. The question and the waiting go to the backend.
 */
#include "platform/winapi.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/backends/backend.h"
#include "platform/lib.h"
#include "text/sjis.h"

namespace {

struct Search {
    std::vector<WIN32_FIND_DATAA> entries;
    // Index of the entry to hand out next; equal to entries.size() once the search is used up.
    size_t next = 0;
};

WIN32_FIND_DATAA FindData(const std::string& dir, const char* name) {
    WIN32_FIND_DATAA data{};
    const std::string full = dir + "/" + name;
    struct stat st;
    // stat follows links, so a link to a folder counts as a folder here, unlike in
    // GetFileAttributesA.
    const bool isDir = stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    data.dwFileAttributes = isDir ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if (access(full.c_str(), W_OK) != 0) data.dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
    if (name[0] == '.' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
        data.dwFileAttributes |= FILE_ATTRIBUTE_HIDDEN;
    const std::string sjisName = sjis::FromUtf8(name);
    // data starts zeroed and the last byte is never written, so a name cut at 259 bytes still ends
    // in a zero.
    std::strncpy(data.cFileName, sjisName.c_str(), sizeof data.cFileName - 1);
    return data;
}

// The question's buttons: Yes, No, Cancel.
std::string questionButtons[3] = {"Yes", "No", "Cancel"};

}  // namespace

int SetQuestionButtons(const char* yes, const char* no, const char* cancel) {
    const char* texts[3] = {yes, no, cancel};
    for (int i = 0; i < 3; ++i) questionButtons[i] = sjis::ToUtf8(texts[i] ? texts[i] : "");
    return 0;
}

int MessageBoxA(HWND, const char* text, const char* caption, unsigned type) {
    // The low four bits hold the button set; an icon flag lies above them, so 0x23 passes as 0x03.
    if ((type & 0xF) != MB_YESNOCANCEL) return 0;
    return BackendAskYesNoCancel(sjis::ToUtf8(text ? text : ""), sjis::ToUtf8(caption ? caption : ""),
                                 questionButtons);
}

HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data) {
    if (!pattern || !data) return INVALID_HANDLE_VALUE;
    const std::string native = sjis::NativePath(pattern);
    const size_t slash = native.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : native.substr(0, slash);
    const std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
    DIR* d = opendir(dir.c_str());
    if (!d) return INVALID_HANDLE_VALUE;
    auto* search = new Search;
    while (const dirent* e = readdir(d)) {
        if (fnmatch(name.c_str(), e->d_name, 0) == 0) search->entries.push_back(FindData(dir, e->d_name));
    }
    closedir(d);
    // The caller gets no handle to close in this case, so the list is freed here.
    if (search->entries.empty()) {
        delete search;
        return INVALID_HANDLE_VALUE;
    }
    *data = search->entries[search->next++];
    return search;
}

BOOL FindNextFileA(HANDLE handle, WIN32_FIND_DATAA* data) {
    if (handle == INVALID_HANDLE_VALUE || !handle || !data) return 0;
    auto* search = static_cast<Search*>(handle);
    if (search->next >= search->entries.size()) return 0;
    *data = search->entries[search->next++];
    return 1;
}

BOOL FindClose(HANDLE handle) {
    if (handle == INVALID_HANDLE_VALUE || !handle) return 0;
    delete static_cast<Search*>(handle);
    return 1;
}

DWORD GetFileAttributesA(const char* path) {
    struct stat st;
    if (!path || lstat(sjis::NativePath(path).c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
    return S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
}

BOOL CreateDirectoryA(const char* path, void*) {
    return path && mkdir(sjis::NativePath(path).c_str(), 0777) == 0 ? 1 : 0;
}

void Sleep(DWORD ms) { BackendSleep(ms); }

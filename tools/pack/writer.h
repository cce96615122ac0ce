// Writes media archives (src/archive/archive.h describes the layout) for the
// pack tool, the build's media.pack and the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One file or folder to store. name is in the archive's code page.
struct PackNode {
    std::string name;
    bool directory = false;
    std::string contents;
    uint64_t createTime = 0;  // FILETIME
    uint64_t writeTime = 0;   // FILETIME
    std::vector<PackNode> children;
    std::string source;  // ReadTree: the file the contents were read from
};

PackNode PackFile(std::string name, std::string contents);
PackNode PackDir(std::string name, std::vector<PackNode> children);

enum PackKey { PACK_KEY_STRING, PACK_KEY_NONE, PACK_KEY_FALLBACK };

struct PackOptions {
    int version = 5;  // 0..5
    PackKey key = PACK_KEY_STRING;
    std::string keyString;  // its first 12 bytes count; empty counts as no key
    bool store = false;     // store every member unpacked
    uint32_t codePage = 932;  // written from version 4 on
};

// The archive of root's children. Versions 2 and later pack a member where
// that makes it smaller.
std::string WriteArchive(const PackNode& root, const PackOptions& options);

// The tree under dir on disk, names turned from UTF-8 into the code page,
// sorted by those bytes, every entry's times set to time (a FILETIME);
// names starting with '.' are left out. *inputs gets every file and folder
// read. Only what lies inside dir is packed: a link is followed when its
// target lies inside. False with *error when something cannot be read or
// named in the code page, for a link out of dir or to nothing, anything but
// a file or folder, a folder that holds a link back to itself or a folder
// around it, a tree too deep or too large (checked as it is listed), a name
// holding '\' or two names of a folder that would be one in the archive, or
// when the files and tables come to 4 GiB or more (the sizes are looked at
// before any file is read).
bool ReadTree(const std::string& dir, uint32_t codePage, uint64_t time, PackNode* root,
              std::vector<std::string>* inputs, std::string* error);

// The FILETIME of a time in seconds since 1970-01-01 UTC (0 and later).
uint64_t FileTimeOf(int64_t unixSeconds);

// Text between UTF-8 and a Windows code page; false when a character has no
// place in the other.
bool Utf8ToCodePage(const std::string& utf8, uint32_t codePage, std::string* out);
bool CodePageToUtf8(const std::string& text, uint32_t codePage, std::string* out);

// The archive lookup: which archive, if any, serves a game path. A path is
// made absolute and canonical, and every folder on it below the game's own
// (the current directory), from the outermost inward, is a candidate:
// "<folder>.<extension>" beside the folder, so media.pack serves media/ and
// no archive in a folder above the game's, which others may write, serves
// anything. The first candidate that opens as an archive serves the path's
// rest as a member; when none opens, and for a path outside the game's
// folder, the caller opens the plain file.
//
// On Linux an absolute path starts at "/". The canonical text is the game's
// own bytes (Shift-JIS, and the current directory turned into Shift-JIS)
// with a-z upper-cased and '/' between the names: candidates and member
// paths are cut from it. On disk a candidate is found by comparing each name
// without regard to ASCII case, the name as spelled first; what a directory
// holds is remembered until the directory changes, so no open scans one.
//
// Called by the library's file access (platform/files/media_access.cpp) under its
// lock; the tests and the benchmark keep lookups of their own.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"

constexpr int ARCHIVE_TABLE_SLOTS = 4096;

// An open archive shared by every member opened in it. It stays loaded at
// refCount 0 and leaves only when the table is full or at library end.
struct ArchiveSlot {
    int refCount = 0;
    std::string path;  // the candidate it was opened by
    std::unique_ptr<Archive> archive;  // null: the slot is free
};

struct ArchiveTable {
    std::vector<ArchiveSlot> slots;  // grows up to ARCHIVE_TABLE_SLOTS
    int count = 0;                   // occupied slots
};

// The last archive a walk found.
struct LookupCache {
    std::string path;         // its candidate
    std::string diskPath;     // the file it was found as
    size_t prefixLength = 0;  // the folder it stands for; 0: empty
    int slot = -1;
};

// What one directory held when it was last read, for the names that do not
// exist as spelled.
struct DirListing {
    ino_t inode = 0;
    timespec ctime{};
    bool trusted = false;  // false: read too soon after a change to be sure
    std::map<std::string, std::string> byUpperName;  // ASCII upper case -> first name in byte order
};


struct LookupSettings {
    std::string extension;        // game bytes; empty: "DXA"
    std::string extensionNative;  // the same as UTF-8
    bool hasKey = false;
    std::string key;
};

// A game path made absolute against the current directory (UTF-8).
struct NormalPath {
    std::string text;                 // "/HOME/ME/MEDIA/SE/A.WAV", game bytes
    std::vector<size_t> ends;         // where each name ends in text
    std::vector<std::string> native;  // each name as spelled, UTF-8
};
// Separators are '\' and '/' (never the second byte of a double-byte
// character); a path starting with one is absolute; empty names and "." are
// dropped, ".." removes the name before it; the last name is kept as it is.
NormalPath NormalisePath(std::string_view cwd, std::string_view path);

struct ArchiveLookup {
    ArchiveTable table;
    LookupCache cache;  // emptied when the current directory changes
    std::map<std::string, DirListing> dirs;  // by the directory's path on disk
    std::string cwd;     // the current directory last seen (the game's folder),
    NormalPath cwdPath;  // and its names
    std::string damaged;  // a candidate the last walk found damaged (its file), or empty
};

// The archive for path, with a reference taken on it, and the member path in
// it; false when no folder on the path below lookup.cwdPath has one.
bool FindArchive(ArchiveLookup& lookup, const NormalPath& path, const LookupSettings& settings, int* slot,
                 std::string* memberPath);
// Gives back a reference (refCount never goes below 0).
void ReleaseArchive(ArchiveLookup& lookup, int slot);
// Closes every archive nobody holds. At library end.
void CloseUnusedArchives(ArchiveLookup& lookup);

// A member opened for a loader; it holds a reference on its archive.
struct LookupFile {
    int slot = -1;
    MemberStream stream;
};
enum LookupResult { LOOKUP_NO_ARCHIVE, LOOKUP_OPENED, LOOKUP_FAILED };
// LOOKUP_OPENED: *file is open. LOOKUP_FAILED: an archive stands for the
// path but cannot give the member; the plain file must not be tried.
LookupResult OpenInArchive(ArchiveLookup& lookup, std::string_view cwd, std::string_view path,
                           const LookupSettings& settings, LookupFile* file);
void CloseInArchive(ArchiveLookup& lookup, LookupFile* file);

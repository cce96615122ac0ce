// Media archives: one file that holds the whole tree of one folder (for this
// game media.pack, standing in for the folder media). This is the format and
// its reader; lookup.h decides which archive serves which path.
//
// Layout. Integers are little-endian; the reader follows the offsets in the
// header and assumes no order of the regions.
//
//   ArchiveHeader at 0: 24 bytes in versions 0-3, 28 in 4-5 (with codePage)
//   table block: tableSize bytes at tableOffset, holding
//     the name table at the block's start: NameEntry records
//     the file table at fileTableOffset: FileEntry records, 40 bytes in
//       versions 0-1 (no storedSize), 44 bytes from version 2
//     the directory table at dirTableOffset: DirEntry records, the root's at 0
//   member contents at dataAreaOffset + dataOffset: dataSize bytes stored as
//     they are, or storedSize bytes of a packed block (unpack.h) that unpacks
//     to dataSize bytes
//
//   NameEntry: units (u16), parity (u16), upperName (4 * units bytes: the
//     name with single-byte a-z turned into A-Z, zero-padded, at least one
//     zero), storedName (the name as stored, zero-terminated). parity is the
//     sum of upperName's bytes modulo 65536.
//
// Scrambling: every byte the reader uses is stored XORed with the 12-byte
// working key at a key index: the archive offset of the byte in versions 0-4;
// in version 5 the header still so, the table block from 0, and a member's
// stored bytes from its dataSize on.
//
// Names are compared in the archive's own bytes (Shift-JIS for the game), a
// double-byte character always as a pair.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// On-disk records, read from the unscrambled bytes as they lie.
struct ArchiveHeader {
    uint8_t magic[2];  // "DX"
    uint16_t version;  // 0..5
    uint32_t tableSize;
    uint32_t dataAreaOffset;
    uint32_t tableOffset;
    uint32_t fileTableOffset;  // from the table block's start
    uint32_t dirTableOffset;   // from the table block's start
    uint32_t codePage;         // versions 4-5 only; 0 before
};
static_assert(sizeof(ArchiveHeader) == 28);

struct FileEntry {
    uint32_t nameOffset;  // in the name table
    uint32_t attributes;  // 0x10: a subdirectory
    uint32_t createTime[2];
    uint32_t reservedTime[2];
    uint32_t writeTime[2];
    uint32_t dataOffset;  // a file: from dataAreaOffset; a subdirectory: its DirEntry
    uint32_t dataSize;
    uint32_t storedSize;  // versions 2-5: the packed block's size, or ARCHIVE_NOT_PACKED
};
static_assert(sizeof(FileEntry) == 44);

struct DirEntry {
    uint32_t reserved;
    uint32_t parentOffset;  // ARCHIVE_NO_PARENT for the root
    uint32_t entryCount;
    uint32_t firstEntryOffset;  // in the file table
};
static_assert(sizeof(DirEntry) == 16);

struct NameHead {
    uint16_t units;
    uint16_t parity;
};
static_assert(sizeof(NameHead) == 4);

constexpr size_t ARCHIVE_HEADER_SIZE_V0 = 24;
constexpr size_t FILE_ENTRY_SIZE_V0 = 40;
constexpr int ARCHIVE_MAX_VERSION = 5;
constexpr uint32_t ARCHIVE_NOT_PACKED = 0xFFFFFFFF;
constexpr uint32_t ARCHIVE_NO_PARENT = 0xFFFFFFFF;
constexpr uint32_t ARCHIVE_DIRECTORY = 0x10;

constexpr size_t KEY_SIZE = 12;
using WorkingKey = std::array<uint8_t, KEY_SIZE>;

// The key of a key string of 1..12 bytes (a longer one: its first 12), or
// the no-key working key for null or an empty string.
WorkingKey DeriveWorkingKey(const std::string* keyString);
// The key an archive falls back to when its magic fails with the first.
WorkingKey FallbackKey();
// XORs byte k of bytes with key[(start + k) mod 12]: scrambles and
// unscrambles alike.
void ApplyKey(const WorkingKey& key, uint8_t* bytes, size_t n, uint64_t start);

// Which bytes begin a double-byte character in names.
enum CharRule { CHAR_RULE_SHIFT_JIS, CHAR_RULE_HIGH_BIT };
CharRule CharRuleOf(uint32_t codePage);
bool IsDoubleByteLead(CharRule rule, uint8_t c);

// One name as the archive compares it: upper holds units * 4 bytes.
struct SearchName {
    uint16_t units = 0;
    uint16_t parity = 0;
    std::string upper;
};
SearchName MakeSearchName(std::string_view name, CharRule rule);

struct Archive {
    Archive() = default;
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;
    ~Archive();

    ArchiveHeader header{};
    CharRule rule = CHAR_RULE_SHIFT_JIS;
    std::string path;
    WorkingKey key{};
    int fd = -1;
    uint64_t fileSize = 0;
    std::unique_ptr<uint8_t[]> table;  // the table block, unscrambled
};

// Why an archive did not open.
enum ArchiveError {
    ARCHIVE_OK,
    ARCHIVE_UNREADABLE,  // no such file, or not a readable regular file
    ARCHIVE_NOT_DX,      // its magic fails with both keys: another key, or no archive
    ARCHIVE_TOO_NEW,     // a version above 5
    ARCHIVE_DAMAGED,     // its header points outside the file, or memory ran out
};

// Opens the archive at the native path with the key string in force (null:
// none). Everything the header says about the table block is checked against
// the file; nullptr when the archive cannot be used, with *why set if given.
std::unique_ptr<Archive> OpenArchive(const std::string& path, const std::string* keyString,
                                     ArchiveError* why = nullptr);

// The member at path ('\' or '/' between the names, from the root); false
// when there is none or the entries on the way are damaged.
bool FindMember(const Archive& archive, std::string_view memberPath, FileEntry* entry);

// One open member. Every stream reads through the archive's descriptor at
// its own offsets, so streams never move each other.
struct MemberStream {
    const Archive* archive = nullptr;
    FileEntry entry{};
    std::unique_ptr<uint8_t[]> unpacked;  // packed members only
    uint32_t position = 0;
    bool atEnd = false;
};

// Opens a member: a packed one is read and unpacked whole now. False when it
// is missing, its bytes lie outside the file, or its packed block is damaged.
bool OpenMember(const Archive& archive, std::string_view memberPath, MemberStream* stream);
// Copies up to n bytes from the position; 0 at the end, and only a read that
// finds the end sets atEnd.
size_t ReadMember(MemberStream& stream, void* buffer, size_t n);
// origin 0 (and any other): from the start, 1: from the position, 2: from
// dataSize. The target is clamped to 0..dataSize and atEnd cleared.
void SeekMember(MemberStream& stream, int64_t offset, int origin);

// Every file of the archive with its path ('\' between names, as stored) and
// entry, depth first in table order. False when the tables are damaged (the
// files listed so far stay in *files).
struct MemberInfo {
    std::string path;
    FileEntry entry;
};
bool ListMembers(const Archive& archive, std::vector<MemberInfo>* files);

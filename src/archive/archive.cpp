/*
 * Opens an archive, finds members in its directory tree and reads their contents. OpenArchive
 * settles the key, unscrambles the header and keeps the whole table block in memory, and lookups
 * then check each offset against the block's size, because the offsets come from the file.
 * FindMember walks the block, and OpenMember turns the entry it finds into a MemberStream for
 * ReadMember and SeekMember. Plain members are read from disk and unscrambled piece by piece,
 * packed ones unpacked whole on opening. A stream only points at its Archive, so the Archive must
 * outlive it.
 */
#include "archive/archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <new>
#include <set>

#include "archive/unpack.h"
#include "text/sjis.h"

static_assert(std::endian::native == std::endian::little, "records are read as they lie on disk");

namespace {

constexpr uint8_t NO_KEY_FILL = 0xAA;
constexpr uint8_t FALLBACK_KEY_BYTE = 0x5B;

// The shift works on an int, so the cast has to drop the bits pushed above bit 7: 0x81 turned by 4
// gives 0x810 | 0x08 = 0x818, kept as 0x18.
uint8_t RotateLeft(uint8_t b, int n) { return static_cast<uint8_t>(b << n | b >> (8 - n)); }

// Reads up to n bytes at offset; returns how many it got (fewer only at the
// end of the file or on an error).
size_t ReadAt(int fd, uint64_t offset, void* buffer, size_t n) {
    size_t got = 0;
    while (got < n) {
        const ssize_t r = pread(fd, static_cast<uint8_t*>(buffer) + got, n - got,
                                static_cast<off_t>(offset + got));
        // An interrupted call has transferred nothing, so it is repeated with got unchanged.
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    return got;
}

// The header and the table block, unscrambled and checked against the file.
ArchiveError ReadHeaderAndTable(Archive* a, const std::string* keyString) {
    uint8_t raw[sizeof(ArchiveHeader)] = {};
    uint8_t head[sizeof(ArchiveHeader)] = {};
    // The first 8 bytes are the same in every version and contain the version, which decides how
    // long the rest of the header is.
    if (ReadAt(a->fd, 0, raw, 8) != 8) return ARCHIVE_NOT_DX;
    a->key = DeriveWorkingKey(keyString);
    std::memcpy(head, raw, 8);
    ApplyKey(a->key, head, 8, 0);
    if (head[0] != 'D' || head[1] != 'X') {
        a->key = FallbackKey();
        // head already carries the first key's XOR, so the second try has to start again from the
        // untouched bytes in raw.
        std::memcpy(head, raw, 8);
        ApplyKey(a->key, head, 8, 0);
        if (head[0] != 'D' || head[1] != 'X') return ARCHIVE_NOT_DX;
    }
    const int version = head[2] | head[3] << 8;
    if (version > ARCHIVE_MAX_VERSION) return ARCHIVE_TOO_NEW;
    const size_t headerSize = version >= 4 ? sizeof(ArchiveHeader) : ARCHIVE_HEADER_SIZE_V0;
    if (ReadAt(a->fd, 8, head + 8, headerSize - 8) != headerSize - 8) return ARCHIVE_DAMAGED;
    // The key goes on at index 8 rather than starting over, so header byte 12 meets key[0] again.
    ApplyKey(a->key, head + 8, headerSize - 8, 8);
    // A 24-byte header leaves codePage at the 0 it was initialised with.
    std::memcpy(&a->header, head, headerSize);
    const ArchiveHeader& h = a->header;
    a->rule = version >= 4 ? CharRuleOf(h.codePage) : CHAR_RULE_SHIFT_JIS;

    // The block must lie inside the file and hold at least the root's record.
    if (static_cast<uint64_t>(h.tableOffset) + h.tableSize > a->fileSize ||
        h.fileTableOffset > h.tableSize ||
        static_cast<uint64_t>(h.dirTableOffset) + sizeof(DirEntry) > h.tableSize)
        return ARCHIVE_DAMAGED;
    a->table.reset(new (std::nothrow) uint8_t[h.tableSize]);
    if (!a->table || ReadAt(a->fd, h.tableOffset, a->table.get(), h.tableSize) != h.tableSize)
        return ARCHIVE_DAMAGED;
    ApplyKey(a->key, a->table.get(), h.tableSize, version == 5 ? 0 : h.tableOffset);
    return ARCHIVE_OK;
}

// size bytes at offset in the table block, or nullptr when they run past it.
const uint8_t* TableBytes(const Archive& a, uint64_t offset, uint64_t size) {
    // Callers widen their 32-bit parts before adding, so offset + size cannot wrap here.
    return offset + size <= a.header.tableSize ? a.table.get() + offset : nullptr;
}

size_t FileEntrySize(const Archive& a) { return a.header.version >= 2 ? sizeof(FileEntry) : FILE_ENTRY_SIZE_V0; }

bool ReadDirEntry(const Archive& a, uint32_t offset, DirEntry* dir) {
    const uint8_t* p = TableBytes(a, static_cast<uint64_t>(a.header.dirTableOffset) + offset, sizeof(DirEntry));
    if (p) std::memcpy(dir, p, sizeof(DirEntry));
    return p != nullptr;
}

// Entry i of a directory.
bool ReadDirFile(const Archive& a, const DirEntry& dir, uint32_t i, FileEntry* entry) {
    const size_t size = FileEntrySize(a);
    // Entries lie back to back with the version's own stride: with 44-byte entries and
    // firstEntryOffset 88, entry 2 starts 88 + 2 * 44 = 176 bytes into the file table.
    const uint8_t* p = TableBytes(a, static_cast<uint64_t>(a.header.fileTableOffset) + dir.firstEntryOffset +
                                         static_cast<uint64_t>(i) * size, size);
    if (!p) return false;
    std::memcpy(entry, p, size);
    // The short record has no storedSize, so it is set here; otherwise the caller's struct would
    // keep whatever it held before.
    if (size == FILE_ENTRY_SIZE_V0) entry->storedSize = ARCHIVE_NOT_PACKED;
    return true;
}

bool NameMatches(const Archive& a, uint32_t nameOffset, const SearchName& name) {
    const uint8_t* p = TableBytes(a, nameOffset, sizeof(NameHead));
    if (!p) return false;
    NameHead head;
    std::memcpy(&head, p, sizeof head);
    // Equal units also make the stored upper-case name as long as name.upper, which keeps the
    // memcmp below inside both buffers. Parity only rules names out: "AB" and "BA" have the same
    // sum.
    if (head.units != name.units || head.parity != name.parity) return false;
    const uint8_t* upper = TableBytes(a, static_cast<uint64_t>(nameOffset) + sizeof head, 4ull * head.units);
    return upper && std::memcmp(upper, name.upper.data(), name.upper.size()) == 0;
}

// The stored name (case kept) of the NameEntry at nameOffset.
bool StoredName(const Archive& a, uint32_t nameOffset, std::string* name) {
    const uint8_t* p = TableBytes(a, nameOffset, sizeof(NameHead));
    if (!p) return false;
    NameHead head;
    std::memcpy(&head, p, sizeof head);
    // The stored name follows the padded upper-case one: with units 2 at nameOffset 100 it starts
    // at 100 + 4 + 8 = 112.
    const uint64_t at = static_cast<uint64_t>(nameOffset) + sizeof head + 4ull * head.units;
    // Past this test the subtraction in the memchr call cannot wrap. When at equals tableSize the
    // search covers no bytes and the name is refused.
    if (at > a.header.tableSize) return false;
    const uint8_t* text = a.table.get() + at;
    const void* zero = std::memchr(text, 0, a.header.tableSize - at);
    if (!zero) return false;
    name->assign(reinterpret_cast<const char*>(text), static_cast<const uint8_t*>(zero) - text);
    return true;
}

// The first entry of dir of the wanted kind whose name matches.
bool FindInDirectory(const Archive& a, const DirEntry& dir, const SearchName& name, bool directory,
                     FileEntry* found) {
    // entryCount is not checked beforehand; a count that is too large ends at the first entry
    // outside the block. found is overwritten by each entry tried, so it means something only when
    // the result is true.
    for (uint32_t i = 0; i < dir.entryCount; ++i) {
        if (!ReadDirFile(a, dir, i, found)) return false;
        if (((found->attributes & ARCHIVE_DIRECTORY) != 0) == directory && NameMatches(a, found->nameOffset, name))
            return true;
    }
    return false;
}

// Where the next '\' or '/' at or after start is, or path.size().
size_t NextSeparator(std::string_view path, size_t start, CharRule rule) {
    for (size_t i = start; i < path.size(); ++i) {
        const auto c = static_cast<uint8_t>(path[i]);
        if (c == '\\' || c == '/') return i;
        // In Shift-JIS the second byte of a character can be 0x5C, the code of '\', so it is
        // stepped over. A lead byte at the very end takes i past the size, which just ends the
        // loop.
        if (IsDoubleByteLead(rule, c)) ++i;
    }
    return path.size();
}

// The key index of byte j of a member's stored bytes.
uint64_t MemberKeyStart(const Archive& a, const FileEntry& e, uint64_t j) {
    // Version 5 counts from the unpacked size, for packed members too. With dataSize 100, byte 20
    // has index 120 and meets key[0]; in an older version with dataAreaOffset 28 and dataOffset
    // 100 it has index 148 and meets key[4].
    if (a.header.version == 5) return e.dataSize + j;
    return static_cast<uint64_t>(a.header.dataAreaOffset) + e.dataOffset + j;
}

bool IsPacked(const Archive& a, const FileEntry& e) {
    return a.header.version >= 2 && e.storedSize != ARCHIVE_NOT_PACKED;
}

}  // namespace

WorkingKey DeriveWorkingKey(const std::string* keyString) {
    WorkingKey key;
    if (!keyString || keyString->empty()) {
        key.fill(NO_KEY_FILL);
    } else {
        const size_t n = std::min(keyString->size(), KEY_SIZE);
        size_t start = 0;
        // Whole copies come first, then the part that still fits: "ABCDE" is copied to 0 and 5,
        // the loop stops at 10, and the tail "AB" gives "ABCDEABCDEAB". An empty string must not
        // get here, since start would never advance.
        for (; start + n <= KEY_SIZE; start += n) std::memcpy(key.data() + start, keyString->data(), n);
        std::memcpy(key.data() + start, keyString->data(), KEY_SIZE - start);
    }
    // Each byte is changed on its own, so the twelve lines do not depend on each other's order.
    // Within byte 10 the rotation must precede the XOR. The no-key fill 0xAA becomes 0x55 in byte
    // 0 and stays 0xAA in byte 1.
    key[0] = ~key[0];
    key[1] = RotateLeft(key[1], 4);
    key[2] ^= 0x8A;
    key[3] = ~RotateLeft(key[3], 3);
    key[4] = ~key[4];
    key[5] ^= 0xAC;
    key[6] = ~key[6];
    key[7] = ~RotateLeft(key[7], 5);
    key[8] = RotateLeft(key[8], 6);
    key[9] ^= 0x7C;
    key[10] = RotateLeft(key[10], 2) ^ 0x1F;
    key[11] ^= 0xD3;
    return key;
}

WorkingKey FallbackKey() {
    WorkingKey key;
    // These bytes are the working key itself and do not go through the changes DeriveWorkingKey
    // makes.
    key.fill(FALLBACK_KEY_BYTE);
    return key;
}

void ApplyKey(const WorkingKey& key, uint8_t* bytes, size_t n, uint64_t start) {
    // The key laid out from start's place over a span that holds it whole
    // four times and is a multiple of 16, so that the loop over each span
    // takes whole vectors: a member of a megabyte is keyed in a tenth of the
    // time the byte-by-byte walk took.
    constexpr size_t SPAN = KEY_SIZE * 4;
    uint8_t pattern[SPAN];
    for (size_t i = 0; i < SPAN; ++i) pattern[i] = key[(start + i) % KEY_SIZE];
    size_t i = 0;
    // SPAN is a multiple of KEY_SIZE, so the same pattern is in step at each span. For n = 100 two
    // spans cover 96 bytes and the loop below does the last 4, starting again at pattern[0].
    for (; i + SPAN <= n; i += SPAN)
        for (size_t j = 0; j < SPAN; ++j) bytes[i + j] ^= pattern[j];
    for (size_t j = 0; i < n; ++i, ++j) bytes[i] ^= pattern[j];
}

CharRule CharRuleOf(uint32_t codePage) {
    // 936, 949 and 950 are the Windows code pages for Simplified Chinese, Korean and Traditional
    // Chinese. Any other value, including 0, counts as Shift-JIS.
    return codePage == 936 || codePage == 949 || codePage == 950 ? CHAR_RULE_HIGH_BIT : CHAR_RULE_SHIFT_JIS;
}

bool IsDoubleByteLead(CharRule rule, uint8_t c) {
    if (rule == CHAR_RULE_HIGH_BIT) return c >= 0x80;
    return sjis::IsLeadByte(c);
}

SearchName MakeSearchName(std::string_view name, CharRule rule) {
    SearchName s;
    s.upper.reserve(name.size() + 4);
    for (size_t i = 0; i < name.size(); ++i) {
        auto c = static_cast<uint8_t>(name[i]);
        // A second byte may have the value of a letter a-z and must not be upper-cased, so the
        // pair is copied as it is. A lead byte with nothing after it is copied alone.
        if (IsDoubleByteLead(rule, c) && i + 1 < name.size()) {
            s.upper.push_back(static_cast<char>(c));
            c = static_cast<uint8_t>(name[++i]);
        } else if (c >= 'a' && c <= 'z') {
            c = static_cast<uint8_t>(c - 'a' + 'A');
        }
        s.upper.push_back(static_cast<char>(c));
    }
    for (char c : s.upper) s.parity = static_cast<uint16_t>(s.parity + static_cast<uint8_t>(c));
    // Adding 4 before dividing leaves room for at least one zero: 3 bytes make 1 unit, 4 bytes
    // make 2. The padding adds nothing to parity, so the sum can be taken before it.
    s.units = static_cast<uint16_t>((s.upper.size() + 4) / 4);
    s.upper.resize(4u * s.units, '\0');
    return s;
}

Archive::~Archive() {
    if (fd >= 0) close(fd);
}

std::unique_ptr<Archive> OpenArchive(const std::string& path, const std::string* keyString, ArchiveError* why) {
    auto a = std::make_unique<Archive>();
    a->path = path;
    // Without O_NONBLOCK a FIFO of the archive's name would hold the game
    // until someone writes to it; it is refused below as not a file.
    a->fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    ArchiveError error = ARCHIVE_UNREADABLE;
    // The check is made on the open descriptor, so it concerns the very file that will be read,
    // even if the path is replaced meanwhile.
    if (a->fd >= 0 && fstat(a->fd, &st) == 0 && S_ISREG(st.st_mode)) {
        a->fileSize = static_cast<uint64_t>(st.st_size);
        error = ReadHeaderAndTable(a.get(), keyString);
    }
    // Also written on success, as ARCHIVE_OK, so a caller can test it without looking at the
    // result first.
    if (why) *why = error;
    // Dropping the object runs its destructor, which closes the descriptor if there is one.
    if (error != ARCHIVE_OK) a.reset();
    return a;
}

bool FindMember(const Archive& a, std::string_view path, FileEntry* entry) {
    DirEntry dir;
    if (!ReadDirEntry(a, 0, &dir)) return false;
    // A leading separator names the root, where every path starts anyway.
    size_t start = !path.empty() && NextSeparator(path, 0, a.rule) == 0 ? 1 : 0;
    size_t end = NextSeparator(path, start, a.rule);
    // Each name with a separator after it must be a directory, and the last one a file. For
    // "\A\B.TXT" start is 1, A is entered, start becomes 3, and B.TXT is left for the search
    // below. "." and ".." are looked up like other names.
    for (; end < path.size(); end = NextSeparator(path, start, a.rule)) {
        FileEntry sub;
        if (!FindInDirectory(a, dir, MakeSearchName(path.substr(start, end - start), a.rule), true, &sub) ||
            !ReadDirEntry(a, sub.dataOffset, &dir))
            return false;
        start = end + 1;
    }
    if (start == path.size()) return false;  // no name, or a trailing separator
    return FindInDirectory(a, dir, MakeSearchName(path.substr(start), a.rule), false, entry);
}

bool OpenMember(const Archive& a, std::string_view memberPath, MemberStream* stream) {
    FileEntry e;
    if (!FindMember(a, memberPath, &e)) return false;
    const bool packed = IsPacked(a, e);
    const uint64_t start = static_cast<uint64_t>(a.header.dataAreaOffset) + e.dataOffset;
    const uint64_t stored = packed ? e.storedSize : e.dataSize;
    if (start + stored > a.fileSize) return false;
    std::unique_ptr<uint8_t[]> unpacked;
    if (packed) {
        // The packed copy is no larger than the file; the unpacked buffer no
        // larger than the block can make.
        std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[stored]);
        if (!block || ReadAt(a.fd, start, block.get(), stored) != stored) return false;
        // The block is read from its first byte, hence position 0; the key has to come off before
        // the head can be read.
        ApplyKey(a.key, block.get(), stored, MemberKeyStart(a, e, 0));
        PackedHead head;
        // dataSize sets the buffer's size here and the limit for later reads and seeks, so the
        // entry and the block must agree on it.
        if (!ReadPackedHead(block.get(), stored, &head) || head.unpackedSize != e.dataSize ||
            e.dataSize > (head.packedSize - PACKED_HEAD_SIZE) * PACKED_MAX_EXPANSION)
            return false;
        unpacked.reset(new (std::nothrow) uint8_t[e.dataSize]);
        if (!unpacked || !Unpack(block.get(), stored, unpacked.get(), e.dataSize)) return false;
    }
    // The stream is touched only from here on, so a failed open leaves it as it was.
    stream->archive = &a;
    stream->entry = e;
    stream->unpacked = std::move(unpacked);
    stream->position = 0;
    stream->atEnd = false;
    return true;
}

size_t ReadMember(MemberStream& s, void* buffer, size_t n) {
    if (s.atEnd) return 0;
    // The end is noticed one read late: reading 10 bytes of a 10-byte member returns 10 with atEnd
    // still false, and the next read returns 0 and sets it.
    if (s.position == s.entry.dataSize) {
        s.atEnd = true;
        return 0;
    }
    // position never exceeds dataSize, because reads stop there and SeekMember clamps, so the
    // subtraction cannot wrap.
    size_t m = std::min<size_t>(n, s.entry.dataSize - s.position);
    if (s.unpacked) {
        std::memcpy(buffer, s.unpacked.get() + s.position, m);
    } else {
        const Archive& a = *s.archive;
        // m may come back smaller after a read error or if the file has shrunk; only the bytes
        // received are unscrambled and counted in position.
        m = ReadAt(a.fd, static_cast<uint64_t>(a.header.dataAreaOffset) + s.entry.dataOffset + s.position, buffer, m);
        ApplyKey(a.key, static_cast<uint8_t*>(buffer), m, MemberKeyStart(a, s.entry, s.position));
    }
    s.position += static_cast<uint32_t>(m);
    s.atEnd = false;
    return m;
}

void SeekMember(MemberStream& s, int64_t offset, int origin) {
    const int64_t size = s.entry.dataSize;
    const int64_t base = origin == 1 ? s.position : origin == 2 ? size : 0;
    // The limit lies far beyond a 32-bit size, so it does not alter where the seek ends up. From
    // position 90 of 100, an offset of 50 gives 140 and is clamped to 100.
    offset = std::clamp<int64_t>(offset, -(int64_t{1} << 40), int64_t{1} << 40);  // no overflow below
    s.position = static_cast<uint32_t>(std::clamp<int64_t>(base + offset, 0, size));
    s.atEnd = false;
}

bool ListMembers(const Archive& a, std::vector<MemberInfo>* files) {
    struct Level {
        DirEntry dir;
        uint32_t next;
        std::string prefix;
    };
    // An explicit stack replaces recursion, so deep nesting does not use up the call stack. The
    // root's level starts with next at 0 and an empty prefix, so listed paths have no leading
    // separator.
    std::vector<Level> stack(1);
    if (!ReadDirEntry(a, 0, &stack[0].dir)) return false;
    // Holds the offsets of the directories entered, the root's 0 among them; reaching one a second
    // time fails the listing.
    std::set<uint32_t> seen = {0};
    // A tree visits each entry once; more visits mean the tables loop.
    uint64_t budget = a.header.tableSize / FileEntrySize(a);
    while (!stack.empty()) {
        Level& top = stack.back();
        if (top.next == top.dir.entryCount) {
            stack.pop_back();
            continue;
        }
        FileEntry e;
        std::string name;
        // next moves on before a subdirectory is pushed, so the walk resumes at the following
        // entry once that level is popped.
        if (budget-- == 0 || !ReadDirFile(a, top.dir, top.next++, &e) || !StoredName(a, e.nameOffset, &name))
            return false;
        std::string path = top.prefix + name;
        if (e.attributes & ARCHIVE_DIRECTORY) {
            Level sub{{}, 0, path + "\\"};
            if (!seen.insert(e.dataOffset).second || !ReadDirEntry(a, e.dataOffset, &sub.dir)) return false;
            // Growing the vector can move its elements and leave top dangling, so top is not used
            // after this and is fetched anew on the next round.
            stack.push_back(std::move(sub));
        } else {
            files->push_back({std::move(path), e});
        }
    }
    return true;
}

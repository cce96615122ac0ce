#include "archive/lookup.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "text/sjis.h"

namespace {

constexpr char DEFAULT_EXTENSION[] = "DXA";
// A directory changed less than this long before it was read may change
// again within the same timestamp; it is read again next time.
constexpr time_t SETTLE_SECONDS = 2;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// a-z to A-Z, leaving both bytes of a Shift-JIS double-byte character alone.
std::string UpperGameName(std::string_view name) {
    std::string s(name);
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<uint8_t>(s[i]);
        if (IsDoubleByteLead(CHAR_RULE_SHIFT_JIS, c)) ++i;
        else if (c >= 'a' && c <= 'z') s[i] = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

// UTF-8 keeps every byte of a multi-byte character above 0x7F, so ASCII
// upper-casing never touches one.
std::string AsciiUpper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

void PushName(NormalPath* p, std::string_view game, std::string native) {
    p->text += '/';
    p->text += UpperGameName(game);
    p->ends.push_back(p->text.size());
    p->native.push_back(std::move(native));
}

void PopName(NormalPath* p) {
    if (p->ends.empty()) return;
    p->ends.pop_back();
    p->native.pop_back();
    p->text.resize(p->ends.empty() ? 0 : p->ends.back());
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// What dir holds, read again only when it has changed; nullptr when it is no
// directory.
const DirListing* Listing(ArchiveLookup& lookup, const std::string& dir) {
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    DirListing& d = lookup.dirs[dir];
    if (d.trusted && d.inode == st.st_ino && SameTime(d.ctime, st.st_ctim)) return &d;
    d = DirListing();
    d.inode = st.st_ino;
    d.ctime = st.st_ctim;
    if (DIR* h = opendir(dir.c_str())) {
        std::vector<std::string> names;
        while (const dirent* e = readdir(h)) {
            const std::string_view name = e->d_name;
            if (name != "." && name != "..") names.emplace_back(name);
        }
        closedir(h);
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) d.byUpperName.emplace(AsciiUpper(name), name);
    }
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    d.trusted = now.tv_sec - st.st_ctim.tv_sec >= SETTLE_SECONDS;
    return &d;
}

// The entry of dir named name on disk: the name as spelled when it exists,
// else the first (in byte order) whose name equals it without regard to
// ASCII case. Empty when there is none.
std::string Resolve(ArchiveLookup& lookup, const std::string& dir, const std::string& name) {
    const std::string exact = dir == "/" ? "/" + name : dir + "/" + name;
    struct stat st;
    if (stat(exact.c_str(), &st) == 0) return exact;
    const DirListing* d = Listing(lookup, dir);
    const auto it = d ? d->byUpperName.find(AsciiUpper(name)) : std::map<std::string, std::string>::const_iterator();
    if (!d || it == d->byUpperName.end()) return {};
    return dir == "/" ? "/" + it->second : dir + "/" + it->second;
}

// The slot already holding the archive opened by candidate, with one more
// reference; -1 when it is not open. hint is tried first.
int FindInTable(ArchiveLookup& lookup, const std::string& candidate, int hint) {
    std::vector<ArchiveSlot>& slots = lookup.table.slots;
    int found = -1;
    if (hint >= 0 && hint < static_cast<int>(slots.size()) && slots[hint].archive && slots[hint].path == candidate) {
        found = hint;
    } else {
        for (size_t i = 0; i < slots.size() && found < 0; ++i)
            if (slots[i].archive && slots[i].path == candidate) found = static_cast<int>(i);
    }
    if (found >= 0) ++slots[found].refCount;
    return found;
}

// Opens the archive file at diskPath into a free slot with one reference;
// -1 when it does not open or the table is full of archives in use. A
// damaged one is noted in lookup.damaged.
int AddToTable(ArchiveLookup& lookup, const std::string& candidate, const std::string& diskPath,
               const LookupSettings& settings) {
    ArchiveTable& table = lookup.table;
    if (table.count >= ARCHIVE_TABLE_SLOTS) CloseUnusedArchives(lookup);
    if (table.count >= ARCHIVE_TABLE_SLOTS) return -1;
    ArchiveError why;
    std::unique_ptr<Archive> archive = OpenArchive(diskPath, settings.hasKey ? &settings.key : nullptr, &why);
    if (why == ARCHIVE_DAMAGED) lookup.damaged = diskPath;
    if (!archive) return -1;
    auto free = std::find_if(table.slots.begin(), table.slots.end(), [](const ArchiveSlot& s) { return !s.archive; });
    if (free == table.slots.end()) free = table.slots.insert(free, ArchiveSlot());
    free->refCount = 1;
    free->path = candidate;
    free->archive = std::move(archive);
    ++table.count;
    return static_cast<int>(free - table.slots.begin());
}

// The current directory's names.
NormalPath CurrentDirPath(std::string_view cwd) {
    NormalPath p;
    for (size_t s = 0, e; s < cwd.size(); s = e + 1) {
        e = std::min(cwd.find('/', s), cwd.size());
        if (e > s) {
            const std::string native(cwd.substr(s, e - s));
            PushName(&p, sjis::FromUtf8(native), native);
        }
    }
    return p;
}

NormalPath NormalisePath(const NormalPath& cwd, std::string_view path) {
    // The names of path, split where a separator is no second byte.
    std::vector<std::string_view> names;
    size_t start = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        if (IsDoubleByteLead(CHAR_RULE_SHIFT_JIS, static_cast<uint8_t>(path[i]))) {
            ++i;
        } else if (IsSeparator(path[i])) {
            names.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    names.push_back(path.substr(start));

    NormalPath p = !path.empty() && IsSeparator(path[0]) ? NormalPath() : cwd;
    for (size_t i = 0; i + 1 < names.size(); ++i) {
        if (names[i].empty() || names[i] == ".") continue;
        if (names[i] == "..") PopName(&p);
        else PushName(&p, names[i], sjis::ToUtf8(names[i]));
    }
    PushName(&p, names.back(), sjis::ToUtf8(names.back()));
    return p;
}

// Whether path lies under the game's folder: its names start with the
// folder's, as spelled, and go on at least to a folder and a file.
bool UnderGameFolder(const NormalPath& game, const NormalPath& path) {
    return path.ends.size() > game.ends.size() + 1 &&
           std::equal(game.native.begin(), game.native.end(), path.native.begin());
}

}  // namespace

NormalPath NormalisePath(std::string_view cwd, std::string_view path) {
    return NormalisePath(CurrentDirPath(cwd), path);
}

bool FindArchive(ArchiveLookup& lookup, const NormalPath& path, const LookupSettings& settings, int* slot,
                 std::string* memberPath) {
    lookup.damaged.clear();
    const NormalPath& game = lookup.cwdPath;
    if (!UnderGameFolder(game, path)) return false;
    // The cache holds an archive below the game's folder (it is emptied when
    // the folder changes).
    const LookupCache& cache = lookup.cache;
    const size_t cached = cache.prefixLength;
    if (cached > 0 && path.text.size() > cached && path.text.compare(0, cached, cache.path, 0, cached) == 0 &&
        path.text[cached] == '/') {
        *slot = FindInTable(lookup, cache.path, cache.slot);
        if (*slot < 0) *slot = AddToTable(lookup, cache.path, cache.diskPath, settings);
        if (*slot < 0) return false;
        *memberPath = path.text.substr(cached + 1);
        return true;
    }

    const std::string extension = settings.extension.empty() ? DEFAULT_EXTENSION : settings.extension;
    const std::string extensionNative = settings.extension.empty() ? DEFAULT_EXTENSION : settings.extensionNative;
    // The folder on disk that holds the next candidate: the game's own first.
    std::string dir = "/";
    for (const std::string& name : game.native) dir += (dir.size() > 1 ? "/" : "") + name;
    // Every folder from the game's own inward is a candidate; the last name
    // is the file itself.
    for (size_t k = game.ends.size(); k + 1 < path.ends.size() && !dir.empty(); ++k) {
        const size_t prefix = path.ends[k];
        const std::string candidate = path.text.substr(0, prefix) + "." + extension;
        *slot = FindInTable(lookup, candidate, -1);
        if (*slot < 0) {
            const std::string disk = Resolve(lookup, dir, path.native[k] + "." + extensionNative);
            if (!disk.empty()) *slot = AddToTable(lookup, candidate, disk, settings);
        }
        if (*slot >= 0) {
            lookup.cache = {candidate, lookup.table.slots[*slot].archive->path, prefix, *slot};
            *memberPath = path.text.substr(prefix + 1);
            return true;
        }
        dir = Resolve(lookup, dir, path.native[k]);
    }
    return false;
}

void ReleaseArchive(ArchiveLookup& lookup, int slot) {
    ArchiveSlot& s = lookup.table.slots[slot];
    if (s.refCount > 0) --s.refCount;
}

void CloseUnusedArchives(ArchiveLookup& lookup) {
    for (ArchiveSlot& s : lookup.table.slots) {
        if (s.archive && s.refCount <= 0) {
            s = ArchiveSlot();
            --lookup.table.count;
        }
    }
}

LookupResult OpenInArchive(ArchiveLookup& lookup, std::string_view cwd, std::string_view path,
                           const LookupSettings& settings, LookupFile* file) {
    int slot;
    std::string member;
    if (lookup.cwd != cwd) {
        lookup.cwd = cwd;
        lookup.cwdPath = CurrentDirPath(cwd);
        lookup.cache = LookupCache();
    }
    if (!FindArchive(lookup, NormalisePath(lookup.cwdPath, path), settings, &slot, &member)) return LOOKUP_NO_ARCHIVE;
    if (!OpenMember(*lookup.table.slots[slot].archive, member, &file->stream)) {
        ReleaseArchive(lookup, slot);
        return LOOKUP_FAILED;
    }
    file->slot = slot;
    return LOOKUP_OPENED;
}

void CloseInArchive(ArchiveLookup& lookup, LookupFile* file) {
    ReleaseArchive(lookup, file->slot);
    file->stream = MemberStream();
}

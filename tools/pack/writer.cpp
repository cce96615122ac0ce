#include "pack/writer.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>

#include "archive/archive.h"
#include "pack/packer.h"

namespace fs = std::filesystem;

namespace {

template <typename T>
void Append(std::string* out, const T& value) {
    out->append(reinterpret_cast<const char*>(&value), sizeof value);
}

void SplitTime(uint64_t t, uint32_t out[2]) {
    out[0] = static_cast<uint32_t>(t);
    out[1] = static_cast<uint32_t>(t >> 32);
}

bool Convert(const std::string& in, const std::string& to, const std::string& from, std::string* out) {
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::string src = in;
    out->assign(in.size() * 4 + 4, '\0');
    char* ip = src.data();
    char* op = out->data();
    size_t il = src.size(), ol = out->size();
    const bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && il == 0;
    iconv_close(cd);
    out->resize(out->size() - ol);
    return ok;
}

std::string CodePageName(uint32_t codePage) { return "CP" + std::to_string(codePage); }

// How far a tree is followed: deeper or larger, it is refused as it is
// listed, before it costs time or memory (a few links can make a tree of
// millions of paths). The game's media are 3 folders deep and some 50 files.
constexpr size_t MAX_DEPTH = 32;
constexpr size_t MAX_ENTRIES = 16384;

// What ReadTree learns of the tree while it lists it, before it reads any
// file.
struct Listing {
    uint32_t codePage;
    uint64_t time;  // FILETIME recorded for every entry
    std::vector<std::string>* inputs;
    std::string root;  // the tree's folder, every link resolved
    uint64_t tables;   // bytes of the header and the tables at most
    uint64_t data;     // bytes of the files
    size_t entries;    // files and folders so far
    std::vector<std::pair<dev_t, ino_t>> walking;  // the folders open, outermost first
};

// The archive's bytes for one member or folder beyond its contents: its
// entry at the largest size of any version and its NameEntry, whose
// upper-case name and stored name each take the name and 1 to 4 zeros.
uint64_t TableBytes(const std::string& name) {
    return sizeof(FileEntry) + sizeof(NameHead) + 2 * (name.size() / 4 * 4 + 4);
}

bool Refuse(const fs::path& path, const std::string& why, std::string* error) {
    *error = "cannot pack " + path.string() + ": " + why;
    return false;
}

const char* KindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "a special file";
}

// What path stands for in *st, found at real (the same entry with every
// folder above it resolved, so that each look costs the same however deep the
// links lead): a file or folder of the tree, or a link followed to one inside
// the tree (the tree's own folder counts, and is refused below as a loop);
// *real then becomes the link's target. False with *error for anything else.
bool StatInTree(const fs::path& path, std::string* real, const Listing& listing, struct stat* st,
                std::string* error) {
    if (lstat(real->c_str(), st) != 0) return Refuse(path, std::strerror(errno), error);
    if (S_ISLNK(st->st_mode)) {
        char* target = realpath(real->c_str(), nullptr);
        if (!target) return Refuse(path, "a link to nothing", error);
        *real = target;
        std::free(target);
        const std::string& root = listing.root;
        const bool inside = *real == root || (real->compare(0, root.size(), root) == 0 && (*real)[root.size()] == '/');
        if (!inside) return Refuse(path, "a link out of the tree, to " + *real, error);
        if (stat(real->c_str(), st) != 0) return Refuse(path, std::strerror(errno), error);
    }
    if (!S_ISREG(st->st_mode) && !S_ISDIR(st->st_mode))
        return Refuse(path, std::string(KindOf(st->st_mode)) + ", neither a file nor a folder", error);
    return true;
}

// Two names of one folder that the game could not tell apart: it finds a
// member by its name without regard to ASCII case.
bool NamesCollide(const fs::path& folder, const std::vector<PackNode>& children, uint32_t codePage,
                  std::string* error) {
    std::map<std::string, const std::string*> seen;
    for (const PackNode& child : children) {
        const auto [it, fresh] = seen.emplace(MakeSearchName(child.name, CharRuleOf(codePage)).upper, &child.name);
        if (fresh) continue;
        std::string a, b;
        CodePageToUtf8(*it->second, codePage, &a);
        CodePageToUtf8(child.name, codePage, &b);
        Refuse(folder, a + " and " + b + " would be one name in the archive, whose names are found without regard to "
                       "ASCII case", error);
        return true;
    }
    return false;
}

// Lists the tree under path (found at real, StatInTree) into node, its
// files' contents not yet read.
bool ListNode(const fs::path& path, std::string real, PackNode* node, Listing* listing, std::string* error) {
    struct stat st;
    if (!StatInTree(path, &real, *listing, &st, error)) return false;
    listing->inputs->push_back(path.string());
    node->createTime = listing->time;
    node->writeTime = listing->time;
    node->directory = S_ISDIR(st.st_mode);
    if (!node->directory) {
        if (static_cast<uint64_t>(st.st_size) > UINT32_MAX) return Refuse(path, "4 GiB or larger", error);
        node->source = real;
        listing->data += static_cast<uint64_t>(st.st_size);
        return true;
    }
    // A link back to a folder that holds it would be followed forever.
    const std::pair<dev_t, ino_t> self{st.st_dev, st.st_ino};
    for (size_t k = 0; k < listing->walking.size(); ++k) {
        if (listing->walking[k] != self) continue;
        fs::path outer = path;
        for (size_t up = listing->walking.size() - k; up > 0; --up) outer = outer.parent_path();
        return Refuse(path, "a link back to " + outer.string() + ", which holds it", error);
    }
    if (listing->walking.size() >= MAX_DEPTH)
        return Refuse(path, "more than " + std::to_string(MAX_DEPTH) + " folders deep", error);
    listing->walking.push_back(self);
    listing->tables += sizeof(DirEntry);
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(real, ec)) {
        const std::string name = e.path().filename().string();
        if (name[0] == '.') continue;
        if (++listing->entries > MAX_ENTRIES)
            return Refuse(path, "more than " + std::to_string(MAX_ENTRIES) + " files and folders in the tree", error);
        // In an archive '\\' separates names: a\\b.txt would stand for b.txt in a.
        if (name.find('\\') != std::string::npos)
            return Refuse(path / name, "a name holding '\\', which separates names in an archive", error);
        PackNode child;
        if (!Utf8ToCodePage(name, listing->codePage, &child.name))
            return Refuse(path / name, "no name in code page " + std::to_string(listing->codePage), error);
        listing->tables += TableBytes(child.name);
        if (!ListNode(path / name, e.path().string(), &child, listing, error)) return false;
        node->children.push_back(std::move(child));
    }
    if (ec) return Refuse(path, ec.message(), error);
    listing->walking.pop_back();
    std::sort(node->children.begin(), node->children.end(),
              [](const PackNode& a, const PackNode& b) { return a.name < b.name; });
    return !NamesCollide(path, node->children, listing->codePage, error);
}

// Reads the contents of the files under node; *size gets what they add up to.
// A file is opened as it was listed: never waiting on what took its place.
bool ReadContents(PackNode* node, uint64_t* size, std::string* error) {
    if (!node->directory) {
        const int fd = open(node->source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat st;
        bool ok = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        char buffer[1 << 16];
        while (ok) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n == 0) break;
            if (n > 0) node->contents.append(buffer, static_cast<size_t>(n));
            else ok = errno == EINTR;
        }
        if (fd >= 0) close(fd);
        if (!ok) return Refuse(node->source, "cannot be read", error);
        *size += node->contents.size();
        return true;
    }
    for (PackNode& child : node->children)
        if (!ReadContents(&child, size, error)) return false;
    return true;
}

}  // namespace

PackNode PackFile(std::string name, std::string contents) {
    PackNode n;
    n.name = std::move(name);
    n.contents = std::move(contents);
    return n;
}

PackNode PackDir(std::string name, std::vector<PackNode> children) {
    PackNode n;
    n.name = std::move(name);
    n.directory = true;
    n.children = std::move(children);
    return n;
}

bool Utf8ToCodePage(const std::string& utf8, uint32_t codePage, std::string* out) {
    return Convert(utf8, CodePageName(codePage), "UTF-8", out);
}

bool CodePageToUtf8(const std::string& text, uint32_t codePage, std::string* out) {
    return Convert(text, "UTF-8", CodePageName(codePage), out);
}

uint64_t FileTimeOf(int64_t unixSeconds) {
    constexpr int64_t EPOCH_DIFFERENCE = 11644473600;  // 1601-01-01 to 1970-01-01 in seconds
    return static_cast<uint64_t>(unixSeconds + EPOCH_DIFFERENCE) * 10000000u;
}

bool ReadTree(const std::string& dir, uint32_t codePage, uint64_t time, PackNode* root,
              std::vector<std::string>* inputs, std::string* error) {
    if (!fs::is_directory(dir)) {
        *error = dir + " is not a folder";
        return false;
    }
    char* real = realpath(dir.c_str(), nullptr);
    if (!real) {
        *error = "cannot read " + dir + ": " + std::strerror(errno);
        return false;
    }
    Listing listing{codePage, time, inputs, real, sizeof(ArchiveHeader), 0, 0, {}};
    std::free(real);
    if (!ListNode(dir, listing.root, root, &listing, error)) return false;
    // Every offset in an archive is 32-bit, so the data area and the tables
    // after it must end within 4 GiB. Members that pack may end sooner, but a
    // tree this large is not read into memory on that chance. The check is
    // made again with what was read, in case a file grew meanwhile.
    const auto fits = [&](uint64_t data) {
        if (listing.tables + data <= UINT32_MAX) return true;
        *error = "cannot pack " + dir +
                 ": its files and tables come to 4 GiB or more, past an archive's 32-bit offsets";
        return false;
    };
    uint64_t read = 0;
    return fits(listing.data) && ReadContents(root, &read, error) && fits(read);
}

std::string WriteArchive(const PackNode& root, const PackOptions& options) {
    const int version = options.version;
    const size_t headerSize = version >= 4 ? sizeof(ArchiveHeader) : ARCHIVE_HEADER_SIZE_V0;
    const size_t entrySize = version >= 2 ? sizeof(FileEntry) : FILE_ENTRY_SIZE_V0;
    const CharRule rule = version >= 4 ? CharRuleOf(options.codePage) : CHAR_RULE_SHIFT_JIS;
    const WorkingKey key = options.key == PACK_KEY_FALLBACK ? FallbackKey()
                           : options.key == PACK_KEY_NONE   ? DeriveWorkingKey(nullptr)
                                                            : DeriveWorkingKey(&options.keyString);

    // Directories in breadth-first order, so that each one's entries lie
    // together in the file table.
    std::string archive(headerSize, '\0');
    std::string names, files, dirs;
    struct Pending {
        const PackNode* node;
        uint32_t selfEntry;  // its FileEntry offset; ARCHIVE_NO_PARENT for the root
        uint32_t parent;
    };
    std::deque<Pending> queue = {{&root, ARCHIVE_NO_PARENT, ARCHIVE_NO_PARENT}};
    uint32_t nextDir = sizeof(DirEntry);
    while (!queue.empty()) {
        const Pending d = queue.front();
        queue.pop_front();
        const auto dirOffset = static_cast<uint32_t>(dirs.size());
        const DirEntry entry{d.selfEntry, d.parent, static_cast<uint32_t>(d.node->children.size()),
                             static_cast<uint32_t>(files.size())};
        Append(&dirs, entry);
        for (const PackNode& child : d.node->children) {
            FileEntry f{};
            f.nameOffset = static_cast<uint32_t>(names.size());
            const SearchName upper = MakeSearchName(child.name, rule);
            Append(&names, NameHead{upper.units, upper.parity});
            names += upper.upper;
            names += child.name;
            names.append(4 - child.name.size() % 4, '\0');  // its zero, then to a 4-byte boundary
            SplitTime(child.createTime, f.createTime);
            SplitTime(child.writeTime, f.reservedTime);
            SplitTime(child.writeTime, f.writeTime);
            f.storedSize = ARCHIVE_NOT_PACKED;
            if (child.directory) {
                f.attributes = ARCHIVE_DIRECTORY;
                f.dataOffset = nextDir;
                nextDir += sizeof(DirEntry);
                queue.push_back({&child, static_cast<uint32_t>(files.size()), dirOffset});
            } else {
                f.attributes = 0x20;  // archive bit, as a file copied from Windows has
                f.dataOffset = static_cast<uint32_t>(archive.size() - headerSize);
                f.dataSize = static_cast<uint32_t>(child.contents.size());
                std::string stored = child.contents;
                if (version >= 2 && !options.store && !stored.empty()) {
                    const std::vector<uint8_t> block =
                        PackBlock(reinterpret_cast<const uint8_t*>(stored.data()), stored.size());
                    if (block.size() < stored.size()) {
                        stored.assign(block.begin(), block.end());
                        f.storedSize = static_cast<uint32_t>(stored.size());
                    }
                }
                ApplyKey(key, reinterpret_cast<uint8_t*>(stored.data()), stored.size(),
                         version == 5 ? f.dataSize : archive.size());
                archive += stored;
            }
            files.append(reinterpret_cast<const char*>(&f), entrySize);
        }
    }

    ArchiveHeader h{};
    h.magic[0] = 'D';
    h.magic[1] = 'X';
    h.version = static_cast<uint16_t>(version);
    h.dataAreaOffset = static_cast<uint32_t>(headerSize);
    h.tableOffset = static_cast<uint32_t>(archive.size());
    h.fileTableOffset = static_cast<uint32_t>(names.size());
    h.dirTableOffset = static_cast<uint32_t>(names.size() + files.size());
    h.tableSize = static_cast<uint32_t>(names.size() + files.size() + dirs.size());
    h.codePage = version >= 4 ? options.codePage : 0;
    std::string table = names + files + dirs;
    ApplyKey(key, reinterpret_cast<uint8_t*>(table.data()), table.size(), version == 5 ? 0 : h.tableOffset);
    archive += table;
    std::memcpy(archive.data(), &h, headerSize);
    ApplyKey(key, reinterpret_cast<uint8_t*>(archive.data()), headerSize, 0);
    return archive;
}

#include "pack/writer.h"

#include <iconv.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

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

// What ReadTree learns of the tree while it lists it, before it reads any
// file.
struct Listing {
    uint32_t codePage;
    uint64_t time;  // FILETIME recorded for every entry
    std::vector<std::string>* inputs;
    uint64_t tables;  // bytes of the header and the tables at most
    uint64_t data;    // bytes of the files
    std::vector<std::pair<dev_t, ino_t>> walking;  // the folders open, outermost first
};

// The archive's bytes for one member or folder beyond its contents: its
// entry at the largest size of any version and its NameEntry, whose
// upper-case name and stored name each take the name and 1 to 4 zeros.
uint64_t TableBytes(const std::string& name) {
    return sizeof(FileEntry) + sizeof(NameHead) + 2 * (name.size() / 4 * 4 + 4);
}

// Lists the tree under path into node, its files' contents not yet read.
bool ListNode(const fs::path& path, PackNode* node, Listing* listing, std::string* error) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        *error = "cannot read " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    listing->inputs->push_back(path.string());
    node->createTime = listing->time;
    node->writeTime = listing->time;
    node->directory = S_ISDIR(st.st_mode);
    if (!node->directory) {
        if (static_cast<uint64_t>(st.st_size) > UINT32_MAX) {
            *error = "cannot pack " + path.string() + ": 4 GiB or larger";
            return false;
        }
        node->source = path.string();
        listing->data += static_cast<uint64_t>(st.st_size);
        return true;
    }
    // A link back to a folder that holds it would be followed forever.
    const std::pair<dev_t, ino_t> self{st.st_dev, st.st_ino};
    for (size_t k = 0; k < listing->walking.size(); ++k) {
        if (listing->walking[k] != self) continue;
        fs::path outer = path;
        for (size_t up = listing->walking.size() - k; up > 0; --up) outer = outer.parent_path();
        *error = "cannot pack " + path.string() + ": a link back to " + outer.string() + ", which holds it";
        return false;
    }
    listing->walking.push_back(self);
    listing->tables += sizeof(DirEntry);
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(path, ec)) {
        const std::string name = e.path().filename().string();
        if (name[0] == '.' || !(e.is_directory(ec) || e.is_regular_file(ec))) continue;
        PackNode child;
        if (!Utf8ToCodePage(name, listing->codePage, &child.name)) {
            *error = "cannot name " + e.path().string() + " in code page " + std::to_string(listing->codePage);
            return false;
        }
        listing->tables += TableBytes(child.name);
        if (!ListNode(e.path(), &child, listing, error)) return false;
        node->children.push_back(std::move(child));
    }
    if (ec) {
        *error = "cannot read " + path.string() + ": " + ec.message();
        return false;
    }
    listing->walking.pop_back();
    std::sort(node->children.begin(), node->children.end(),
              [](const PackNode& a, const PackNode& b) { return a.name < b.name; });
    return true;
}

// Reads the contents of the files under node; *size gets what they add up to.
bool ReadContents(PackNode* node, uint64_t* size, std::string* error) {
    if (!node->directory) {
        std::ifstream in(node->source, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        if (!in) {
            *error = "cannot read " + node->source;
            return false;
        }
        node->contents = std::move(bytes).str();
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
    Listing listing{codePage, time, inputs, sizeof(ArchiveHeader), 0, {}};
    if (!ListNode(dir, root, &listing, error)) return false;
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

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

uint64_t FileTime(const timespec& t) {
    constexpr uint64_t EPOCH_DIFFERENCE = 11644473600ull;  // 1601-01-01 to 1970-01-01 in seconds
    return (static_cast<uint64_t>(t.tv_sec) + EPOCH_DIFFERENCE) * 10000000ull +
           static_cast<uint64_t>(t.tv_nsec) / 100;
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

bool ReadNode(const fs::path& path, uint32_t codePage, PackNode* node, std::vector<std::string>* inputs,
              std::string* error) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        *error = "cannot read " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    inputs->push_back(path.string());
    node->createTime = FileTime(st.st_ctim);
    node->writeTime = FileTime(st.st_mtim);
    node->directory = S_ISDIR(st.st_mode);
    if (!node->directory) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        if (!in || static_cast<uint64_t>(st.st_size) > UINT32_MAX) {
            *error = "cannot read " + path.string() + (in ? ": 4 GiB or larger" : "");
            return false;
        }
        node->contents = std::move(bytes).str();
        return true;
    }
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(path, ec)) {
        const std::string name = e.path().filename().string();
        if (name[0] == '.' || !(e.is_directory(ec) || e.is_regular_file(ec))) continue;
        PackNode child;
        if (!Utf8ToCodePage(name, codePage, &child.name)) {
            *error = "cannot name " + e.path().string() + " in code page " + std::to_string(codePage);
            return false;
        }
        if (!ReadNode(e.path(), codePage, &child, inputs, error)) return false;
        node->children.push_back(std::move(child));
    }
    if (ec) {
        *error = "cannot read " + path.string() + ": " + ec.message();
        return false;
    }
    std::sort(node->children.begin(), node->children.end(),
              [](const PackNode& a, const PackNode& b) { return a.name < b.name; });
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

bool ReadTree(const std::string& dir, uint32_t codePage, PackNode* root, std::vector<std::string>* inputs,
              std::string* error) {
    if (!fs::is_directory(dir)) {
        *error = dir + " is not a folder";
        return false;
    }
    return ReadNode(dir, codePage, root, inputs, error);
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

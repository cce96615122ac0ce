// potemaru-pack: makes the game's media archives and looks into them.
//
//   potemaru-pack create OUT DIR [--version 0-5] [KEY] [--store] [--code-page N]
//                               [--depfile FILE]
//   potemaru-pack list ARCHIVE [KEY]
//   potemaru-pack cat ARCHIVE MEMBER [KEY]
//   potemaru-pack --help
//
// KEY is --key STRING, --no-key or --fallback-key; without one the build's
// key string is used, as the game does. create stores the tree under DIR
// (names starting with '.' left out), packing each file where that makes it
// smaller (--store: never); --depfile writes a make rule naming every input.
// Every entry records one time, so that the same tree always gives the same
// bytes: SOURCE_DATE_EPOCH when it is set, else 1980-01-01 00:00 UTC.
// list and cat read through the game's own reader, which tries the fallback
// key by itself. Exit status 0, 1 on failure, 2 on a wrong command line.
#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "pack/writer.h"

#ifndef POTEMARU_ARCHIVE_KEY
#error "POTEMARU_ARCHIVE_KEY is a build setting"
#endif

namespace {

const char USAGE[] =
    "usage: potemaru-pack create OUT DIR [--version 0-5] [KEY] [--store] [--code-page N] [--depfile FILE]\n"
    "       potemaru-pack list ARCHIVE [KEY]\n"
    "       potemaru-pack cat ARCHIVE MEMBER [KEY]\n"
    "       potemaru-pack --help\n"
    "KEY: --key STRING | --no-key | --fallback-key (default: the build's key)\n";

struct Command {
    std::vector<std::string> args;  // the command's words, options taken out
    PackOptions options;
    bool codePageSet = false;
    std::string depfile;
};

int Fail(const std::string& message) {
    std::fprintf(stderr, "potemaru-pack: %s\n", message.c_str());
    return 1;
}

int Usage(const std::string& message) {
    std::fprintf(stderr, "potemaru-pack: %s\n%s", message.c_str(), USAGE);
    return 2;
}

bool ParseNumber(const std::string& text, long low, long high, long* value) {
    char* end = nullptr;
    errno = 0;
    *value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && errno == 0 && *value >= low && *value <= high;
}

// Takes the options out of argv, leaving the command and its words in
// c->args; false with *error on a bad option, true with *help on --help.
bool ParseCommand(int argc, char** argv, Command* c, bool* help, std::string* error) {
    enum { OPT_KEY = 256, OPT_NO_KEY, OPT_FALLBACK_KEY, OPT_VERSION, OPT_CODE_PAGE, OPT_STORE, OPT_DEPFILE, OPT_HELP };
    const option options[] = {
        {"key", required_argument, nullptr, OPT_KEY},
        {"no-key", no_argument, nullptr, OPT_NO_KEY},
        {"fallback-key", no_argument, nullptr, OPT_FALLBACK_KEY},
        {"version", required_argument, nullptr, OPT_VERSION},
        {"code-page", required_argument, nullptr, OPT_CODE_PAGE},
        {"store", no_argument, nullptr, OPT_STORE},
        {"depfile", required_argument, nullptr, OPT_DEPFILE},
        {"help", no_argument, nullptr, OPT_HELP},
        {nullptr, 0, nullptr, 0},
    };
    c->options.keyString = POTEMARU_ARCHIVE_KEY;
    int keys = 0;
    opterr = 0;  // the errors below say it in our words
    for (int o; (o = getopt_long(argc, argv, "", options, nullptr)) != -1;) {
        long n;
        switch (o) {
            case OPT_KEY:
                c->options.key = PACK_KEY_STRING;
                c->options.keyString = optarg;
                ++keys;
                break;
            case OPT_NO_KEY:
            case OPT_FALLBACK_KEY:
                c->options.key = o == OPT_NO_KEY ? PACK_KEY_NONE : PACK_KEY_FALLBACK;
                ++keys;
                break;
            case OPT_VERSION:
                if (!ParseNumber(optarg, 0, ARCHIVE_MAX_VERSION, &n)) {
                    *error = "--version takes 0 to 5";
                    return false;
                }
                c->options.version = static_cast<int>(n);
                break;
            case OPT_CODE_PAGE:
                if (!ParseNumber(optarg, 1, 65535, &n)) {
                    *error = "--code-page takes a Windows code page number";
                    return false;
                }
                c->options.codePage = static_cast<uint32_t>(n);
                c->codePageSet = true;
                break;
            case OPT_STORE: c->options.store = true; break;
            case OPT_DEPFILE: c->depfile = optarg; break;
            case OPT_HELP: *help = true; return true;
            default:
                // A short option may stand in a cluster: only its letter is known.
                *error = "unknown option or missing value: " +
                         (optopt > 0 && optopt < OPT_KEY ? std::string{'-', static_cast<char>(optopt)}
                                                          : std::string(argv[optind - 1]));
                return false;
        }
    }
    c->args.assign(argv + optind, argv + argc);
    if (keys > 1) *error = "give one of --key, --no-key and --fallback-key";
    return keys <= 1;
}

// Writes bytes to path through a temporary file beside it, created
// exclusively (never over a file or a link of its name) and renamed into
// place, so that a failure leaves no half-written file behind and nothing
// but path itself is changed: a link at path is replaced, never followed.
bool WriteFile(const std::string& path, const std::string& bytes, std::string* error) {
    const size_t slash = path.rfind('/');
    std::string temp = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // The permissions any new file gets: 0666 less the umask.
    const mode_t mask = umask(0);
    umask(mask);
    size_t done = 0;
    bool ok = fchmod(fd, 0666 & ~mask) == 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) done += static_cast<size_t>(n);
        else ok = n < 0 && errno == EINTR;
    }
    ok = close(fd) == 0 && ok && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        unlink(temp.c_str());
    }
    return ok;
}

// A make rule: OUT depends on every input (spaces escaped).
std::string DepRule(const std::string& out, const std::vector<std::string>& inputs) {
    auto escape = [](const std::string& s) {
        std::string e;
        for (char c : s) {
            if (c == ' ' || c == '#') e += '\\';
            if (c == '$') e += '$';
            e += c;
        }
        return e;
    };
    std::string rule = escape(out) + ":";
    for (const std::string& in : inputs) rule += " \\\n  " + escape(in);
    return rule + "\n";
}

// The time every entry records, in seconds since 1970: SOURCE_DATE_EPOCH
// when it is set, else the start of 1980, the earliest time every archive
// tool and file system can show. False when the variable is not a number of
// seconds up to the end of the year 9999.
bool RecordedTime(int64_t* seconds) {
    constexpr int64_t DEFAULT_TIME = 315532800;  // 1980-01-01 00:00:00 UTC
    constexpr long LAST_TIME = 253402300799;     // 9999-12-31 23:59:59 UTC
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    long value = DEFAULT_TIME;
    if (epoch != nullptr && !ParseNumber(epoch, 0, LAST_TIME, &value)) return false;
    *seconds = value;
    return true;
}

int Create(const Command& c) {
    if (c.args.size() != 2) return Usage("create takes OUT and DIR");
    if (c.codePageSet && c.options.version < 4 && c.options.codePage != 932)
        return Usage("--code-page other than 932 needs version 4 or 5");
    int64_t time;
    if (!RecordedTime(&time)) return Fail("SOURCE_DATE_EPOCH is not a number of seconds since 1970");
    PackNode root;
    std::vector<std::string> inputs;
    std::string error;
    if (!ReadTree(c.args[1], c.options.codePage, FileTimeOf(time), &root, &inputs, &error)) return Fail(error);
    if (!WriteFile(c.args[0], WriteArchive(root, c.options), &error)) return Fail(error);
    if (!c.depfile.empty() && !WriteFile(c.depfile, DepRule(c.args[0], inputs), &error)) return Fail(error);
    return 0;
}

std::unique_ptr<Archive> Open(const Command& c, std::string* error) {
    const std::string& path = c.args[0];
    const std::string* key = c.options.key == PACK_KEY_STRING ? &c.options.keyString : nullptr;
    ArchiveError why;
    std::unique_ptr<Archive> a = OpenArchive(path, key, &why);
    switch (why) {
        case ARCHIVE_OK: break;
        case ARCHIVE_UNREADABLE: *error = "cannot read " + path; break;
        case ARCHIVE_NOT_DX: *error = path + ": not an archive, or written with another key"; break;
        case ARCHIVE_TOO_NEW: *error = path + ": archive version above 5"; break;
        case ARCHIVE_DAMAGED: *error = path + ": damaged archive"; break;
    }
    return a;
}

uint32_t NameCodePage(const Archive& a) { return a.header.version >= 4 ? a.header.codePage : 932; }

// A path as list prints it: control characters (C0, DEL, and C1 in UTF-8)
// as \xNN, so that a name cannot drive the terminal; so are all bytes from
// 0x80 of a name that is not text in the archive's code page. Backslashes
// separate names in an archive and are printed as '/', so a backslash in
// the output always begins an escape.
std::string Printable(const std::string& path, bool utf8) {
    std::string out;
    for (size_t k = 0; k < path.size(); ++k) {
        const auto b = static_cast<uint8_t>(path[k]);
        const auto next = static_cast<uint8_t>(k + 1 < path.size() ? path[k + 1] : 0);
        const bool c1 = utf8 && b == 0xC2 && next >= 0x80 && next < 0xA0;
        const int escaped = c1 ? 2 : b < 0x20 || b == 0x7F || (!utf8 && b >= 0x80) ? 1 : 0;
        if (escaped == 0) {
            out += path[k];
            continue;
        }
        for (int e = 0; e < escaped; ++e) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<uint8_t>(path[k + e]));
            out += hex;
        }
        k += escaped - 1;
    }
    return out;
}

int List(const Command& c) {
    if (c.args.size() != 1) return Usage("list takes ARCHIVE");
    std::string error;
    std::unique_ptr<Archive> a = Open(c, &error);
    if (!a) return Fail(error);
    std::vector<MemberInfo> files;
    if (!ListMembers(*a, &files)) return Fail(c.args[0] + ": damaged archive (its tables)");
    for (const MemberInfo& f : files) {
        std::string name;
        const bool utf8 = CodePageToUtf8(f.path, NameCodePage(*a), &name);
        if (!utf8) name = f.path;
        for (char& ch : name)
            if (ch == '\\') ch = '/';
        const bool packed = a->header.version >= 2 && f.entry.storedSize != ARCHIVE_NOT_PACKED;
        const std::string stored = packed ? std::to_string(f.entry.storedSize) : "stored";
        std::printf("%10u %10s  %s\n", f.entry.dataSize, stored.c_str(), Printable(name, utf8).c_str());
    }
    return 0;
}

int Cat(const Command& c) {
    if (c.args.size() != 2) return Usage("cat takes ARCHIVE and MEMBER");
    std::string error;
    std::unique_ptr<Archive> a = Open(c, &error);
    if (!a) return Fail(error);
    std::string member;
    if (!Utf8ToCodePage(c.args[1], NameCodePage(*a), &member)) member = c.args[1];
    FileEntry entry;
    MemberStream stream;
    if (!FindMember(*a, member, &entry)) return Fail(c.args[0] + ": no member " + c.args[1]);
    if (!OpenMember(*a, member, &stream)) return Fail(c.args[0] + ": member " + c.args[1] + " is damaged");
    std::vector<char> buffer(1 << 16);
    for (size_t n; (n = ReadMember(stream, buffer.data(), buffer.size())) > 0;)
        if (std::fwrite(buffer.data(), 1, n, stdout) != n) return Fail("cannot write to standard output");
    if (stream.position != entry.dataSize) return Fail(c.args[0] + ": member " + c.args[1] + " is damaged");
    return std::fflush(stdout) == 0 ? 0 : Fail("cannot write to standard output");
}

}  // namespace

int main(int argc, char** argv) {
    Command c;
    bool help = false;
    std::string error;
    if (!ParseCommand(argc, argv, &c, &help, &error)) return Usage(error);
    if (help) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (c.args.empty()) return Usage("no command");
    const std::string command = c.args.front();
    c.args.erase(c.args.begin());
    if (command == "create") return Create(c);
    if (command == "list") return List(c);
    if (command == "cat") return Cat(c);
    return Usage("unknown command " + command);
}

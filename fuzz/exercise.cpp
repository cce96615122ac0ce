/*
 * Takes one archive through open, listing, member reads and path lookups, tallying the outcome in
 * an ArchiveRun that keeps its defaults when the archive is refused.
 */
#include "exercise.h"

#include <vector>

#include "archive/archive.h"

ArchiveRun ExerciseArchive(const std::string& path) {
    ArchiveRun run;
    const std::string key = "w3pqaz6m";
    const std::unique_ptr<Archive> a = OpenArchive(path, &key);
    if (!a) return run;
    run.opened = true;
    std::vector<MemberInfo> files;
    run.listed = ListMembers(*a, &files);
    for (const MemberInfo& f : files) {
        MemberStream s;
        if (!OpenMember(*a, f.path, &s)) continue;
        char buffer[4096];
        size_t total = 0;
        for (size_t n; (n = ReadMember(s, buffer, sizeof buffer)) > 0;) total += n;
        SeekMember(s, -7, 2);
        ReadMember(s, buffer, 5);
        // The short read after the seek stays out of total.
        if (total == f.entry.dataSize) ++run.members;
    }
    FileEntry e;
    // The results are ignored; 0x83 0x5C is one Shift-JIS character whose second byte equals a
    // backslash.
    for (const char* odd : {"", "/", "a/b/c/d/e/f/g", "\\\\", "\x83\x5C/x"}) FindMember(*a, odd, &e);
    return run;
}

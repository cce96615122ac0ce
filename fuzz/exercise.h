// Drives the archive reader through everything an archive offers: shared by
// the fuzz target that opens archives and the regression test that runs the
// corpus of damaged archives.
#pragma once

#include <cstddef>
#include <string>

struct ArchiveRun {
    bool opened = false;
    bool listed = false;  // its tables walk as a tree
    size_t members = 0;   // members that opened and read whole
};

// Opens the archive at path with the game's key, lists it, and opens and
// reads every member listed, in pieces and after seeks.
ArchiveRun ExerciseArchive(const std::string& path);

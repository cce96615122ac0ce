// The player's files: data.dat, Slot.txt and the screenshots. Paths are the
// game's (Shift-JIS, '\' or '/'), relative to the working directory.
#pragma once

#include <cstddef>
#include <cstdio>

// Opens a regular file for binary reading without ever waiting on it: a
// folder, a FIFO, a socket or a device is refused. Null on failure, with
// errno ENOENT when nothing (or a link to nothing) stands at the name, and
// FileError() saying why.
FILE* OpenFileToRead(const char* path);
// Writes size bytes as the file at path, whole or not at all: under a
// temporary name in the same folder, flushed to the disk, then renamed into
// place, so a kill at any moment leaves the old file or the whole new one.
// replace 0 never takes a name in use (a link included); 1 replaces the file
// (through a link, the file it leads to). 0, or -1 with FileError().
int SaveFile(const char* path, const void* bytes, size_t size, int replace);
// Removes the temporary files that writes cut short left in the folder.
// Returns how many.
int RemoveUnfinishedFiles(const char* folder);
// Why the last OpenFileToRead, SaveFile or SaveScreenRegionToPng (lib.h)
// failed, as one line of UTF-8 text.
const char* FileError();

// The player's files: data.dat, Slot.txt, Sound.txt, Seats.txt and the
// screenshots. Paths are the game's (Shift-JIS, '\' or '/'), relative to the
// working directory. The game writes only regular files in its own folders:
// never through a link, neither at the file's name nor at a folder's.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// The most a settings file of the player's holds: the game writes some
// hundred bytes; a larger one is damaged.
constexpr size_t PLAYER_FILE_LIMIT = 64 * 1024;

// Opens a regular file for binary reading without ever waiting on it: a
// folder, a FIFO, a socket or a device is refused. Null on failure, with
// errno ENOENT when nothing (or a link to nothing) stands at the name, and
// FileError() saying why.
FILE* OpenFileToRead(const char* path);
// Reads the regular file at path whole into *bytes when it holds at most
// limit bytes, which is checked before anything is read. 0; -1 with
// FileError() and errno (ENOENT when nothing, or a link to nothing, stands
// at the name; EFBIG when the file is larger).
int ReadSmallFile(const char* path, size_t limit, std::string* bytes);
// Writes size bytes as the file at path, whole or not at all: under a
// temporary name in the same folder, created exclusively, flushed to the
// disk, then renamed into place, so a kill at any moment leaves the old file
// or the whole new one. replace 0 never takes a name in use; 1 replaces a
// regular file. Anything else at the name (a link, a folder, a device) and a
// link at a folder's name are refused, and the temporary file is removed on
// every failure. 0, or -1 with FileError().
int SaveFile(const char* path, const void* bytes, size_t size, int replace);
// Removes the temporary files that writes cut short left in the folder.
// Returns how many.
int RemoveUnfinishedFiles(const char* folder);
// Why the last OpenFileToRead, ReadSmallFile, SaveFile or SaveScreenRegionToPng (lib.h)
// failed, as one line of UTF-8 text.
const char* FileError();

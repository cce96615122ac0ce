// The library's one file access: every picture and sound the library loads is
// opened here, so that the archive lookup decides where its bytes come from.
// A loader opens its file, reads it whole and closes it within the load call.
#pragma once

#include <cstddef>
#include <cstdint>

struct MediaFile;

// Opens a game path (Shift-JIS, '\' or '/' separators): a member, or a
// regular plain file (never waiting on a FIFO). nullptr on failure; the path
// is then named on stderr with the reason, once a run.
MediaFile* MediaOpen(const char* path);
// Reads up to count elements of elementSize bytes; returns the number of
// whole elements read. An elementSize of 0 reads nothing. A plain file gives
// whole elements only and leaves the position after the last of them; a
// member copies and consumes a trailing partial element without counting it.
size_t MediaRead(void* buffer, size_t elementSize, size_t count, MediaFile* file);
// origin 0: from the start, 1: from the current position, 2: from the end.
// A member clamps the target to its bytes; a plain file refuses a target
// before its start (-1) and takes one past its end.
int MediaSeek(MediaFile* file, int64_t offset, int origin);
int64_t MediaTell(MediaFile* file);
// -1 once a read has found nothing left to read (until a seek or a read
// that finds something), else 0.
int MediaEof(MediaFile* file);
void MediaClose(MediaFile* file);

// The library's one file access: every picture and sound the library loads is
// opened here, so that the archive lookup decides where its bytes come from.
// A loader opens its file, reads it whole and closes it within the load call.
#pragma once

#include <cstddef>
#include <cstdint>

struct MediaFile;

// Opens a game path (Shift-JIS, '\' or '/' separators). nullptr on failure.
MediaFile* MediaOpen(const char* path);
// Reads up to count elements of elementSize bytes; returns the number of
// whole elements read. An elementSize of 0 reads nothing.
size_t MediaRead(void* buffer, size_t elementSize, size_t count, MediaFile* file);
// origin 0: from the start, 1: from the current position, 2: from the end.
int MediaSeek(MediaFile* file, int64_t offset, int origin);
int64_t MediaTell(MediaFile* file);
// Nonzero once a read has found nothing left to read.
int MediaEof(MediaFile* file);
void MediaClose(MediaFile* file);

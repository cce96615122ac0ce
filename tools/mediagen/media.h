// The game's media set: every file the game loads, and how each is made.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace mediagen {

struct MediaFile {
    std::string path;  // under media/, with '/' separators
    // Writes the file at the given full path; false with the reason on
    // failure. A line about the file, for --verbose, goes to note.
    std::function<bool(const std::string& file, std::string* note, std::string* error)> make;
};

std::vector<MediaFile> Pictures();
std::vector<MediaFile> Effects();
std::vector<MediaFile> Music();

}  // namespace mediagen

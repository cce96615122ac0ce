// The game's media set: every file the game loads (src/media/files.h), and
// how each is made.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "media/files.h"

namespace mediagen {

// A path of the game's list under media/, with '/' separators:
// "media\\se\\x.wav" gives "se/x.wav".
inline std::string UnderMedia(const char* gamePath) {
    std::string path = std::string(gamePath).substr(std::char_traits<char>::length("media\\"));
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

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

// PNG files in and out of the compositor: picture_png.cpp reads and writes
// them with libpng; picture_web.cpp, for the browser, with our own PNG code
// around the browser's inflater. Both give the same pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace picture {

// The pictures the library takes: at most this wide and high.
constexpr int MAX_SIDE = 16384;

// A PNG file's pixels as 8-bit RGBA rows, without gaps. false when the bytes
// are not a picture we read or are damaged.
bool DecodePng(const std::vector<uint8_t>& bytes, int* width, int* height, std::vector<uint8_t>* rgba);

// 8-bit RGB rows, without gaps, as a PNG file. false with *error set.
bool EncodePngRgb(const uint8_t* rgb, int width, int height, std::vector<uint8_t>* png, std::string* error);

}  // namespace picture

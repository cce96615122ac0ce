// Pictures for the tests: PNG files written from pixels and read back.
#pragma once

#include <png.h>

#include <string>
#include <vector>

struct PngPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // row by row, in the format asked for; empty when unreadable
};

// Writes pixels of the libpng format (PNG_FORMAT_RGB, RGBA, GA, a colour-map
// format with its colormap of colormapEntries entries). false on failure.
bool WritePng(const std::string& path, int width, int height, png_uint_32 format, const void* pixels,
              const void* colormap = nullptr, int colormapEntries = 0);

// A picture of width by height pixels all of one colour, in format.
bool WriteSolidPng(const std::string& path, int width, int height, png_uint_32 format, const uint8_t* pixel);

// The picture at path in format.
PngPicture ReadPng(const std::string& path, png_uint_32 format);

// Where text stands on a black 640 by 480 RGB frame: the box around the
// pixels that are not black in rows top..bottom, and how many of them are
// the red of the text edge.
struct InkBox {
    int left = 640, right = -1, top = 480, bottom = -1;
    int red = 0;
};
InkBox InkIn(const std::vector<uint8_t>& rgb, int top, int bottom);

/*
 * Writes and reads PNG files through libpng's simplified API, and measures what is drawn on a
 * black frame. The writers share Header, and WriteSolidPng builds its pixels and hands them to
 * WritePng. Failure is reported by false or by empty pixels, not by an exception.
 */
#include "support/png.h"

#include <algorithm>
#include <cstring>

namespace {

// Zeroed first because libpng expects a cleared structure with only its version set.
png_image Header(int width, int height, png_uint_32 format) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(width);
    img.height = static_cast<png_uint_32>(height);
    img.format = format;
    return img;
}

}  // namespace

bool WritePng(const std::string& path, int width, int height, png_uint_32 format, const void* pixels,
              const void* colormap, int colormapEntries) {
    png_image img = Header(width, height, format);
    img.colormap_entries = static_cast<png_uint_32>(colormapEntries);
    return png_image_write_to_file(&img, path.c_str(), 0, pixels, 0, colormap) != 0;
}

bool WriteSolidPng(const std::string& path, int width, int height, png_uint_32 format, const uint8_t* pixel) {
    // In a colour-map format the pixel is the single map entry, and the picture is all index 0.
    if (format & PNG_FORMAT_FLAG_COLORMAP) {
        const std::vector<uint8_t> indexes(static_cast<size_t>(width) * height, 0);
        return WritePng(path, width, height, format, indexes.data(), pixel, 1);
    }
    const size_t channels = PNG_IMAGE_PIXEL_CHANNELS(format);
    std::vector<uint8_t> pixels;
    for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), pixel, pixel + channels);
    return WritePng(path, width, height, format, pixels.data());
}

PngPicture ReadPng(const std::string& path, png_uint_32 format) {
    PngPicture picture;
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return picture;
    // The format goes in after the header is read and before the size is worked out, since
    // PNG_IMAGE_SIZE depends on it. If the read then fails, width and height stay set, so only
    // empty pixels show the failure.
    img.format = format;
    picture.width = static_cast<int>(img.width);
    picture.height = static_cast<int>(img.height);
    picture.pixels.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, picture.pixels.data(), 0, nullptr)) picture.pixels.clear();
    return picture;
}

InkBox InkIn(const std::vector<uint8_t>& rgb, int top, int bottom) {
    InkBox box;
    for (int y = top; y <= bottom; ++y)
        for (int x = 0; x < 640; ++x) {
            // Rows are packed without padding, three bytes a pixel: x 2 in row 1 starts at (640 +
            // 2) * 3 = 1926. rgb must reach through row bottom, which is included.
            const uint8_t* p = &rgb[(static_cast<size_t>(y) * 640 + x) * 3];
            if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y);
            if (p[0] >= 248 && p[1] <= 8 && p[2] <= 8) ++box.red;
        }
    return box;
}

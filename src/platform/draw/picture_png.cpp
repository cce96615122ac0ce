// PNG files through libpng's simplified interface.
#include <png.h>

#include <cstdint>
#include <cstring>

#include "platform/draw/picture.h"

namespace picture {

bool DecodePng(const std::vector<uint8_t>& bytes, int* width, int* height, std::vector<uint8_t>* rgba) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return false;
    png.format = PNG_FORMAT_RGBA;
    // No picture is larger than its bytes can make: deflate makes at most
    // 1032 bytes of one, and a pixel takes at least a bit (a 1-bit picture
    // grows 32 times as RGBA). A header claiming more is refused before the
    // picture's memory is set aside.
    constexpr uint64_t MAX_GROWTH = 1032 * 32;
    if (png.width == 0 || png.height == 0 || png.width > MAX_SIDE || png.height > MAX_SIDE ||
        uint64_t{PNG_IMAGE_SIZE(png)} > bytes.size() * MAX_GROWTH) {
        png_image_free(&png);
        return false;
    }
    rgba->resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgba->data(), 0, nullptr)) {
        png_image_free(&png);
        return false;
    }
    *width = static_cast<int>(png.width);
    *height = static_cast<int>(png.height);
    return true;
}

bool EncodePngRgb(const uint8_t* rgb, int width, int height, std::vector<uint8_t>* out, std::string* error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    png.format = PNG_FORMAT_RGB;
    // Unfiltered rows at a lower zlib level: a screen of the game's flat
    // colours packs smaller so than with libpng's per-row choice of filters,
    // and four times faster, so F5 fits in a frame.
    png.flags = PNG_IMAGE_FLAG_FAST;
    out->resize(PNG_IMAGE_PNG_SIZE_MAX(png));
    png_alloc_size_t size = out->size();
    if (!png_image_write_to_memory(&png, out->data(), &size, 0, rgb, 0, nullptr)) {
        *error = png.message;
        return false;
    }
    out->resize(size);
    return true;
}

}  // namespace picture

// potemaru-icon: writes the program's icon at one size as a PNG file, for the
// desktop's icon theme. The build calls it for every size it installs.
//
//   potemaru-icon SIZE FILE
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/draw/icon.h"

int main(int argc, char** argv) {
    char* end = nullptr;
    errno = 0;
    const long size = argc == 3 ? std::strtol(argv[1], &end, 10) : 0;
    if (argc != 3 || errno != 0 || *end != '\0' || size < 16 || size > 1024) {
        std::fprintf(stderr, "usage: potemaru-icon SIZE FILE (SIZE 16 to 1024)\n");
        return 2;
    }
    const std::vector<uint8_t> rgba = RenderIcon(static_cast<int>(size));
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = png.height = static_cast<png_uint_32>(size);
    png.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&png, argv[2], 0, rgba.data(), 0, nullptr)) {
        std::fprintf(stderr, "potemaru-icon: cannot write %s: %s\n", argv[2], png.message);
        return 1;
    }
    return 0;
}

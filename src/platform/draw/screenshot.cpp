// Screenshots: a region of the composed back buffer written as a PNG file,
// whole or not at all. The game saves them with SaveScreenRegionToPng (lib.h),
// the runner and the tests with SaveBackBufferPng (capture.h).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/capture.h"
#include "platform/core.h"
#include "platform/draw/picture.h"
#include "platform/lib.h"
#include "text/sjis.h"

namespace {

// Encodes RGB rows as a PNG file at a UTF-8 path, written whole or not at
// all. false with the reason in FileError().
bool WritePngRgb(const std::string& pathUtf8, const uint8_t* rgb, int width, int height, bool replace) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!picture::EncodePngRgb(rgb, width, height, &bytes, &error)) {
        core::SetFileError("cannot encode the picture: " + error);
        return false;
    }
    return core::SaveFileWhole(pathUtf8, bytes.data(), bytes.size(), replace);
}

int SaveRegion(int x1, int y1, int x2, int y2, const std::string& pathUtf8, bool replace) {
    if (!core::running || x1 < 0 || y1 < 0 || x2 > SCREEN_WIDTH ||
        y2 > SCREEN_HEIGHT || x2 <= x1 || y2 <= y1)
        return -1;
    core::ComposeFrame();
    const int w = x2 - x1, h = y2 - y1;
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    uint8_t* o = rgb.data();
    for (int y = y1; y < y2; ++y) {
        for (int x = x1; x < x2; ++x) {
            const uint16_t p = core::backBuffer[y * SCREEN_WIDTH + x];
            *o++ = static_cast<uint8_t>(core::Expand5(p >> 11));
            *o++ = static_cast<uint8_t>(core::Expand6((p >> 5) & 63));
            *o++ = static_cast<uint8_t>(core::Expand5(p & 31));
        }
    }
    return WritePngRgb(pathUtf8, rgb.data(), w, h, replace) ? 0 : -1;
}

}  // namespace

int SaveScreenRegionToPng(int x1, int y1, int x2, int y2, const char* path, int) {
    if (!path) return -1;
    return SaveRegion(x1, y1, x2, y2, sjis::NativePath(path), false);
}

int SaveBackBufferPng(const char* pathUtf8) {
    return SaveRegion(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, pathUtf8, true);
}

// The cost of one frame that clears the back buffer and draws a full-screen
// opaque picture, through the headless library: at a blend that changes
// every frame, as in a fade, and at blend 128 frame after frame. Each frame
// is composed whole, as one that differs from the last.
//   blit_bench [FRAMES]
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/capture.h"
#include "platform/core.h"
#include "platform/lib.h"

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 2000;
    const char* path = "/tmp/potemaru-blit-bench.png";
    std::vector<uint8_t> rgb(640 * 480 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7 + i / 1920);
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = 640;
    img.height = 480;
    img.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&img, path, 0, rgb.data(), 0, nullptr) || InitLibrary() != 0) return 1;
    const int image = LoadImageFile(path, IMAGE_FLAG_DEFAULT);
    if (image == -1) return 1;
    for (const bool fade : {true, false}) {
        std::vector<double> us;
        for (int i = 0; i < frames; ++i) {
            core::ForgetFrames();
            const auto t0 = std::chrono::steady_clock::now();
            ClearDrawTarget();
            SetBlendMode(BLEND_ALPHA, fade ? 1 + i % 250 : 128);
            DrawImage(0, 0, image, DRAW_TRANSPARENT);
            BackBufferPixels();  // the drawing is composed when looked at
            const auto t1 = std::chrono::steady_clock::now();
            us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        }
        std::sort(us.begin(), us.end());
        std::printf("full-screen picture at %s: median %.1f us, p99 %.1f us, max %.1f us over %d frames\n",
                    fade ? "a new blend each frame" : "blend 128", us[us.size() / 2], us[us.size() * 99 / 100],
                    us.back(), frames);
    }
    EndLibrary();
    std::remove(path);
    return 0;
}

// Sound benchmark: loading a 60 s Ogg Vorbis and a 60 s MP3 file, playing
// each (decoded as it plays), and the mixer's CPU time per second of audio
// with 8 voices sounding.
// Runs headless, where the mixer runs on the virtual clock and the mixed
// frames are captured, so the mixing is timed without a device.
//
//   potemaru-bench-sound
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/capture.h"
#include "platform/headless.h"
#include "platform/lib.h"
#include "support/soundgen.h"

namespace {

double CpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::string WriteTemp(const std::string& name, const std::string& bytes) {
    const std::string path = std::filesystem::temp_directory_path() / ("potemaru-bench-" + name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Loads the file a few times; the best CPU time of one load, in ms.
double TimeLoad(const std::string& path, int* handle) {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        DeleteAllSounds();
        const double start = CpuSeconds();
        *handle = LoadSoundFile(path.c_str(), SOUND_BUFFERS, SOUND_NOT_SHARED);
        best = std::min(best, (CpuSeconds() - start) * 1000);
    }
    return best;
}

}  // namespace

int main() {
    // A tone with noise over it, so the encoders spend bits as on music.
    const Tone music{44100, 2, 60.0, 441, 0.3, 0.1};
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {{"ogg", OggFile(music)}, {"mp3", Mp3File(music)}};

    if (InitLibrary() != 0) return 1;
    std::printf("60 s of 44.1 kHz stereo, streamed to the mixer at %d Hz:\n", MixedSoundRate());
    for (const auto& f : files) {
        const std::string path = WriteTemp(std::string("60s.") + f.name, f.bytes);
        int handle = -1;
        const double ms = TimeLoad(path, &handle);
        std::filesystem::remove(path);
        if (handle == -1) {
            std::fprintf(stderr, "potemaru-bench-sound: the %s file did not load\n", f.name);
            return 1;
        }
        std::printf("  %s (%zu KiB): %.1f ms CPU a load (best of 3)\n", f.name, f.bytes.size() / 1024, ms);
        // The whole file played and mixed, a frame of the game (1/60 s) at a time.
        PlaySoundHandle(handle, SOUND_PLAY_ONCE, SOUND_FROM_START);
        CaptureMixedSound(true);
        const double start = CpuSeconds();
        for (int frame = 0; frame < 60 * 60; ++frame) {
            HeadlessAdvanceClock(frame % 3 == 2 ? 16 : 17);
            TakeMixedSound();
        }
        std::printf("  %s played: %.1f us CPU a frame of 1/60 s\n", f.name, (CpuSeconds() - start) * 1e6 / 3600);
        CaptureMixedSound(false);
    }

    // 8 looping voices, half of them at a volume below full (the slower path).
    DeleteAllSounds();
    const std::string path = WriteTemp("voice.wav", WavFile(44100, 2, ToneSamples({44100, 2, 2.5, 441, 0.1})));
    for (int v = 0; v < 8; ++v) {
        const int h = LoadSoundFile(path.c_str(), SOUND_BUFFERS, SOUND_NOT_SHARED);
        SetSoundVolume(v % 2 ? 128 : 255, h);
        PlaySoundHandle(h, SOUND_PLAY_LOOP, SOUND_FROM_START);
    }
    std::filesystem::remove(path);
    CaptureMixedSound(true);
    constexpr int SECONDS = 120;
    const double start = CpuSeconds();
    for (int s = 0; s < SECONDS; ++s) {
        HeadlessAdvanceClock(1000);
        TakeMixedSound();
    }
    const double perSecondMs = (CpuSeconds() - start) * 1000 / SECONDS;
    std::printf("mixer, 8 voices: %.3f ms CPU per second of audio (%.3f%% of one core), over %d s\n", perSecondMs,
                perSecondMs / 10, SECONDS);
    EndLibrary();
    return 0;
}

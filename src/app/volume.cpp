// The sound keys: M mutes and unmutes, - and + step the master volume. The
// choice is kept in Sound.txt beside Slot.txt; the game never needs the file.
#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "app/game.h"
#include "platform/files/player_files.h"
#include "platform/lib.h"

namespace {

const char SOUND_FILE[] = "Sound.txt";
constexpr int VOLUME_STEP = 10;
constexpr int VOLUME_MAX = 100;

// The keys that lower and raise the volume: - and the = key that carries +,
// their keypad twins, and the ; key that carries + on a Japanese keyboard.
constexpr int VOLUME_DOWN_KEYS[] = {KEY_MINUS, KEY_NUMPAD_MINUS};
constexpr int VOLUME_UP_KEYS[] = {KEY_EQUALS, KEY_NUMPAD_PLUS, KEY_SEMICOLON};

struct SoundSettings {
    int volume = VOLUME_MAX;  // percent, in steps of VOLUME_STEP
    bool muted = false;
} settings;

template <size_t N>
bool AnyPressed(const int (&keys)[N]) {
    return std::any_of(keys, keys + N, KeyPressed);
}

void ApplySettings() { SetMasterVolume(settings.muted ? 0 : settings.volume); }

// Written whole or not at all (platform/files/player_files.h), so a crash never leaves half a file.
void SaveSettings() {
    char text[64];
    const int size = std::snprintf(text, sizeof text, "volume %d\nmute %d\n", settings.volume, settings.muted ? 1 : 0);
    if (SaveFile(SOUND_FILE, text, static_cast<size_t>(size), 1) == 0) return;
    std::fprintf(stderr, "potemaru: cannot write %s (%s); the sound settings last until the game ends\n", SOUND_FILE,
                 FileError());
}

}  // namespace

// Missing or unreadable, the file leaves full volume, sound on; each line
// that reads well counts.
void LoadSoundSettings() {
    if (FILE* f = OpenFileToRead(SOUND_FILE)) {
        char line[64];
        int value;
        while (std::fgets(line, sizeof line, f)) {
            if (std::sscanf(line, "volume %d", &value) == 1 && value >= 0 && value <= VOLUME_MAX)
                settings.volume = value / VOLUME_STEP * VOLUME_STEP;
            if (std::sscanf(line, "mute %d", &value) == 1) settings.muted = value != 0;
        }
        std::fclose(f);
    }
    ApplySettings();
}

void SoundKeys() {
    const bool mute = KeyPressed(KEY_M), down = AnyPressed(VOLUME_DOWN_KEYS), up = AnyPressed(VOLUME_UP_KEYS);
    if (!mute && !down && !up) return;
    char note[64];
    if (mute) {
        settings.muted = !settings.muted;
    } else {
        // A volume key gives the sound back as well.
        settings.muted = false;
        settings.volume += down ? -VOLUME_STEP : VOLUME_STEP;
        if (settings.volume < 0) settings.volume = 0;
        if (settings.volume > VOLUME_MAX) settings.volume = VOLUME_MAX;
    }
    if (settings.muted) std::snprintf(note, sizeof note, "%s", Tr("消音"));
    else if (mute) std::snprintf(note, sizeof note, Tr("消音解除　音量 %d%%"), settings.volume);
    else std::snprintf(note, sizeof note, Tr("音量 %d%%"), settings.volume);
    ApplySettings();
    SaveSettings();
    ShowNote(note);
}

// The sound keys: M mutes and unmutes, - and + step the master volume. The
// choice is kept in Sound.txt beside Slot.txt; the game never needs the file.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <string>

#include "app/game.h"
#include "app/kept_files.h"
#include "platform/files/player_files.h"
#include "platform/lib.h"

namespace {

const char SOUND_FILE[] = "Sound.txt";

// The keys that lower and raise the volume: - and the = key that carries +,
// their keypad twins, and the ; key that carries + on a Japanese keyboard.
constexpr int VOLUME_DOWN_KEYS[] = {KEY_MINUS, KEY_NUMPAD_MINUS};
constexpr int VOLUME_UP_KEYS[] = {KEY_EQUALS, KEY_NUMPAD_PLUS, KEY_SEMICOLON};

SoundSettings settings;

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

// Missing, unreadable or over PLAYER_FILE_LIMIT (damaged; said in one line,
// and left as it is), the file leaves full volume, sound on; each line that
// reads well counts.
void LoadSoundSettings() {
    std::string text;
    if (ReadSmallFile(SOUND_FILE, PLAYER_FILE_LIMIT, &text) == 0) ReadSoundText(text, &settings);
    else if (errno != ENOENT)
        std::fprintf(stderr, "potemaru: cannot read %s (%s); full volume, sound on\n", SOUND_FILE, FileError());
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

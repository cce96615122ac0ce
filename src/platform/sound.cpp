// Sound: the decoders and the mixer. Not built yet: every operation gives its
// failure result.
#include "core.h"
#include "lib.h"

bool core::SoundStart(std::string*) { return true; }
void core::SoundStop() {}

int LoadSoundFile(const char*, int, int) { return -1; }
int PlaySoundHandle(int, int, int) { return -1; }
int IsSoundPlaying(int) { return -1; }
int SetSoundVolume(int, int) { return -1; }
int DeleteAllSounds(int) { return -1; }

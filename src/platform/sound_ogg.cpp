// Ogg Vorbis through libvorbisfile, reading from memory.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sound_decode.h"

namespace sound {

namespace {

// A read position over the caller's bytes, which it does not own. pos never exceeds the file's
// size, so the subtraction in MemoryRead cannot wrap.
struct Memory {
    const std::vector<uint8_t>* file;
    size_t pos;
};

size_t MemoryRead(void* buffer, size_t size, size_t count, void* source) {
    Memory& m = *static_cast<Memory*>(source);
    if (size == 0) return 0;
    // Only whole items are read, as with fread: with 10 bytes left and items of 4, it copies 8 and
    // returns 2.
    const size_t whole = std::min(count, (m.file->size() - m.pos) / size);
    std::memcpy(buffer, m.file->data() + m.pos, whole * size);
    m.pos += whole * size;
    return whole;
}

int MemorySeek(void* source, ogg_int64_t offset, int whence) {
    Memory& m = *static_cast<Memory*>(source);
    const auto size = static_cast<ogg_int64_t>(m.file->size());
    const ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(m.pos) : size;
    // Compares without first adding, so a huge offset cannot overflow. From position 10 of 100,
    // offsets -10 to 90 pass; landing exactly on the end is allowed, and reads there return 0.
    if (offset < -base || offset > size - base) return -1;
    m.pos = static_cast<size_t>(base + offset);
    return 0;
}

long MemoryTell(void* source) { return static_cast<long>(static_cast<Memory*>(source)->pos); }

}  // namespace

bool IsOgg(const std::vector<uint8_t>& file) { return file.size() >= 4 && std::memcmp(file.data(), "OggS", 4) == 0; }

bool DecodeOgg(const std::vector<uint8_t>& file, Converter* to) {
    Memory memory{&file, 0};
    OggVorbis_File vf;
    // No close callback, since the bytes belong to the caller. vf keeps a pointer to memory, which
    // must therefore live until ov_clear.
    const ov_callbacks callbacks = {MemoryRead, MemorySeek, nullptr, MemoryTell};
    if (ov_open_callbacks(&memory, &vf, nullptr, 0, callbacks) != 0) return false;
    const vorbis_info* first = ov_info(&vf, -1);
    bool ok = first && ConvertStart(to, AUDIO_S16SYS, first->channels, static_cast<int>(first->rate));
    char buffer[16384];
    int link = 0;
    while (ok) {
        // Asks for signed 16-bit samples in the machine's byte order, matching the AUDIO_S16SYS
        // given to ConvertStart.
        const long got = ov_read(&vf, buffer, sizeof buffer, SDL_BYTEORDER == SDL_BIG_ENDIAN, 2, 1, &link);
        if (got == 0) break;
        // A chained stream must keep one format: the converter was set up for the first.
        const vorbis_info* info = ov_info(&vf, link);
        // ov_read reports a hole or corrupt data as a negative count, which ends decoding as a
        // failure; testing it first also keeps the cast to size_t from seeing one.
        ok = got > 0 && info && info->channels == first->channels && info->rate == first->rate &&
             ConvertPut(to, buffer, static_cast<size_t>(got));
    }
    // A stream that stops before its end-of-stream page is cut short.
    ok = ok && vf.os.e_o_s;
    // Only after e_o_s has been read, as this wipes vf.
    ov_clear(&vf);
    return ok;
}

}  // namespace sound

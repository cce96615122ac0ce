// Ogg Vorbis through libvorbisfile, reading from memory; the check walks the
// pages with libogg, whose checksums tell a damaged page without decoding.
#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/sound/codec.h"

namespace sound {

namespace {

struct Memory {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

size_t MemoryRead(void* buffer, size_t size, size_t count, void* source) {
    Memory& m = *static_cast<Memory*>(source);
    if (size == 0) return 0;
    const size_t whole = std::min(count, (m.size - m.pos) / size);
    std::memcpy(buffer, m.data + m.pos, whole * size);
    m.pos += whole * size;
    return whole;
}

int MemorySeek(void* source, ogg_int64_t offset, int whence) {
    Memory& m = *static_cast<Memory*>(source);
    const auto size = static_cast<ogg_int64_t>(m.size);
    const ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(m.pos) : size;
    if (offset < -base || offset > size - base) return -1;
    m.pos = static_cast<size_t>(base + offset);
    return 0;
}

long MemoryTell(void* source) { return static_cast<long>(static_cast<Memory*>(source)->pos); }

const ov_callbacks CALLBACKS = {MemoryRead, MemorySeek, nullptr, MemoryTell};

struct Decoder {
    Memory memory;
    OggVorbis_File vf;
};

// Every page whole with its checksum right, each logical stream's pages in
// sequence, one stream after another, and the last page ending its stream:
// what a cut, a hole or corrupt bytes break.
bool PagesWhole(const std::vector<uint8_t>& file) {
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    ogg_page page;
    size_t fed = 0;
    bool ok = true, any = false, ended = false;
    long serial = 0, pageNo = 0;
    while (ok) {
        const int r = ogg_sync_pageout(&sync, &page);
        if (r < 0) {
            ok = false;  // bytes skipped: not a page, or one whose checksum is wrong
        } else if (r == 0) {
            if (fed == file.size()) break;
            const size_t n = std::min<size_t>(1 << 16, file.size() - fed);
            char* to = ogg_sync_buffer(&sync, static_cast<long>(n));
            ok = to != nullptr;
            if (ok) {
                std::memcpy(to, file.data() + fed, n);
                ogg_sync_wrote(&sync, static_cast<long>(n));
                fed += n;
            }
        } else if (ogg_page_bos(&page)) {
            ok = (!any || ended) && ogg_page_pageno(&page) == 0;
            serial = ogg_page_serialno(&page);
            pageNo = 0;
            any = true;
            ended = ogg_page_eos(&page);
        } else {
            ok = any && !ended && ogg_page_serialno(&page) == serial && ogg_page_pageno(&page) == ++pageNo;
            ended = ogg_page_eos(&page);
        }
    }
    ogg_sync_clear(&sync);
    return ok && ended;
}

bool IsOgg(const std::vector<uint8_t>& file) { return file.size() >= 4 && std::memcmp(file.data(), "OggS", 4) == 0; }

bool CheckOgg(const std::vector<uint8_t>& file, FileFormat* format) {
    if (!PagesWhole(file)) return false;
    Memory memory{file.data(), file.size(), 0};
    OggVorbis_File vf;
    if (ov_open_callbacks(&memory, &vf, nullptr, 0, CALLBACKS) != 0) return false;
    // A chained stream must keep one format: the mixer plays one.
    const vorbis_info* first = ov_info(&vf, 0);
    bool ok = first != nullptr;
    for (int link = 1; ok && link < ov_streams(&vf); ++link) {
        const vorbis_info* info = ov_info(&vf, link);
        ok = info && info->channels == first->channels && info->rate == first->rate;
    }
    if (ok) *format = {first->channels, static_cast<int>(first->rate), ov_pcm_total(&vf, -1)};
    ov_clear(&vf);
    return ok && format->frames > 0;
}

void* OpenOgg(const uint8_t* file, size_t size, const FileFormat&) {
    auto* d = new Decoder{{file, size, 0}, {}};
    if (ov_open_callbacks(&d->memory, &d->vf, nullptr, 0, CALLBACKS) == 0) return d;
    delete d;
    return nullptr;
}

long ReadOgg(void* decoder, uint8_t* out, size_t bytes) {
    int link = 0;
    return ov_read(&static_cast<Decoder*>(decoder)->vf, reinterpret_cast<char*>(out),
                   static_cast<int>(std::min<size_t>(bytes, INT_MAX)), SDL_BYTEORDER == SDL_BIG_ENDIAN, 2, 1, &link);
}

void CloseOgg(void* decoder) {
    auto* d = static_cast<Decoder*>(decoder);
    ov_clear(&d->vf);
    delete d;
}

}  // namespace

const Codec OGG = {IsOgg, CheckOgg, OpenOgg, ReadOgg, CloseOgg};

}  // namespace sound

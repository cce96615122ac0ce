#include "archive/unpack.h"

#include <algorithm>
#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the words below are read little-endian");

namespace {

// Matches up to this long are copied in fixed steps; longer ones in chunks.
constexpr size_t SHORT_MATCH = 64;
// For a distance d below 16, the first multiple of d from 16 up.
constexpr uint8_t REPEAT_STEP[16] = {0, 16, 16, 18, 16, 20, 18, 21, 16, 18, 20, 22, 24, 26, 28, 30};

uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// How many of the eight bytes of word come before the first marker byte (8
// when there is none). markers holds the marker in every byte. Only a true
// match can set the lowest flagged byte, so its position is exact.
size_t BytesBeforeMarker(uint64_t word, uint64_t markers) {
    const uint64_t x = word ^ markers;
    const uint64_t found = (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
    return found ? static_cast<size_t>(std::countr_zero(found)) / 8 : 8;
}

// Appends length bytes copied from distance bytes back, as a byte-by-byte
// copy would (a short distance repeats its pattern). The caller has checked
// that distance reaches no further back than out and that length bytes fit
// before oend.
void CopyMatch(uint8_t* op, size_t distance, size_t length, const uint8_t* oend) {
    if (length <= SHORT_MATCH && static_cast<size_t>(oend - op) >= length + 16) {
        // Sixteen bytes a step from step bytes back, step being the distance
        // or, for a short one, the first multiple of it from 16 up: the
        // pattern repeats with it as well. The first step bytes go one by
        // one. The last step may write up to 15 bytes past the match, still
        // inside the buffer; later tokens overwrite them.
        const size_t step = distance >= 16 ? distance : REPEAT_STEP[distance];
        size_t k = 0;
        if (distance < 16) {
            for (const size_t head = std::min(length, step); k < head; ++k) op[k] = op[k - distance];
        }
        for (; k < length; k += 16) std::memcpy(op + k, op + k - step, 16);
        return;
    }
    // A long repeat: chunks that double, the bytes already repeated serving
    // as the next source.
    const uint8_t* src = op - distance;
    size_t chunk = distance;
    while (length > chunk) {
        std::memcpy(op, src, chunk);
        op += chunk;
        length -= chunk;
        chunk *= 2;
    }
    std::memcpy(op, src, length);
}

}  // namespace

bool ReadPackedHead(const uint8_t* block, size_t size, PackedHead* head) {
    if (size < PACKED_HEAD_SIZE) return false;
    head->unpackedSize = Load32(block);
    head->packedSize = Load32(block + 4);
    head->marker = block[8];
    return head->packedSize >= PACKED_HEAD_SIZE && head->packedSize <= size;
}

bool Unpack(const uint8_t* block, size_t size, uint8_t* out, size_t outSize) {
    PackedHead head;
    if (!ReadPackedHead(block, size, &head) || head.unpackedSize != outSize) return false;
    const uint8_t* ip = block + PACKED_HEAD_SIZE;
    const uint8_t* const iend = block + head.packedSize;
    uint8_t* op = out;
    uint8_t* const oend = out + outSize;
    const uint8_t marker = head.marker;
    const uint64_t markers = 0x0101010101010101ull * marker;

    for (;;) {
        if (iend - ip >= 8 && oend - op >= 8) {
            // Eight literals at a time, up to the next marker.
            const uint64_t word = Load64(ip);
            const size_t n = BytesBeforeMarker(word, markers);
            std::memcpy(op, &word, 8);
            ip += n;
            op += n;
            if (n == 8) continue;
        } else {
            if (ip == iend) break;
            if (*ip != marker) {
                if (op == oend) goto damaged;
                *op++ = *ip++;
                continue;
            }
        }
        // A marker: an escaped marker byte or a back-reference.
        if (iend - ip < 2) goto damaged;
        const uint8_t code = ip[1];
        ip += 2;
        if (code == marker) {
            if (op == oend) goto damaged;
            *op++ = marker;
            continue;
        }
        const unsigned v = code > marker ? code - 1u : code;
        size_t length = v >> 3;
        if (v & 4) {
            if (ip == iend) goto damaged;
            length |= static_cast<size_t>(*ip++) << 5;
        }
        length += PACKED_MIN_MATCH;
        const size_t width = (v & 3) + 1;
        if (width == 4 || static_cast<size_t>(iend - ip) < width) goto damaged;
        size_t distance;
        if (iend - ip >= 4) {
            distance = Load32(ip) & (0xFFFFFFFFu >> (32 - 8 * width));
        } else {
            distance = ip[0];
            if (width > 1) distance |= static_cast<size_t>(ip[1]) << 8;
            if (width > 2) distance |= static_cast<size_t>(ip[2]) << 16;
        }
        distance += 1;
        ip += width;
        if (distance > static_cast<size_t>(op - out) || length > static_cast<size_t>(oend - op)) goto damaged;
        CopyMatch(op, distance, length, oend);
        op += length;
    }
    if (op != oend) goto damaged;
    return true;

damaged:
    return false;
}

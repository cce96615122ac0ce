#include "archive/unpack.h"

#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the words below are read little-endian");

namespace {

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
    const uint8_t* src = op - distance;
    if (distance >= 8 && static_cast<size_t>(oend - op) >= length + 8) {
        // Eight bytes a step; the last step may write up to seven bytes past
        // the match, still inside the buffer, which later tokens overwrite.
        const uint8_t* const end = op + length;
        do {
            std::memcpy(op, src, 8);
            op += 8;
            src += 8;
        } while (op < end);
        return;
    }
    // Chunks that double: the bytes already repeated serve as the next source.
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

    while (ip < iend) {
        // Literals, eight at a time while both buffers have eight bytes left.
        while (iend - ip >= 8 && oend - op >= 8) {
            const uint64_t word = Load64(ip);
            const size_t n = BytesBeforeMarker(word, markers);
            std::memcpy(op, &word, 8);
            ip += n;
            op += n;
            if (n < 8) break;
        }
        if (ip == iend) break;
        if (*ip != marker) {
            if (op == oend) goto damaged;
            *op++ = *ip++;
            continue;
        }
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
        size_t distance = ip[0];
        if (width > 1) distance |= static_cast<size_t>(ip[1]) << 8;
        if (width > 2) distance |= static_cast<size_t>(ip[2]) << 16;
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

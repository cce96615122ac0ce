#include "archive/unpack.h"

#include <algorithm>
#include <bit>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

// Bit k is set when p[k] is the marker, for the sixteen bytes from p.
unsigned MarkerMask(const uint8_t* p, uint8_t marker) {
#ifdef __SSE2__
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(marker)))));
#else
    unsigned found = 0;
    for (unsigned k = 0; k < 16; ++k) found |= static_cast<unsigned>(p[k] == marker) << k;
    return found;
#endif
}

// Appends length bytes copied from distance bytes back, as a byte-by-byte
// copy would (a short distance repeats its pattern). The caller has checked
// that distance reaches no further back than out and that length bytes fit
// before oend.
[[gnu::noinline]] void CopyMatch(uint8_t* op, size_t distance, size_t length, const uint8_t* oend) {
    if (length <= SHORT_MATCH && static_cast<size_t>(oend - op) >= length + 16) {
        // Sixteen bytes a step from step bytes back, step being the distance
        // or, for a short one, the first multiple of it from 16 up: the
        // pattern repeats with it as well. The first step bytes go one by
        // one. The last step may write up to 15 bytes past the match, still
        // inside the buffer; later tokens overwrite them.
        const size_t step = distance >= 16 ? distance : REPEAT_STEP[distance];
        size_t k = 0;
        if (distance < 16) {
            const uint8_t* const from = op - distance;
            for (const size_t head = std::min(length, step); k < head; ++k) op[k] = from[k];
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

    // Bit k of ahead is set when ip[k] is the marker, for the bytes from ip
    // that a step has already looked at; 0 when none of them is.
    unsigned ahead = 0;
    for (;;) {
        // Literals sixteen at a time up to the next marker, while both
        // buffers have room for a whole step; then one at a time.
        if (ahead == 0) {
            for (size_t room = std::min(iend - ip, oend - op); room >= 16; room -= 16) {
                ahead = MarkerMask(ip, marker);
                if (ahead != 0) break;
                std::memcpy(op, ip, 16);
                ip += 16;
                op += 16;
            }
        }
        if (ahead != 0) {
            // Both buffers had room for sixteen bytes when ahead was found.
            std::memcpy(op, ip, 16);
            const auto n = static_cast<size_t>(std::countr_zero(static_cast<uint64_t>(ahead)));
            ip += n;
            op += n;
        } else {
            if (ip == iend) break;
            if (*ip != marker) {
                if (op == oend) goto damaged;
                *op++ = *ip++;
                continue;
            }
        }
        // A marker: an escaped marker byte or a back-reference, read from
        // one word (zeros past the end of the block). Far from the end, the
        // sixteen bytes after the marker and code byte are searched for the
        // next marker at the same time, so that finding it does not wait
        // for the token's length; bit k of following stands for ip[k]. 24
        // bytes cover the search and the step of literals after a token.
        const auto avail = static_cast<size_t>(iend - ip);
        uint64_t token = 0;
        unsigned following = 0;
        if (avail >= 24) {
            token = Load64(ip);
            following = MarkerMask(ip + 2, marker) << 2;
        } else {
            for (size_t k = 0; k < std::min<size_t>(avail, 8); ++k) token |= static_cast<uint64_t>(ip[k]) << (8 * k);
        }
        const auto code = static_cast<uint8_t>(token >> 8);
        size_t used = 2;
        if (code == marker) {
            if (avail < 2 || op == oend) goto damaged;
            *op++ = marker;
        } else {
            const unsigned v = code - static_cast<unsigned>(code > marker);
            const unsigned lengthBytes = (v >> 2) & 1;
            const unsigned width = (v & 3) + 1;
            used += lengthBytes + width;
            if (width == 4 || used > avail) goto damaged;
            const size_t lengthByte = static_cast<uint8_t>(token >> 16) * lengthBytes;
            const size_t length = (v >> 3 | lengthByte << 5) + PACKED_MIN_MATCH;
            const size_t distance = ((token >> (16 + 8 * lengthBytes)) & (0xFFFFFFu >> (24 - 8 * width))) + 1;
            if (distance > static_cast<size_t>(op - out) || length > static_cast<size_t>(oend - op)) goto damaged;
            if (distance >= 8 && length <= 32 && oend - op >= 32) {
                // Most matches of text: four steps of eight bytes, each
                // reading what the ones before wrote when the distance is
                // below 32 (written out: GCC keeps a slower loop of them).
                // Bytes past the match are overwritten by later tokens.
                const uint8_t* const from = op - distance;
                std::memcpy(op, from, 8);
                std::memcpy(op + 8, from + 8, 8);
                std::memcpy(op + 16, from + 16, 8);
                std::memcpy(op + 24, from + 24, 8);
            } else {
                CopyMatch(op, distance, length, oend);
            }
            op += length;
        }
        ip += used;
        // The literals after the token are copied in one step when the
        // next marker is among the bytes already searched.
        ahead = oend - op >= 16 ? following >> used : 0;
    }
    if (op != oend) goto damaged;
    return true;

damaged:
    return false;
}

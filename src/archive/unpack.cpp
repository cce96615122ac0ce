#include "archive/unpack.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <bit>
#include <cstring>

#ifdef __SSE2__
#include <immintrin.h>
#endif

static_assert(std::endian::native == std::endian::little, "the words below are read little-endian");

namespace {

// The distance field's bits by the code value's bits 1-0 (3 is damage).
constexpr uint64_t DISTANCE_MASK[4] = {0xFF, 0xFFFF, 0xFFFFFF, 0};
// Matches up to this long are copied in fixed steps; longer ones in chunks.
constexpr size_t SHORT_MATCH = 64;
// For a distance d below 16, the first multiple of d from 16 up.
constexpr uint8_t REPEAT_STEP[16] = {0, 16, 16, 18, 16, 20, 18, 21, 16, 18, 20, 22, 24, 26, 28, 30};
// PATTERN[d][k] is k mod d: where byte k of a match of distance d below 16
// comes from among the d bytes before it.
constexpr auto PATTERN = [] {
    std::array<std::array<uint8_t, 16>, 16> pattern{};
    for (unsigned d = 1; d < 16; ++d)
        for (unsigned k = 0; k < 16; ++k) pattern[d][k] = static_cast<uint8_t>(k % d);
    return pattern;
}();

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

// Input a token needs from its marker on before it is read the fast way: the
// word it is read from, the search for the next marker from its third byte
// (to byte 17) and a step of sixteen literals after a token of up to six
// bytes.
constexpr size_t LOOK_AHEAD = 24;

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

// Literals copied by CopyLiterals: their count, and whether the marker
// stopped them.
struct LiteralRun {
    size_t length;
    bool atMarker;
};

// Copies literals from ip to op sixty-four bytes a step while room, the
// room of the smaller of the two buffers, holds a whole step. The step that
// meets the marker is copied whole; the run ends before the marker.
[[gnu::always_inline]] inline LiteralRun CopyLiterals(uint8_t* op, const uint8_t* ip, size_t room, uint8_t marker) {
    size_t k = 0;
    for (; k + 64 <= room; k += 64) {
#ifdef __SSE2__
        const auto* from = reinterpret_cast<const __m128i*>(ip + k);
        auto* to = reinterpret_cast<__m128i*>(op + k);
        const __m128i m = _mm_set1_epi8(static_cast<char>(marker));
        const __m128i a = _mm_loadu_si128(from), b = _mm_loadu_si128(from + 1);
        const __m128i c = _mm_loadu_si128(from + 2), d = _mm_loadu_si128(from + 3);
        _mm_storeu_si128(to, a);
        _mm_storeu_si128(to + 1, b);
        _mm_storeu_si128(to + 2, c);
        _mm_storeu_si128(to + 3, d);
        const __m128i ha = _mm_cmpeq_epi8(a, m), hb = _mm_cmpeq_epi8(b, m);
        const __m128i hc = _mm_cmpeq_epi8(c, m), hd = _mm_cmpeq_epi8(d, m);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(ha, hb), _mm_or_si128(hc, hd))) != 0) {
            const uint64_t found = static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(ha))) |
                                   static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hb))) << 16 |
                                   static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hc))) << 32 |
                                   static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hd))) << 48;
            return {k + static_cast<size_t>(std::countr_zero(found)), true};
        }
#else
        std::memcpy(op + k, ip + k, 64);
        if (const void* hit = std::memchr(ip + k, marker, 64))
            return {static_cast<size_t>(static_cast<const uint8_t*>(hit) - ip), true};
#endif
    }
    return {k, false};
}

#ifdef __x86_64__
// The same with AVX2, half the instructions a step, for the unpacker built
// whole for AVX2 below: long literal runs (sound, pictures) are most of what
// it copies.
[[gnu::target("avx2")]] LiteralRun CopyLiteralsAvx2(uint8_t* op, const uint8_t* ip, size_t room, uint8_t marker) {
    const __m256i m = _mm256_set1_epi8(static_cast<char>(marker));
    size_t k = 0;
    for (; k + 64 <= room; k += 64) {
        const auto* from = reinterpret_cast<const __m256i*>(ip + k);
        auto* to = reinterpret_cast<__m256i*>(op + k);
        const __m256i a = _mm256_loadu_si256(from), b = _mm256_loadu_si256(from + 1);
        _mm256_storeu_si256(to, a);
        _mm256_storeu_si256(to + 1, b);
        const __m256i ha = _mm256_cmpeq_epi8(a, m), hb = _mm256_cmpeq_epi8(b, m);
        const __m256i hits = _mm256_or_si256(ha, hb);
        if (!_mm256_testz_si256(hits, hits)) {
            const uint64_t found = static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(ha))) |
                                   static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(hb))) << 32;
            return {k + static_cast<size_t>(std::countr_zero(found)), true};
        }
    }
    return {k, false};
}
#endif

// Appends length bytes copied from distance bytes back, as a byte-by-byte
// copy would (a short distance repeats its pattern). The caller has checked
// that distance reaches no further back than out and that length bytes fit
// before oend.
[[gnu::noinline]] void CopyMatch(uint8_t* op, size_t distance, size_t length, const uint8_t* oend) {
    assert(distance >= 1 && length <= static_cast<size_t>(oend - op));
    if (length <= SHORT_MATCH && static_cast<size_t>(oend - op) >= length + 16) {
        // Sixteen bytes a step from step bytes back, step being the distance
        // or, for a short one, the first multiple of it from 16 up: the
        // pattern repeats with it as well, and reaches back no further than
        // the distance. A short distance's first sixteen bytes are its
        // pattern, read from the bytes before the match. The last step may
        // write up to 15 bytes past the match, still inside the buffer;
        // later tokens overwrite them.
        const size_t step = distance >= 16 ? distance : REPEAT_STEP[distance];
        size_t k = 0;
        if (distance < 16) {
            const uint8_t* const from = op - distance;
#pragma GCC unroll 16
            for (; k < 16; ++k) op[k] = from[PATTERN[distance][k]];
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

namespace {

// The unpacker, built once for each way of copying literals.
template <LiteralRun (*COPY_LITERALS)(uint8_t*, const uint8_t*, size_t, uint8_t)>
[[gnu::always_inline]] inline bool UnpackWith(const uint8_t* block, size_t size, uint8_t* out, size_t outSize) {
    PackedHead head;
    if (!ReadPackedHead(block, size, &head) || head.unpackedSize != outSize) return false;
    const uint8_t* ip = block + PACKED_HEAD_SIZE;
    const uint8_t* const iend = block + head.packedSize;
    uint8_t* op = out;
    uint8_t* const oend = out + outSize;
    const uint8_t marker = head.marker;

    // Bit k of ahead is set when ip[k] is the marker, for the bytes from ip
    // that a step has already looked at; 0 when none of them is.
    uint64_t ahead = 0;
    for (;;) {
        if (ahead != 0) {
            // ahead is only ever found with room for sixteen bytes in both
            // buffers, and the marker it marks is inside them.
            assert(iend - ip >= 16 && oend - op >= 16);
            std::memcpy(op, ip, 16);
            const auto n = static_cast<size_t>(std::countr_zero(ahead));
            ip += n;
            op += n;
        } else {
            // A long run of literals; the step that meets the marker
            // writes up to 63 bytes past it, inside the buffer: later
            // tokens overwrite them.
            size_t room = std::min(iend - ip, oend - op);
            const LiteralRun run = COPY_LITERALS(op, ip, room, marker);
            ip += run.length;
            op += run.length;
            room -= run.length;
            if (!run.atMarker) {
                // Near the end of either buffer: sixteen at a time while
                // both have room, then one at a time.
                for (; room >= 16; room -= 16) {
                    ahead = MarkerMask(ip, marker);
                    if (ahead != 0) break;
                    std::memcpy(op, ip, 16);
                    ip += 16;
                    op += 16;
                }
                if (ahead != 0) continue;
                if (ip == iend) break;
                if (*ip != marker) {
                    if (op == oend) goto damaged;
                    *op++ = *ip++;
                    continue;
                }
            }
        }
        // A marker: an escaped marker byte or a back-reference, read from
        // one word (zeros past the end of the block). Far from the end, the
        // sixteen bytes after the marker and code byte are searched for the
        // next marker at the same time, so that finding it does not wait
        // for the token's length; bit k of following stands for ip[k].
        assert(ip < iend && *ip == marker);
        const auto avail = static_cast<size_t>(iend - ip);
        uint64_t token = 0;
        uint64_t following = 0;
        if (avail >= LOOK_AHEAD) {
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
            const unsigned widthCode = v & 3;
            const bool lengthByte = (v & 4) != 0;
            used = 3 + lengthByte + widthCode;
            if (widthCode == 3 || used > avail) goto damaged;
            const uint64_t fields = token >> 16;  // the bytes after the code byte
            const size_t length = (v >> 3) + PACKED_MIN_MATCH + (lengthByte ? (fields & 0xFF) << 5 : 0);
            const size_t distance = ((lengthByte ? fields >> 8 : fields) & DISTANCE_MASK[widthCode]) + 1;
            if (distance > static_cast<size_t>(op - out)) goto damaged;
            if (!lengthByte && distance >= 8 && oend - op >= 40 + 16) {
                // Most matches: every length without a length byte (up to
                // 35), in two or five steps of eight bytes, each reading what
                // the ones before wrote when the distance is below 40
                // (written out: GCC keeps a slower loop of them). Most are 16
                // bytes or shorter; steps past 16 would mostly copy bytes
                // that later tokens overwrite, stalling on reading back the
                // stores before them. Sixteen bytes are left after the match
                // for the step of literals after it.
                assert(length <= 40 && static_cast<size_t>(op - out) >= distance && oend - op >= 56);
                const uint8_t* const from = op - distance;
                std::memcpy(op, from, 8);
                std::memcpy(op + 8, from + 8, 8);
                if (length > 16) {
                    std::memcpy(op + 16, from + 16, 8);
                    std::memcpy(op + 24, from + 24, 8);
                    std::memcpy(op + 32, from + 32, 8);
                }
                op += length;
                ip += used;
                ahead = following >> used;
                continue;
            }
            if (length > static_cast<size_t>(oend - op)) goto damaged;
            CopyMatch(op, distance, length, oend);
            op += length;
        }
        ip += used;
        // The literals after the token are copied in one step when the
        // next marker is among the bytes already searched.
        ahead = oend - op >= 16 ? following >> used : 0;
        assert(ahead == 0 || (iend - ip >= 16 && oend - op >= 16));
    }
    if (op != oend) goto damaged;
    return true;

damaged:
    return false;
}

#ifdef __x86_64__
// Flattened, so that CopyLiteralsAvx2 is inlined once UnpackWith is in an
// AVX2 function.
[[gnu::target("avx2"), gnu::flatten]] bool UnpackAvx2(const uint8_t* block, size_t size, uint8_t* out, size_t outSize) {
    return UnpackWith<CopyLiteralsAvx2>(block, size, out, outSize);
}
#endif

}  // namespace

bool Unpack(const uint8_t* block, size_t size, uint8_t* out, size_t outSize) {
#ifdef __x86_64__
    if (__builtin_cpu_supports("avx2")) return UnpackAvx2(block, size, out, outSize);
#endif
    return UnpackWith<CopyLiterals>(block, size, out, outSize);
}

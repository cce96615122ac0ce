// Unpack: the block format is in unpack.h.
//
// How it runs: every marker of a block starts a token, except those inside
// the token before it (its length or distance bytes, the second byte of an
// escape). So the marker bits of 64 stream bytes at a time, one window, give
// the places of the next tokens at once; a bit before the end of the last
// token is passed over. Working out where a token starts never waits for the
// one before, and the literals between two tokens need no search of their
// own: one copy of sixteen bytes takes most runs of them. A run long enough
// to fill a window is copied window by window as it is searched.
//
// Every step of the fast loop reads and writes whole words past what it
// needs: up to READ_AHEAD bytes past a window's start, FAST_OUT bytes past the
// output's end of a token. Near the end of the block the windows are read
// from a copy of its last bytes with room after them; near the end of the
// output the careful loop at the bottom takes over, which checks every byte.
#include "archive/unpack.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>

#ifdef __SSE2__
#include <immintrin.h>
#endif

static_assert(std::endian::native == std::endian::little, "the words below are read little-endian");

namespace {

// The distance field's bits by the code value's bits 1-0. Code 3 is damage:
// its distance of 1 sends it to the path for short distances, which refuses
// it.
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

constexpr size_t WINDOW = 64;
// Input read from a window's start: the literals before its last byte
// copied 64 bytes a step (to byte 126), or a long run's first 128 bytes.
constexpr size_t READ_AHEAD = 128;
// Output a token of the fast loop may write from its start: sixteen literals
// and a copy of up to 40 bytes.
constexpr size_t FAST_OUT = 64;
// Output a long run of literals needs to be copied by windows: its rest of a
// window (up to 127 bytes, copied as 128) and one window more.
constexpr size_t RUN_OUT = 192;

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

// A back-reference as its code value v and the word read at its marker
// (zeros past the end of the block) say.
struct Match {
    size_t used;  // bytes of the token
    size_t length;
    size_t distance;
    bool bad;  // no such distance width
};

Match ReadMatch(uint64_t token, unsigned v) {
    const unsigned widthCode = v & 3;
    const bool lengthByte = (v & 4) != 0;
    const uint64_t fields = token >> 16;  // the bytes after the code byte
    const auto lengthHigh = static_cast<size_t>(lengthByte ? (fields & 0xFF) << 5 : 0);
    const auto distance = static_cast<size_t>((lengthByte ? fields >> 8 : fields) & DISTANCE_MASK[widthCode]) + 1;
    return {3 + lengthByte + widthCode, (v >> 3) + PACKED_MIN_MATCH + lengthHigh, distance, widthCode == 3};
}

// What the unpacker needs of an instruction set: Markers gives bit k set
// where p[k] is the marker, for the 64 bytes from p; CopyMarkers also copies
// those bytes, with one read. Plain copies are memcpy of a fixed size, which
// the compiler makes the widest moves of the build.
struct Portable {
    static uint64_t Markers(const uint8_t* p, uint8_t marker) {
        constexpr uint64_t LOW7 = 0x7F7F7F7F7F7F7F7F;
        const uint64_t markers = uint64_t{0x0101010101010101} * marker;
        uint64_t bits = 0;
        for (unsigned w = 0; w < 8; ++w) {
            const uint64_t x = Load64(p + 8 * w) ^ markers;
            // The top bit of each byte that is zero in x, then those eight
            // bits gathered into one byte.
            const uint64_t zero = ~(((x & LOW7) + LOW7) | x | LOW7);
            bits |= ((zero >> 7) * 0x0102040810204080 >> 56) << (8 * w);
        }
        return bits;
    }
    static uint64_t CopyMarkers(uint8_t* to, const uint8_t* from, uint8_t marker) {
        std::memcpy(to, from, 64);
        return Markers(from, marker);
    }
};

#ifdef __SSE2__
struct Sse2 {
    // The marker bits of the sixteen bytes v, at bits 16k to 16k + 15.
    static uint64_t Bits(__m128i v, uint8_t marker, unsigned k) {
        const __m128i hits = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(marker)));
        return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits))) << (16 * k);
    }
    static uint64_t Markers(const uint8_t* p, uint8_t marker) {
        uint64_t bits = 0;
        for (unsigned k = 0; k < 4; ++k)
            bits |= Bits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k)), marker, k);
        return bits;
    }
    // In a long run most windows hold no marker: one test says so.
    static uint64_t CopyMarkers(uint8_t* to, const uint8_t* from, uint8_t marker) {
        const __m128i m = _mm_set1_epi8(static_cast<char>(marker));
        __m128i v[4], hits = _mm_setzero_si128();
        for (unsigned k = 0; k < 4; ++k) {
            v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16 * k));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16 * k), v[k]);
            hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v[k], m));
        }
        if (_mm_movemask_epi8(hits) == 0) return 0;
        uint64_t bits = 0;
        for (unsigned k = 0; k < 4; ++k) bits |= Bits(v[k], marker, k);
        return bits;
    }
};
#endif

#ifdef __x86_64__
// Half the instructions of SSE2 for the same; its functions are inlined into
// the unpacker built whole for AVX2 below.
struct Avx2 {
    [[gnu::target("avx2,bmi")]] static uint64_t Bits(__m256i a, __m256i b, uint8_t marker) {
        const __m256i m = _mm256_set1_epi8(static_cast<char>(marker));
        return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, m))) |
               static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, m)))) << 32;
    }
    [[gnu::target("avx2,bmi")]] static uint64_t Markers(const uint8_t* p, uint8_t marker) {
        const auto* from = reinterpret_cast<const __m256i*>(p);
        return Bits(_mm256_loadu_si256(from), _mm256_loadu_si256(from + 1), marker);
    }
    // In a long run most windows hold no marker: one test says so.
    [[gnu::target("avx2,bmi")]] static uint64_t CopyMarkers(uint8_t* to, const uint8_t* from, uint8_t marker) {
        const auto* f = reinterpret_cast<const __m256i*>(from);
        const __m256i a = _mm256_loadu_si256(f), b = _mm256_loadu_si256(f + 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to) + 1, b);
        const __m256i m = _mm256_set1_epi8(static_cast<char>(marker));
        const __m256i hits = _mm256_or_si256(_mm256_cmpeq_epi8(a, m), _mm256_cmpeq_epi8(b, m));
        return _mm256_testz_si256(hits, hits) ? 0 : Bits(a, b, marker);
    }
};
#endif

// The unpacker, built once for each instruction set.
template <class CPU>
[[gnu::always_inline]] inline bool UnpackWith(const uint8_t* block, size_t size, uint8_t* out, size_t outSize) {
    PackedHead head;
    if (!ReadPackedHead(block, size, &head) || head.unpackedSize != outSize) return false;
    const uint8_t* ip = block + PACKED_HEAD_SIZE;
    const uint8_t* iend = block + head.packedSize;
    uint8_t* op = out;
    uint8_t* const oend = out + outSize;
    const uint8_t marker = head.marker;
    // The block's last bytes (up to two windows and READ_AHEAD), and after
    // them bytes that are not the marker.
    uint8_t tail[2 * WINDOW + 2 * READ_AHEAD];

    if (outSize >= FAST_OUT && ip < iend) {
        const uint8_t* const ofast = oend - FAST_OUT;
        // The window starts at base, and no later than stop. ip, the end of
        // the last token, is at most a window before it: a window of
        // literals alone is copied before the next one is looked at.
        const uint8_t* base = ip;
        const uint8_t* stop = nullptr;
        bool inTail = false;
        const auto toTail = [&] {
            const uint8_t* const from = std::min(ip, base);
            const auto n = static_cast<size_t>(iend - from);
            assert(n < 2 * WINDOW + READ_AHEAD);
            std::memset(tail, static_cast<uint8_t>(marker + 1), sizeof tail);
            std::memcpy(tail, from, n);
            ip = tail + (ip - from);
            base = tail + (base - from);
            iend = tail + n;
            stop = iend - 1;  // then every window starts inside the input
            inTail = true;
        };
        if (static_cast<size_t>(iend - ip) < WINDOW + READ_AHEAD)
            toTail();
        else
            stop = iend - READ_AHEAD;
        // The markers of the window not yet looked at.
        uint64_t bits = CPU::Markers(base, marker);
        for (;;) {
            while (bits == 0) [[unlikely]] {
                const uint8_t* const next = base + WINDOW;
                if (next > stop) [[unlikely]] {
                    if (inTail) goto careful;  // the last literals
                    toTail();
                    continue;
                }
                if (ip <= base) [[unlikely]] {
                    // A window of literals alone: a long run. What is left of
                    // it is copied, then the windows after it as they are
                    // searched, while both buffers have room for another.
                    // Near the end of the output the careful loop copies it.
                    if (static_cast<size_t>(oend - op) < RUN_OUT) goto careful;
                    std::memcpy(op, ip, 2 * WINDOW);
                    op += next - ip;
                    ip = base = next;
                    const uint8_t* const start = base;
                    const uint8_t* const last =
                        base + std::min(static_cast<size_t>(stop - base), static_cast<size_t>(oend - WINDOW - op));
                    const auto copy = [&](const uint8_t* from) {
                        return CPU::CopyMarkers(op + (from - start), from, marker);
                    };
                    // Two windows a step while two fit: the loop's own work
                    // is much of a window's. Then one more if it fits.
                    while ((bits = copy(base)) == 0 && base + 2 * WINDOW <= last) {
                        base += WINDOW;
                        if ((bits = copy(base)) != 0) break;
                        base += WINDOW;
                    }
                    if (bits == 0 && base + WINDOW <= last) {
                        base += WINDOW;
                        bits = copy(base);
                    }
                    // The literals before the marker that ended the run are
                    // in place already.
                    const size_t before = bits != 0 ? static_cast<size_t>(std::countr_zero(bits)) : 0;
                    op += base - start + before;
                    ip = base + before;
                    continue;
                }
                base = next;
                bits = CPU::Markers(base, marker);
            }
            const uint8_t* const p = base + std::countr_zero(bits);
            bits &= bits - 1;
            if (p < ip) [[unlikely]] continue;  // inside the last token
            if (op > ofast) [[unlikely]] goto careful;
            // The literals before the token: sixteen, or 64 at a time.
            const auto lit = static_cast<size_t>(p - ip);
            std::memcpy(op, ip, 16);
            if (lit > 16) [[unlikely]] {
                if (lit > static_cast<size_t>(ofast - op)) goto careful;
                for (size_t k = 0; k < lit; k += 64) std::memcpy(op + k, ip + k, 64);
            }
            op += lit;
            const uint64_t token = Load64(p);
            const uint8_t code = p[1];
            if (code == marker) [[unlikely]] {
                *op++ = marker;
                ip = p + 2;
                continue;
            }
            const unsigned v = code - static_cast<unsigned>(code > marker);
            if (v & 4) [[unlikely]] {
                // A length byte: a long match, copied by CopyMatch.
                const Match m = ReadMatch(token, v);
                if (m.bad || m.distance > static_cast<size_t>(op - out) || m.length > static_cast<size_t>(oend - op))
                    goto damaged;
                ip = p + m.used;
                CopyMatch(op, m.distance, m.length, oend);
                op += m.length;
                continue;
            }
            // Most tokens: a copy of 4 to 35 bytes.
            const Match m = ReadMatch(token, v);
            if (m.distance > static_cast<size_t>(op - out)) [[unlikely]] goto damaged;
            ip = p + m.used;
            if (m.distance >= 8) [[likely]] {
                const uint8_t* const from = op - m.distance;
                // Two or five steps of eight bytes, each reading what the
                // ones before wrote when the distance is short. Most matches
                // are 16 bytes or shorter; steps past 16 would mostly copy
                // bytes that later tokens overwrite, stalling on reading back
                // the stores before them.
                std::memcpy(op, from, 8);
                std::memcpy(op + 8, from + 8, 8);
                if (m.length > 16) {
                    std::memcpy(op + 16, from + 16, 8);
                    std::memcpy(op + 24, from + 24, 8);
                    std::memcpy(op + 32, from + 32, 8);
                }
            } else {
                if (m.bad) goto damaged;
                CopyMatch(op, m.distance, m.length, oend);
            }
            op += m.length;
        }
    }

careful:
    // Byte by byte to the end, every length checked.
    while (ip < iend) {
        if (*ip != marker) {
            if (op == oend) goto damaged;
            *op++ = *ip++;
            continue;
        }
        const auto avail = static_cast<size_t>(iend - ip);
        if (avail < 2) goto damaged;
        uint64_t token = 0;
        for (size_t k = 0; k < std::min<size_t>(avail, 8); ++k) token |= static_cast<uint64_t>(ip[k]) << (8 * k);
        const auto code = static_cast<uint8_t>(token >> 8);
        if (code == marker) {
            if (op == oend) goto damaged;
            *op++ = marker;
            ip += 2;
            continue;
        }
        const Match m = ReadMatch(token, code - static_cast<unsigned>(code > marker));
        if (m.bad || m.used > avail || m.distance > static_cast<size_t>(op - out) ||
            m.length > static_cast<size_t>(oend - op))
            goto damaged;
        CopyMatch(op, m.distance, m.length, oend);
        op += m.length;
        ip += m.used;
    }
    // A token that ran past the end of the block leaves ip beyond it.
    if (ip != iend || op != oend) goto damaged;
    return true;

damaged:
    return false;
}

bool UnpackPortable(const uint8_t* block, size_t size, uint8_t* out, size_t outSize) {
    return UnpackWith<Portable>(block, size, out, outSize);
}

#ifdef __SSE2__
bool UnpackSse2(const uint8_t* block, size_t size, uint8_t* out, size_t outSize) {
    return UnpackWith<Sse2>(block, size, out, outSize);
}
#endif

#ifdef __x86_64__
// Flattened, so that Avx2's functions are inlined once UnpackWith is in an
// AVX2 function.
[[gnu::target("avx2,bmi"), gnu::flatten]] bool UnpackAvx2(const uint8_t* block, size_t size, uint8_t* out,
                                                         size_t outSize) {
    return UnpackWith<Avx2>(block, size, out, outSize);
}

bool HasAvx2() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi"); }
#endif

bool Always() { return true; }

// Best first.
constexpr UnpackBuild BUILDS[] = {
#ifdef __x86_64__
    {"avx2", UnpackAvx2, HasAvx2},
#endif
#ifdef __SSE2__
    {"sse2", UnpackSse2, Always},
#endif
    {"portable", UnpackPortable, Always},
};

}  // namespace

bool ReadPackedHead(const uint8_t* block, size_t size, PackedHead* head) {
    if (size < PACKED_HEAD_SIZE) return false;
    head->unpackedSize = Load32(block);
    head->packedSize = Load32(block + 4);
    head->marker = block[8];
    return head->packedSize >= PACKED_HEAD_SIZE && head->packedSize <= size;
}

std::span<const UnpackBuild> UnpackBuilds() { return BUILDS; }

bool Unpack(const uint8_t* block, size_t size, uint8_t* out, size_t outSize) {
    static const auto best = std::find_if(std::begin(BUILDS), std::end(BUILDS), [](const UnpackBuild& b) {
                                 return b.runs();
                             })->unpack;
    return best(block, size, out, outSize);
}

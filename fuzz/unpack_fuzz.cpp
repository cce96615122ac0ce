// libFuzzer: every build of Unpack on any bytes, into a buffer of the block's
// own size, against a plain reading of the format one byte at a time: the
// same blocks refused, the same bytes out of the others.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/unpack.h"

namespace {

bool Reference(const uint8_t* block, size_t size, size_t outSize, std::vector<uint8_t>* out) {
    PackedHead head;
    if (!ReadPackedHead(block, size, &head) || head.unpackedSize != outSize) return false;
    const uint8_t marker = head.marker;
    size_t i = PACKED_HEAD_SIZE;
    while (i < head.packedSize) {
        if (block[i] != marker) {
            out->push_back(block[i++]);
        } else if (i + 1 == head.packedSize) {
            return false;
        } else if (block[i + 1] == marker) {
            out->push_back(marker);
            i += 2;
        } else {
            const unsigned v = block[i + 1] > marker ? block[i + 1] - 1u : block[i + 1];
            i += 2;
            size_t length = v >> 3;
            if (v & 4) {
                if (i == head.packedSize) return false;
                length |= static_cast<size_t>(block[i++]) << 5;
            }
            const unsigned width = (v & 3) + 1;
            if (width == 4 || head.packedSize - i < width) return false;
            size_t distance = 0;
            for (unsigned k = 0; k < width; ++k) distance |= static_cast<size_t>(block[i++]) << (8 * k);
            distance += 1;
            if (distance > out->size()) return false;
            for (size_t k = 0; k < length + PACKED_MIN_MATCH; ++k) out->push_back((*out)[out->size() - distance]);
        }
        if (out->size() > outSize) return false;
    }
    return out->size() == outSize;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PackedHead head;
    if (!ReadPackedHead(data, size, &head)) return 0;
    // As the reader does: no buffer larger than the block can fill.
    if (head.unpackedSize > (head.packedSize - PACKED_HEAD_SIZE) * PACKED_MAX_EXPANSION) return 0;
    std::vector<uint8_t> expected;
    const bool whole = Reference(data, size, head.unpackedSize, &expected);
    std::vector<uint8_t> out(head.unpackedSize);
    for (const UnpackBuild& build : UnpackBuilds()) {
        if (!build.runs()) continue;
        if (build.unpack(data, size, out.data(), out.size()) != whole || (whole && out != expected))
            __builtin_trap();
    }
    return 0;
}

// libFuzzer: Unpack on any bytes, into a buffer of the block's own size.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "archive/unpack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PackedHead head;
    if (!ReadPackedHead(data, size, &head)) return 0;
    // As the reader does: no buffer larger than the block can fill.
    if (head.unpackedSize > (head.packedSize - PACKED_HEAD_SIZE) * PACKED_MAX_EXPANSION) return 0;
    const std::unique_ptr<uint8_t[]> out(new uint8_t[head.unpackedSize]);
    Unpack(data, size, out.get(), head.unpackedSize);
    return 0;
}

// libFuzzer: whatever our packer makes unpacks to exactly its input, on every
// build of the unpacker.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "archive/unpack.h"
#include "pack/packer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> block = PackBlock(data, size);
    std::vector<uint8_t> out(size + 1);  // one spare byte: no writes past size
    for (const UnpackBuild& build : UnpackBuilds()) {
        if (build.runs() && (!build.unpack(block.data(), block.size(), out.data(), size) ||
                             std::memcmp(out.data(), data, size) != 0))
            __builtin_trap();
    }
    return 0;
}

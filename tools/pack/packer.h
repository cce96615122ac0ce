// The encoder for packed blocks (src/archive/unpack.h describes the format).
// Used by the archive writer; the game only unpacks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Packs n bytes (n below 4 GiB) into a whole block, head included. The
// marker is the rarest byte of the data; matches are found through hash
// chains and chosen one step lazily by what they save.
std::vector<uint8_t> PackBlock(const uint8_t* data, size_t n);

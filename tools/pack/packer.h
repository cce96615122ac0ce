// The encoder for packed blocks (src/archive/unpack.h describes the format).
// Used by the archive writer; the game only unpacks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Packs n bytes (n below 4 GiB) into a whole block, head included. Matches
// are found through hash chains; the tokens are the cheapest way through
// the block by their real sizes (escaped literals, the code byte, the
// optional length byte, one to three distance bytes) plus a price for the
// decoder's time on each. The marker is the byte least often left as a
// literal.
std::vector<uint8_t> PackBlock(const uint8_t* data, size_t n);

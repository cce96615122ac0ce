// Packed blocks: how an archive member is stored packed. A block is a 9-byte
// head (unpackedSize, packedSize with the head, marker) and a byte stream of
// tokens: any byte but the marker is a literal; the marker twice is one
// marker byte; the marker and a code byte start a back-reference. The code
// value v is the code byte, less one when it is above the marker:
//   bits 7-3  low five bits of the length field
//   bit 2     one more byte follows with bits 12-5 of the length field
//   bits 1-0  0, 1, 2: the distance field takes 1, 2, 3 bytes (3 is damage)
// then the distance field, little-endian. The copy is length field + 4 bytes
// long (4..8195), from distance field + 1 bytes back (1..16777216).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

constexpr size_t PACKED_HEAD_SIZE = 9;
constexpr size_t PACKED_MIN_MATCH = 4;
constexpr size_t PACKED_MAX_MATCH = 8195;
constexpr size_t PACKED_MAX_DISTANCE = 16777216;
// No token makes more bytes per stream byte than this (a 4-byte token copying
// 8195 bytes), so a block of n stream bytes unpacks to at most n * 2049.
constexpr uint64_t PACKED_MAX_EXPANSION = 2049;

struct PackedHead {
    uint32_t unpackedSize;
    uint32_t packedSize;
    uint8_t marker;
};

// Reads the head of a block of size bytes; false when it is too short or its
// packedSize is below 9 or beyond size.
bool ReadPackedHead(const uint8_t* block, size_t size, PackedHead* head);

// Unpacks a block of size bytes into out, which holds outSize bytes. True only
// when the block is whole and unpacks to exactly outSize bytes, which must
// be its unpackedSize. Never reads or writes outside the two buffers and
// allocates nothing. Called by the archive reader when it opens a packed
// member.
bool Unpack(const uint8_t* block, size_t size, uint8_t* out, size_t outSize);

// The unpacker is built once for each instruction set it may run on; Unpack
// runs the first of these whose runs() is true. Tests hold each build to the
// same results.
struct UnpackBuild {
    const char* name;
    bool (*unpack)(const uint8_t* block, size_t size, uint8_t* out, size_t outSize);
    bool (*runs)();
};
std::span<const UnpackBuild> UnpackBuilds();

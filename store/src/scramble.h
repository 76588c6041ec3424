// ScrambleElementData: the reversible byte transform under which element bytes are
// stored. The byte at element position p is XORed with kScrambleKey[p % 32], except at the
// positions with p % kScrambleModulus == kScrambleResidue, which are stored as they are.
// Applying it twice gives the original bytes back.
#ifndef VAULTRIN_SCRAMBLE_H
#define VAULTRIN_SCRAMBLE_H

#include <cstddef>
#include <cstdint>

namespace vaultrin {

// These three constants are part of the file format: every store file ever written
// depends on them. They never change.
inline constexpr uint8_t kScrambleKey[32] = {
    0x5b, 0xc2, 0x19, 0xe7, 0x3a, 0x94, 0x6d, 0x0f, 0xa8, 0x71, 0xd6, 0x2e, 0x4c, 0xb3, 0x85, 0x1a,
    0xf0, 0x37, 0x9e, 0x62, 0x0b, 0xcd, 0x58, 0xa4, 0x13, 0x7f, 0xe9, 0x26, 0xbb, 0x40, 0x96, 0xd1};
inline constexpr uint32_t kScrambleModulus = 13;
inline constexpr uint32_t kScrambleResidue = 5;

// Scrambles (or unscrambles) n bytes in place; data[0] is element position first_position.
void ScrambleElementData(uint8_t* data, size_t n, size_t first_position = 0);

// Writes the n bytes at `in`, scrambled, to `out` (which may be `in`): one pass where a copy
// and a scramble would be two.
void ScrambleCopy(uint8_t* out, const uint8_t* in, size_t n, size_t first_position);

}  // namespace vaultrin

#endif

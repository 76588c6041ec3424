#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "scramble.h"

namespace {

// The scrambling constants are part of the file format. These bytes were produced once
// with them; if this test fails, existing database files can no longer be read.
TEST(ScrambleTest, ConstantsArePinned) {
  std::vector<uint8_t> data(40);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  vaultrin::ScrambleElementData(data.data(), data.size());
  const std::vector<uint8_t> expected = {
      0x5b, 0xc3, 0x1b, 0xe4, 0x3e, 0x05, 0x6b, 0x08, 0xa0, 0x78, 0xdc, 0x25, 0x40, 0xbe,
      0x8b, 0x15, 0xe0, 0x26, 0x12, 0x71, 0x1f, 0xd8, 0x4e, 0xb3, 0x0b, 0x66, 0xf3, 0x3d,
      0xa7, 0x5d, 0x88, 0x1f, 0x7b, 0xe3, 0x3b, 0xc4, 0x1e, 0xb1, 0x4b, 0x28};
  EXPECT_EQ(data, expected);
  EXPECT_EQ(vaultrin::kScrambleModulus, 13u);
  EXPECT_EQ(vaultrin::kScrambleResidue, 5u);
}

TEST(ScrambleTest, IsItsOwnInverseKeepsResiduePositionsAndDependsOnlyOnPosition) {
  std::vector<uint8_t> data(5000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
  std::vector<uint8_t> s = data;
  vaultrin::ScrambleElementData(s.data(), s.size());
  for (size_t p = 0; p < data.size(); ++p) {
    if (p % vaultrin::kScrambleModulus == vaultrin::kScrambleResidue) {
      EXPECT_EQ(s[p], data[p]) << p;
    }
  }
  EXPECT_NE(s, data);

  // Scrambling a part that starts at position 1234 gives the same bytes as scrambling all.
  std::vector<uint8_t> part(data.begin() + 1234, data.end());
  vaultrin::ScrambleElementData(part.data(), part.size(), 1234);
  EXPECT_TRUE(std::equal(part.begin(), part.end(), s.begin() + 1234));
  // So does copying it scrambled, from any position (the buffer of a write fills that way).
  std::vector<uint8_t> copied(data.size());
  for (size_t from : {size_t{0}, size_t{1}, size_t{415}, size_t{1234}}) {
    std::fill(copied.begin(), copied.end(), 0);
    vaultrin::ScrambleCopy(copied.data() + from, data.data() + from, data.size() - from, from);
    EXPECT_TRUE(std::equal(copied.begin() + from, copied.end(), s.begin() + from)) << from;
  }

  vaultrin::ScrambleElementData(s.data(), s.size());
  EXPECT_EQ(s, data);
}

}  // namespace

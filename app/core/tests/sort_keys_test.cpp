/*
 * Checks that keys built by MakeSortKey, compared as plain strings, put values in the same order
 * as the values themselves. The first test pins the exact layout of a number key, the second
 * compares key order with numeric order over widely spread values, and the last covers text,
 * dates, times and the mapping from kinds to sort kinds. The tests share no state.
 */
#include "app/core/sort_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "app/core/conversions/number_text.h"

namespace qen {
namespace sort_keys_test {

// A number key is one sign digit, 24 integer digits and 6 decimals. For 10 that is 1, then 10
// padded to 24 digits, then 000000. For -2 the sign digit is 0 and the integer part is 100000000 -
// 2 = 99999998, so that a negative number nearer zero gets the larger key.
TEST(SortKeysTest, OrdinaryNumbersUseThirtyOneCharacters) {
  EXPECT_EQ(MakeSortKey("10", kSortNumber), "1" + std::string(22, '0') + "10000000");
  EXPECT_EQ(MakeSortKey("-2", kSortNumber), "0" + std::string(16, '0') + "99999998000000");
  EXPECT_EQ(MakeSortKey("1,5", kSortNumber), MakeSortKey("1.5", kSortNumber));
  // Decimals past the sixth are cut, not rounded: rounding would turn 1.2345678 into 1.234568 and
  // the keys would differ.
  EXPECT_EQ(MakeSortKey("1.2345678", kSortNumber), MakeSortKey("1.2345671", kSortNumber));
  EXPECT_NE(MakeSortKey("1.234567", kSortNumber), MakeSortKey("1.234568", kSortNumber));
  EXPECT_EQ(MakeSortKey("10", kSortNumber).size(), 31u);
}

TEST(SortKeysTest, NumberKeysOrderLikeTheNumbersAtAllMagnitudes) {
  // Fixed values sit on both sides of -1e8 and of 1e24, where the number outgrows the eight-digit
  // complement and the 24 integer digits.
  std::vector<double> values = {-1e300, -5e20, -1e15, -1e9,  -1e8 - 1, -1e8, -99999999, -2, -1.5, -1e-6, 0,
                                1e-6,   0.25,  10,    1e8,   999999999, 1e9, 1e9 + 1,   1e15, 1e18, 1e23, 1e24,
                                5e24,   1e30,  1e300};
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> mant(-9.9, 9.9);
  std::uniform_int_distribution<int> exp(-5, 40);
  for (int i = 0; i < 3000; ++i) values.push_back(mant(rng) * std::pow(10.0, exp(rng)));
  for (double a : values)
    for (double b : {values[static_cast<size_t>(rng() % values.size())], values[static_cast<size_t>(rng() % values.size())]}) {
      std::string ka = MakeSortKey(NumberTextPoint(a), kSortNumber);
      std::string kb = MakeSortKey(NumberTextPoint(b), kSortNumber);
      // The expected order comes from the same text the key was made of, so digits lost in writing
      // the double cannot cause a false failure.
      double ra = ccTextToNumber(NumberTextPoint(a)), rb = ccTextToNumber(NumberTextPoint(b));
      // Keys keep six decimals, so values closer than that may share a key.
      if (std::floor(ra * 1e6) < std::floor(rb * 1e6)) {
        EXPECT_LT(ka, kb) << a << " " << b;
      } else if (std::floor(ra * 1e6) > std::floor(rb * 1e6)) {
        EXPECT_GT(ka, kb) << a << " " << b;
      }
    }
}

TEST(SortKeysTest, TextDateAndTimeKeys) {
  EXPECT_EQ(MakeSortKey("Ab\xC4", kSortText), "ab\xE4");
  EXPECT_EQ(MakeSortKey("2024-5-3", kSortDate), "02024005003");
  // Year, month and day are padded to 5, 3 and 3 digits; unpadded, month 10 would sort before
  // month 5.
  EXPECT_LT(MakeSortKey("2024-5-3", kSortDate), MakeSortKey("2024-10-01", kSortDate));
  EXPECT_EQ(MakeSortKey("soon", kSortDate), "soon");
  // A text that is no date is kept as its own key, and its letters sort behind the leading digit
  // of a date key.
  EXPECT_LT(MakeSortKey("2024-5-3", kSortDate), MakeSortKey("soon", kSortDate));
  EXPECT_EQ(MakeSortKey("7:05", kSortTime), "00007005000");
  EXPECT_EQ(MakeSortKey("later", kSortTime), "later");
  EXPECT_EQ(MakeSortKey("x", 9), "");

  EXPECT_EQ(SortKindOfValueKind(3), kSortDate);
  EXPECT_EQ(SortKindOfValueKind(7), kSortTime);
  EXPECT_EQ(SortKindOfValueKind(8), kSortNumber);
  EXPECT_EQ(SortKindOfValueKind(109), kSortNumber);
  EXPECT_EQ(SortKindOfValueKind(0), kSortText);
  EXPECT_EQ(SortKindOfSpecialField(-101), kSortNumber);
  EXPECT_EQ(SortKindOfSpecialField(-102), kSortText);
  EXPECT_EQ(SortKindOfSpecialField(-7), kSortText);
}

}  // namespace
}  // namespace qen

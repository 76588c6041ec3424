#include "app/formula/text_hashes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/core/conversions/number_text.h"

namespace qen {
namespace text_hashes_test {

TEST(HashText13, KnownKeys) {
  EXPECT_EQ(ccHashText13(""), "0000000000000");
  EXPECT_EQ(ccHashText13("a"), "7760000000000");
  EXPECT_EQ(ccHashText13("total"), "4952271109320");
  EXPECT_EQ(ccHashText13("Total"), ccHashText13("TOTAL"));
}

TEST(HashText13, AlwaysThirteenCharacters) {
  for (const std::string& name : std::vector<std::string>{"x", "qen_name", "qen_currency", "a rather long variable name with blanks",
                                 std::string(200, 'z'), std::string(5000, 'q'), std::string(20000, '\xFF')}) {
    const std::string key = ccHashText13(name);
    EXPECT_EQ(key.size(), 13u) << name.size();
    EXPECT_NE(key.find_first_of("0123456789"), std::string::npos);
  }
  EXPECT_NE(ccHashText13("qen_name"), ccHashText13("qen_room"));
}

// One block of eight blanks: its double is written "6.01347001699907E-154", whose digits
// weighted by powers of ten (the power going back to 3 after 14) sum to this.
TEST(BlockHashText, EmptyTextHashesOneBlockOfBlanks) {
  EXPECT_EQ(ccBlockHashText(""), "709996101194106");
}

TEST(BlockHashText, BlocksOfLongerTexts) {
  // Sixteen characters: the second eight count as block 1 and again as block 2, so only
  // the first eight and the last eight matter.
  EXPECT_NE(ccBlockHashText("abcdefgh12345678"), ccBlockHashText("abcdefgh12345679"));
  EXPECT_NE(ccBlockHashText("abcdefgh12345678"), ccBlockHashText("bbcdefgh12345678"));
  EXPECT_EQ(ccBlockHashText("ABCdefgh"), ccBlockHashText("abcdefgh"));
  // Blocks that hold no finite number still give a decimal text.
  const std::string r = ccBlockHashText(std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8));
  EXPECT_FALSE(r.empty());
  EXPECT_EQ(r.find_first_not_of("0123456789.-"), std::string::npos) << r;
  EXPECT_EQ(ccBlockHashText(std::string(3000, 'k')).find('E'), std::string::npos);
}

}  // namespace text_hashes_test
}  // namespace qen

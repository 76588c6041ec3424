/*
 * Tests row sorting by columns of text, a base64 codec, and small conversions and name lookups.
 * Sorting goes through the Order helper, which returns row numbers rather than moved rows. The
 * codec is checked twice: against fixed results for its own quirks, and against a reference built
 * on Qt's decoder, fed with both intact and damaged texts. Random inputs use fixed seeds, so a
 * failure can be repeated.
 */
#include "app/core/text_lookup.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "app/core/conversions/number_text.h"

namespace qen {
namespace text_lookup_test {

// The table is stored by column, table[column][row], with one desc flag for each column. It needs
// at least one column, since the row count is taken from the first.
std::vector<int32_t> Order(const std::vector<std::vector<std::string>>& table, std::vector<bool> desc) {
  std::vector<int32_t> order;
  SortTableRows(table, static_cast<int32_t>(table[0].size()), order, static_cast<int16_t>(table.size()), desc);
  // Leaves one entry per row, whatever length SortTableRows gave the vector, so results compare
  // directly.
  order.resize(table[0].size());
  return order;
}

// Each result lists row numbers in sorted order: for b, a, c it is 1, 0, 2 because row 1 holds a.
// Comparison is by byte, with no case folding, so B comes before a.
TEST(SortTableRowsTest, Table) {
  EXPECT_EQ(Order({{"x"}}, {false}), (std::vector<int32_t>{0}));
  EXPECT_EQ(Order({{"b", "a", "c"}}, {false}), (std::vector<int32_t>{1, 0, 2}));
  EXPECT_EQ(Order({{"b", "a", "c"}}, {true}), (std::vector<int32_t>{2, 0, 1}));
  EXPECT_EQ(Order({{"a", "B"}}, {false}), (std::vector<int32_t>{1, 0}));
  // Second column decides ties of the first; descending per column.
  EXPECT_EQ(Order({{"a", "a", "b"}, {"1", "2", "0"}}, {false, true}), (std::vector<int32_t>{1, 0, 2}));
  // Equal rows land where the search meets them (not stable).
  EXPECT_EQ(Order({{"x", "x", "x"}}, {false}), (std::vector<int32_t>{2, 1, 0}));
}

// The numbers are sorted as text, so 100 comes before 99, and the check below compares strings as
// well. Repeated numbers are possible, hence the less-or-equal.
TEST(SortTableRowsTest, SortsRandomRows) {
  std::mt19937 rng(1);
  std::vector<std::vector<std::string>> table(1);
  for (int i = 0; i < 500; ++i) table[0].push_back(std::to_string(rng() % 100000));
  auto order = Order(table, {false});
  for (size_t i = 1; i < order.size(); ++i)
    EXPECT_LE(table[0][static_cast<size_t>(order[i - 1])], table[0][static_cast<size_t>(order[i])]);
}

TEST(Base64Test, RoundTripAndQuirks) {
  std::mt19937 rng(2);
  // 57 bytes encode to 76 characters, a customary line width for wrapped base64; 57, 58 and 1000
  // show that the encoder puts in no line breaks.
  for (size_t len : {1u, 2u, 3u, 4u, 5u, 57u, 58u, 1000u}) {
    std::string bytes(len, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    if (len < 4) bytes.back() = 'z';  // a short text ending in byte 0 loses it (below)
    std::string enc = Base64Encode(bytes);
    EXPECT_EQ(enc.find('\n'), std::string::npos);
    EXPECT_EQ(Base64Decode(enc), bytes) << len;
  }
  EXPECT_EQ(Base64Encode(""), "");
  EXPECT_EQ(Base64Decode(""), "");
  EXPECT_EQ(Base64Encode("A"), "QQ==");
  EXPECT_EQ(Base64Decode(Base64Encode(std::string("A\0", 2))), "A");
  // A result under four bytes loses one trailing zero byte, while the four bytes in the next line
  // keep theirs.
  EXPECT_EQ(Base64Decode(Base64Encode(std::string("AB\0", 3))), "AB");
  EXPECT_EQ(Base64Decode(Base64Encode(std::string("ABC\0", 4))), std::string("ABC\0", 4));
  EXPECT_EQ(Base64Decode("QUJD\r\nREVG"), "ABCDEF");
  // Input that is not valid base64 gives an empty text, with no partial result and no exception.
  EXPECT_EQ(Base64Decode("Q!=="), "");
  EXPECT_EQ(Base64Decode("not base64 at all"), "");
}

// The codec decodes every text as Qt's strict base64 reader does, which stored values were
// read with before: valid texts of every length, wrapped ones, and texts damaged in the ways
// a file or a hand-edited property text can be (stray characters, padding out of place,
// missing, cut short).
TEST(Base64Test, DecodesEveryTextAsQtsStrictReader) {
  // States the expected behaviour in Qt's terms. Line breaks are removed first because the strict
  // mode fails on any character outside the alphabet; a failure gives an empty text, and the
  // short-result rule for a trailing zero byte is applied last.
  auto reference = [](const std::string& text) -> std::string {
    if (text.empty()) return {};
    QByteArray clean;
    for (char c : text)
      if (c != '\r' && c != '\n') clean += c;
    auto result = QByteArray::fromBase64Encoding(clean, QByteArray::AbortOnBase64DecodingErrors);
    if (!result) return {};
    QByteArray out = *result;
    if (out.size() < 4 && !out.isEmpty() && out.back() == '\0') out.chop(1);
    return out.toStdString();
  };
  std::mt19937 rng(7);
  // Besides the valid characters it holds padding, line breaks and characters the standard
  // alphabet lacks, so that damage can be harmless, misplaced or illegal.
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=\r\n!-_ ";
  // No results are listed for these: the reference decides for each whether it is valid.
  std::vector<std::string> texts = {"QQ", "QQ=", "QQ==", "QQ===", "Q===", "=QQ=", "QUJD=", "QU=D", "QUJDRA==", "QUJDRA=",
                                    "QUJDRA", "QUJD\r\nRA==", "====", "A", "AB", "ABC", "AAAA", "AA==\n", "\r\n",
                                    // line breaks before, inside and after a group and its padding
                                    "\nQQ==", "Q\r\nQ==", "QQ\r\n==", "QQ=\n=", "QUJDRA=\n=", "QUJD\nRA\n==\n",
                                    "QUJD\r\n", "QUJD\n\r\n\n", "QQ==\n!", "!\n", "\n!QQ==", "QU\nJD!", "\n\n\n\n",
                                    "QUJDREVG\nR0g=", "QUJDREVGR0g\n="};
  for (int k = 0; k < 3000; ++k) {
    std::string bytes(rng() % 40, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    std::string text = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64().toStdString();
    // Compared before any damage is done, so the encoder is held to Qt's output as well.
    EXPECT_EQ(Base64Encode(bytes), text);
    switch (rng() % 4) {
      case 0: break;  // as written
      case 1:         // one character replaced
        // Zero random bytes encode to an empty text, which has no place to replace; the test also
        // avoids a modulo by zero.
        if (!text.empty()) text[rng() % text.size()] = alphabet[rng() % alphabet.size()];
        break;
      case 2:  // cut short
        // Drops up to three characters; the minimum keeps the size from wrapping below zero on an
        // empty text.
        text.resize(text.size() - std::min<size_t>(text.size(), rng() % 4));
        break;
      default:  // a character put in
        text.insert(text.begin() + static_cast<std::ptrdiff_t>(text.empty() ? 0 : rng() % text.size()),
                    alphabet[rng() % alphabet.size()]);
    }
    texts.push_back(text);
  }
  for (const std::string& t : texts) EXPECT_EQ(Base64Decode(t), reference(t)) << t;
}

TEST(TextLookupTest, SmallProcedures) {
  // Applying the same key a second time undoes the first pass.
  EXPECT_EQ(XorText(XorText("Quenmain \xE9", 77), 77), "Quenmain \xE9");
  EXPECT_NE(XorText("abc", 5), "abc");
  EXPECT_EQ(MakeLenLabel(""), "L_0");
  EXPECT_EQ(MakeLenLabel("hello"), "L_5");

  std::vector<int32_t> longs;
  // Conversion starts at index 1, so x is skipped and the six texts behind it fill the front,
  // followed by a 0. Halves go to the even number (2.5 gives 2, 3.5 gives 4), text behind a number
  // is ignored, and a text without one gives 0.
  TextsToLongs({"x", " 12", "2.5", "3.5abc", "-7", "abc", "1e3"}, longs, 1, -1);
  EXPECT_EQ(longs, (std::vector<int32_t>{12, 2, 4, -7, 0, 1000, 0}));
  TextsToLongs({"1", "2", "3"}, longs, 1, 1);
  EXPECT_EQ(longs[0], 2);
  // 1e12 does not fit the 32-bit result and throws instead of wrapping.
  EXPECT_THROW(TextsToLongs({"1e12"}, longs, 0, 1), OverflowError);
}

TEST(TextLookupTest, FieldIdByName) {
  // Two entries share the name Caption; the lookups below give 7, so an entry whose last member is
  // false is passed over even when it comes first.
  const FieldNameCandidate els[] = {{5, "Caption", false}, {7, "Caption", true}, {9, "Price", true}};
  EXPECT_EQ(GetFieldIdByName("caption", els), 7);
  EXPECT_EQ(GetFieldIdByName("[CAPTION]", els), 7);
  EXPECT_EQ(GetFieldIdByName("|price|", els), 9);
  EXPECT_EQ(GetFieldIdByName("[_ID]", els), -7);
  // The name _id gives -7 without any candidates, with or without brackets and in either case.
  // Other names that match nothing give -1, as does a lone bracket.
  EXPECT_EQ(GetFieldIdByName("_id", {}), -7);
  EXPECT_EQ(GetFieldIdByName("none", els), -1);
  EXPECT_EQ(GetFieldIdByName("[", els), -1);
}

}  // namespace
}  // namespace qen

/*
 * Pins small text helpers against tables of inputs and results: filling placeholders, replacing
 * and counting, cutting ends, unifying line ends, reading numbers and times, and summing bytes.
 * The std::string cases hold single-byte Windows-1252 text, so an umlaut is one char there and
 * case folding has to cover it. The tests are independent of one another and call the helpers
 * directly.
 */
#include "app/core/text_helpers.h"

#include <gtest/gtest.h>

#include <QString>

namespace qen {
namespace text_helpers_test {

// The search goes on behind the inserted value, so a value that itself contains [*] is not filled
// again. An unclosed [* is no placeholder and stays, and a whole number is written without
// decimals.
TEST(FillPlaceholderTest, FillsEveryPlaceholderOnce) {
  EXPECT_EQ(FillPlaceholder("a [*] b [*]", 5.0), "a 5 b 5");
  EXPECT_EQ(FillPlaceholder("x[*]y", "[*]"), "x[*]y");
  EXPECT_EQ(FillPlaceholder("[*][*]", "[*]"), "[*][*]");
  EXPECT_EQ(FillPlaceholder("none", "v"), "none");
  EXPECT_EQ(FillPlaceholder("[*", "v"), "[*");
  EXPECT_EQ(FillPlaceholder(QStringLiteral("Datei [*]"), QStringLiteral("ä")), QStringLiteral("Datei ä"));
  EXPECT_EQ(FillPlaceholder(QStringLiteral("[*] und [*]"), 2.5), QStringLiteral("2.5 und 2.5"));
}

// Replacing a by aa in aaa gives six letters because each inserted text is skipped; searching it
// again would never end. An empty search text changes nothing.
TEST(ReplaceTextTest, CaseInsensitiveAndResumesBehindReplacement) {
  const struct {
    const char* text;
    const char* find;
    const char* repl;
    bool onlyFirst;
    const char* result;
  } cases[] = {
      {"abc ABC aBc", "abc", "x", false, "x x x"},
      {"abc ABC aBc", "abc", "x", true, "x ABC aBc"},
      {"aaa", "a", "aa", false, "aaaaaa"},
      {"abc", "", "x", false, "abc"},
      {"abc", "abc", "", false, ""},
      {"\xC4pfel \xE4pfel", "\xE4pfel", "Obst", false, "Obst Obst"},  // Ä and ä fold in 1252
  };
  for (const auto& c : cases) {
    // ReplaceText changes its argument in place, so each case works on its own copy.
    std::string t = c.text;
    ReplaceText(t, c.find, c.repl, c.onlyFirst);
    EXPECT_EQ(t, c.result) << c.text;
  }
}

// A match uses up its characters: aAaA holds aa at places 0 and 2, while the overlapping one at
// place 1 is not counted. An empty search text counts as 0.
TEST(CountOccurrencesTest, NonOverlappingAndCaseInsensitive) {
  EXPECT_EQ(CountOccurrences("aAaA", "aa"), 2);
  EXPECT_EQ(CountOccurrences("abc", ""), 0);
  EXPECT_EQ(CountOccurrences("", "a"), 0);
  EXPECT_EQ(CountOccurrences("x\xC9x\xE9", "\xE9"), 2);
}

// Lengths outside the text are allowed: zero or a negative one gives an empty text, one past the
// end gives the whole text.
TEST(SafeEnds, Table) {
  EXPECT_EQ(SafeLeft("abc", 0), "");
  EXPECT_EQ(SafeLeft("abc", -3), "");
  EXPECT_EQ(SafeLeft("abc", 9), "abc");
  EXPECT_EQ(SafeLeft("abc", 2), "ab");
  EXPECT_EQ(SafeRight("abc", 2), "bc");
  EXPECT_EQ(SafeRight("abc", 3), "abc");
  EXPECT_EQ(SafeRight("abc", 0), "");
}

// Each line end once, whatever its writer used; a CR LF split over two ends is one end,
// "\r\r\n" is two, and the text between stays byte for byte.
TEST(CrLfLineEndsTest, EveryKindOfLineEndBecomesOneCrLf) {
  // Only a CR directly followed by LF counts as a pair, so LF then CR makes two line ends.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"a\nb\n", "a\r\nb\r\n"},
      {"a\r\nb", "a\r\nb"},
      {"a\rb\r", "a\r\nb\r\n"},
      {"a\r\r\nb", "a\r\n\r\nb"},
      {"a\n\rb", "a\r\n\r\nb"},
      {"\n\n", "\r\n\r\n"},
      {"x\xE9\ty", "x\xE9\ty"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(CrLfLineEnds(in), out) << in;
}

TEST(NumbersInText, PrefixClampAndNul) {
  EXPECT_EQ(NumberAfterPrefix("root123"), 123);
  EXPECT_EQ(NumberAfterPrefix("root12,5"), 12);
  // Halves go to the even neighbour: 12,5 gives 12 above, and 13,5 gives 14 here.
  EXPECT_EQ(NumberAfterPrefix("root13,5"), 14);
  // A text shorter than the prefix, or with nothing behind it, gives 0.
  EXPECT_EQ(NumberAfterPrefix("roo"), 0);
  EXPECT_EQ(NumberAfterPrefix("root"), 0);
  EXPECT_THROW(NumberAfterPrefix("root99999999999"), OverflowError);

  EXPECT_EQ(ClampValue("300", 0, 255), 255);
  EXPECT_EQ(ClampValue("-3,5", 0, 255), 0);
  // A text without a number ends at the minimum instead of throwing.
  EXPECT_EQ(ClampValue("abc", 1, 9), 1);
  EXPECT_EQ(ClampValue("7", 9, 1), 9);  // min above max: below min gives min,
  EXPECT_EQ(ClampValue("10", 9, 1), 1);  // everything else max
  EXPECT_EQ(ClampValue(2.5, 0, 10), 2.5);
  EXPECT_EQ(ClampNonNegative(-1), 0);
  EXPECT_EQ(ClampNonNegative(3.5), 3.5);
  EXPECT_EQ(MinOf(2, 3), 2);
  EXPECT_EQ(MaxOf(2, 3), 3);

  // The explicit length keeps the bytes behind the first NUL; the last NUL becomes a comma too.
  EXPECT_EQ(NulToComma(std::string("a\0b\0", 4)), "a,b,");
}

// An hour alone needs AM or PM: 3 PM is accepted, 7 is not. With such a suffix 12 AM is hour 0 and
// 13 is refused. Outer spaces are ignored.
TEST(IsTimeTextTest, AcceptedForms) {
  const struct {
    const char* text;
    bool ok;
    int h, m, s;
  } cases[] = {
      {"7:5", true, 7, 5, 0},      {"07:05:09", true, 7, 5, 9}, {"23:59:59", true, 23, 59, 59},
      {"12:00 AM", true, 0, 0, 0}, {"1:30 pm", true, 13, 30, 0}, {"3 PM", true, 15, 0, 0},
      {" 9:00 ", true, 9, 0, 0},   {"25:00", false, 0, 0, 0},   {"10:60", false, 0, 0, 0},
      {"", false, 0, 0, 0},        {"7", false, 0, 0, 0},       {"13:00 PM", false, 0, 0, 0},
      {"1:2:3:4", false, 0, 0, 0}, {"ab:cd", false, 0, 0, 0},   {"123:00", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // Starting at -1 shows up any part that an accepted text leaves unset, such as the seconds of
    // 7:5.
    int h = -1, m = -1, s = -1;
    EXPECT_EQ(ParseTimeText(c.text, h, m, s), c.ok) << c.text;
    EXPECT_EQ(IsTimeText(c.text), c.ok) << c.text;
    if (c.ok) {
      // Packs the three parts into one number, so 07:05:09 compares as 70509. For refused texts
      // the parts are not checked.
      EXPECT_EQ(h * 10000 + m * 100 + s, c.h * 10000 + c.m * 100 + c.s) << c.text;
    }
  }
}

TEST(TextChecksumTest, SumsAndPinnedWeights) {
  // Modes 0 and 7 both give the plain byte sum, 97 + 98 + 99 = 294.
  EXPECT_EQ(TextChecksum("abc", 0), 294);
  EXPECT_EQ(TextChecksum("abc", 7), 294);
  // Stored databases carry these checksums: the weights must never change.
  EXPECT_EQ(TextChecksum("abc", 1), 1389);
  EXPECT_EQ(TextChecksum("abc", 2), 4163);
  for (int m : {0, 1, 2}) EXPECT_EQ(TextChecksum("", m), 0);
  // A long password no longer overflows: the sum wraps to 32 bits.
  std::string longText(5000, '\xFF');
  EXPECT_NO_THROW(TextChecksum(longText, 1));
  // As a signed char this byte would add -23 instead of 233.
  EXPECT_EQ(TextChecksum("\xE9", 0), 0xE9);  // bytes count unsigned
}

}  // namespace
}  // namespace qen

/*
 * Pins down how numbers are read from text and written back, which texts count as numbers, and how
 * dates map to day numbers. Tables hold the exact cases, while loops over random input compare two
 * roads to one result, such as reading a text directly and reading its normalised form. The
 * generators have fixed seeds, so a failing input comes up again on the next run.
 */
#include "app/core/conversions/number_text.h"

#include <gtest/gtest.h>

#include <QString>

#include <cmath>
#include <random>
#include <vector>
#include <string>

namespace qen {
namespace number_text_test {

// In these cases a character other than a digit, blank, minus or capital E acts as a decimal
// point, and a plus is kept after E. So "1e3" is 1.3 and "+5" is 0.5. Blanks are skipped, while a
// second point or a later minus ends the number: "1.234,56" gives 1.234 and "2024-03-01" gives
// 2024. Exponents out of range, such as 1E400, give 0.
TEST(TextToNumber, ReadsAnySeparatorWithItsOddities) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"3,5", 3.5},        {"3.5", 3.5},         {"1.234,56", 1.234},  {"12 345", 12345},
      {"12%", 12},         {"-5", -5},           {"1E3", 1000},        {"1e3", 1.3},
      {"+5", 0.5},         {"$5", 0.5},          {"abc", 0},           {"", 0},
      {"2024-03-01", 2024}, {"1E+3", 1000},      {"1E-2", 0.01},       {"1E", 1},
      {"--5", 0},          {"5-3", 5},           {"-.5", -0.5},        {" 7 ", 7},
      {"1E400", 0},        {"1E-400", 0},        {"E5", 0},            {"\xA4" "12", 0.12},
      {"0012", 12},        {"-", 0},             {"1 . 5", 1.5},       {"1.5.6", 1.5},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(ccTextToNumber(c.text), c.value) << c.text;
    // Latin-1 turns each byte into one character, so both overloads see the same sequence, the
    // byte A4 included.
    EXPECT_DOUBLE_EQ(ccTextToNumber(QString::fromLatin1(c.text)), c.value) << c.text;
  }
  // A comparison treats 0 and -0 as equal, so the sign needs a check of its own.
  EXPECT_FALSE(std::signbit(ccTextToNumber("-0")));
  EXPECT_DOUBLE_EQ(ccTextToNumber(QStringLiteral("12\u20AC5")), 12.5);  // a non-ASCII sign is a point
}

// Reading normalises on the fly; it must read exactly what the normalised text reads.
TEST(TextToNumber, ReadsTheSameAsItsNormalisedText) {
  std::mt19937 rng(4);
  const std::string alphabet = "0123456789-+ E.,e$%\xE9";
  for (int i = 0; i < 50000; ++i) {
    std::string t;
    for (int k = static_cast<int>(rng() % 14); k > 0; --k) t += alphabet[rng() % alphabet.size()];
    const std::string norm = NormalizeDecimalPoint(t);
    // Normalising a second time must change nothing.
    EXPECT_EQ(NormalizeDecimalPoint(norm), norm);
    double a = ccTextToNumber(t), b = ccTextToNumber(norm);
    // The comparison is exact on purpose: both texts hold the same digits, so no rounding
    // difference is allowed.
    EXPECT_TRUE(a == b) << t << " -> " << norm;
  }
}

// Each replaced character gives exactly one point. In "1e+5" both the small e and the plus are
// replaced, which gives "1..5", whereas the plus in "1E+5" stays.
TEST(TextToNumber, NormalizeDecimalPointKeepsLengthAndExponentSign) {
  EXPECT_EQ(NormalizeDecimalPoint("1,5"), "1.5");
  EXPECT_EQ(NormalizeDecimalPoint("1E+5"), "1E+5");
  EXPECT_EQ(NormalizeDecimalPoint("1e+5"), "1..5");
  EXPECT_EQ(NormalizeDecimalPoint("+1 2"), ".1 2");
  EXPECT_EQ(NormalizeDecimalPoint("\xE9x"), "..");
  EXPECT_EQ(NormalizeDecimalPoint(QStringLiteral("1\u00E9+")), QStringLiteral("1.."));
}

TEST(NumberChecks, Tables) {
  // With true as the second argument a decimal point is refused, yet an empty text still passes.
  EXPECT_TRUE(ccIsNumberText("-1,234.5", false));
  EXPECT_FALSE(ccIsNumberText("1-2", false));
  EXPECT_FALSE(ccIsNumberText("1.5", true));
  EXPECT_TRUE(ccIsNumberText("", true));
  EXPECT_FALSE(ccIsNumberText(".-1", false));
  EXPECT_FALSE(ccIsNumberText("1.2.3", false));
  EXPECT_FALSE(ccIsNumberText("1a", false));

  // Positions start at 1, and a range that runs past the end gives an empty text, not a shortened
  // one: 5 characters from position 2 would need position 6 of "abc".
  EXPECT_EQ(ccMid("abc", 2, 5), "");
  EXPECT_EQ(ccMid("abc", 2, 2), "bc");
  EXPECT_EQ(ccMid("abc", 0, 1), "");
  EXPECT_EQ(ccMid("abc", 3, 1), "c");

  // Halves go to the even neighbour before the range counts: 32767.5 becomes 32768, one above the
  // 16-bit limit, and gives 0, while 32766.5 becomes 32766 and fits.
  EXPECT_EQ(ccIntOrZero(32767.5), 0);
  EXPECT_EQ(ccIntOrZero(32766.5), 32766);
  EXPECT_EQ(ccIntOrZero(-32768), -32768);
  EXPECT_EQ(ccIntOrZero(2.5), 2);
  EXPECT_EQ(ccLongOrZero(2147483648.0), 0);
  EXPECT_EQ(ccLongOrZero(-2147483648.0), -2147483648.0);

  EXPECT_TRUE(ccIsBarText("  |x|  "));
  EXPECT_TRUE(ccIsBarText("|"));
  EXPECT_FALSE(ccIsBarText("|x"));
  EXPECT_TRUE(ccIsDigit("7"));
  EXPECT_FALSE(ccIsDigit("77"));
  EXPECT_TRUE(ccIsNumberTextShort("12,5"));
  EXPECT_FALSE(ccIsNumberTextShort("abc"));
  // Length matters as well as content: 36 digits are refused.
  EXPECT_FALSE(ccIsNumberTextShort(std::string(36, '1')));

  EXPECT_EQ(RoundToInt32(2.5), 2);
  EXPECT_EQ(RoundToInt32(3.5), 4);
  EXPECT_EQ(RoundToInt32(-2.5), -2);
  // Out of range raises an error here, where ccLongOrZero returns 0 for the same value.
  EXPECT_THROW(RoundToInt32(2147483648.0), OverflowError);
  EXPECT_THROW(RoundToInt32(NAN), OverflowError);
}

// The standard form has at most fifteen significant digits and no trailing zeros.
// 999999999999999.9 needs sixteen, so it rounds up to 1E+15. The exponent form shows at 1e15 and
// at 1e-5, with a sign and at least two exponent digits, and -0 loses its sign.
TEST(NumberTextTest, StandardForm) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.1 + 0.2, "0.3"},
      {1.0 / 3, "0.333333333333333"},
      {1e15, "1E+15"},
      {123456789012345678.0, "1.23456789012346E+17"},
      {1e-5, "1E-05"},
      {0.0001, "0.0001"},
      {-0.0, "0"},
      {0, "0"},
      {100, "100"},
      {-2.5, "-2.5"},
      {123456789012345.0, "123456789012345"},
      {1e100, "1E+100"},
      {-1.5e-7, "-1.5E-07"},
      {999999999999999.9, "1E+15"},
      {12.5, "12.5"},
  };
  for (const auto& c : cases) EXPECT_EQ(NumberText(c.value), c.text) << c.value;
}

TEST(NumberTextTest, DisplaySeparatorOnlyChangesDisplayTexts) {
  SetDisplayDecimalSeparator(',');
  EXPECT_EQ(NumberText(12.5), "12,5");
  EXPECT_EQ(NumberText(1.5e20), "1,5E+20");
  EXPECT_EQ(NumberTextPoint(12.5), "12.5");
  EXPECT_DOUBLE_EQ(ccTextToNumber(NumberText(12.5)), 12.5);
  // The separator is global, so it must go back to a point for later tests. The checks above are
  // EXPECTs, which do not leave the test, so this line is reached even when one fails.
  SetDisplayDecimalSeparator('.');
}

// A number stored as written must be stored exactly as the general road (read, then written
// in the standard form) would store it: the texts taken as plain are their own standard text,
// and the near misses are not taken (the general road rewrites them).
TEST(NumberTextTest, PlainWholeNumbersAreTheirOwnStandardText) {
  // The refused texts would change on the general road: "-0" comes back as "0", "007" as "7", and
  // sixteen digits come back in exponent form with fifteen.
  const struct {
    const char* text;
    bool plain;
  } cases[] = {
      {"0", true},        {"7", true},           {"-7", true},          {"40", true},
      {"123456789012345", true},                 {"-999999999999999", true},
      {"1234567890123456", false},               {"-0", false},         {"007", false},
      {"", false},        {"-", false},          {"12a", false},        {"1.0", false},
      {"1,5", false},     {"+5", false},         {" 5", false},         {"5 ", false},
      {"1E3", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsPlainWholeNumber(c.text), c.plain);
    if (c.plain) EXPECT_EQ(NumberTextPoint(ccTextToNumber(c.text)), c.text);
  }
  std::mt19937_64 rng(5);
  for (int i = 0; i < 20000; ++i) {
    const int digits = 1 + static_cast<int>(rng() % 15);
    std::string t = rng() % 2 ? "-" : "";
    // The first digit is 1 to 9, because a leading zero or "-0" would not be plain.
    t += static_cast<char>('1' + rng() % 9);
    for (int d = 1; d < digits; ++d) t += static_cast<char>('0' + rng() % 10);
    ASSERT_TRUE(IsPlainWholeNumber(t)) << t;
    ASSERT_EQ(NumberTextPoint(ccTextToNumber(t)), t);
  }
}

// Texts of digits alone take a short road; each must read exactly as the general walk reads
// it (a trailing blank, which the walk skips, sends the same text down that road).
TEST(NumberTextTest, TextsOfDigitsReadAsTheGeneralWalkReadsThem) {
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so both roads must also round alike.
  std::vector<std::string> texts = {"0",   "-0",  "00",  "007", "-007", "5",  "-5", "123456789012345",
                                    "999999999999999", "-999999999999999", "000000000000001",
                                    "1234567890123456", "9007199254740993", "-", "", "--5", "5-"};
  std::mt19937_64 rng(9);
  for (int i = 0; i < 20000; ++i) {
    std::string t = rng() % 2 ? "-" : "";
    // Up to 17 digits, to cover both sides of the fifteen-digit limit.
    const int digits = 1 + static_cast<int>(rng() % 17);
    for (int d = 0; d < digits; ++d) t += static_cast<char>('0' + rng() % 10);
    texts.push_back(t);
  }
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    // The starting values differ, so a read that leaves its result unset makes the comparison
    // below fail.
    double quick = 1, walked = 2;
    const bool read = ccReadNumber(t, quick);
    ASSERT_EQ(read, ccReadNumber(t + " ", walked));
    ASSERT_EQ(quick, walked);
    ASSERT_EQ(std::signbit(quick), std::signbit(walked));
  }
}

TEST(NumberTextTest, RoundTripsWithinFifteenDigits) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> mant(-10, 10);
  std::uniform_int_distribution<int> exp(-30, 30);
  for (int i = 0; i < 20000; ++i) {
    double v = mant(rng) * std::pow(10.0, exp(rng));
    double back = ccTextToNumber(NumberText(v));
    // Fifteen digits leave a relative error of up to about 5e-15, so the tolerance scales with the
    // value and is twice that.
    EXPECT_NEAR(back, v, std::fabs(v) * 1e-14) << NumberText(v);
  }
}

// Months and days outside their range roll over: day 0 is the last day of the month before, and
// month -11 of 2024 is January 2023. Years 5 and 45 are taken as 2005 and 1945. A date past the
// year 9999 gives 0, which is also the number of 30 December 1899, as the next day is 1.
TEST(Dates, SerialsRollOverAndWindow) {
  EXPECT_EQ(ccDateSerial(2024, 2, 30), ccDateSerial(2024, 3, 1));
  EXPECT_EQ(ccDateSerial(2024, 13, 1), ccDateSerial(2025, 1, 1));
  EXPECT_EQ(ccDateSerial(2024, 3, 0), ccDateSerial(2024, 2, 29));
  EXPECT_EQ(ccDateSerial(2024, 0, 1), ccDateSerial(2023, 12, 1));
  EXPECT_EQ(ccDateSerial(2024, -11, 1), ccDateSerial(2023, 1, 1));
  EXPECT_EQ(ccDateSerial(10000, 1, 1), 0);
  EXPECT_EQ(ccDateSerial(40000, 1, 1), 0);
  EXPECT_EQ(ccDateSerial(5, 1, 1), ccDateSerial(2005, 1, 1));
  EXPECT_EQ(ccDateSerial(45, 1, 1), ccDateSerial(1945, 1, 1));
  EXPECT_EQ(ccDateSerial(1899, 12, 31), 1);
  EXPECT_EQ(ccDateSerial(2023, 3, 15), 45000);
  EXPECT_EQ(ccDateSerial(100, 1, 1), kMinDateValue);
  EXPECT_EQ(ccDateSerial(9999, 12, 31), kMaxDateValue);

  EXPECT_EQ(ccDateOnly(45000.75), 45000);
  // The time is cut towards zero, so -1.5 belongs to day -1 and not to day -2.
  EXPECT_EQ(ccDateOnly(-1.5), -1);
  EXPECT_EQ(ccYearOf(45000), 2023);
  EXPECT_EQ(ccMonthOf(45000), 3);
  EXPECT_EQ(ccDayOf(45000.9), 15);
  EXPECT_EQ(ccYearOf(1e9), 0);
  EXPECT_EQ(ccDayOf(-1e9), 0);
}

TEST(Dates, EveryValidDayRoundTripsThroughItsParts) {
  for (double day = kMinDateValue; day <= kMaxDateValue; day += 1) {
    // Before day 0 the time of day counts away from zero: -1.5 is noon of day -1.
    const double noon = day < 0 ? day - 0.5 : day + 0.5;
    // Year and month are read at noon and the day at the bare number; they must still name one
    // date, so a time of day may not shift it.
    const int16_t y = ccYearOf(noon), m = ccMonthOf(noon), d = ccDayOf(day);
    ASSERT_EQ(ccDateSerial(y, m, d), day) << y << "-" << m << "-" << d;
  }
  EXPECT_EQ(ccYearOf(kMinDateValue - 1), 0);
  EXPECT_EQ(ccYearOf(kMaxDateValue + 1), 0);
}

}  // namespace
}  // namespace qen

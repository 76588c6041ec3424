/*
 * Checks how dates and times typed in many forms are brought to the fixed forms YYYY-MM-DD and
 * HH:MM:SS. Tables pair each input with the expected result flag and output text, and nested loops
 * send generated values through formatting and parsing. The month and day order is a setting
 * shared by the whole program, so the tests that depend on it use a fixture that resets it
 * afterwards.
 */
#include "app/core/date_time_texts.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace qen {
namespace date_time_texts_test {

TEST(DateTimeTexts, Formatting) {
  EXPECT_EQ(FormatDateYMD("2024", "3", "7"), "2024-03-07");
  // Padding only fills up and does not cut: a five-digit year stays whole, as does 123 at width 2
  // below.
  EXPECT_EQ(FormatDateYMD("12345", "1", "1"), "12345-01-01");
  EXPECT_EQ(FormatTimeHMS("9", "5", "0"), "09:05:00");
  EXPECT_EQ(FormatTimeHMS(13, 45, 7), "13:45:07");
  EXPECT_EQ(PadZeros("", 2), "00");
  EXPECT_EQ(PadZeros("123", 2), "123");
}

// Restores the date order of the machine after a test that sets its own.
class DateOrderTest : public ::testing::Test {
 protected:
  // GoogleTest runs this even when a check in the test body has failed, so a changed order does
  // not leak into later tests.
  void TearDown() override { SetDateOrder(DateOrderOfLocale(QLocale())); }
};

// Each text is read under both orders, so 3/7/2024 gives March 7 and then July 3. Of the two-digit
// years, 05 becomes 2005 but 45 becomes 1945. Day numbers count from 1899-12-30 as day 0, which
// makes 1 the date 1899-12-31; their fraction is dropped, and they fill the output although the
// result is false.
TEST_F(DateOrderTest, NormalizeDate) {
  const struct {
    const char* text;
    bool ok;
    const char* monthFirst;
    const char* dayFirst;
  } cases[] = {
      {"abcd-ef-gh", true, "abcd-ef-gh", "abcd-ef-gh"},  // the fixed form is taken as it is
      {"2024-03-07", true, "2024-03-07", "2024-03-07"},
      {"2024/3/7", true, "2024-03-07", "2024-03-07"},    // year first: the same everywhere
      {"2024.3.7", true, "2024-03-07", "2024-03-07"},
      {"7.3.2024", true, "2024-07-03", "2024-03-07"},
      {"3/7/2024", true, "2024-03-07", "2024-07-03"},
      {"3-7-24", true, "2024-03-07", "2024-07-03"},
      {"25/12/2024", true, "2024-12-25", "2024-12-25"},  // no month 25 in either order
      {"12/25/2024", true, "2024-12-25", "2024-12-25"},
      {"1.2.05", true, "2005-01-02", "2005-02-01"},
      {"1.2.45", true, "1945-01-02", "1945-02-01"},
      {" 2024-3-7 ", true, "2024-03-07", "2024-03-07"},
      {"45000", false, "2023-03-15", "2023-03-15"},  // a day number is written but not accepted
      {"45000,75", false, "2023-03-15", "2023-03-15"},
      {"", false, "", ""},
      {"   ", false, "", ""},
      {"2024-02-30", true, "2024-02-30", "2024-02-30"},  // the fixed form is not checked
      {"2024-2-30", false, "", ""},
      {"30/2/2024", false, "", ""},
      {"hello", false, "", ""},
      {"1.2", false, "1899-12-31", "1899-12-31"},  // a number: day 1
  };
  for (DateOrder order : {DateOrder::MonthFirst, DateOrder::DayFirst}) {
    SetDateOrder(order);
    for (const auto& c : cases) {
      // The junk text shows that a rejected input overwrites the output, with an empty text or a
      // day number's date, and does not leave the old value there.
      std::string out = "junk";
      EXPECT_EQ(NormalizeDateText(c.text, out), c.ok) << c.text;
      EXPECT_EQ(out, order == DateOrder::MonthFirst ? c.monthFirst : c.dayFirst) << c.text;
    }
  }
}

TEST_F(DateOrderTest, TheOrderComesFromTheLocale) {
  // The country decides, not the language: English gives both orders. A year-first format such as
  // Japan's counts as month first, because its month stands before its day.
  EXPECT_EQ(DateOrderOfLocale(QLocale(QLocale::English, QLocale::UnitedStates)), DateOrder::MonthFirst);
  EXPECT_EQ(DateOrderOfLocale(QLocale(QLocale::English, QLocale::UnitedKingdom)), DateOrder::DayFirst);
  EXPECT_EQ(DateOrderOfLocale(QLocale(QLocale::German, QLocale::Germany)), DateOrder::DayFirst);
  EXPECT_EQ(DateOrderOfLocale(QLocale(QLocale::Japanese, QLocale::Japan)), DateOrder::MonthFirst);  // yyyy/MM/dd
}

// Missing seconds become 00 and a PM hour is moved to the 24-hour clock. As with dates, a text
// already in the fixed shape passes unchecked, even with letters, while 25:00 is rejected and
// empties the output.
TEST(DateTimeTexts, NormalizeTime) {
  const struct {
    const char* text;
    bool ok;
    const char* out;
  } cases[] = {
      {"7:5", true, "07:05:00"},   {"ab:cd:ef", true, "ab:cd:ef"}, {"25:00", false, ""},
      {"", false, ""},             {"2:30 PM", true, "14:30:00"},  {"14:30:15", true, "14:30:15"},
  };
  for (const auto& c : cases) {
    std::string out = "junk";
    EXPECT_EQ(NormalizeTimeText(c.text, out), c.ok) << c.text;
    EXPECT_EQ(out, c.out) << c.text;
  }
}

TEST(DateTimeTexts, ParsedDatesRoundTrip) {
  for (int y : {100, 1899, 1900, 2000, 2024, 9999})
    for (int m = 1; m <= 12; ++m)
      for (int d : {1, 15, 28}) {
        std::string text = FormatDateYMD(y, m, d), out;
        int py, pm, pd;
        // This has to be an ASSERT: after a failed parse the three numbers may be unset, and the
        // next line reads them. Days stop at 28 so that each date exists in every month.
        ASSERT_TRUE(ParseDateText(text, py, pm, pd)) << text;
        EXPECT_EQ(FormatDateYMD(py, pm, pd), text);
      }
}

TEST(DateTimeTexts, TimesRoundTrip) {
  for (int h = 0; h < 24; ++h)
    for (int m = 0; m < 60; m += 7)
      for (int sec : {0, 1, 30, 59}) {
        std::string text = FormatTimeHMS(h, m, sec), out;
        // The input is built without padding, so 9:0:1 has to come back as 09:00:01.
        ASSERT_TRUE(NormalizeTimeText(std::to_string(h) + ":" + std::to_string(m) + ":" + std::to_string(sec), out));
        EXPECT_EQ(out, text);
      }
}

}  // namespace
}  // namespace qen

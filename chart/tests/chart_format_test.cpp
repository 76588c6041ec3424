// Reading and printing of values: numbers without locale, the number formatter, the setting
// readers, templates, pixel rounding and shades.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "chart/src/chart_model.h"
#include "chart/src/chart_text.h"

namespace chart_format_test {

using namespace plotcore;

// Runs tables of texts and values through the reading and printing helpers and compares the
// results exactly. A settings text passes through ReadNumberFormatSpec into a
// ChartNumberFormatter, which FormatNumber applies to a value; ExpandTemplate uses such formatters
// from a ChartContext, together with a series and a point. Each test builds its own objects, so
// the process-wide numeric locale is the one state that could leak from here into other tests.
TEST(ChartNumbers, RealsAndIntegersAreReadWithoutTheLocale) {
  // A locale with a decimal comma, when the system has one, must not change the reading.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  // The integer reader stops where the real reader goes on: "  -3.25e1x" is -32.5 but -3, and
  // "1e400" is infinite but 1. Integers out of range stick at the int32 limits, and an exponent
  // without digits is ignored.
  struct Case {
    const char* text;
    double real;
    int32_t integer;
  } cases[] = {
      {"12", 12, 12},           {"  -3.25e1x", -32.5, -3}, {"+.5", 0.5, 0},        {"1,5", 1, 1},
      {"abc", 0, 0},            {"", 0, 0},                {"1e400", HUGE_VAL, 1}, {"1e-400", 0, 1},
      {"9999999999", 9999999999.0, INT32_MAX},               {"-9999999999", -9999999999.0, INT32_MIN},
      {"1e", 1, 1},             {"nan", 0, 0},             {"- 5", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadReal(c.text), c.real) << c.text;
    EXPECT_EQ(ReadInteger(c.text), c.integer) << c.text;
  }
  EXPECT_EQ(PrintFixed(12.5, 6), "12.500000");
  // 1e300 has 301 digits before the point; the point and six decimals make the other 7.
  EXPECT_EQ(PrintFixed(1e300, 6).size(), 301u + 7u);
  // A failed EXPECT does not leave the test, so the locale is put back even when a row fails.
  std::setlocale(LC_NUMERIC, "C");
}

TEST(ChartNumbers, Formatter) {
  struct Case {
    const char* settingText;
    double value;
    const char* text;
  } cases[] = {
      {"", 12.5, "12,500000"},
      {"GroupLen*3*GroupSymb* *DecSymb*,*DecLen*2", -1234567.5, "-1 234 567,50"},
      {"GroupLen*3*GroupSymb* *DecSymb*,*DecLen*2", 123456, "123 456,00"},
      {"Start*$*End* USD*DecLen*2*DecSymb*.*GroupLen*3*GroupSymb*,", 1234.5, "$1,234.50 USD"},
      {"start*$*end*USD*declen*2", 1234.5, "1234,500000"},  // lower-case keys change nothing
      {"DecLen*0", 25, "25"},
      {"DecLen*-1", 2.5, "2,500000"},  // compared as unsigned: never fewer than six
      {"DecLen*7", -2.5, "-2,5000000"},  // the sign counts as the first non-digit
      {"DecLen*8", -2.5, "-2,500000"},
      {"GroupLen*-3", 123456, "123456,000000"},
      {"GroupLen*3*GroupSymb*.*DecLen*0", 999, "999"},
      {"DecLen*1*DecSymb*", 2.5, "2"},  // a symbol key ending the text: the number ends there
      {"GroupLen*3*GroupSymb**DecLen*2*DecSymb*.", 1234567.5, "1234567.50"},  // empty separator: nothing between
      {"GroupLen*3*DecLen*0*GroupSymb*", -1234567, "-1234567"},
  };
  for (const auto& c : cases) {
    // A new formatter for each row keeps settings from carrying over; a row that names no key
    // shows the defaults, a comma and six decimals.
    ChartNumberFormatter f;
    ReadNumberFormatSpec(f, c.settingText);
    EXPECT_EQ(FormatNumber(f, c.value), c.text) << c.settingText;
  }
  ChartNumberFormatter f;
  EXPECT_NO_THROW(FormatNumber(f, 1e308));
  EXPECT_NO_THROW(FormatNumber(f, std::numeric_limits<double>::quiet_NaN()));
  f.decLen = 2;
  // One sign, 301 digits, then the comma with two decimals; without a group length no separators
  // add to the size.
  EXPECT_EQ(FormatNumber(f, -1e300).size(), 1u + 301u + 3u);
}

TEST(ChartNumbers, PixelRoundingAndShades) {
  // Halves go up, towards positive infinity, so -2.5 becomes -2. Results are held within 2^30
  // either way, and NaN becomes 0.
  struct Case {
    double v;
    int32_t px;
  } cases[] = {{2.5, 3}, {-2.5, -2}, {2.49, 2}, {-0.5, 0}, {1e300, 1 << 30}, {-1e300, -(1 << 30)},
               {std::numeric_limits<double>::quiet_NaN(), 0}, {HUGE_VAL, 1 << 30}};
  for (const auto& c : cases) EXPECT_EQ(RoundPixel(c.v), c.px) << c.v;
  // Each colour channel moves by 0x30 on its own and stops at 0 or 0xFF: in the next row 0xFF,
  // 0x80, 0x31 become 0xCF, 0x50, 0x01.
  EXPECT_EQ(ChartDarker(0x102F30), 0x000000);
  EXPECT_EQ(ChartDarker(0xFF8031), 0xCF5001);
  EXPECT_EQ(ChartLighter(0xD0CFFF), 0xFFFFFF);
  EXPECT_EQ(ChartLighter(0x000010), 0x303040);
}

TEST(ChartTemplates, PlaceholdersAreReplacedOnceInOrder) {
  ChartContext c;
  ReadNumberFormatSpec(c.formatValY, "DecLen*0");
  ReadNumberFormatSpec(c.formatPerc, "DecLen*1*DecSymb*.");
  ReadNumberFormatSpec(c.formatValX, "DecLen*0");
  ChartSeries s;
  s.name = "Rooms";
  ChartPoint a, b;
  a.valX = 1, a.valY = 25, a.name = "Jan";
  b.valX = 3, b.valY = 175;
  // The table takes the addresses of these elements, so they must be in place first. The Y values
  // add up to 200 and peak at 175: 25 is 12.5% of the sum and 14.3% of the maximum.
  s.points = {a, b};
  ChartSeries unnamed;
  struct Case {
    const char* tmpl;
    const ChartSeries* series;
    const ChartPoint* point;
    const char* text;
  } cases[] = {
      {"ValY (ValYPercS%)", &s, &s.points[0], "25 (12.5%)"},
      {"ValX ValX", &s, &s.points[0], "1 ValX"},
      {"ValYPerc of max", &s, &s.points[0], "14.3 of max"},
      {"ValXPercS", &s, &s.points[1], "75.0"},
      {"DataName/DataDesc", &s, &s.points[0], "Jan/DataDesc"},  // an absent value stays written
      {"DataName", &s, &s.points[1], "DataName"},
      {"SerName: ValY", &s, nullptr, "Rooms: ValY"},  // legend of a line chart: no point
      {"DataName SerName", &s, nullptr, "DataName Rooms"},
      {"SerName", &unnamed, nullptr, "SerName"},
  };
  // Longer names must be matched before their prefixes: if ValY went first, "ValYPerc of max"
  // would come out as "25Perc of max".
  for (const auto& k : cases) EXPECT_EQ(ExpandTemplate(c, std::string(k.tmpl), k.series, k.point), k.text) << k.tmpl;
  EXPECT_EQ(ExpandTemplate(c, std::nullopt, &s, &s.points[0]), "");
}

TEST(ChartSpecs, FontSpecReader) {
  ChartFont f;
  ReadFontSpec(f, "Name*Arial*Size*20*Bold*true*Italic*false*Charset*204");
  EXPECT_EQ(f.face, "Arial");
  EXPECT_EQ(f.height, 20);
  EXPECT_EQ(f.weight, 700);
  EXPECT_EQ(f.italic, 0);
  EXPECT_EQ(f.charset, 204);
  ReadFontSpec(f, "Bold*x*Italic*true*Charset*0");  // Bold unreadable: stop there
  // The reader changes the font in place, so whatever it does not reach keeps its value from the
  // earlier call.
  EXPECT_EQ(f.weight, 700);
  EXPECT_EQ(f.italic, 0);
  EXPECT_EQ(f.charset, 204);
  ReadFontSpec(f, "Name");  // a key at the very end reads nothing past the text
  EXPECT_EQ(f.face, "");
}

TEST(ChartText, FontCharacterSetChoosesTheCodePage) {
  ChartFont f;
  f.charset = 204;
  EXPECT_EQ(DecodeText(f, "\xce\xf8\xe8\xe1\xea\xe0"), QString::fromUtf8("Ошибка"));
  f.charset = 0;
  // Byte 0x80 is the euro sign in Windows-1252 but a control character in Latin-1, so this tells
  // the two apart. The carriage return is dropped.
  EXPECT_EQ(DecodeText(f, "\x80 caf\xe9\r\nx"), QString::fromUtf8("€ café\nx"));
}

}  // namespace chart_format_test

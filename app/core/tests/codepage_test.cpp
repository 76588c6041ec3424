/*
 * Checks the single-byte code pages against known characters, byte values and letter pairs, then
 * sends all 256 byte values of ten pages through QString and UTF-8 and back. Pages are mostly
 * fetched by number with CodePage::Get; the last test instead switches the program-wide current
 * page and has to put 1252 back for whatever runs after it.
 */
#include "platform/codepage/codepage.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>

namespace codepage_test {

using platform::codepage::CodePage;

TEST(CodePageTest, CharsetIdsAndNames) {
  const struct {
    int charset, page;
  } cases[] = {{0, 1252}, {204, 1251}, {238, 1250}, {161, 1253}, {162, 1254}, {177, 1255},
               {178, 1256}, {186, 1257}, {163, 1258}, {222, 874}, {999, 1252}};
  for (const auto& c : cases) EXPECT_EQ(platform::codepage::CodePageForCharset(c.charset), c.page) << c.charset;
  EXPECT_EQ(platform::codepage::GetCodePageCharsetName(1252), "WINDOWS-1252");
  EXPECT_EQ(platform::codepage::GetCodePageCharsetName(874), "WINDOWS-874");
  EXPECT_EQ(platform::codepage::GetCodePageCharsetName(437), "");
  // A page number without a name still yields a page: 437 falls back to 1252, just as the unknown
  // charset 999 does above.
  EXPECT_EQ(CodePage::Get(437).Number(), 1252);
}

TEST(CodePageTest, KnownCharacters) {
  const CodePage& w1252 = CodePage::Get(1252);
  EXPECT_EQ(w1252.ToUnicode(0x80), U'\u20AC');  // euro sign
  EXPECT_EQ(w1252.ToUnicode(0xE9), U'\u00E9');
  EXPECT_EQ(w1252.ToUnicode(0x9F), U'\u0178');  // Ÿ
  EXPECT_EQ(w1252.FromUnicode(U'\u20AC'), 0x80);
  EXPECT_EQ(w1252.FromUnicode(U'\u0416'), -1);  // Ж is not in 1252
  const CodePage& w1251 = CodePage::Get(1251);
  EXPECT_EQ(w1251.ToUnicode(0xC6), U'\u0416');
  EXPECT_EQ(w1251.ToUnicode(0x88), U'\u20AC');
  EXPECT_EQ(w1251.ToQString("\xCF\xF0\xE8\xE2\xE5\xF2"), QStringLiteral("Привет"));
  EXPECT_EQ(w1251.FromQString(QStringLiteral("Привет€")), "\xCF\xF0\xE8\xE2\xE5\xF2\x88");
  // Where FromUnicode reports -1 for a single character, the string conversion writes a question
  // mark, so the text keeps its length.
  EXPECT_EQ(w1252.FromQString(QStringLiteral("aЖb")), "a?b");
  // The space ends the hex escape; without it the 5 would be read as a third hex digit of the same
  // number.
  EXPECT_EQ(w1252.ToUtf8("\x80 5"), "\xE2\x82\xAC 5");
  EXPECT_EQ(w1252.FromUtf8("\xC3\xA9t\xC3\xA9"), "\xE9t\xE9");
}

TEST(CodePageTest, EveryByteRoundTrips) {
  for (int page : {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258}) {
    const CodePage& cp = CodePage::Get(page);
    std::string all;
    // The counter is an int because an unsigned char cannot reach 256 and the loop would not end.
    // Byte 0 is included, so the conversions must go by length and not stop at a zero.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    // Equality needs a different character for each byte, even for those the page leaves
    // unassigned, such as 0x81 in 1252.
    EXPECT_EQ(cp.FromQString(cp.ToQString(all)), all) << page;
    // The text holds each byte's own character, in order, and nothing else.
    const QList<uint> units = cp.ToQString(all).toUcs4();
    ASSERT_EQ(units.size(), 256) << page;
    for (int b = 0; b < 256; ++b) EXPECT_EQ(units[b], static_cast<uint>(cp.ToUnicode(static_cast<unsigned char>(b)))) << page << " " << b;
    EXPECT_EQ(cp.FromUtf8(cp.ToUtf8(all)), all) << page;
  }
}

TEST(CodePageTest, CaseFoldingOfNonAsciiLetters) {
  const struct {
    int page;
    unsigned char lower, upper;
  } cases[] = {
      {1252, 0xE9, 0xC9},  // é É
      {1252, 0xE4, 0xC4},  // ä Ä
      {1252, 0x9A, 0x8A},  // š Š
      {1252, 0x9C, 0x8C},  // œ Œ
      {1252, 0xFF, 0x9F},  // ÿ Ÿ
      {1251, 0xE6, 0xC6},  // ж Ж
      {1251, 0xB8, 0xA8},  // ё Ё
      {1251, 0x9A, 0x8A},  // љ Љ
      {1250, 0xB9, 0xA5},  // ą Ą
      {1253, 0xE1, 0xC1},  // α Α
  };
  // The distance between the cases varies, so no fixed offset would pass: 0x20 for é, 0x10 for š,
  // 0x60 for ÿ and 0x14 for ą.
  for (const auto& c : cases) {
    const CodePage& cp = CodePage::Get(c.page);
    EXPECT_EQ(cp.Upper(c.lower), c.upper) << c.page << " " << int(c.lower);
    EXPECT_EQ(cp.Lower(c.upper), c.lower) << c.page << " " << int(c.upper);
  }
  const CodePage& w1252 = CodePage::Get(1252);
  EXPECT_EQ(w1252.Upper(0xDF), 0xDF);  // ß has no single-byte capital
  EXPECT_EQ(w1252.Upper(0xB5), 0xB5);  // µ's capital is Greek
  EXPECT_EQ(w1252.ToLower("ABC\xC9"), "abc\xE9");
  EXPECT_EQ(w1252.CompareNoCase("\xC9t\xC9", "\xE9T\xE9"), 0);
  // By plain byte value B (0x42) would come before a (0x61); folding the case first puts a ahead.
  EXPECT_LT(w1252.CompareNoCase("a", "B"), 0);
}

TEST(CodePageTest, CurrentPageIsSettable) {
  EXPECT_EQ(platform::codepage::Current().Number(), 1252);
  platform::codepage::SetCurrentCodePage(1251);
  EXPECT_EQ(platform::codepage::Current().Number(), 1251);
  platform::codepage::SetCurrentCodePage(1252);
}

}  // namespace

// The Qt-free case tables must fold every byte of every page as the Qt-built CodePage does,
// or the store's queries and the engine would disagree about which texts are equal.
#include "platform/codepage/case_tables.h"

#include <gtest/gtest.h>

#include <QString>

#include <iconv.h>

#include <string>

#include "platform/codepage/codepage.h"

namespace {

using platform::codepage::CaseTable;
using platform::codepage::CodePage;

TEST(CaseTables, EqualToTheCodePageTablesForEveryByte) {
  for (int page : {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258}) {
    const CaseTable& t = CaseTable::Get(page);
    const CodePage& cp = CodePage::Get(page);
    EXPECT_EQ(t.page(), page);
    for (int b = 0; b < 256; ++b)
      ASSERT_EQ(t.Lower(static_cast<unsigned char>(b)), cp.Lower(static_cast<unsigned char>(b)))
          << "page " << page << " byte " << b;
  }
}

TEST(CaseTables, UnknownPageFoldsAs1252AndComparesLikeCodePage) {
  EXPECT_EQ(CaseTable::Get(437).page(), 1252);
  const CaseTable& t = CaseTable::Get(1252);
  // 0xC4/0xE4 (A and a with diaeresis), 0x8A/0x9A (S and s with caron), 0x9F/0xFF.
  EXPECT_EQ(t.CompareNoCase("\xC4pfel", "\xE4PFEL"), 0);
  EXPECT_TRUE(t.EqualNoCase("\x8A\x9F", "\x9A\xFF"));
  EXPECT_FALSE(t.EqualNoCase("ab", "abc"));
  struct Case {
    const char* a;
    const char* b;
  };
  for (Case c : {Case{"a", "B"}, Case{"ab", "abc"}, Case{"Zeta", "alpha"}, Case{"\xE4", "z"}, Case{"", "x"}}) {
    EXPECT_EQ(t.CompareNoCase(c.a, c.b), CodePage::Get(1252).CompareNoCase(c.a, c.b)) << c.a << " " << c.b;
  }
  // The same byte has a case in one page and none in another.
  EXPECT_EQ(CaseTable::Get(1251).Lower(0xA8), 0xB8);  // Cyrillic IO
  EXPECT_EQ(CaseTable::Get(1252).Lower(0xA8), 0xA8);  // diaeresis has no case
}

// Texts in UTF-8 come into a page as Qt's decoder reads them: characters the page holds as
// their bytes, others as the replacement, bad sequences as Qt replaces them.
TEST(CodePageUtf8, TextsFromUtf8AreReadAsQtReadsThem) {
  const char* texts[] = {
      "plain", "Caf\xC3\xA9 M\xC3\xBCller \xE2\x82\xAC", "\xCE\xA9mega \xE4\xB8\xAD", "\xF0\x9F\x98\x80 face",
      "\xEF\xBB\xBFwith mark", "cut \xE2\x82", "\xC0\xAF overlong", "\xED\xA0\x80 surrogate", "\xF4\x90\x80\x80 beyond",
      "\xFF\xFE bad", "\x80 lone", "",
  };
  for (int page : {1251, 1252}) {
    const CodePage& cp = CodePage::Get(page);
    for (const char* t : texts) {
      const std::string text(t);
      const QString read = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
      EXPECT_EQ(cp.FromUtf8(text), cp.FromQString(read)) << "page " << page << ": " << text;
      EXPECT_EQ(cp.FromUtf8(text, '#'), cp.FromQString(read, '#')) << "page " << page << ": " << text;
    }
  }
  EXPECT_EQ(CodePage::Get(1252).FromUtf8("Caf\xC3\xA9 \xE2\x82\xAC \xCE\xA9"), "Caf\xE9 \x80 ?");
}

}  // namespace

// Texts go out as UTF-8 through a table of their own (exports convert every value); each
// byte of each page, alone and between ASCII, must give what Qt's converter gives, and the
// UTF-8 must read back to the same bytes.
TEST(CodePageUtf8, EveryByteOfEveryPageGivesQtsUtf8AndReadsBack) {
  for (int page : {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258}) {
    const CodePage& cp = CodePage::Get(page);
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    for (const std::string& bytes : {all, std::string("ab") + all + "cd", std::string("\x80"), std::string()}) {
      const std::string utf8 = cp.ToUtf8(bytes);
      ASSERT_EQ(utf8, cp.ToQString(bytes).toStdString()) << "page " << page;
      EXPECT_EQ(cp.FromUtf8(utf8), bytes) << "page " << page;
      std::string appended = "x";
      cp.AppendUtf8(bytes, appended);
      EXPECT_EQ(appended, "x" + utf8);
    }
  }
}

// Page 1252 is built in rather than read through iconv: each of its bytes must decode as
// iconv decodes it (a byte iconv leaves undefined keeps its own value).
TEST(CodePageTables, ThePageBuiltInDecodesEveryByteAsIconvDoes) {
  iconv_t cd = iconv_open("UTF-32LE", "WINDOWS-1252");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  const CodePage& cp = CodePage::Get(1252);
  for (int b = 0; b < 256; ++b) {
    char in[1] = {static_cast<char>(b)};
    char32_t out[2] = {};
    char* inp = in;
    char* outp = reinterpret_cast<char*>(out);
    size_t inLeft = 1, outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const bool defined = iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1) && outLeft == sizeof(char32_t);
    const char32_t want = defined ? out[0] : static_cast<char32_t>(b);
    EXPECT_EQ(cp.ToQString(std::string(1, static_cast<char>(b))), QString::fromUcs4(&want, 1)) << "byte " << b;
  }
  iconv_close(cd);
}


// Typed text on its way into storage: the letters a page cannot hold are told before the
// bytes are made, and text from a terminal is read in the terminal's character set.
#include <gtest/gtest.h>

#include <QString>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/codepage/codepage.h"

namespace platform::codepage {
namespace {

struct Told {
  QString letters;
  int page = 0;
};

class TypedTextTest : public ::testing::Test {
 protected:
  void SetUp() override { Listen(); }
  // A fresh notice: nothing counts as told before.
  void Listen() {
    told_.clear();
    SetNotHeldNotice([this](const QString& letters, int page) { told_.push_back({letters, page}); });
  }
  void TearDown() override { SetNotHeldNotice(nullptr); }
  std::vector<Told> told_;
};

TEST_F(TypedTextTest, LettersAPageCannotHoldAreToldOnceEachBeforeTheyBecomeQuestionMarks) {
  struct Case {
    int page;
    const char* typed;  // UTF-8
    const char* told;   // the letters told, UTF-8; empty: nothing told
    const char* stored;
  };
  const Case cases[] = {
      {1252, "\xC5\x81\xC3\xB3" "d\xC5\xBA Dvo\xC5\x99\xC3\xA1k", "\xC5\x81\xC5\xBA\xC5\x99", "?\xF3" "d? Dvo?\xE1k"},
      {1250, "\xC5\x81\xC3\xB3" "d\xC5\xBA Dvo\xC5\x99\xC3\xA1k", "", "\xA3\xF3" "d\x9F Dvo\xF8\xE1k"},
      {1252, "Zo\xC3\xAB \xE2\x82\xAC 5", "", "Zo\xEB \x80 5"},
      // A letter outside the first plane is one letter, told once though typed twice.
      {1252, "a\xF0\x9F\x98\x80" "b\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "a?b?"},
      {1251, "\xD0\x96 \xC3\xA9 \xC3\xA9", "\xC3\xA9", "\xC6 ? ?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    told_.clear();
    const CodePage& page = CodePage::Get(c.page);
    const QString typed = QString::fromUtf8(c.typed);
    EXPECT_EQ(page.NotHeld(typed), QString::fromUtf8(c.told));
    told_.clear();
    EXPECT_EQ(FromTyped(page, typed), std::string(c.stored));
    if (*c.told == '\0') {
      EXPECT_TRUE(told_.empty());
    } else {
      ASSERT_EQ(told_.size(), 1u);
      EXPECT_EQ(told_[0].letters, QString::fromUtf8(c.told));
      EXPECT_EQ(told_[0].page, c.page);
    }
  }
}

TEST_F(TypedTextTest, WindowsTakeTextThroughTheSameRoadAndStoredTextsGoBackWithoutANotice) {
  SetCurrentCodePage(1252);
  EXPECT_EQ(B(QString::fromUtf8("\xC5\x81\xC3\xB3" "d\xC5\xBA")), "?\xF3" "d?");
  ASSERT_EQ(told_.size(), 1u);
  EXPECT_EQ(told_[0].letters, QString::fromUtf8("\xC5\x81\xC5\xBA"));
  // Typing on in a box converts its text at each key: only a letter not yet told is told.
  Listen();
  std::vector<QString> toldLetters;
  for (const char* typed : {"\xC5\x81", "\xC5\x81\xC3\xB3", "\xC5\x81\xC3\xB3" "d\xC5\xBA", "\xC5\x81\xC3\xB3" "d\xC5\xBA!"}) {
    B(QString::fromUtf8(typed));
  }
  for (const Told& t : told_) toldLetters.push_back(t.letters);
  EXPECT_EQ(toldLetters, (std::vector<QString>{QString::fromUtf8("\xC5\x81"), QString::fromUtf8("\xC5\xBA")}));
  // Another text, one that lacks a letter told, is told again; so is the same in another page.
  told_.clear();
  B(QString::fromUtf8("\xC5\x81\xC3\xB3"));
  FromTyped(CodePage::Get(1251), QString::fromUtf8("\xC5\x81\xC3\xB3"));
  ASSERT_EQ(told_.size(), 2u);
  EXPECT_EQ(told_[0].letters, QString::fromUtf8("\xC5\x81"));
  EXPECT_EQ(told_[1].page, 1251);
  // Every byte string a database holds comes back from a window as it was, unremarked.
  told_.clear();
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(B(Q(all)), all);
  EXPECT_TRUE(told_.empty());
}

TEST(TerminalText, ArgumentsAreReadAsTheTerminalsTextAndConvertedToThePage) {
  // The test's locale: UTF-8 (C.UTF-8), or C, whose plain ASCII reads non-ASCII as UTF-8.
  struct Case {
    int page;
    const char* given;  // the terminal's bytes
    const char* stored;
    int lost;
  };
  const Case cases[] = {
      {1252, "Chambres \xC3\xA9t\xC3\xA9", "Chambres \xE9t\xE9", 0},
      {1252, "Zo\xC3\xAB", "Zo\xEB", 0},
      {1252, "plain", "plain", 0},
      {1252, "\xC5\x81\xC3\xB3" "d\xC5\xBA \xC5\x81", "?\xF3" "d? ?", 3},
      {1251, "\xD0\x96\xD0\xB8", "\xC6\xE8", 0},
  };
  for (const char* locale : {"C.UTF-8", "C"}) {
    ::setenv("LC_ALL", locale, 1);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(locale) + " " + c.given);
      int lost = -1;
      EXPECT_EQ(FromTerminal(CodePage::Get(c.page), c.given, &lost), std::string(c.stored));
      EXPECT_EQ(lost, c.lost);
    }
  }
  ::unsetenv("LC_ALL");
}

}  // namespace
}  // namespace platform::codepage

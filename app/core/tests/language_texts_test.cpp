#include "app/core/language_texts.h"

#include <gtest/gtest.h>
#include <QSet>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <thread>
#include <vector>

#include "app/core/settings.h"
#include "app/core/conversions/number_text.h"
#include "platform/dialogs/dialogs.h"

namespace qen {
namespace language_texts_test {

const QString kRepo = QStringLiteral(QEN_SOURCE_DIR);

TEST(TextTableTest, LineRules) {
  TextTable t;
  ASSERT_TRUE(t.LoadBytes("[heading]\r\n"
                          "00501  first\r\n"
                          "       second\r\n"
                          "       third\r\n"
                          "\r\n"
                          "abc\r\n"
                          "[00502  not a text]\r\n"
                          "0012 a\r\n"
                          "00013  line[BR]break[br]x\n"
                          "00501  again\n"
                          "-0020  negative",
                          false));
  EXPECT_EQ(t.Get(501, 0), "again");  // the later line wins
  EXPECT_EQ(t.Get(12, 0), "");        // shorter than 8 characters: empty text
  EXPECT_EQ(t.Get(13, 0), "line\r\nbreak\r\nx");
  EXPECT_EQ(t.Get(-20, 0), "negative");
  EXPECT_FALSE(t.Has(502));
  EXPECT_EQ(t.Count(), 7);

  TextTable u;
  ASSERT_TRUE(u.LoadBytes("00501  first\r\n       second\r\n       third\r\n", false));
  EXPECT_EQ(u.Get(501, 1), "second");
  EXPECT_EQ(u.Get(501, 2), "third");
  EXPECT_EQ(u.SubCount(501), 3);
  EXPECT_EQ(u.Get(5000, 0), "");
  EXPECT_EQ(u.Get(501, 9000), "");
  EXPECT_EQ(u.Get(501, -9000), "");
}

// A line's id is its first five characters read as a number, whatever their form: plain
// digits, a minus, padding, a sign or a decimal point.
TEST(TextTableTest, IdsAreReadAsNumbers) {
  const char* fields[] = {"00020", "-0020", "20   ", "+0020", "0020 ", "3999 ", "-4000", "12.0 ", "00000", "-0000"};
  for (const char* field : fields) {
    SCOPED_TRACE(field);
    const int id = static_cast<int>(std::lround(ccTextToNumber(std::string_view(field))));
    TextTable t;
    ASSERT_TRUE(t.LoadBytes(std::string(field) + "  the text\r\n", false));
    EXPECT_TRUE(t.Has(id));
    EXPECT_EQ(t.Get(id, 0), "the text");
  }
}

TEST(TextTableTest, AppendNegatesIds) {
  TextTable t;
  ASSERT_TRUE(t.LoadBytes("00012  main\r\n", false));
  ASSERT_TRUE(t.LoadBytes("00012  product\r\n04000  lowest\r\n", true));
  EXPECT_EQ(t.Get(12, 0), "main");
  EXPECT_EQ(t.Get(-12, 0), "product");
  EXPECT_EQ(t.Get(-4000, 0), "lowest");
}

TEST(TextTableTest, BoundsStopTheLoadAndKeepTheTable) {
  TextTable t;
  EXPECT_FALSE(t.LoadBytes("00001  one\r\n05000  out of range\r\n00002  after\r\n", false));
  EXPECT_EQ(t.Get(1, 0), "one");
  EXPECT_FALSE(t.Has(2));
  EXPECT_FALSE(t.LoadBytes("99999999999999999999  huge\r\n", false));

  std::string many = "00001  start\r\n";
  for (int i = 0; i < TextTable::kMaxTexts + 10; ++i) many += "       more\r\n";
  TextTable big;
  EXPECT_FALSE(big.LoadBytes(many, false));
  EXPECT_EQ(big.Count(), TextTable::kMaxTexts);
  EXPECT_EQ(big.Get(1, 0), "start");
}

TEST(TipTableTest, HintsThenTips) {
  TipTable t;
  ASSERT_TRUE(t.LoadBytes("0001hint one\r\n0002hint two\r\n\r\nTip A line 1\r\nTip A line 2\r\n\r\n\r\nTip C\r\n"));
  EXPECT_EQ(t.StatusHints, (std::vector<QString>{"hint one", "hint two"}));
  ASSERT_EQ(t.Tips.size(), 3u);
  EXPECT_EQ(t.Tips[0], "Tip A line 1\r\n\r\nTip A line 2");
  EXPECT_EQ(t.Tips[1], "");
  EXPECT_EQ(t.Tips[2], "Tip C");

  TipTable noHints;
  ASSERT_TRUE(noHints.LoadBytes("\r\nfirst tip\r\n"));
  EXPECT_TRUE(noHints.StatusHints.empty());
  EXPECT_EQ(noHints.Tips, (std::vector<QString>{"first tip"}));

  std::string tooMany;
  for (int i = 0; i < 70; ++i) tooMany += "0000hint\r\n";
  TipTable full;
  EXPECT_FALSE(full.LoadBytes(tooMany));
  EXPECT_EQ(full.StatusHints.size(), 65u);
  std::string tips = "\r\n";
  for (int i = 0; i < 70; ++i) tips += "tip\r\n\r\n";
  EXPECT_FALSE(full.LoadBytes(tips));
  EXPECT_EQ(full.Tips.size(), 65u);
}

TEST(LanguageFilesTest, LoadCurrentLangReportsMissingFilesAndGoesOn) {
  QTemporaryDir dir;
  QDir(dir.path()).mkpath("Texts");
  QDir(dir.path()).mkpath("Quenmain");
  QFile main(dir.path() + "/Texts/main_tst.txt");
  ASSERT_TRUE(main.open(QIODevice::WriteOnly));
  main.write("[Testish]\r\n00007  seven\r\n");
  main.close();
  QFile soft(dir.path() + "/Quenmain/soft_tst.txt");
  ASSERT_TRUE(soft.open(QIODevice::WriteOnly));
  soft.write("00007  product seven\r\n");
  soft.close();
  QFile other(dir.path() + "/Texts/main_ENG.txt");
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.write("[English]\r\n");
  other.close();

  const QString saved = GetProgramFolder();
  SetProgramFolder(dir.path());
  platform::dialogs::ScriptedAnswers script;
  LoadCurrentLang("tst");
  EXPECT_EQ(txtGet(7), "seven");
  EXPECT_EQ(txtGet(-7), "product seven");
  // No tips file: one critical box, and the program goes on.
  ASSERT_EQ(script.Log().size(), 1u);
  EXPECT_EQ(script.Log()[0].text, "Error: tips file");
  EXPECT_EQ(script.Log()[0].style, 16);

  // A language code cannot lead outside the texts folder.
  LoadCurrentLang("../../x");
  EXPECT_TRUE(script.Log().size() >= 2u);
  EXPECT_TRUE(script.Log()[1].text.contains("main_eng.txt"));

  // Only main_ with a three-letter code and .txt names a language.
  for (const char* stray : {"main_de.txt", "main_deut.txt", "Main_fra.txt", "main_ita.txt~", "main_ita.TXT"}) {
    QFile f(dir.path() + "/Texts/" + stray);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Stray]\r\n");
  }
  auto langs = ListLanguages("eng");
  ASSERT_EQ(langs.size(), 2u);
  EXPECT_EQ(langs[0].code, "ENG");
  EXPECT_EQ(langs[0].caption, "English");
  EXPECT_FALSE(langs[0].current);  // main_ENG is not the current "eng"
  EXPECT_EQ(langs[1].code, "tst");
  SetProgramFolder(saved);
}

// A file named for later is read at the first text asked for, once, whichever thread asks
// first; a load in the meantime takes its place, and an appended file goes on top of it.
TEST(LanguageFilesTest, TextsNamedForLaterAreReadAtTheFirstAsking) {
  QTemporaryDir dir;
  auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
  };
  const QString later = write("main_tst.txt", "00007  early\r\n");
  const QString other = write("main_oth.txt", "00007  other\r\n");
  const QString product = write("soft_tst.txt", "00007  product seven\r\n");

  txtLoadWhenUsed(later);
  write("main_tst.txt", "[Testish]\r\n00007  seven[br]lines\r\n       second\r\n");  // read when asked
  std::vector<QString> seen(8);
  std::vector<std::thread> askers;
  for (size_t k = 0; k < seen.size(); ++k) askers.emplace_back([&seen, k] { seen[k] = txtGet(7, 1); });
  for (std::thread& t : askers) t.join();
  for (const QString& text : seen) EXPECT_EQ(text, "second");
  EXPECT_EQ(txtGet(7), "seven\r\nlines");

  txtLoadWhenUsed(other);
  ASSERT_TRUE(txtLoad(later, false));
  EXPECT_EQ(txtGet(7), "seven\r\nlines");  // the load took the place of the file named

  txtLoadWhenUsed(other);
  ASSERT_TRUE(txtLoad(product, true));
  EXPECT_EQ(txtGet(7), "other");
  EXPECT_EQ(txtGet(-7), "product seven");
  ASSERT_TRUE(txtLoad(kRepo + "/Texts/main_eng.txt", false));
}

// Every text number the sources ask for must have its text in the English files, so a
// new message never shows up empty.
TEST(LanguageFilesTest, EveryTextNumberUsedHasItsText) {
  TextTable table;
  ASSERT_TRUE(table.Load(kRepo + "/Texts/main_eng.txt", false));
  ASSERT_TRUE(table.Load(kRepo + "/Quenmain/soft_eng.txt", true));
  TipTable tips;
  ASSERT_TRUE(tips.Load(kRepo + "/Texts/tips_eng.txt"));
  EXPECT_FALSE(tips.Tips.empty());

  static const QRegularExpression call(QStringLiteral(R"(\btxtGet(?:Bytes)?\(\s*(-?\d+)\s*(?:,\s*(\d+)\s*)?\))"));
  QStringList missing;
  int calls = 0;
  QDirIterator it(kRepo, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString rel = QDir(kRepo).relativeFilePath(path);
    if (rel.startsWith("build") || rel.startsWith(".") || rel.contains("/tests/")) continue;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QString src = QString::fromUtf8(f.readAll());
    for (auto m = call.globalMatch(src); m.hasNext();) {
      auto hit = m.next();
      ++calls;
      int id = hit.captured(1).toInt();
      int sub = hit.captured(2).isEmpty() ? 0 : hit.captured(2).toInt();
      if (table.SubCount(id) <= sub) missing << QStringLiteral("%1/%2 in %3").arg(id).arg(sub).arg(rel);
    }
  }
  EXPECT_GT(calls, 0);
  EXPECT_TRUE(missing.isEmpty()) << "texts missing in Texts/main_eng.txt: " << missing.join(", ").toStdString();
}

// Each number is defined once: the second block of a number would give its sub-texts
// the meaning of whichever block the loader kept.
TEST(LanguageFilesTest, EveryNumberIsDefinedOnce) {
  QFile file(kRepo + "/Texts/main_eng.txt");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QSet<QString> seen;
  QStringList twice;
  static const QRegularExpression number(QStringLiteral(R"(^(\d{5})  )"));
  for (const QByteArray& line : file.readAll().split('\n')) {
    const auto hit = number.match(QString::fromLatin1(line));
    if (!hit.hasMatch()) continue;
    if (seen.contains(hit.captured(1))) twice << hit.captured(1);
    seen.insert(hit.captured(1));
  }
  EXPECT_TRUE(twice.isEmpty()) << "defined twice: " << twice.join(", ").toStdString();
}

// The input dialogs take every caption from the program: the date dialog 3 lines, the
// colour dialog 7 and the spelling dialog at least 10 (it refuses fewer).
TEST(LanguageFilesTest, TheInputDialogsGetEveryCaptionTheyNeed) {
  TextTable table;
  ASSERT_TRUE(table.Load(kRepo + "/Texts/main_eng.txt", false));
  EXPECT_GE(table.SubCount(112), 3);
  EXPECT_GE(table.SubCount(110), 7);
  EXPECT_GE(table.SubCount(114), 10);
}

}  // namespace
}  // namespace qen

// Names, parser files and quiet deletes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <set>

#include "app/core/language_texts.h"
#include "app/mainwindow/name_checks.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen {
namespace {

using platform::dialogs::Answer;

// Calls the name, parser and file helpers directly, with no main window. The two name tests put
// scripted answers in place first, since a helper may raise a message box in the middle of a call,
// and the first test also loads the English texts because its expected default name comes from
// them. The parser test feeds text from memory, and the delete test works in its own temporary
// folder.
TEST(NameChecks, FixObjectName) {
  ui::test::app();
  txtLoad(QStringLiteral(QEN_SOURCE_DIR "/Texts/main_eng.txt"), false);
  struct Case {
    const char* in;
    const char* out;  // nullptr: a default name starting with the text 2674
    bool message;
  };
  // Trimming blanks alone raises no message, while replacing a character does. Each of the eight
  // special characters in the second case becomes one underscore, so the length stays the same.
  const Case cases[] = {
      {"  Rooms ", "Rooms", false},
      {"a;b,c[d]e^f#g$h%", "a_b_c_d_e_f_g_h_", true},
      {"   ", nullptr, true},
      {"", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    platform::dialogs::ScriptedAnswers answers;
    if (c.message) answers.Add(Answer::Press(platform::dialogs::kOk));
    const std::string out = FixObjectName(c.in);
    if (c.out != nullptr) {
      EXPECT_EQ(out, c.out);
    } else {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      EXPECT_EQ(out.rfind(txtGet(2674).toStdString(), 0), 0u) << out;
    }
    EXPECT_EQ(answers.Remaining(), 0);
    EXPECT_EQ(answers.Unanswered(), 0);
  }
}

TEST(NameChecks, DefaultNamesAreUnique) {
  ui::test::app();
  std::set<std::string> taken;
  // Group0 to Group99 are taken, so the helper has to find a name outside that range.
  for (int i = 0; i < 100; ++i) taken.insert("Group" + std::to_string(i));
  platform::dialogs::ScriptedAnswers answers;
  answers.Add(Answer::Press(platform::dialogs::kOk));
  const std::string name = MakeDefaultName("Group", [&](const std::string& n) { return taken.count(n) != 0; });
  EXPECT_EQ(taken.count(name), 0u) << name;
  EXPECT_EQ(name.rfind("Group", 0), 0u);
}

TEST(NameChecks, ParserFiles) {
  ParserFile p;
  std::string problem;
  // NOKEYWORDS is not stored; it switches the kind of the keywords after it from 0 to 1, so Date:
  // gets 1.
  ASSERT_TRUE(ReadParserText("ignored\r\n\"Mail\", 7, rest\r\nFrom:\r\nTo:\r\nNOKEYWORDS\r\nDate:\r\n"
                             "FIELD_ID,START,END\r\n3,Subject:,RETURN\r\n4, \"Name: \" ,END\r\n",
                             p, problem));
  EXPECT_EQ(p.name, "Mail");
  EXPECT_EQ(p.number, 7);
  EXPECT_EQ(p.keywords, (std::vector<std::string>{"From:", "To:", "Date:"}));
  EXPECT_EQ(p.keywordKinds, (std::vector<int16_t>{0, 0, 1}));
  EXPECT_EQ(p.fieldIds, (std::vector<int32_t>{3, 4}));
  EXPECT_EQ(p.ends[0], "\r\n");
  // Blanks outside the quotes are dropped, the one inside is kept.
  EXPECT_EQ(p.starts[1], "Name: ");
  // A file that ends early, or holds too many keywords, is refused (and skipped).
  EXPECT_FALSE(ReadParserText("x\n\"A\",1\nkw\n", p, problem));
  std::string many = "x\n\"A\",1\n";
  for (int i = 0; i < 130; ++i) many += "k" + std::to_string(i) + "\n";
  many += "FIELD_ID,START,END\n";
  EXPECT_FALSE(ReadParserText(many, p, problem));
  EXPECT_FALSE(problem.empty());
}

TEST(NameChecks, KillFilesQuietDeletesOnlyTheNamedFile) {
  QTemporaryDir dir;
  for (const char* name : {"a*b.txt", "aXb.txt", "a1b.txt"}) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  // Read as a pattern, this name would match all three files.
  EXPECT_TRUE(KillFilesQuiet(dir.filePath("a*b.txt").toStdString()));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("a*b.txt")));
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("aXb.txt")));
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("a1b.txt")));
  EXPECT_TRUE(KillFilesQuiet(dir.filePath("missing").toStdString()));
}

}  // namespace
}  // namespace qen

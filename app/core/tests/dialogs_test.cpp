#include "platform/dialogs/dialogs.h"

#include <gtest/gtest.h>

#include <QDialog>

namespace dialogs_test {

using namespace platform::dialogs;

TEST(DialogsTest, ScriptedAnswersAreConsumedInOrderAndLogged) {
  ScriptedAnswers script;
  script.Add(Answer::Press(kYes)).Add(Answer::Text("typed")).Add(Answer::Cancel()).Add(Answer::Files({"/a/x", "/a/y"}));
  EXPECT_EQ(MessageBox("T", "question?", 36), kYes);
  EXPECT_EQ(Prompt("P", "name:", "def"), std::optional<QString>("typed"));
  EXPECT_EQ(SaveFile("S", "All|*.*", "f.txt"), std::nullopt);
  auto files = OpenFile("O", "Text|*.txt", "", true);
  ASSERT_TRUE(files);
  EXPECT_EQ(*files, (QStringList{"/a/x", "/a/y"}));
  ASSERT_EQ(script.Log().size(), 4u);
  EXPECT_EQ(script.Log()[0].kind, Kind::MessageBox);
  EXPECT_EQ(script.Log()[0].text, "question?");
  EXPECT_EQ(script.Log()[0].style, 36);
  EXPECT_EQ(script.Log()[1].value, "def");
  EXPECT_EQ(script.Log()[2].kind, Kind::SaveFile);
  EXPECT_EQ(script.Log()[3].style, 1);
  EXPECT_EQ(script.Remaining(), 0);
  EXPECT_EQ(script.Unanswered(), 0);
}

TEST(DialogsTest, ExhaustedScriptAnswersSafelyAndCounts) {
  ScriptedAnswers script;
  EXPECT_EQ(MessageBox("T", "delete?", 4), kNo);
  EXPECT_EQ(MessageBox("T", "sure?", 3), kCancel);
  EXPECT_EQ(MessageBox("T", "note", 64), kOk);
  EXPECT_EQ(Prompt("P", "x", ""), std::nullopt);
  EXPECT_EQ(script.Unanswered(), 4);
}

TEST(DialogsTest, NestedScriptsRestoreTheOuterOne) {
  ScriptedAnswers outer;
  outer.Add(Answer::Press(kOk));
  {
    ScriptedAnswers inner;
    inner.Add(Answer::Press(kNo));
    EXPECT_EQ(MessageBox("T", "inner", 4), kNo);
  }
  EXPECT_EQ(ScriptedAnswers::Active(), &outer);
  EXPECT_EQ(MessageBox("T", "outer", 0), kOk);
  EXPECT_EQ(outer.Log().size(), 1u);
}

TEST(DialogsTest, FilterConversion) {
  EXPECT_EQ(ToQtFilters("Databases|*.qen|Text|*.txt;*.csv"),
            (QStringList{"Databases (*.qen)", "Text (*.txt *.csv)"}));
  EXPECT_TRUE(ToQtFilters("").isEmpty());
}

}  // namespace

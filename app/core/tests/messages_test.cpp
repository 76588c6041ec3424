/*
 * Decides, through assertions, when a message box really appears and when its text goes to the
 * communications log instead, and how log kinds and trace levels reach that log. The fixture
 * installs a recording log and a fake open database as the global hosts, and scripted answers
 * stand in for the user. Each test then compares the recorded lines, the window calls and the
 * boxes shown.
 */
#include "app/core/messages.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/core/hosts.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "platform/dialogs/dialogs.h"

namespace qen {
namespace messages_test {

using platform::dialogs::Answer;
using platform::dialogs::ScriptedAnswers;

// Records what the communications window would have received.
class RecordingLog : public LogHost {
 public:
  void AddLine(const QString& text, const QString& kind) override { lines.push_back(kind + ":" + text); }
  bool IsShown() const override { return shown; }
  void Show() override {
    shown = true;
    ++showCalls;
  }
  std::vector<QString> lines;
  bool shown = false;
  int showCalls = 0;
};

class OpenDatabase : public DatabaseHost {
 public:
  bool NoDatabaseOpen() const override { return !open; }
  std::string HeadProps() const override { return props; }
  bool open = true;
  std::string props;
};

class MessagesTest : public ::testing::Test {
 protected:
  // Both hosts are plain pointers to members of the fixture, so TearDown has to clear them before
  // those members are destroyed.
  void SetUp() override {
    SetLogHost(&log);
    SetDatabaseHost(&db);
    ParSet(db.props, "nomessages", "1");
  }
  void TearDown() override {
    SetLogHost(nullptr);
    SetDatabaseHost(nullptr);
  }
  RecordingLog log;
  OpenDatabase db;
  ScriptedAnswers script;
};

// Nothing is scripted here: the call returns 1, as a pressed OK would, without any box.
TEST_F(MessagesTest, QuietDatabaseLogsPlainInformationInstead) {
  EXPECT_EQ(ShowMessageBox(QStringLiteral("saved"), kMbInformation), 1);
  EXPECT_TRUE(script.Log().empty());
  EXPECT_EQ(log.lines, (std::vector<QString>{"msg:saved"}));
  EXPECT_TRUE(log.shown);
}

TEST_F(MessagesTest, OtherStylesAreShownWithTheProgramTitle) {
  script.Add(Answer::Press(1)).Add(Answer::Press(6)).Add(Answer::Press(2)).Add(Answer::Press(1));
  EXPECT_EQ(ShowMessageBox(QStringLiteral("w"), kMbWarning), 1);
  EXPECT_EQ(ShowMessageBox(QStringLiteral("q"), kMbYesNo + kMbQuestion), 6);
  EXPECT_EQ(ShowMessageBox(QStringLiteral("i"), kMbOkCancel + kMbInformation), 2);
  // The option is still 1 in the properties, but with no database open it does not count.
  db.open = false;
  EXPECT_EQ(ShowMessageBox(QStringLiteral("closed"), kMbInformation), 1);
  ASSERT_EQ(script.Log().size(), 4u);
  for (const auto& shown : script.Log()) EXPECT_EQ(shown.title, ProgramTitle());
  EXPECT_EQ(script.Log()[1].style, 36);
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(MessagesTest, NotQuietWhenTheOptionIsNotOne) {
  ParSet(db.props, "nomessages", "0");
  script.Add(Answer::Press(1));
  // Narrow text is decoded byte by byte and not as UTF-8, so the byte E9 is shown as é.
  EXPECT_EQ(ShowMessageBox("bytes \xE9", kMbInformation), 1);
  ASSERT_EQ(script.Log().size(), 1u);
  EXPECT_EQ(script.Log()[0].text, QStringLiteral("bytes é"));
}

TEST_F(MessagesTest, LogKinds) {
  QString kind = "error";
  LogMessage("broken", kind);
  // The kind is taken by reference and rewritten in its standard spelling.
  EXPECT_EQ(kind, "Error");
  EXPECT_EQ(log.showCalls, 1);
  LogMessage("again", QStringLiteral("Error"));
  EXPECT_EQ(log.showCalls, 2);  // errors come to the front even when shown
  // Debug lines are dropped, which is why this one is missing from the list below.
  LogMessage("dbg", QStringLiteral("debug"));
  LogMessage("st", QStringLiteral("status"));
  LogMessage("m", QStringLiteral("msg"));
  EXPECT_EQ(log.showCalls, 2);  // msg only shows a hidden window
  EXPECT_EQ(log.lines, (std::vector<QString>{"Error:broken", "Error:again", "status:st", "msg:m"}));
}

TEST_F(MessagesTest, TracePoints) {
  TraceLog(1, "LoadCurrentLang");
  EXPECT_TRUE(log.lines.empty());
  TraceLog(2, "failed step");
  EXPECT_EQ(log.lines, (std::vector<QString>{"Error:failed step"}));
  EXPECT_TRUE(log.shown);
}

}  // namespace
}  // namespace qen

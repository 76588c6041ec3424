// Waits, the dispatch of store events and the serving copy's client table, without a
// second copy (events are fed to the dispatch directly).
#include <gtest/gtest.h>

#include <QTimer>

#include "engine/engine.h"
#include "network/net_module.h"
#include "network/net_wait.h"
#include "network/tests/engine_without_database.h"
#include "network/tests/network_test_support.h"
#include "platform/dialogs/dialogs.h"
#include "platform/os/clock.h"

namespace qen::net {
namespace {

class NetModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureApp();
    NetModule& n = NetModule::Instance();
    n.PendingRequestTable.clear();
    n.ClientTable.clear();
    Eng().NetMode = 0;
  }
  void TearDown() override {
    NetModule::Instance().ClientTable.clear();
    Eng().NetMode = 0;
    SetNetClock(nullptr);
  }
};

TEST_F(NetModuleTest, AnEventCompletesEveryMatchingWait) {
  NetModule& n = NetModule::Instance();
  struct Case { int32_t kind; int32_t client; const char* code; bool done; } cases[] = {
      {300, 0, "CCRE", true},    {300, -1, "CCRE", true}, {300, 0, "", true},
      {300, 4, "CCRE", false},   {204, 0, "CCRE", false}, {300, 0, "ACTR", false},
      {300, 0, "CCREwelcomeX", false},
  };
  std::vector<int32_t> ids;
  for (const Case& c : cases) ids.push_back(n.netAddPendingRequest(c.kind, c.code, c.client, 5000));
  n.Dispatch(300, 0, "CCREwelcome");
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(n.PendingRequestTable[i].done, cases[i].done) << i;
  EXPECT_EQ(n.netWaitPendingRequest(ids[0]), 1);
  EXPECT_EQ(n.LastReplyText, "CCREwelcome");
  EXPECT_EQ(n.netWaitPendingRequest(ids[0]), 0);  // gone after its wait
  // A reply numbered 12 does not complete the wait for 1.
  const int32_t one = n.netAddPendingRequest(300, std::string("ACTR1") + kSep, -1, 5000);
  n.Dispatch(300, 0, std::string("ACTR12") + kSep + "1" + kSep);
  EXPECT_FALSE(n.PendingRequestTable.back().done);
  os::ManualClock clock(std::chrono::seconds(1));
  SetNetClock(&clock);
  EXPECT_EQ(n.netWaitPendingRequest(one), 2);
  EXPECT_EQ(n.netWaitPendingRequest(one), 0);
}

TEST_F(NetModuleTest, ServerBookkeepingIsCappedAndHearsOnlyKnownCopies) {
  NetModule& n = NetModule::Instance();
  Eng().NetMode = 1;
  for (int32_t id = 1; id <= kMaxClients + 5; ++id) n.Dispatch(101, id, "127.0.0.1:1");
  EXPECT_EQ(static_cast<int>(n.ClientTable.size()), kMaxClients);
  EXPECT_EQ(n.netFindClient(kMaxClients + 1), -1);
  ClientEntry& c = n.ClientTable[0];
  c.silenceTicks = 7;
  c.lastMessageAt = "earlier";
  n.Dispatch(300, 1, "PING-1");
  EXPECT_EQ(c.silenceTicks, 0);
  EXPECT_EQ(c.messageCount, 1);  // only the connection event
  EXPECT_EQ(c.lastMessageAt, "earlier");
  n.Dispatch(302, 1, "R10");
  EXPECT_EQ(c.messageCount, 1);
  EXPECT_NE(c.lastMessageAt, "earlier");
  n.Dispatch(300, 1, "DBCHrec_change_begin\x08" "5");  // not logged in: nothing happens
  EXPECT_TRUE(Eng().RecordLocks.empty());
  EXPECT_EQ(c.messageCount, 2);
  // Events of a copy that is not in the table are ignored.
  n.Dispatch(102, 9999, "?");
  EXPECT_EQ(static_cast<int>(n.ClientTable.size()), kMaxClients);
  n.Dispatch(102, 1, "?");
  EXPECT_EQ(n.netFindClient(1), -1);
}

TEST_F(NetModuleTest, KeepAliveDropsSilentStrangersAndAsksAboutUsers) {
  NetModule& n = NetModule::Instance();
  Engine& e = Eng();
  e.NetMode = 1;
  e.Users.assign(2, DbUser{});
  e.Users[1].loggedIn = true;
  n.Dispatch(101, 1, "");
  n.Dispatch(101, 2, "");
  n.ClientTable[1].userIndex = 1;
  platform::dialogs::ScriptedAnswers answers;
  answers.Add(platform::dialogs::Answer::Press(platform::dialogs::kNo));
  answers.Add(platform::dialogs::Answer::Press(platform::dialogs::kYes));
  for (int t = 0; t < 60; ++t) n.ServerTick();
  // The copy that never logged in is gone without a question; the user's copy was asked.
  EXPECT_EQ(n.netFindClient(1), -1);
  ASSERT_EQ(answers.Log().size(), 1u);
  ASSERT_EQ(n.netFindClient(2), 0);
  EXPECT_EQ(n.ClientTable[0].silenceTicks, 0);
  for (int t = 0; t < 60; ++t) n.ServerTick();
  EXPECT_EQ(n.netFindClient(2), -1);
  EXPECT_FALSE(e.Users[1].loggedIn);
  e.Users.clear();
}

// A copy holds a bounded number of records; past it the whole request is refused, and
// records it holds already do not count twice.
TEST_F(NetModuleTest, ACopyHoldsABoundedNumberOfLocks) {
  NetModule& n = NetModule::Instance();
  Engine& e = Eng();
  e.NetMode = 1;
  e.Users.assign(2, DbUser{});
  e.userCount = 2;
  e.Users[1].id = 7;
  e.Users[1].loggedIn = true;
  n.Dispatch(101, 1, "127.0.0.1:1");
  n.ClientTable[0].userIndex = 1;
  e.RecordLocks.clear();
  for (int32_t id = 1; id <= kMaxLocksPerCopy; ++id) e.RecordLocks.push_back(RecordLock{id, 7});
  test::LogCatcher log;
  platform::dialogs::ScriptedAnswers quiet;  // no database is open: its reads fail
  n.Dispatch(300, 1, "DBCHrec_change_begin\x08" "900001 900002 -3");
  EXPECT_TRUE(log.Has("for too many records"));
  EXPECT_EQ(static_cast<int>(e.RecordLocks.size()), kMaxLocksPerCopy);
  log.lines.clear();
  n.Dispatch(300, 1, "DBCHrec_change_begin\x08" "5 6 -4");
  EXPECT_FALSE(log.Has("for too many records"));
  // Another copy's records leave room for nobody past the table's own bound.
  e.RecordLocks.clear();
  for (int32_t id = 1; id <= kMaxLockTable - 1; ++id) e.RecordLocks.push_back(RecordLock{id, 99});
  n.Dispatch(300, 1, "DBCHrec_change_begin\x08" "900001 900002 -5");
  EXPECT_TRUE(log.Has("for too many records"));
  EXPECT_EQ(static_cast<int>(e.RecordLocks.size()), kMaxLockTable - 1);
  e.RecordLocks.clear();
  e.Users.clear();
  e.userCount = 0;
}

// Sharing a database in which users log in without a password needs a yes, and the
// question names them (not the users with a password, nor the one logged in here).
TEST_F(NetModuleTest, SharingUsersWithoutPasswordIsAskedFirst) {
  NetModule& n = NetModule::Instance();
  Engine& e = Eng();
  e.Groups.assign(1, DbGroup{});
  e.Groups[0].id = 2;
  e.Groups[0].accessLevel = 2;
  e.groupCount = 1;
  e.Users.assign(4, DbUser{});
  e.userCount = 4;
  const char* names[] = {"Administrator", "User 1", "User 2", "Guest"};
  for (int u = 0; u < 4; ++u) {
    e.Users[u].name = names[u];
    e.Users[u].active = 1;
    e.Users[u].groupId = 2;
  }
  e.Users[0].loggedIn = true;
  e.Users[1].password = "$qpw1$x";
  e.Users[3].active = 0;
  e.CurrentUserIndex = -1;
  e.NoDatabaseOpen = false;
  EXPECT_EQ(n.UsersWithoutPassword(), std::vector<std::string>{"User 2"});
  platform::dialogs::ScriptedAnswers answers;
  answers.Add(platform::dialogs::Answer::Press(platform::dialogs::kNo));
  EXPECT_FALSE(n.netShare(0, "127.0.0.1"));
  EXPECT_EQ(e.NetMode, 0);
  ASSERT_EQ(answers.Log().size(), 1u);
  EXPECT_TRUE(answers.Log()[0].text.contains(QStringLiteral("\"User 2\"")));
  EXPECT_FALSE(answers.Log()[0].text.contains(QStringLiteral("User 1")));
  e.NoDatabaseOpen = true;
  e.Users.clear();
  e.Groups.clear();
  e.groupCount = 0;
  e.userCount = 0;
}

TEST_F(NetModuleTest, StoreErrorsAreLoggedAndFileChangesPassedOn) {
  test::LogCatcher log;
  NetModule& n = NetModule::Instance();
  n.Dispatch(500, 0, "connection reset");
  EXPECT_TRUE(log.Has("Error: Net Error: connection reset"));
  // A stored file changed by copy 3 reaches the others (sending fails quietly here; the
  // dispatch must not act on the event as a message either).
  Eng().NetMode = 1;
  n.Dispatch(101, 3, "");
  n.Dispatch(402, 3, "77");
  EXPECT_EQ(n.ClientTable[0].messageCount, 2);
  n.Dispatch(0, 3, "ignored");
  EXPECT_EQ(n.ClientTable[0].messageCount, 2);
}

// A record the serving copy refuses is named in the log in its letters: the title comes
// in the database's code page.
TEST_F(NetModuleTest, ARefusedRecordIsNamedInTheLogInItsLetters) {
  test::StartEngineWithoutDatabase();  // the language texts
  test::LogCatcher log;
  NetModule& n = NetModule::Instance();
  Eng().NetMode = 2;
  std::string reply = std::to_string(n.NetChangeSeq + 1);
  reply.append(8 - reply.size(), ' ');
  QTimer::singleShot(0, [&] { n.Dispatch(300, 0, "DRES" + reply + "9, Caf\xE9 M\xFCller"); });
  EXPECT_FALSE(n.netSendChange("rec_change_begin 4 9", true, false));
  EXPECT_TRUE(log.Has(QString::fromUtf8("9, Caf\u00e9 M\u00fcller"))) << log.lines.join("\n").toStdString();
}

TEST(NetFieldsTest, FieldsAndNumbers) {
  EXPECT_EQ(SplitFields("a\x08\x08" "b").size(), 3u);
  EXPECT_EQ(SplitFields("").size(), 1u);
  EXPECT_EQ(FieldNumber("12abc"), 12);
  EXPECT_EQ(FieldNumber("-7"), -7);
  EXPECT_EQ(FieldNumber("x"), 0);
  EXPECT_EQ(FieldNumber("99999999999"), 0);
}

}  // namespace
}  // namespace qen::net

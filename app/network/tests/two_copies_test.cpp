// Two copies of the program on 127.0.0.1: a serving copy in its own process (net_peer)
// and this test as the connecting copy, both through the real store share.
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <functional>
#include <sstream>

#include "commands/commands_window_hosts.h"
#include "commands/engine_commands.h"
#include "core/id_lists.h"
#include "core/language_texts.h"
#include "core/property_string.h"
#include "core/settings.h"
#include "engine/attachments.h"
#include "engine/engine.h"
#include "engine/engine_hosts.h"
#include "engine/field_changes.h"
#include "engine/queries.h"
#include "engine/record_operations.h"
#include "layout/draw_target.h"
#include "layout/element_drawing.h"
#include "layout/layout_tables.h"
#include "network/net_module.h"
#include "network/net_wait.h"
#include "network/tests/engine_without_database.h"
#include "network/tests/network_test_support.h"
#include "platform/dialogs/dialogs.h"
#include "scripts/action_text.h"
#include "sheets/sheet_defaults.h"
#include "store/include/vaultrin.h"

namespace qen::net {
namespace {

// The serving copy.
class Peer {
 public:
  // With benchFolders > 0 the database also gets that many folders of benchRecords records,
  // each with a user "Bench k" of its own (see net_peer).
  explicit Peer(const QString& dbPath, int benchFolders = 0, int benchRecords = 0, const QStringList& extra = {}) {
    proc_.setProgram(QStringLiteral(QEN_NET_PEER));
    QStringList args = QStringList{"--program-folder", QEN_SOURCE_DIR} + extra;
    // The bench users have no passwords: the test shares knowingly, on 127.0.0.1.
    if (benchFolders > 0)
      args << "--bench" << QString::number(benchFolders) << QString::number(benchRecords) << "--share-without-passwords";
    proc_.setArguments(args << "serve" << dbPath);
    proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    proc_.start();
    port = Number(Line(), "PORT");
    std::istringstream f(Line().substr(8)), r(Line().substr(8));
    for (int32_t v; f >> v;) folders.push_back(v);
    for (int32_t v; r >> v;) records.push_back(v);
    if (benchFolders > 0) {
      std::istringstream b(Line().substr(6));
      for (int32_t v; b >> v;) bench.push_back(v);
    }
  }
  ~Peer() {
    proc_.write("quit\n");
    if (!proc_.waitForFinished(5000)) proc_.kill();
  }
  std::string Ask(const std::string& command) {
    proc_.write((command + "\n").c_str());
    return Line();
  }
  // Ends the serving copy with a command; its exit code, -1 when it crashed or hung.
  int End(const std::string& command) {
    proc_.write((command + "\n").c_str());
    if (!proc_.waitForFinished(20000)) return -1;
    return proc_.exitStatus() == QProcess::NormalExit ? proc_.exitCode() : -1;
  }
  // The next line of the serving copy. The limit is generous: making the bench database
  // on a loaded machine can take long, and the wait ends with the line.
  std::string Line() {
    WaitUntil([&] { return proc_.canReadLine() || proc_.state() == QProcess::NotRunning; }, 180);
    return proc_.readLine().trimmed().toStdString();
  }
  static int32_t Number(const std::string& line, const std::string& head) {
    return line.rfind(head, 0) == 0 ? std::stoi(line.substr(head.size() + 1)) : 0;
  }
  int32_t port = 0;
  std::vector<int32_t> folders, records, bench;

 private:
  QProcess proc_;
};

class TwoCopiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::StartEngineWithoutDatabase();
    NetModule& net = NetModule::Instance();
    net.netInit();
    peer_ = std::make_unique<Peer>(dir_.filePath("shared.qen"));
    ASSERT_GT(peer_->port, 0);
    ASSERT_EQ(peer_->records.size(), 3u);
    net.NetPort = peer_->port;
    net.NetHost.clear();
  }
  void TearDown() override {
    NetModule& net = NetModule::Instance();
    if (Eng().NetMode == 2) net.netDisconnect();
    peer_.reset();
    Hosts() = EngineHosts{};
  }
  // The first value of a record as the serving copy reads it from its file.
  std::string ServerValue(int32_t id) {
    const std::string line = peer_->Ask("record " + std::to_string(id));
    const size_t q = line.find('"');
    return q == std::string::npos ? line : line.substr(q + 1, line.size() - q - 2);
  }
  // This copy saves the record with the text as its first value (it holds the record);
  // the serving copy's file then has it.
  void SaveFirstValue(int32_t id, const std::string& text) {
    Engine& e = Eng();
    DbRecord rec;
    e.neLoadYqRec(id, rec, true);
    ASSERT_EQ(rec.id, id);
    rec.values[0] = text;
    rec.changed = true;
    ASSERT_TRUE(e.neSaveYqRec(nullptr, rec, rec));
    WaitUntil([&] { return ServerValue(id) == text; }, 5);
    EXPECT_EQ(ServerValue(id), text);
  }
  int ServerFolderCount(int32_t id) {
    std::istringstream s(peer_->Ask("folder " + std::to_string(id)).substr(7));
    int32_t fid = 0, count = -1;
    s >> fid >> count;
    return count;
  }
  QTemporaryDir dir_;
  std::unique_ptr<Peer> peer_;
  platform::dialogs::ScriptedAnswers answers_;
};

TEST_F(TwoCopiesTest, LoginLockChangeNoticeFreeAndReconnect) {
  NetModule& net = NetModule::Instance();
  Engine& e = Eng();
  const int32_t r1 = peer_->records[0], r2 = peer_->records[1];

  // A copy that speaks another share password is refused before any login.
  QTemporaryDir settingsDir;
  const QString ini = settingsDir.filePath("network.ini");
  {
    QSettings settings(ini, QSettings::IniFormat);
    settings.setValue("share_password", "not ours");
  }
  net.LoadShareSettings(ini);
  EXPECT_EQ(net.SharePassword(), "not ours");
  EXPECT_FALSE(net.netConnect("User 1", "pw1"));
  EXPECT_EQ(e.NetMode, 0);
  net.LoadShareSettings(settingsDir.filePath("missing.ini"));
  EXPECT_EQ(net.SharePassword(), kDefaultSharePassword);

  // A wrong password brings the login window; cancelling it leaves this copy local.
  int dialogs = 0;
  Hosts().runLoginDialog = [&](std::string&, std::string&) { return ++dialogs, false; };
  EXPECT_FALSE(net.netConnect("User 1", "wrong"));
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(e.NetMode, 0);
  // The serving copy sees the close a moment after this copy made it.
  WaitUntil([&] { return peer_->Ask("clients") == "CLIENTS 0"; }, 5);
  EXPECT_EQ(peer_->Ask("clients"), "CLIENTS 0");

  // Wrong again, then the right password typed in the login window, so slowly that the
  // serving copy closed the connection meanwhile: the login goes over a new one.
  std::vector<std::string> offered;
  Hosts().runLoginDialog = [&](std::string& name, std::string& password) {
    for (const DbUser& u : e.Users) offered.push_back(u.name);
    name = "user 1";  // letter case does not matter for the name
    password = "pw1";
    int32_t r = 0;
    ffnDisConnect(&r);
    WaitUntil([] { return (ffnGetMode() & 1) == 0; }, 5);
    return true;
  };
  ASSERT_TRUE(net.netConnect("User 1", "bad"));
  EXPECT_EQ(e.NetMode, 2);
  EXPECT_FALSE(offered.empty());
  EXPECT_EQ(e.CurrentUserIndex, 1);
  EXPECT_EQ(e.Users[1].name, "User 1");
  EXPECT_EQ(peer_->Ask("clients"), "CLIENTS 1 1");

  // Lock on the server, change, and the lock ends with the change.
  ASSERT_TRUE(BeginRecordChange(std::to_string(r1)));
  EXPECT_EQ(peer_->Ask("locks"), "LOCKS " + std::to_string(r1) + ":2");
  EXPECT_EQ(peer_->Ask("lock " + std::to_string(r1)), "REFUSED");
  SaveFirstValue(r1, "Changed over the network");
  EXPECT_EQ(peer_->Ask("locks"), "LOCKS");

  // The server takes a record: the notice reaches this copy, which cannot take it then.
  EXPECT_EQ(peer_->Ask("lock " + std::to_string(r2)), "OK");
  ASSERT_TRUE(WaitUntil([&] { return e.neGetRecordLockHolder(r2) == 1; }, 5));
  EXPECT_FALSE(BeginRecordChange(std::to_string(r2)));
  EXPECT_EQ(peer_->Ask("locks"), "LOCKS " + std::to_string(r2) + ":1");

  // Free: a record taken and let go unchanged is free again on the server.
  const int32_t r3 = peer_->records[2];
  ASSERT_TRUE(BeginRecordChange(std::to_string(r3)));
  DbRecord third;
  e.neLoadYqRec(r3, third, false);
  third.changed = false;
  e.neSaveYqRec(nullptr, third, third);
  WaitUntil([&] { return peer_->Ask("locks") == "LOCKS " + std::to_string(r2) + ":1"; }, 5);
  EXPECT_EQ(peer_->Ask("locks"), "LOCKS " + std::to_string(r2) + ":1");

  // Disconnect: the server forgets the copy and its user; then connect again.
  net.netDisconnect();
  EXPECT_EQ(e.NetMode, 0);
  EXPECT_TRUE(e.NoDatabaseOpen);
  WaitUntil([&] { return peer_->Ask("clients") == "CLIENTS 0"; }, 5);
  EXPECT_EQ(peer_->Ask("clients"), "CLIENTS 0");
  ASSERT_TRUE(net.netConnect("User 1", "pw1"));
  EXPECT_EQ(e.NetMode, 2);
  // The lock the server still holds came with the welcome.
  EXPECT_EQ(e.neGetRecordLockHolder(r2), 1);
}

// This copy's user types wrong passwords into the login window: the serving copy answers
// each with the window again, lets the first three through at once and holds each further
// try back before its check (counted by the serving copy: logins slowed and their waits),
// and the right password after them still logs in.
TEST_F(TwoCopiesTest, WrongPasswordsTypedAtAConnectingCopyAreSlowedAndTheRightOneGetsIn) {
  NetModule& net = NetModule::Instance();
  Engine& e = Eng();
  int dialogs = 0;
  std::vector<std::string> slowedAfter;
  Hosts().runLoginDialog = [&](std::string& name, std::string& password) {
    slowedAfter.push_back(peer_->Ask("work"));
    name = "User 1";
    password = ++dialogs < 4 ? "wrong " + std::to_string(dialogs) : "pw1";
    return true;
  };
  for (int k = 0; k < 4; ++k) answers_.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
  ASSERT_TRUE(net.netConnect("User 1", "wrong 0"));
  EXPECT_EQ(e.NetMode, 2);
  EXPECT_EQ(e.CurrentUserIndex, 1);
  EXPECT_EQ(dialogs, 4);
  ASSERT_EQ(answers_.Log().size(), 4u);
  for (const auto& shown : answers_.Log()) EXPECT_EQ(shown.text.toStdString(), EngineText(2479));
  // "WORK checked rounds slowed waited": nothing slowed before the fourth try, the fourth
  // (a wrong one) and the fifth (the right one) slowed.
  auto slowed = [](const std::string& work) {
    std::istringstream in(work);
    std::string head;
    int64_t checked = 0, rounds = 0, count = -1;
    in >> head >> checked >> rounds >> count;
    return count;
  };
  ASSERT_EQ(slowedAfter.size(), 4u);
  EXPECT_EQ(slowed(slowedAfter[2]), 0) << slowedAfter[2];
  EXPECT_EQ(slowed(slowedAfter[3]), 1) << slowedAfter[3];
  EXPECT_EQ(slowed(peer_->Ask("work")), 2);
}

// The serving copy works as its first user, "Administrator". Without a password that user
// opens the serving copy's database only: a copy that logs in as it is told why, not just
// shown the login window again. With a password the administrator also logs in from another
// copy, and the two copies never take each other's records.
TEST_F(TwoCopiesTest, TheServingCopysUserLogsInFromAnotherCopyWithItsPasswordAndIsToldWhyOtherwise) {
  NetModule& net = NetModule::Instance();
  Engine& e = Eng();
  int dialogs = 0;
  Hosts().runLoginDialog = [&](std::string&, std::string&) { return ++dialogs, false; };
  answers_.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
  EXPECT_FALSE(net.netConnect("Administrator", ""));
  EXPECT_EQ(dialogs, 1);
  ASSERT_EQ(answers_.Log().size(), 1u);
  EXPECT_TRUE(answers_.Log()[0].text.contains("\"Administrator\" is already logged in"))
      << answers_.Log()[0].text.toStdString();
  WaitUntil([&] { return peer_->Ask("clients") == "CLIENTS 0"; }, 5);
  // A wrong password is named as such.
  answers_.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
  EXPECT_FALSE(net.netConnect("User 1", "wrong"));
  ASSERT_EQ(answers_.Log().size(), 2u);
  EXPECT_EQ(answers_.Log()[1].text.toStdString(), EngineText(2479));

  // The serving copy's administrator with a password.
  peer_.reset();
  peer_ = std::make_unique<Peer>(dir_.filePath("admin.qen"), 0, 0, QStringList{"--set-password", "Administrator", "adm"});
  ASSERT_GT(peer_->port, 0);
  net.NetPort = peer_->port;
  ASSERT_TRUE(net.netConnect("administrator", "adm"));
  EXPECT_EQ(e.NetMode, 2);
  EXPECT_EQ(e.CurrentUserIndex, 0);
  EXPECT_EQ(peer_->Ask("clients"), "CLIENTS 1 0");
  const int32_t r1 = peer_->records[0], r2 = peer_->records[1];
  // What the serving copy holds, this copy cannot take, and the other way round.
  EXPECT_EQ(peer_->Ask("lock " + std::to_string(r1)), "OK");
  answers_.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
  EXPECT_FALSE(BeginRecordChange(std::to_string(r1)));
  ASSERT_TRUE(BeginRecordChange(std::to_string(r2)));
  EXPECT_EQ(peer_->Ask("lock " + std::to_string(r2)), "REFUSED");
  // This copy's change reaches the serving copy's file, and its lock ends with it.
  SaveFirstValue(r2, "Changed by the administrator elsewhere");
  EXPECT_EQ(peer_->Ask("lock " + std::to_string(r2)), "OK");
  // Leaving does not log the serving copy's own user out there.
  net.netDisconnect();
  WaitUntil([&] { return peer_->Ask("clients") == "CLIENTS 0"; }, 5);
  EXPECT_EQ(peer_->Ask("clients"), "CLIENTS 0");
  ASSERT_TRUE(net.netConnect("Administrator", "adm"));
  EXPECT_EQ(e.CurrentUserIndex, 0);
}

// The serving copy's file cannot grow: every save this copy reports done is in the file,
// every other one is reported, and its record stays changed and taken, as after a failed
// save of a local file.
TEST_F(TwoCopiesTest, ASaveIsReportedDoneOnlyWhenTheServingCopyWroteIt) {
  NetModule& net = NetModule::Instance();
  Engine& e = Eng();
  const int32_t r1 = peer_->records[0];
  ASSERT_TRUE(net.netConnect("User 1", "pw1"));
  ASSERT_TRUE(net.ServerAnswersSaves);
  ASSERT_EQ(peer_->Ask("cap"), "OK");
  int saved = 0, failed = 0;
  std::string last_saved = ServerValue(r1);
  for (int k = 1; k <= 12; ++k) {
    SCOPED_TRACE(k);
    if (!IdListHas(e.HeldRecordIds, r1)) {
      ASSERT_TRUE(BeginRecordChange(std::to_string(r1)));
    }
    DbRecord rec;
    e.neLoadYqRec(r1, rec, true);
    ASSERT_EQ(rec.id, r1);
    // Each value longer than the last: the file has to grow to hold it.
    rec.values[0] = "Change " + std::to_string(k) + " " + std::string(static_cast<size_t>(k) * 3000, 'x');
    rec.changed = true;
    const std::string value = rec.values[0];
    if (e.neSaveYqRec(nullptr, rec, rec)) {
      ++saved;
      last_saved = value;
      EXPECT_EQ(ServerValue(r1), value);
      EXPECT_FALSE(IdListHas(e.HeldRecordIds, r1));
    } else {
      ++failed;
      EXPECT_EQ(ServerValue(r1), last_saved);
      EXPECT_TRUE(IdListHas(e.HeldRecordIds, r1));  // kept, with its edits
      EXPECT_TRUE(rec.changed);
    }
  }
  EXPECT_GT(failed, 0);
  EXPECT_EQ(saved + failed, 12);
}

// A logged-in copy with rights renames folders and gives them another colour and icon: the
// serving copy writes each change to its file, where it is once both copies have closed
// the database.
TEST_F(TwoCopiesTest, AConnectedCopysFolderChangeIsInTheServingCopysFile) {
  NetModule& net = NetModule::Instance();
  Engine& e = Eng();
  ASSERT_TRUE(net.netConnect("User 1", "pw1"));
  const struct {
    int32_t folder;
    std::string name;
    int32_t color;
    std::string icon;
  } changes[] = {
      {peer_->folders[1], "Guests", 0x00cc66, "<ico>people"},  // the name kept
      {peer_->folders[0], "Double rooms", 0x3366cc, "<ico>bed"},
  };
  for (const auto& c : changes) {
    RootRecord f;
    e.neLoadRoot(c.folder, f, false, true);
    ASSERT_EQ(f.id, c.folder);
    f.name = c.name;
    f.color = c.color;
    f.icon = c.icon;
    ASSERT_TRUE(e.neSaveRoot(c.folder, f));
  }
  // The serving copy handles a copy's changes in the order sent: the last one seen there
  // means all were.
  const std::string last = "folder " + std::to_string(changes[1].folder);
  EXPECT_TRUE(WaitUntil([&] { return peer_->Ask(last).ends_with("\"Double rooms\""); }, 5));
  net.netDisconnect();
  ASSERT_EQ(peer_->End("quit"), 0);

  e.neLoadDB(dir_.filePath("shared.qen").toStdString(), true);
  ASSERT_FALSE(e.NoDatabaseOpen);
  for (const auto& c : changes) {
    SCOPED_TRACE(c.name);
    RootRecord f;
    e.neLoadRoot(c.folder, f, false, true);
    EXPECT_EQ(f.name, c.name);
    EXPECT_EQ(f.color, c.color);
    EXPECT_EQ(f.icon, c.icon);
  }
  EXPECT_TRUE(e.neCloseDB());
}

// A connected copy's folder change the serving copy's file cannot take: the serving copy
// goes on showing the folder as its file holds it, not as the copy asked.
TEST_F(TwoCopiesTest, AFolderChangeTheServingCopysFileCannotTakeIsNotShownThere) {
  NetModule& net = NetModule::Instance();
  Engine& e = Eng();
  ASSERT_TRUE(net.netConnect("User 1", "pw1"));
  const int32_t a = peer_->folders[0];
  ASSERT_EQ(peer_->Ask("cap"), "OK");
  RootRecord f;
  e.neLoadRoot(a, f, false, true);
  ASSERT_EQ(f.id, a);
  f.name = "Suites";
  ASSERT_TRUE(e.neSaveRoot(a, f));
  // A request behind the change is answered once the change was handled.
  ASSERT_TRUE(BeginRecordChange(std::to_string(peer_->records[0])));
  EXPECT_TRUE(peer_->Ask("folder " + std::to_string(a)).ends_with("\"Rooms\""));
}

// Reads made while this copy's connection closes (change notices still being handled as it
// leaves, a window reading a record) fail on the way, not in a file: the message says that
// the serving copy could not be reached, never that the record or folder is damaged.
TEST_F(TwoCopiesTest, AReadThatCannotReachTheServingCopySaysSoAndNotThatItIsDamaged) {
  NetModule& net = NetModule::Instance();
  Engine& e = Eng();
  ASSERT_TRUE(net.netConnect("User 1", "pw1"));
  const int32_t record = peer_->records[0], folder = peer_->folders[0];
  int32_t r = 0;
  ffnDisConnect(&r);
  const struct {
    const char* what;
    std::function<void()> read;
    std::string said;
  } cases[] = {
      {"record", [&] { DbRecord rec; e.neLoadYqRec(record, rec, true); },
       "Record " + std::to_string(record) + " could not be read from the serving copy."},
      {"folder", [&] { RootRecord f; e.neLoadRoot(folder, f, false, true); },
       "Folder " + std::to_string(folder) + " could not be read from the serving copy."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = answers_.Log().size();
    c.read();
    ASSERT_GT(answers_.Log().size(), before);
    const std::string text = answers_.Log().back().text.toStdString();
    EXPECT_EQ(text.rfind(c.said, 0), 0u) << text;
    EXPECT_EQ(text.find("damaged"), std::string::npos) << text;
  }
  WaitUntil([&] { return e.NetMode == 0; }, 10);
}

// Twenty connected copies, each a process of its own, change every record of their own
// folder at the same time: every change a copy counts as done is in the serving copy's file,
// and every record was changed exactly once.
TEST(TwentyCopiesTest, EveryChangeACopyCountsIsInTheServingCopysFile) {
  test::EnsureApp();
  constexpr int kCopies = 20, kRecords = 15;
  QTemporaryDir dir;
  Peer server(dir.filePath("many.qen"), kCopies, kRecords);
  ASSERT_GT(server.port, 0);
  ASSERT_EQ(server.bench.size(), static_cast<size_t>(kCopies));
  std::vector<std::unique_ptr<QProcess>> clients;
  for (int k = 0; k < kCopies; ++k) {
    auto p = std::make_unique<QProcess>();
    p->setProgram(QStringLiteral(QEN_NET_PEER));
    p->setArguments({"--program-folder", QEN_SOURCE_DIR, "client", QString::number(server.port),
                     QStringLiteral("Bench %1").arg(k + 1), "", QString::number(server.bench[static_cast<size_t>(k)])});
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start();
    clients.push_back(std::move(p));
  }
  for (int k = 0; k < kCopies; ++k) {
    SCOPED_TRACE("copy " + std::to_string(k + 1));
    QProcess& p = *clients[static_cast<size_t>(k)];
    WaitUntil([&] { return p.canReadLine() || p.state() == QProcess::NotRunning; }, 120);
    const std::string line = p.readLine().trimmed().toStdString();
    ASSERT_EQ(line.rfind("DONE ", 0), 0u) << line;
    std::istringstream in(line.substr(5));
    int64_t ms = 0, counted = 0;
    in >> ms >> counted;
    p.waitForFinished(120000);
    // The folder as the serving copy's file holds it, and each of its records.
    std::istringstream folder(server.Ask("folder " + std::to_string(server.bench[static_cast<size_t>(k)])).substr(7));
    int32_t fid = 0, count = 0;
    folder >> fid >> count;
    ASSERT_EQ(count, kRecords);
    int changed = 0;
    for (int32_t i = 0, id = 0; i < count && folder >> id; ++i) {
      const std::string record = server.Ask("record " + std::to_string(id));
      if (record.size() > 2 && record.substr(record.size() - 2) == "+\"") ++changed;
      EXPECT_EQ(record.find("++"), std::string::npos) << record;
    }
    EXPECT_EQ(changed, counted);
    EXPECT_EQ(counted, kRecords);
  }
}

// A copy that connects runs the shared database's start actions (enabled timers without
// repetition) for its user, as a copy that opens the file does; repeating and disabled
// timers are left to the timer tick. The question whether they may run names the share.
TEST_F(TwoCopiesTest, AConnectingCopyRunsTheStartActionsOfTheSharedDatabase) {
  peer_.reset();
  peer_ = std::make_unique<Peer>(dir_.filePath("timed.qen"), 0, 0,
                                 QStringList{"--timer", "once", "0", "1", "--timer", "every minute", "1", "1",
                                             "--timer", "switched off", "0", "0"});
  ASSERT_GT(peer_->port, 0);
  NetModule& net = NetModule::Instance();
  net.NetPort = peer_->port;
  std::vector<std::string> ran, asked;
  Hosts().runActionString = [&](const std::string& action) {
    ran.push_back(action);
    return std::string();
  };
  Hosts().trustDatabaseActions = [&](const std::string& source) {
    asked.push_back(source);
    return true;
  };
  ASSERT_TRUE(net.netConnect("User 1", "pw1"));
  EXPECT_EQ(ran, std::vector<std::string>{"once"});
  EXPECT_EQ(asked, std::vector<std::string>{"127.0.0.1:" + std::to_string(peer_->port)});
}

// The serving copy's program ends while this copy is connected, without stopping the share
// first: the share thread is stopped before the program's static objects go, and the
// program ends normally.
TEST_F(TwoCopiesTest, AServingCopyEndingWhileACopyIsConnectedEndsCleanly) {
  NetModule& net = NetModule::Instance();
  ASSERT_TRUE(net.netConnect("User 1", "pw1"));
  EXPECT_EQ(peer_->Ask("clients"), "CLIENTS 1 1");
  EXPECT_EQ(peer_->End("exit"), 0);
  WaitUntil([] { return Eng().NetMode == 0; }, 10);
}

// A connected copy reads the stored file a record it may see names, as the serving copy
// stored it; the stored file of a record hidden from its user is not there for it, even
// asked for by its id.
// A picture of the shared database's library drawn on the connected copy, as a print
// layout draws an element's background picture: its size and its colours come from the
// serving copy's file (this copy has no file of its own to read them from).
TEST_F(TwoCopiesTest, AConnectedCopyDrawsThePicturesOfTheSharedLibrary) {
  QImage picture(8, 6, QImage::Format_RGB32);
  picture.fill(QColor(200, 30, 40));
  const QString bmp = dir_.filePath("logo.bmp");
  ASSERT_TRUE(picture.save(bmp, "BMP"));
  const std::string file = peer_->Ask("addpicture " + bmp.toStdString());
  ASSERT_EQ(file.rfind("FILE ", 0), 0u) << file;
  ASSERT_TRUE(NetModule::Instance().netConnect("User 1", "pw1"));
  const std::string key = "pp" + file.substr(5);
  int32_t id = Eng().neGetPictureIdByName(key);
  ASSERT_EQ(id, std::stoi(file.substr(5))) << "the connected copy's head does not list the picture";

  int32_t width = 0, height = 0;
  EXPECT_EQ(ffGetBMPSize(&id, &width, &height), 1);
  EXPECT_EQ(width, 8);
  EXPECT_EQ(height, 6);
  QImage page(40, 40, QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    QPainter painter(&page);
    DrawTarget target(&painter, &page, 15, 15, false);
    LayoutElement element;
    ParSet(element.props, "pic", key);
    DrawBackgroundPicture(target, element, 150, 150, 300, 300);  // 10 to 30 pixels
  }
  EXPECT_EQ(page.pixelColor(20, 20), QColor(200, 30, 40)) << "the picture was not drawn";
  EXPECT_EQ(page.pixelColor(35, 35), QColor(Qt::white));
}

TEST_F(TwoCopiesTest, AConnectedCopyReadsTheStoredFilesOfTheRecordsItSeesOnly) {
  NetModule& net = NetModule::Instance();
  Engine& e = Eng();
  const int32_t seen = peer_->records[1], hidden = peer_->records[0];
  ASSERT_EQ(peer_->Ask("hide " + std::to_string(hidden)), "OK");
  const std::string a = peer_->Ask("filevalue " + std::to_string(seen));
  const std::string b = peer_->Ask("filevalue " + std::to_string(hidden));
  const std::string c = peer_->Ask("attach " + std::to_string(seen));
  ASSERT_EQ(a.rfind("FILE ", 0), 0u) << a;
  ASSERT_EQ(b.rfind("FILE ", 0), 0u) << b;
  ASSERT_EQ(c.rfind("FILE ", 0), 0u) << c;
  ASSERT_TRUE(net.netConnect("User 1", "pw1"));

  DbRecord rec;
  e.neLoadYqRec(seen, rec, true);
  ASSERT_EQ(rec.id, seen);
  const std::vector<int32_t> files = StoredFilesOf(rec);
  ASSERT_EQ(files, (std::vector<int32_t>{std::stoi(a.substr(5)), std::stoi(c.substr(5))}));
  const std::vector<uint8_t> bytes = e.neReadFileValueBytes(GetRecordField(rec, 1000000));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "stored file bytes");
  // The attachment saved to the disk, as the attachments window saves it.
  const QString out = dir_.filePath("out") + "/";
  ASSERT_TRUE(QDir().mkpath(out));
  const std::string saved = neSaveAttachmentToDisk(GetRecordField(rec, kAttachmentFieldId), 0, out.toStdString(), "att");
  ASSERT_FALSE(saved.empty());
  QFile back(QString::fromStdString(saved));
  ASSERT_TRUE(back.open(QIODevice::ReadOnly));
  EXPECT_EQ(back.readAll().toStdString(), "stored file bytes");

  // The same value, naming the hidden record's file instead.
  std::string other = GetRecordField(rec, 1000000);
  ParSet(other, "file_id", b.substr(5));
  ASSERT_EQ(ParGetNum(other, "file_id"), std::stoi(b.substr(5)));
  EXPECT_TRUE(e.neReadFileValueBytes(other).empty());
}

// A connected copy adds a file to a record it may change: the serving copy's file holds the
// file and the record listing it, the record is not left held, and the copy reads the file
// back. A record the copy is editing stays held by it after the file is added.
// An attachment opened on a connected copy and changed while the serving copy's file cannot
// grow (its disk is full): Yes to storing it says that nothing was stored, and the changed
// copy stays where the user saved it, with the changes.
TEST_F(TwoCopiesTest, AChangedAttachmentTheServingCopyCannotTakeIsSaidAndKept) {
  Engine& e = Eng();
  ASSERT_TRUE(NetModule::Instance().netConnect("User 1", "pw1"));
  const int32_t id = peer_->records[0];
  const QString source = dir_.filePath("plan.txt");
  {
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("first version");
  }
  DbRecord rec;
  e.neLoadYqRec(id, rec, true);
  ASSERT_EQ(rec.id, id);
  ASSERT_TRUE(yqAddFileToRecord(rec, source.toStdString()));
  const int32_t fileId = AttachmentElementId(rec, 0);
  ASSERT_GT(fileId, 0);
  // Opened as the Record menu opens it: a copy in the temporary folder, watched.
  AttachmentOpener() = [](const QString&) { return true; };
  const QString copy = QString::fromStdString(
      neSaveAttachmentToDisk(GetRecordField(rec, kAttachmentFieldId), 0, std::string(), std::string()));
  ASSERT_TRUE(OpenAttachmentFile(fileId, copy.toStdString(), id));
  const QByteArray changed(300000, 'x');  // more than the file has room for without growing
  {
    QFile f(copy);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(changed);
    ASSERT_TRUE(f.setFileTime(QFileInfo(copy).lastModified().addSecs(5), QFileDevice::FileModificationTime));
  }
  ASSERT_EQ(peer_->Ask("cap"), "OK");
  CheckOpenAttachmentsForChanges();  // the change is seen; the next look asks
  answers_.Add(platform::dialogs::Answer::Press(platform::dialogs::kYes));
  answers_.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
  EXPECT_EQ(CheckOpenAttachmentsForChanges(), 0);
  AttachmentOpener() = [](const QString&) { return false; };
  ASSERT_GE(answers_.Log().size(), 2u);
  EXPECT_EQ(answers_.Log().back().text, txtGet(1118, 1).replace("[*]", copy));
  QFile kept(copy);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << "the changed copy was removed";
  EXPECT_EQ(kept.readAll(), changed);
}

TEST_F(TwoCopiesTest, AnAttachmentAddedByAConnectedCopyIsInTheServingCopysFile) {
  NetModule& net = NetModule::Instance();
  Engine& e = Eng();
  ASSERT_TRUE(net.netConnect("User 1", "pw1"));
  const QString source = dir_.filePath("letter.txt");
  const std::string bytes = "Dear guest,\nyour room is ready.\n";
  {
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
  }
  for (const bool editing : {false, true}) {
    SCOPED_TRACE(editing ? "while the record is being edited" : "a record not held");
    const int32_t id = peer_->records[editing ? 1 : 0];
    if (editing) {
      ASSERT_TRUE(BeginRecordChange(std::to_string(id)));
    }
    DbRecord rec;
    e.neLoadYqRec(id, rec, true);
    ASSERT_EQ(rec.id, id);
    ASSERT_TRUE(yqAddFileToRecord(rec, source.toStdString()));
    ASSERT_EQ(AttachmentCount(rec), 1);
    const int32_t fileId = AttachmentElementId(rec, 0);
    ASSERT_GT(fileId, 0);
    EXPECT_EQ(peer_->Ask("element " + std::to_string(fileId)).rfind("ELEMENT " + std::to_string(fileId) + " 1342177281 ", 0),
              0u);
    EXPECT_EQ(e.neIsRecordHeldHere(id), editing);
    EXPECT_EQ(peer_->Ask("locks"), editing ? "LOCKS " + std::to_string(id) + ":2" : "LOCKS");
    // The serving copy's file lists it: another read of the record, from there, names it.
    e.CacheIndex.Set(id, -1);
    DbRecord again;
    e.neLoadYqRec(id, again, true);
    ASSERT_EQ(AttachmentCount(again), 1);
    EXPECT_EQ(AttachmentElementId(again, 0), fileId);

    const QString out = dir_.filePath(editing ? "out2" : "out1") + "/";
    ASSERT_TRUE(QDir().mkpath(out));
    const std::string saved = neSaveAttachmentToDisk(GetRecordField(again, kAttachmentFieldId), 0, out.toStdString(), "att");
    ASSERT_FALSE(saved.empty());
    QFile back(QString::fromStdString(saved));
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll().toStdString(), bytes);
  }
}

TEST_F(TwoCopiesTest, RemoteCreateCloneMoveAndUnknownActions) {
  NetModule& net = NetModule::Instance();
  Engine& e = Eng();
  ASSERT_TRUE(net.netConnect("User 1", "pw1"));
  const int32_t a = peer_->folders[0], b = peer_->folders[1];
  ASSERT_EQ(ServerFolderCount(a), 3);

  const DbRecord made = CreateRecord(a, e.FormTable[1].id, e.CurrentUserIndex, true, true, std::string(), false);
  EXPECT_GT(NetCreatedRecord.id, 0);
  EXPECT_EQ(ServerFolderCount(a), 4);
  (void)made;

  // A client's clone answers false at once; the copies arrive with the server's notice.
  CloneRecords({peer_->records[0], peer_->records[1]}, b, e.CurrentUserIndex, true);
  EXPECT_EQ(ServerFolderCount(b), 2);
  ASSERT_TRUE(MoveRecords({peer_->records[2]}, a, b, e.CurrentUserIndex));
  EXPECT_EQ(ServerFolderCount(a), 3);
  EXPECT_EQ(ServerFolderCount(b), 3);
  EXPECT_EQ(peer_->Ask("record " + std::to_string(peer_->records[2])).substr(0, 7 + std::to_string(peer_->records[2]).size() + 1 + std::to_string(b).size()),
            "RECORD " + std::to_string(peer_->records[2]) + " " + std::to_string(b));

  // An action the server does not know is answered as unknown, not as done.
  EXPECT_FALSE(net.netRequestAction("melt_records" + std::string(1, kSep) + "1"));
  ASSERT_FALSE(answers_.Log().empty());
  EXPECT_EQ(answers_.Log().back().text, QStringLiteral("Unknown action"));
  // A count that does not match the ids given moves nothing.
  EXPECT_FALSE(net.netRequestAction(std::string("move_recs") + kSep + "5" + kSep + std::to_string(b) + kSep +
                                    std::to_string(a) + kSep + std::to_string(peer_->records[2])));
  EXPECT_EQ(ServerFolderCount(b), 3);
}

TEST_F(TwoCopiesTest, AHostileCopyChangesNothing) {
  NetModule& net = NetModule::Instance();
  const int32_t r1 = peer_->records[0], r2 = peer_->records[1];
  const int32_t a = peer_->folders[0];
  const std::string before1 = ServerValue(r1), before2 = ServerValue(r2);

  // Connected to the store share with the share password, but never logged in.
  const std::string host = "127.0.0.1";
  const int32_t hostLength = 9;
  const std::string pw = net.SharePassword();
  const int32_t pwLength = static_cast<int32_t>(pw.size());
  int32_t port = StorePortValue(peer_->port), result = 1;
  const int32_t lev = net.netAddPendingRequest(204, "lev0", 0, 5000);
  ffnConnect(host.c_str(), &hostLength, pw.c_str(), &pwLength, &port, &result);
  ASSERT_EQ(result, 0);
  ASSERT_EQ(net.netWaitPendingRequest(lev), 1);
  // A copy that has not logged in hears nothing of the changes of others.
  const int32_t notice = net.netAddPendingRequest(300, "DBCH", 0, 1000);
  EXPECT_EQ(peer_->Ask("lock " + std::to_string(peer_->records[2])), "OK");
  EXPECT_EQ(net.netWaitPendingRequest(notice), 2);
  EXPECT_EQ(peer_->Ask("free " + std::to_string(peer_->records[2])), "OK");
  auto send = [](const std::string& text) {
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t r = 0;
    ffnToServer(text.data(), &length, &r);
  };
  DbRecord forged;
  Eng().neInitRecord(forged);
  forged.id = r2;
  forged.folderId = a;
  forged.fieldIds = {1};
  forged.values = {"forged"};
  const std::string s(1, kSep);
  const std::vector<std::string> hostile = {
      "DBAC1" + s + "new_record" + s + std::to_string(a) + s + "1" + s + "True" + s,
      "DBCHrec_change_begin" + s + std::to_string(r1),
      "DBCHrec_changed" + s + std::to_string(r2) + s + "False" + s + RecordToText(forged),
      "DBCHroot_changed" + s + std::to_string(a) + s + "hacked" + s + "0" + s + "x",
      "DONEnew_root" + s + "99",
      "XY", "", "CINF", "CINFbasic", std::string(300, 'A'), std::string("DBCH\0\0\0", 7),
  };
  for (const std::string& m : hostile) send(m);
  // Guessing passwords: after five wrong logins the copy is refused and closed.
  const int32_t refusal = net.netAddPendingRequest(300, "CCREerror", 0, 5000);
  for (int i = 0; i < 5; ++i) send("CINFlogin" + s + "User 1" + s + "guess" + std::to_string(i));
  ASSERT_EQ(net.netWaitPendingRequest(refusal), 1);
  const int32_t late = net.netAddPendingRequest(300, "CCREwelcome", 0, 1000);
  send("CINFbasic" + s + "User 1" + s + "pw1");
  EXPECT_EQ(net.netWaitPendingRequest(late), 2);
  WaitUntil([&] { return peer_->Ask("clients") == "CLIENTS 0"; }, 5);
  EXPECT_EQ(peer_->Ask("clients"), "CLIENTS 0");
  // The serving copy closed the connection after the fifth wrong login.
  EXPECT_TRUE(WaitUntil([] { return (ffnGetMode() & 1) == 0; }, 5));
  int32_t off = 0;
  ffnDisConnect(&off);
  const int32_t lev2 = net.netAddPendingRequest(204, "lev0", 0, 5000);
  ffnConnect(host.c_str(), &hostLength, pw.c_str(), &pwLength, &port, &result);
  ASSERT_EQ(result, 0);
  ASSERT_EQ(net.netWaitPendingRequest(lev2), 1);

  // Logged in, it still cannot change what it does not hold, nor feed broken records.
  // The login of a copy of the program: the greeting's challenge, the name's salt, the answer.
  const int32_t greeted = net.netAddPendingRequest(300, "CCRElogin_info", 0, 5000);
  send("CINFbasic" + s + s);
  ASSERT_EQ(net.netWaitPendingRequest(greeted), 1);
  const std::vector<std::string> greeting = SplitFields(net.LastReplyText.substr(4));
  ASSERT_GT(greeting.size(), 4u);
  const int32_t salted = net.netAddPendingRequest(300, "CCREsalt", 0, 5000);
  send("CINFsalt" + s + "User 1");
  ASSERT_EQ(net.netWaitPendingRequest(salted), 1);
  const std::string answer = NetModule::LoginAnswer("User 1", "pw1", net.LastReplyText.substr(4), greeting[4]);
  const int32_t welcome = net.netAddPendingRequest(300, "CCREwelcome", 0, 5000);
  send("CINFlogin" + s + "User 1" + s + s + answer);
  ASSERT_EQ(net.netWaitPendingRequest(welcome), 1);
  EXPECT_EQ(net.LastReplyText.rfind("CCREwelcome", 0), 0u);
  std::string many;
  for (int i = 0; i < 20000; ++i) many += std::to_string(i + 1) + " ";
  const std::vector<std::string> afterLogin = {
      "DBCHrec_changed" + s + std::to_string(r2) + s + "False" + s + RecordToText(forged),
      "DBCHrec_change_begin" + s + many + "-1",
      "DBCHrec_change_begin" + s + std::to_string(r1),
      // Holding r1, it sends a body that names r2.
      "DBCHrec_changed" + s + std::to_string(r1) + s + "False" + s + RecordToText(forged),
      "DBCHrec_changed" + s + std::to_string(r1) + s + "False" + s + "AAAA////",
      "DBAC7" + s + "clone_recs" + s + "100000" + s + std::to_string(a),
  };
  for (const std::string& m : afterLogin) send(m);
  const int32_t last = net.netAddPendingRequest(300, "ACTR9" + s, -1, 5000);
  send("DBAC9" + s + "melt" + s + "1");
  ASSERT_EQ(net.netWaitPendingRequest(last), 1);
  EXPECT_EQ(net.LastReplyText, "ACTR9" + s + "0" + s + "Unknown action");

  EXPECT_EQ(ServerValue(r1), before1);
  EXPECT_EQ(ServerValue(r2), before2);
  EXPECT_EQ(ServerFolderCount(a), 3);
  EXPECT_NE(peer_->Ask("folder " + std::to_string(a)).find("\"Rooms\""), std::string::npos);
  EXPECT_EQ(peer_->Ask("locks"), "LOCKS " + std::to_string(r1) + ":2");
  int32_t r = 0;
  const int32_t gone = net.netAddPendingRequest(202, std::string(), 0, 5000);
  ffnDisConnect(&r);
  net.netWaitPendingRequest(gone);
  // Its lock ended with its connection.
  WaitUntil([&] { return peer_->Ask("locks") == "LOCKS"; }, 5);
  EXPECT_EQ(peer_->Ask("locks"), "LOCKS");
}

}  // namespace
}  // namespace qen::net

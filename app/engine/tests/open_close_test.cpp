// Opening and closing databases: the failure table, files that must not be rewritten,
// the copy before an upgrade, the temporary copy beside an open database, saving before
// a close, and the start-once timers.
#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/core/paths.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/engine/password_hash.h"
#include "app/engine/tests/engine_fixture.h"
#include "app/engine/tests/format_writer.h"
#include "platform/dialogs/dialogs.h"

namespace qen::test {
namespace {

namespace fs = std::filesystem;
using platform::dialogs::Answer;
using platform::dialogs::ScriptedAnswers;

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class OpenCloseTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Engine& e = Eng();
    ASSERT_TRUE(e.neCreateNewDatabase());
    e.CloseStoreFile();
    e.NoDatabaseOpen = true;
    e.TempBackupPath.clear();
    Hosts().showNoDbView = [this] { ++noDbViews_; };
  }
  void TearDown() override {
    ScriptedAnswers quiet;
    Eng().neCloseDB();
    EngineTest::TearDown();
  }
  // Opens, lets the change run on the open database, closes again.
  void Change(const std::function<void(Engine&)>& change) {
    Engine& e = Eng();
    e.neLoadDB(path_, false);
    ASSERT_FALSE(e.NoDatabaseOpen);
    change(e);
    ASSERT_TRUE(e.SaveHeadAndFormsIfChanged());
    ASSERT_TRUE(e.neCloseDB());
  }
  static bool Open() { return !Eng().NoDatabaseOpen && Eng().storeOpen(); }

  int noDbViews_ = 0;
};

TEST_F(OpenCloseTest, AnUnchangedFileIsNeverRewritten) {
  const auto past = fs::file_time_type::clock::now() - std::chrono::hours(2);
  fs::last_write_time(path_, past);
  const std::string before = FileBytes(path_);
  Engine& e = Eng();
  ScriptedAnswers script;
  e.neLoadDB(path_, false);
  ASSERT_TRUE(Open());
  EXPECT_EQ(e.CurrentUserIndex, 0);  // the first user has no password
  EXPECT_EQ(e.HeadData.filePath, path_);
  EXPECT_TRUE(e.neSaveAll());
  ASSERT_TRUE(e.neCloseDB());
  EXPECT_FALSE(e.storeOpen());
  EXPECT_EQ(FileBytes(path_), before);
  EXPECT_EQ(fs::last_write_time(path_), past);
  EXPECT_TRUE(script.Log().empty());
  // Only the prev_ver copy of an upgrade would be made: none here.
  EXPECT_FALSE(fs::exists(InsertBeforeExtension(path_, "-prev_ver")));
}

TEST_F(OpenCloseTest, APasswordDatabaseIsNotRewrittenEither) {
  Change([](Engine& db) { ASSERT_TRUE(db.SetDatabasePassword("s3cret")); });
  const auto past = fs::file_time_type::clock::now() - std::chrono::hours(2);
  fs::last_write_time(path_, past);
  const std::string before = FileBytes(path_);
  int asked = 0;
  Hosts().askPassword = [&](const std::string&) {
    ++asked;
    return std::optional<std::string>("s3cret");
  };
  Engine& e = Eng();
  e.neLoadDB(path_, false);
  ASSERT_TRUE(Open());
  ASSERT_TRUE(e.neCloseDB());
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(FileBytes(path_), before);
  EXPECT_EQ(fs::last_write_time(path_), past);
  EXPECT_EQ(before.find("s3cret"), std::string::npos);
}

TEST_F(OpenCloseTest, FailureTable) {
  const std::string missing = Path("missing.qen");
  const std::string notDb = Path("letter.qen");
  std::ofstream(notDb, std::ios::binary) << std::string(400, 'x');
  const std::string future = Path("future.qen");
  fs::copy_file(path_, future);
  {
    ASSERT_EQ(ffOpen(future.c_str()), 1);
    int32_t a = 200, b = 100, c = 0, v = 119;
    ffWriteHeadBytes(&a, &b, &c, &v);
    ffClose();
  }
  const std::string older = Path("older.qen");
  fs::copy_file(path_, older);
  {
    ASSERT_EQ(ffOpen(older.c_str()), 1);
    int32_t a = 200, b = 100, c = 0, v = 117;
    ffWriteHeadBytes(&a, &b, &c, &v);
    ffClose();
  }
  struct Case {
    const char* what;
    std::string path;
    bool quiet;
    std::vector<Answer> answers;
    std::vector<std::string> messages;  // in order
  };
  const std::string text509 = FillPlaceholder(EngineText(509, 0), missing);
  const std::vector<Case> cases = {
      {"missing file", missing, false, {}, {text509}},
      {"missing file, quiet", missing, true, {}, {text509}},
      // The store's reason follows the program's message.
      {"not a database", notDb, false, {}, {FillPlaceholder(EngineText(1066), notDb) + "\nThe file is not a database file: it is too short."}},
      {"not a database, quiet", notDb, true, {}, {}},
      {"newer format", future, false, {}, {EngineText(1068, 2), FillPlaceholder(EngineText(1066), future)}},
      {"newer format, quiet", future, true, {}, {EngineText(1068, 2)}},
      {"upgrade declined", older, false, {Answer::Press(platform::dialogs::kNo)}, {EngineText(501)}},
  };
  for (const Case& c : cases) {
    noDbViews_ = 0;
    const std::string bytes = FileBytes(c.path);
    ScriptedAnswers script;
    for (const Answer& a : c.answers) script.Add(a);
    Eng().neLoadDB(c.path, c.quiet);
    EXPECT_FALSE(Open()) << c.what;
    EXPECT_FALSE(Eng().storeOpen()) << c.what;
    EXPECT_EQ(noDbViews_, 1) << c.what;
    std::vector<std::string> shown;
    for (const auto& s : script.Log()) shown.push_back(s.text.toStdString());
    EXPECT_EQ(shown, c.messages) << c.what;
    EXPECT_EQ(FileBytes(c.path), bytes) << c.what;
  }
}

// A database another copy of the program holds open is reported as in use, not as a file
// that is no database; nothing of it is changed.
TEST_F(OpenCloseTest, AFileInUseIsReportedAsInUse) {
  const int holder = ::open(path_.c_str(), O_RDWR);
  ASSERT_GE(holder, 0);
  struct flock lk {};
  lk.l_type = F_WRLCK;
  lk.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(holder, F_OFD_SETLK, &lk), 0);
  const std::string bytes = FileBytes(path_);
  ScriptedAnswers script;
  Eng().neLoadDB(path_, false);
  ::close(holder);
  EXPECT_FALSE(Open());
  ASSERT_EQ(script.Log().size(), 1u);
  const std::string shown = script.Log().front().text.toStdString();
  EXPECT_NE(shown.find("in use"), std::string::npos) << shown;
  EXPECT_EQ(FileBytes(path_), bytes);
}

// A user's password kept in the form older builds wrote (the salted key, which alone logs
// in over a share) is turned into the login form by the user's next right login at the
// opening, with a new salt, so that a copy of the file taken before is no key any more; a
// wrong login writes nothing. The file then opens with the same password as before.
TEST_F(OpenCloseTest, APasswordOfAnOlderFormIsTurnedIntoTheLoginFormByTheNextRightLogin) {
  Engine& e = Eng();
  const std::string older = MakePasswordHash(LowerText("Pw-Seven"));  // as older builds stored it
  std::string name;
  Change([&](Engine& db) {
    db.Users[0].password = older;
    name = db.Users[0].name;
  });
  const auto stored = [&] {
    e.OpenStoreFile(path_);
    std::string text = e.neLoadHead() ? e.Users[0].password : std::string("unreadable");
    e.CloseStoreFile();
    return text;
  };
  ASSERT_EQ(stored(), older);
  const auto open = [&](const std::vector<std::string>& passwords) {
    ScriptedAnswers script;
    for (const std::string& p : passwords) {
      script.Add(Answer::Text(QString::fromStdString(name))).Add(Answer::Text(QString::fromStdString(p)));
      if (&p != &passwords.back()) script.Add(Answer::Press(platform::dialogs::kOk));  // the wrong-login box
    }
    e.neLoadDB(path_, false);
    const bool opened = Open();
    if (opened) {
      EXPECT_TRUE(e.neCloseDB());
    }
    return opened;
  };
  {
    ScriptedAnswers script;
    script.Add(Answer::Text(QString::fromStdString(name))).Add(Answer::Text("wrong"));
    script.Add(Answer::Press(platform::dialogs::kOk)).Add(Answer::Cancel());
    e.neLoadDB(path_, false);
    EXPECT_FALSE(Open());
  }
  EXPECT_EQ(stored(), older) << "a wrong login writes nothing";
  ASSERT_TRUE(open({"PW-SEVEN"}));
  const std::string now = stored();
  EXPECT_TRUE(IsLoginFormHash(now)) << now.substr(0, 12);
  EXPECT_TRUE(VerifyUserPassword(now, "pw-seven"));
  EXPECT_NE(now.substr(0, older.rfind('$')), older.substr(0, older.rfind('$'))) << "a new salt";
  ASSERT_TRUE(open({"wrong", "Pw-Seven"}));
  EXPECT_EQ(stored(), now) << "the login form stays as it is";
}

TEST_F(OpenCloseTest, DamagedHeadAndRefusedLoginEndWithNoDatabase) {
  Engine& e = Eng();
  // A first user with a password: the login asks, and Cancel ends the opening.
  Change([](Engine& db) { ASSERT_TRUE(db.SetUserPassword(0, "pw")); });
  {
    ScriptedAnswers script;
    script.Add(Answer::Cancel());
    e.neLoadDB(path_, false);
    EXPECT_FALSE(Open());
    EXPECT_EQ(e.CurrentUserIndex, -1);
    EXPECT_EQ(script.Log().size(), 1u);  // only the prompt
  }
  // A head element that cannot be read.
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  ASSERT_TRUE(UpdateRaw(kHeadElementId, Bytes().I32(kHeadTypeWord).I32(7).data()));
  ffClose();
  ScriptedAnswers script;
  e.neLoadDB(path_, false);
  EXPECT_FALSE(Open());
  EXPECT_FALSE(e.storeOpen());
  ASSERT_FALSE(script.Log().empty());
  EXPECT_EQ(script.Log().back().text, "ERROR: Database Head is damaged.");
}

TEST_F(OpenCloseTest, QuotesAndConnectionFiles) {
  Engine& e = Eng();
  std::vector<std::string> connections;
  Hosts().checkNetworkFile = [&](const std::string& p) { connections.push_back(p); };
  ScriptedAnswers script;
  e.neLoadDB("\"" + path_ + "\"", false);
  EXPECT_TRUE(Open());
  EXPECT_EQ(e.HeadData.filePath, path_);
  e.neCloseDB();
  e.neLoadDB("\"" + path_, false);  // only a leading quote
  EXPECT_TRUE(Open());
  e.neCloseDB();

  const std::string small = Path("server.qen");
  std::ofstream(small, std::ios::binary) << "network\r\n" << std::string(299 - 9, ' ');
  e.neLoadDB(small, false);
  EXPECT_EQ(connections, std::vector<std::string>{small});
  EXPECT_FALSE(e.storeOpen());  // never opened in the store
  const std::string big = Path("server300.qen");
  std::ofstream(big, std::ios::binary) << "network\r\n" << std::string(300 - 9, ' ');
  e.neLoadDB(big, true);
  EXPECT_EQ(connections.size(), 1u);
  EXPECT_FALSE(Open());
}

TEST_F(OpenCloseTest, AnOlderHeadIsCopiedFirstThenConvertedAndWritten) {
  // The same database with a head of the previous format version.
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  HeadFixture old;
  old.version = 0x10000012;
  old.userPasswords = {""};
  ASSERT_TRUE(UpdateRaw(kHeadElementId, HeadBytes(old).data()));
  ffClose();
  const std::string original = FileBytes(path_);
  const std::string copy = InsertBeforeExtension(path_, "-prev_ver");

  // When the copy cannot be made (a folder in its place), the file is not opened.
  fs::create_directory(copy);
  Engine& e = Eng();
  {
    ScriptedAnswers script;
    script.Add(Answer::Press(platform::dialogs::kYes)).Add(Answer::Press(platform::dialogs::kOk));
    e.neLoadDB(path_, false);
    EXPECT_FALSE(Open());
    EXPECT_EQ(FileBytes(path_), original);
  }
  fs::remove(copy);

  std::vector<std::string> events;
  Hosts().editionCommand = [&](const std::string& c, const std::string&) {
    // The file carries the current head before the start events run.
    int32_t id = kHeadElementId, type = 0;
    ffProGetElType(&id, &type);
    events.push_back(c + (type == kHeadTypeWord ? " current" : " old"));
  };
  ScriptedAnswers script;
  e.neLoadDB(path_, false);
  ASSERT_TRUE(Open());
  EXPECT_EQ(FileBytes(copy), original);
  EXPECT_EQ(events, (std::vector<std::string>{"DB_JUST_LOADED current", "DB_JUST_LOADED_WORKMODE current"}));
  e.neCloseDB();
  e.neLoadDB(path_, false);  // converted once: the second opening changes nothing
  const std::string converted = FileBytes(path_);
  e.neCloseDB();
  EXPECT_EQ(FileBytes(path_), converted);
}

TEST_F(OpenCloseTest, TheTemporaryCopyTakesTheFirstFreeNameAndGoesAtClose) {
  Change([](Engine& db) { db.HeadData.backupOnOpen = 1; });
  const fs::path folder = fs::path(path_).parent_path();
  const std::string name = fs::path(path_).filename().string();
  Engine& e = Eng();
  e.neLoadDB(path_, false);
  ASSERT_TRUE(Open());
  EXPECT_EQ(e.TempBackupPath, (folder / ("1~" + name)).string());
  EXPECT_EQ(FileBytes(e.TempBackupPath), FileBytes(path_));
  e.neCloseDB();
  EXPECT_FALSE(fs::exists(folder / ("1~" + name)));
  EXPECT_TRUE(e.TempBackupPath.empty());

  std::ofstream(folder / ("1~" + name)) << "someone else's";
  e.neLoadDB(path_, false);
  EXPECT_EQ(e.TempBackupPath, (folder / ("2~" + name)).string());
  e.neCloseDB();
  EXPECT_FALSE(fs::exists(folder / ("2~" + name)));
  EXPECT_EQ(FileBytes((folder / ("1~" + name)).string()), "someone else's");

  // A client makes no copy.
  e.neLoadDB(path_, false);
  e.neDeleteTempBackup();
  e.NetMode = 2;
  e.neMakeTempBackup();
  EXPECT_TRUE(e.TempBackupPath.empty());
  e.NetMode = 0;
}

TEST_F(OpenCloseTest, ClosingSavesWhatTheDatabaseHoldsAndTheNetworkMayRefuse) {
  Engine& e = Eng();
  e.neLoadDB(path_, false);
  ASSERT_TRUE(Open());
  // A changed record held for editing, shown in the main window.
  DbRecord r;
  int32_t id = 0;
  e.neCreateElement(id, kRecordTypeWord);
  r.id = id;
  r.fieldIds = {1};
  r.values = {"before"};
  ASSERT_TRUE(e.neWriteRecord(r));
  r.values = {"edited"};
  r.changed = true;
  e.RecordNow = r;
  e.HeldRecordIds = std::to_string(id);
  // The shown folder, renamed.
  e.neLoadRoot(kTopFolderId, e.RootNow, false, true);
  e.RootNow.name = "Renamed top";

  bool allowStop = false;
  Hosts().netStop = [&] { return allowStop; };
  EXPECT_FALSE(e.neCloseDB());
  EXPECT_TRUE(Open());
  allowStop = true;
  // Opening another database (here: the same file again) closes this one first.
  e.neLoadDB(path_, false);
  ASSERT_TRUE(Open());
  DbRecord back;
  e.neLoadYqRec(id, back, true);
  EXPECT_EQ(back.values, std::vector<std::string>{"edited"});
  RootRecord top;
  e.neLoadRoot(kTopFolderId, top, false, true);
  EXPECT_EQ(top.name, "Renamed top");
  EXPECT_TRUE(e.HeldRecordIds.empty());

  // Closing with nothing open still resets the caches and keeps TempBackupPath.
  e.neCloseDB();
  e.TempBackupPath = "/nonexistent/kept";
  e.neCacheRecord(back, false);
  int scriptResets = 0;
  Hosts().resetScriptState = [&] { ++scriptResets; };
  EXPECT_TRUE(e.neCloseDB());
  EXPECT_EQ(e.recordCacheUsed, 0);
  EXPECT_EQ(scriptResets, 1);
  EXPECT_EQ(e.TempBackupPath, "/nonexistent/kept");
  e.TempBackupPath.clear();
}

TEST_F(OpenCloseTest, AFailedSaveIsReportedAndNeverTakenForDone) {
  Engine& e = Eng();
  e.neLoadDB(path_, false);
  ASSERT_TRUE(Open());
  e.HeadData.treeWidth += 100;
  ffClose();  // the file goes away under the engine: every write fails
  ScriptedAnswers script;
  EXPECT_FALSE(e.neSaveAll());
  ASSERT_FALSE(script.Log().empty());
  EXPECT_EQ(script.Log().back().style, 16);
  EXPECT_EQ(script.Log().back().text.toStdString(),
            FillPlaceholder(EngineText(3903), fs::path(path_).filename().string()));
  e.StoreOpen = false;
}

TEST_F(OpenCloseTest, OpeningTheOpenFileAgainReloadsNothing) {
  Engine& e = Eng();
  ASSERT_TRUE(e.neOpenDatabase(path_, false));
  e.HeadData.treeWidth = 4321;  // would be lost by a reload
  EXPECT_FALSE(e.neOpenDatabase("  " + path_ + " ", false));
  EXPECT_EQ(e.HeadData.treeWidth, 4321);
  ScriptedAnswers script;
  script.Add(Answer::Cancel());
  EXPECT_FALSE(e.neOpenDatabase("", false));  // the file dialog cancelled
  EXPECT_TRUE(Open());
}

TEST_F(OpenCloseTest, StartTimersRunOnceOnlyForATrustedFile) {
  Change([](Engine& db) {
    db.timerCount = 4;
    db.TimerTable.assign(5, TimerEntry{});
    const std::pair<const char*, bool> timers[] = {{"0", true}, {"1", true}, {"0", false}, {"", true}};
    for (size_t i = 0; i < 4; ++i) {
      TimerEntry& t = db.TimerTable[i];
      t.id = static_cast<int32_t>(i + 1);
      t.enabled = timers[i].second;
      if (*timers[i].first) ParSet(t.props, "per", timers[i].first);
      t.action = "run " + std::to_string(i);
      t.lastRun = "yesterday";
    }
  });
  std::vector<std::string> ran;
  Hosts().runActionString = [&](const std::string& a) {
    ran.push_back(a);
    return std::string();
  };
  Engine& e = Eng();
  {
    ScriptedAnswers script;
    script.Add(Answer::Press(platform::dialogs::kNo));
    e.neLoadDB(path_, false);
    EXPECT_TRUE(ran.empty());
    ASSERT_EQ(script.Log().size(), 1u);
    EXPECT_EQ(script.Log()[0].style, 36);
  }
  e.neCloseDB();
  Hosts().trustDatabaseActions = [](const std::string&) { return true; };
  e.neLoadDB(path_, false);
  EXPECT_EQ(ran, (std::vector<std::string>{"run 0", "run 3"}));
  EXPECT_TRUE(e.TimerTable[0].lastRun.empty());
  EXPECT_EQ(e.TimerTable[1].lastRun, "yesterday");
}

}  // namespace
}  // namespace qen::test

namespace qen {
namespace {

// The sync mode of the store comes from storage.ini in the program's data folder, whatever
// the process is named (a tool beside the program holds the program's setting, not one of
// its own data folder); anything but "off" and "normal" keeps the durable default.
TEST(StoreSyncSettingTest, ReadFromStorageIni) {
  const QByteArray env = qgetenv("QEN_STORE_SYNC");
  const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
  qunsetenv("QEN_STORE_SYNC");
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
  const QString programFolder = home.path() + QStringLiteral("/Quenmain/Quenmain ") + BuildNumber() + QStringLiteral("/");
  ASSERT_EQ(ProgramDataFolder(), programFolder);
  ASSERT_TRUE(QDir().mkpath(programFolder));
  const std::string ini = (programFolder + QStringLiteral("storage.ini")).toStdString();
  // This process's own data folder (named by the test program) says otherwise.
  const QString ownFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Quenmain ") +
                            BuildNumber() + QStringLiteral("/");
  ASSERT_NE(ownFolder, programFolder);
  ASSERT_TRUE(QDir().mkpath(ownFolder));
  std::ofstream((ownFolder + QStringLiteral("storage.ini")).toStdString()) << "[General]\nsync=normal\n";
  ResetUserDataFolder();
  const struct {
    const char* text;
    int32_t mode;
  } cases[] = {{"", 2}, {"[General]\nsync=off\n", 0}, {"[General]\nsync=Normal\n", 1},
               {"[General]\nsync=full\n", 2}, {"[General]\nsync=fast\n", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::ofstream(ini) << c.text;
    EXPECT_EQ(StoreSyncSetting(), c.mode);
  }
  std::filesystem::remove(ini);
  EXPECT_EQ(StoreSyncSetting(), 2);  // none in the program's folder: the default, not the tool's own
  ResetUserDataFolder();
  if (dataHome.isNull()) qunsetenv("XDG_DATA_HOME");
  else qputenv("XDG_DATA_HOME", dataHome);
  qputenv("QEN_STORE_SYNC", "normal");  // the environment goes before the file
  EXPECT_EQ(StoreSyncSetting(), 1);
  if (env.isNull()) qunsetenv("QEN_STORE_SYNC");
  else qputenv("QEN_STORE_SYNC", env);
}

// storage.ini is read without QSettings, as QSettings reads it: each text gives what
// QSettings gives for "sync", except escapes and lists, which stay empty (the durable
// default) where QSettings would decode them.
TEST(StoreSyncSettingTest, TheFileIsReadAsQSettingsReadsIt) {
  const struct {
    const char* text;
    const char* value;
    bool asQSettings;
  } cases[] = {
      {"sync=off\n", "off", true},
      {"[General]\r\nsync = Normal \r\n", "Normal", true},
      {"\xEF\xBB\xBFsync=off\n", "off", true},
      {"[Other]\nsync=off\n", "", true},
      {"[general]\nsync=off\n", "off", true},
      {"[%General]\nsync=off\n", "", true},
      {"[Other]\nx=1\n[ General ]\nsync=normal\n", "normal", true},
      {"Sync=off\n", "", true},
      {"; sync=off\n# sync=off\n", "", true},
      {"sync off\n", "", true},
      {"sync=off\nsync=normal\n", "normal", true},
      {"sync=\"off\"\n", "off", true},
      {"sync=off ; the laptop\n", "off", true},
      {"sync==off\n", "=off", true},
      {"sync=off,normal\n", "", true},
      {"[General]\nsync=\n", "", true},
      {"", "", true},
      {"sync=of\\x66\n", "", false},
  };
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SyncValueOfStorageIni(c.text), c.value);
    // A file of its own each time: QSettings keeps what it read of a file for a while.
    const QString ini = dir.filePath(QStringLiteral("storage%1.ini").arg(++n));
    std::ofstream(ini.toStdString(), std::ios::binary) << c.text;
    const QSettings settings(ini, QSettings::IniFormat);
    EXPECT_EQ(settings.value(QStringLiteral("sync")).toString().toStdString() == c.value, c.asQSettings);
  }
}

}  // namespace
}  // namespace qen

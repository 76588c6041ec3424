// A new database through the engine, and the qendb tool run as a process.
#include <QDir>
#include <QFile>
#include <QProcess>

#include <cstring>
#include <filesystem>

#include "app/core/property_string.h"
#include "app/engine/database_dump.h"
#include "app/engine/tests/engine_fixture.h"
#include "platform/dialogs/dialogs.h"

namespace qen::test {
namespace {

class NewDatabaseTest : public EngineTest {};

TEST_F(NewDatabaseTest, NewDatabaseHasHeadFormsTopFolderAndRecycleBin) {
  Engine& e = Eng();
  ASSERT_TRUE(e.neCreateNewDatabase());
  e.ResetTables();
  ASSERT_EQ(e.neCheckFileHead(true, path_), 1);
  ASSERT_TRUE(e.neLoadHead());
  ASSERT_TRUE(e.neLoadAllFR(true));
  EXPECT_EQ(e.HeadData.formCount, 1);
  EXPECT_EQ(e.FormTable[1].id, 1);
  EXPECT_EQ(e.HeadData.nextFormId, 2);
  EXPECT_EQ(e.userCount, 3);
  EXPECT_EQ(e.HeadData.buttonCount, 1);
  EXPECT_EQ(e.HeadData.sheetCount, 2);

  RootRecord top;
  ASSERT_TRUE(e.neReadRoot(kTopFolderId, top));
  EXPECT_EQ(top.parentId, -1);
  ASSERT_EQ(top.subFolderIds.size(), 1u);
  const int32_t binId = top.subFolderIds[0];
  EXPECT_EQ(binId, e.HeadData.recycleBinId);
  EXPECT_TRUE(e.neIsRootElement(kTopFolderId));
  EXPECT_TRUE(e.neIsRootElement(binId));

  RootRecord bin;
  ASSERT_TRUE(e.neReadRoot(binId, bin));
  EXPECT_EQ(bin.parentId, kTopFolderId);
  EXPECT_EQ(bin.icon, "<ico>recycle");
  EXPECT_EQ(bin.name, EngineText(3902, 1));
  EXPECT_TRUE(bin.recordIds.empty());
  EXPECT_EQ(ParGet(bin.props, "!o"), "1");
  EXPECT_NE(top.serial, bin.serial);
}

TEST_F(NewDatabaseTest, FolderCountsOutOfRangeAreClearedWithTheMessage) {
  Engine& e = Eng();
  // 513 sub-folders claimed.
  Bytes b;
  b.I32(kFolderTypeWord).Str("").I32(0).Str("<ico>root").I32(5).Str("F").I32(1).I32(0).I32(513).I32(3).I32(-2);
  const int32_t id = CreateRaw(b.data());
  platform::dialogs::ScriptedAnswers script;
  RootRecord folder;
  e.neReadRoot(id, folder);
  EXPECT_TRUE(folder.subFolderIds.empty());
  ASSERT_FALSE(script.Log().empty());
  EXPECT_TRUE(script.Log()[0].text.startsWith("ERROR: Incorrect number of subroots in the root: 5"));
}

class QendbProcessTest : public EngineTest {
 protected:
  int Run(const QStringList& args, QString* out = nullptr, const QByteArray& input = {}, QString* err = nullptr) {
    QProcess p;
    const QString program = QStringLiteral(QENDB_EXE);
    QStringList all{"--program-folder", QString::fromStdString(SourceRoot())};
    all += args;
    p.start(program, all);
    if (!input.isEmpty()) p.write(input);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    if (out != nullptr) *out = QString::fromUtf8(p.readAllStandardOutput());
    if (err != nullptr) *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  }
};

TEST_F(QendbProcessTest, CreateThenDumpHeadAndForms) {
  const QString file = QString::fromStdString(Path("made.qen"));
  ASSERT_EQ(Run({"create", file}), 0);
  QString head, forms;
  ASSERT_EQ(Run({"dump", file, "head"}, &head), 0);
  ASSERT_EQ(Run({"dump", file, "forms"}, &forms), 0);
  EXPECT_TRUE(head.contains("head version: 0x10000013"));
  EXPECT_TRUE(head.contains("users: 3"));
  EXPECT_TRUE(head.contains("password <empty>"));
  EXPECT_TRUE(forms.contains("forms: 1"));
  EXPECT_TRUE(forms.contains("name: \"New Form\""));
  // The dump is stable: a second run prints the same.
  QString again;
  ASSERT_EQ(Run({"dump", file, "head"}, &again), 0);
  EXPECT_EQ(again, head);
  // An existing file is not overwritten.
  EXPECT_EQ(Run({"create", file}), 1);
}

TEST_F(QendbProcessTest, PasswordDatabaseDumpsWithThePasswordFromStandardInputAndNeverShowsIt) {
  Engine& e = Eng();
  ASSERT_TRUE(e.neCreateNewDatabase());
  ASSERT_TRUE(e.SetDatabasePassword("tr0ub4dor"));
  ASSERT_TRUE(e.SetUserPassword(1, "userpass"));
  ASSERT_TRUE(e.neSaveHead());
  ASSERT_TRUE(e.neSaveAllFR());
  e.CloseStoreFile();
  const QString file = QString::fromStdString(path_);
  QString forms, head;
  EXPECT_EQ(Run({"--password-stdin", "dump", file, "forms"}, &forms, "tr0ub4dor\n"), 0);
  EXPECT_TRUE(forms.contains("database password: <hashed>"));
  EXPECT_FALSE(forms.contains("tr0ub4dor"));
  EXPECT_EQ(Run({"dump", file, "head"}, &head), 0);
  EXPECT_TRUE(head.contains("password <hashed>"));
  EXPECT_FALSE(head.contains("userpass"));
  EXPECT_EQ(Run({"--password-stdin", "dump", file, "forms"}, &forms, "wrong\n"), 1);
  EXPECT_EQ(Run({"dump", file, "forms"}, &forms), 1);
}

// qendb runs open, dump and delete itself on Qt Core; a database whose head must first be
// converted goes, untouched, to qendb-full beside it, which converts it as before.
TEST_F(QendbProcessTest, AnOlderHeadIsHandedToTheFullToolAndConverted) {
  const QString file = QString::fromStdString(Path("older.qen"));
  ASSERT_EQ(Run({"create", file}), 0);
  // One head version back: it differs from the current one only in how queries name their
  // folder, so the bytes stay readable and opening converts the head.
  Engine& e = Eng();
  e.CloseStoreFile();
  e.OpenStoreFile(file.toStdString());
  const std::vector<uint8_t> fields = ReadRaw(kHeadElementId);  // what follows the type word
  ASSERT_FALSE(fields.empty());
  std::vector<uint8_t> head(4);
  const int32_t older = kHeadTypeWord - 1;
  std::memcpy(head.data(), &older, 4);
  head.insert(head.end(), fields.begin(), fields.end());
  ASSERT_TRUE(UpdateRaw(kHeadElementId, head));
  e.CloseStoreFile();
  QString dump;
  ASSERT_EQ(Run({"dump", file, "head"}, &dump), 0);
  ASSERT_TRUE(dump.contains("head version: 0x10000012")) << dump.toStdString();

  QString out;
  ASSERT_EQ(Run({"open", file}, &out), 0);
  EXPECT_TRUE(out.startsWith("opened ")) << out.toStdString();
  ASSERT_EQ(Run({"dump", file, "head"}, &dump), 0);
  EXPECT_TRUE(dump.contains("head version: 0x10000013")) << dump.toStdString();
  // Converting keeps the old file first, as the program does.
  EXPECT_TRUE(QFile::exists(QString::fromStdString(Path("older-prev_ver.qen"))));
}

// The tool reads its texts only when it has something to say; what it says comes from the
// language file of its program folder, whatever that holds.
TEST_F(QendbProcessTest, MessagesComeFromTheProgramFoldersTexts) {
  const QString folder = QString::fromStdString(Path("program"));
  ASSERT_TRUE(QDir().mkpath(folder + "/Texts"));
  QFile texts(folder + "/Texts/main_eng.txt");
  ASSERT_TRUE(texts.open(QIODevice::WriteOnly));
  texts.write("[Deutsch]\r\n01066  Die Datei \"[*]\" ist keine g\xFCltige Datenbank.\r\n");  // Windows-1252
  texts.close();
  const QString junk = QString::fromStdString(Path("junk.qen"));
  QFile f(junk);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(5000, 'j'));
  f.close();
  QProcess p;
  p.start(QStringLiteral(QENDB_EXE), {"--program-folder", folder, "open", junk});
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitCode(), 1);
  const QString said = QString::fromUtf8(p.readAllStandardError());
  EXPECT_TRUE(said.contains(QString::fromUtf8("Die Datei \"") + junk + QString::fromUtf8("\" ist keine g\xC3\xBCltige Datenbank.")))
      << said.toStdString();
}

TEST_F(QendbProcessTest, BadArgumentsExitWithTwo) {
  EXPECT_EQ(Run({}), 2);
  EXPECT_EQ(Run({"frobnicate"}), 2);
  EXPECT_EQ(Run({"create"}), 2);
  EXPECT_EQ(Run({"dump", "x.qen"}), 2);
  EXPECT_EQ(Run({"dump", "x.qen", "tables"}), 2);
  EXPECT_EQ(Run({"dump", "x.qen", "records", "top"}), 2);
  EXPECT_EQ(Run({"open"}), 2);
  EXPECT_EQ(Run({"set", "x.qen", "5", "1"}), 2);
  EXPECT_EQ(Run({"set", "x.qen", "five", "1", "v"}), 2);
  // Well-formed, but there is no such file.
  EXPECT_EQ(Run({"dump", "x.qen", "records"}), 1);
  EXPECT_EQ(Run({"--nonsense", "create", "x.qen"}), 2);
}

// A database with two records in the top folder, made by the engine in this process.
class QendbRecordsTest : public QendbProcessTest {
 protected:
  void MakeDatabase(const std::string& firstUserPassword = "", const std::string& firstUserName = "",
                    const std::string& secondUserName = "") {
    Engine& e = Eng();
    ASSERT_TRUE(e.neCreateNewDatabase());
    if (!firstUserName.empty()) e.Users[0].name = firstUserName;
    if (!firstUserPassword.empty()) {
      ASSERT_TRUE(e.SetUserPassword(0, firstUserPassword));
    }
    if (!secondUserName.empty()) {
      // A second user of the same group and password.
      DbUser second = e.Users[0];
      second.id = e.Users[0].id + 100;
      second.name = secondUserName;
      e.Users.insert(e.Users.begin() + e.userCount, second);
      ++e.userCount;
    }
    ASSERT_TRUE(e.neSaveHead());
    RootRecord top;
    ASSERT_TRUE(e.neReadRoot(kTopFolderId, top));
    for (const char* text : {"first", "second"}) {
      DbRecord r;
      int32_t id = 0;
      e.neCreateElement(id, kRecordTypeWord);
      r.id = id;
      r.formId = 1;
      r.fieldIds = {1, 9};
      r.values = {text, "x"};
      ASSERT_TRUE(e.neWriteRecord(r));
      top.recordIds.push_back(id);
      ids_.push_back(id);
    }
    ASSERT_TRUE(e.neWriteRoot(kTopFolderId, top));
    e.CloseStoreFile();
  }
  std::vector<int32_t> ids_;
};

TEST_F(QendbRecordsTest, OpenLeavesTheFileAsItWasAndSetChangesOneField) {
  MakeDatabase();
  const QString file = QString::fromStdString(path_);
  QByteArray before;
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    before = f.readAll();
  }
  QString out;
  ASSERT_EQ(Run({"open", file}, &out), 0);
  EXPECT_TRUE(out.contains("user Administrator"));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
  f.close();

  const QString first = QString::number(ids_[0]);
  ASSERT_EQ(Run({"set", file, first, "5", QString::fromLatin1("caf\xE9")}), 0);
  ASSERT_EQ(Run({"set", file, first, "9", "y"}), 0);
  ASSERT_EQ(Run({"dump", file, "records"}, &out), 0);
  // Records come from the end of the folder's list; field 5 sits between 1 and 9.
  const QString expected = "record " + QString::number(ids_[1]) + " folder 3 form 1 fields 2\n" +
                           "  1 = \"second\"\n  9 = \"x\"\n" + "record " + first +
                           " folder 3 form 1 fields 3\n" + "  1 = \"first\"\n  5 = \"caf" + QString::fromUtf8("\xC3\xA9") +
                           "\"\n  9 = \"y\"\n";
  EXPECT_EQ(out.toStdString(), expected.toStdString());
  ASSERT_EQ(Run({"dump", file, "folders"}, &out), 0);
  EXPECT_TRUE(out.startsWith("folder 3 parent -1 state 0 name \"Database\""));
  EXPECT_TRUE(out.contains("  records " + QString::number(ids_[0]) + " " + QString::number(ids_[1]) + "\n"));
  EXPECT_EQ(Run({"set", file, "3", "1", "v"}), 1);  // a folder, not a record
}

TEST_F(QendbRecordsTest, ALoginIsNeededWhenTheFirstUserHasAPassword) {
  MakeDatabase("Opensesame");
  const QString file = QString::fromStdString(path_);
  QString out;
  EXPECT_EQ(Run({"open", file}, &out), 1);
  EXPECT_EQ(Run({"--login-stdin", "open", file}, &out, "administrator\nwrong\n"), 1);
  ASSERT_EQ(Run({"--login-stdin", "open", file}, &out, " ADMINISTRATOR \nopenSESAME\n"), 0);
  EXPECT_TRUE(out.contains("user Administrator"));
  EXPECT_FALSE(out.contains("esame", Qt::CaseInsensitive));
  // The password alone: the database's one user who can log in is the user.
  ASSERT_EQ(Run({"--password-stdin", "open", file}, &out, "openSESAME\n"), 0);
  EXPECT_TRUE(out.contains("user Administrator"));
  QString err;
  EXPECT_EQ(Run({"--password-stdin", "open", file}, &out, "wrong\n", &err), 1);
}

// The password alone logs in as the database's first user and says so; another user is
// named with --login-stdin.
TEST_F(QendbRecordsTest, ThePasswordAloneLogsInAsTheFirstUserAndSaysSo) {
  MakeDatabase("Opensesame", "", "Zo\xEB");
  const QString file = QString::fromStdString(path_);
  QString out, err;
  ASSERT_EQ(Run({"--password-stdin", "open", file}, &out, "Opensesame\n", &err), 0) << err.toStdString();
  EXPECT_TRUE(out.contains("user Administrator")) << out.toStdString();
  EXPECT_TRUE(err.contains("logging in as Administrator (the database's first user)")) << err.toStdString();
  EXPECT_FALSE(err.contains("[prompt]")) << err.toStdString();
  EXPECT_EQ(Run({"--password-stdin", "open", file}, &out, "wrong\n", &err), 1);
  ASSERT_EQ(Run({"--login-stdin", "open", file}, &out, QByteArray("zo\xC3\xAB\nOpensesame\n"), &err), 0) << err.toStdString();
  EXPECT_TRUE(out.contains(QString::fromUtf8("user Zo\xC3\xAB"))) << out.toStdString();
}

// Names, passwords and values typed at a terminal are its text (UTF-8 here); the database
// holds them in its code page, where "Zoë" is the bytes Z o 0xEB.
TEST_F(QendbRecordsTest, TextGivenAtTheTerminalMeetsTheDatabaseInItsCodePage) {
  MakeDatabase("\xC9t\xE9 2", "Zo\xEB");  // "Été 2"
  const QString file = QString::fromStdString(path_);
  QString out;
  struct Login {
    const char* typed;  // UTF-8, as a terminal gives it
    int code;
  };
  const Login logins[] = {
      {"Zo\xC3\xAB\n\xC3\x89t\xC3\xA9 2\n", 0},
      {"zo\xC3\xAB\n\xC3\xA9T\xC3\xA9 2\n", 0},  // names and passwords match in any case
      {"Zoe\n\xC3\x89t\xC3\xA9 2\n", 1},
      {"Zo\xC3\xAB\nEte 2\n", 1},
      {"Zo\xEB\n\xC9t\xE9 2\n", 1},  // bytes that are no UTF-8 text are not taken as the page's
  };
  for (const Login& l : logins) {
    SCOPED_TRACE(l.typed);
    EXPECT_EQ(Run({"--login-stdin", "open", file}, &out, l.typed), l.code);
  }
  const QByteArray login("Zo\xC3\xAB\n\xC3\x89t\xC3\xA9 2\n");
  ASSERT_EQ(Run({"--login-stdin", "new-folder", file, "3", QString::fromUtf8("Chambres \xC3\xA9t\xC3\xA9")}, &out, login), 0);
  const QString first = QString::number(ids_[0]);
  ASSERT_EQ(Run({"--login-stdin", "set", file, first, "5", QString::fromUtf8("Zo\xC3\xAB \xE2\x82\xAC")}, &out, login), 0);
  // A letter the page cannot hold is stored as "?" and said.
  EXPECT_EQ(Run({"--login-stdin", "set", file, first, "9", QString::fromUtf8("\xC5\x81\xC3\xB3" "d\xC5\xBA")}, &out, login), 1);
  ASSERT_EQ(Run({"--login-stdin", "dump", file, "folders"}, &out, login), 0);
  // Dumped in the terminal's character set (UTF-8 here), not as bytes of the code page.
  EXPECT_TRUE(out.contains(QString::fromUtf8("name \"Chambres \xC3\xA9t\xC3\xA9\""))) << out.toStdString();
  ASSERT_EQ(Run({"--login-stdin", "dump", file, "records"}, &out, login), 0);
  EXPECT_TRUE(out.contains(QString::fromUtf8("  5 = \"Zo\xC3\xAB \xE2\x82\xAC\"\n"))) << out.toStdString();
  EXPECT_TRUE(out.contains(QString::fromUtf8("  9 = \"?\xC3\xB3" "d?\"\n"))) << out.toStdString();
}

}  // namespace
}  // namespace qen::test

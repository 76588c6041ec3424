// A new database through the engine, and the qendb tool run as a process.
#include <QProcess>

#include <filesystem>

#include "app/core/property_string.h"
#include "app/engine/database_dump.h"
#include "app/engine/tests/engine_fixture.h"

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
  int Run(const QStringList& args, QString* out = nullptr, const QByteArray& input = {}) {
    QProcess p;
    const QString program = QString::fromStdString((std::filesystem::current_path() / "qendb").string());
    QStringList all{"--program-folder", QString::fromStdString(SourceRoot())};
    all += args;
    p.start(program, all);
    if (!input.isEmpty()) p.write(input);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    if (out != nullptr) *out = QString::fromUtf8(p.readAllStandardOutput());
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

TEST_F(QendbProcessTest, BadArgumentsExitWithTwo) {
  EXPECT_EQ(Run({}), 2);
  EXPECT_EQ(Run({"frobnicate"}), 2);
  EXPECT_EQ(Run({"create"}), 2);
  EXPECT_EQ(Run({"dump", "x.qen"}), 2);
  EXPECT_EQ(Run({"dump", "x.qen", "records"}), 2);
  EXPECT_EQ(Run({"--nonsense", "create", "x.qen"}), 2);
}

}  // namespace
}  // namespace qen::test

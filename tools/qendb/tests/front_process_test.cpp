// The front as a whole process: it ends without running the destructors once the database
// is closed, so what it printed must still reach its standard output whole, what it changed
// must be in the file, and output that cannot be written must fail the command.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/engine/engine.h"
#include "tools/qendb/generate.h"
#include "tools/qendb/plain_commands.h"
#include "tools/qendb/tests/command_test_setup.h"

namespace {

class FrontProcessTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { qendb::testing::SetUpCommandTests(); }
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  struct Run {
    int code = -1;
    QByteArray out, err;
  };
  // Runs qendb with its standard output sent to `outFile` (read back afterwards unless it is
  // a device).
  static Run RunFront(const QStringList& args, const QString& outFile) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QEN_STORE_SYNC"), QStringLiteral("off"));
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(outFile);
    p.start(QStringLiteral(QENDB_EXE), QStringList{QStringLiteral("--program-folder"), QStringLiteral(QEN_SOURCE_DIR "/")} + args);
    Run r;
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) return r;
    r.code = p.exitCode();
    r.err = p.readAllStandardError();
    if (!outFile.startsWith(QStringLiteral("/dev/"))) {
      QFile f(outFile);
      if (f.open(QIODevice::ReadOnly)) r.out = f.readAll();
    }
    return r;
  }

  QTemporaryDir dir_;
};

TEST_F(FrontProcessTest, OutputReachesItsFileWholeAndAFullDeviceFailsTheCommand) {
  const std::string db = dir_.filePath(QStringLiteral("made.qen")).toStdString();
  qendb::GenerateOptions options;
  options.records = 3000;  // the dump is some hundred kilobytes: many buffers and a part-filled last one
  qendb::GenerateResult made;
  ASSERT_TRUE(qendb::GenerateDatabase(db, options, &made));
  const QString path = QString::fromStdString(db);
  const QString outFile = dir_.filePath(QStringLiteral("out.txt"));
  struct Case {
    QStringList args;
    int64_t lines;        // lines printed
    const char* starts;   // the start of the output
  };
  const Case cases[] = {
      {{"open", path}, 3, "opened "},
      {{"dump", path, "head"}, -1, "head version: "},
      // A record line and a line for each of its fields (the three made and one of the system's).
      {{"dump", path, "records"}, options.records * 5, "record "},
      // Handed to the full tool, which must fail on a full device as the front does.
      {{"new-folder", path, "1", "Added"}, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const Run toFile = RunFront(c.args, outFile);
    EXPECT_EQ(toFile.code, 0) << toFile.err.toStdString();
    EXPECT_TRUE(toFile.out.startsWith(c.starts)) << toFile.out.left(80).toStdString();
    EXPECT_TRUE(toFile.out.endsWith('\n'));
    if (c.lines >= 0) {
      EXPECT_EQ(toFile.out.count('\n'), c.lines);
    }

    const Run toFull = RunFront(c.args, QStringLiteral("/dev/full"));
    EXPECT_EQ(toFull.code, 1);
    EXPECT_TRUE(toFull.err.contains("qendb: the output could not be written")) << toFull.err.toStdString();
  }
}

TEST_F(FrontProcessTest, ADeleteIsInTheFileWhenTheProcessHasEnded) {
  const std::string db = dir_.filePath(QStringLiteral("made.qen")).toStdString();
  qendb::GenerateOptions options;
  options.records = 400;
  qendb::GenerateResult made;
  ASSERT_TRUE(qendb::GenerateDatabase(db, options, &made));
  const std::vector<int32_t> gone = {made.firstRecordId, made.firstRecordId + 200, made.lastRecordId};
  QStringList args = {QStringLiteral("delete"), QString::fromStdString(db)};
  for (int32_t id : gone) args << QString::number(id);
  const Run r = RunFront(args, dir_.filePath(QStringLiteral("out.txt")));
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  // The close wrote the redo log back into the file before the process ended.
  EXPECT_FALSE(std::filesystem::exists(db + "-redo"));

  qen::Engine& e = qen::Eng();
  e.OpenForReading = true;
  ASSERT_TRUE(qendb::OpenDatabase(db, true));
  for (int32_t id : gone) EXPECT_FALSE(e.neIsRecordElement(id)) << id;
  EXPECT_TRUE(e.neIsRecordElement(made.firstRecordId + 1));
  qen::RootRecord folder;
  ASSERT_TRUE(e.neReadRoot(made.folderIds.at(0), folder));
  EXPECT_EQ(folder.recordIds.size(), static_cast<size_t>(options.records) - gone.size());
  qendb::Close(0);
}

}  // namespace

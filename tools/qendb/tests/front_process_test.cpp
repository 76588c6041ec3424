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
#include <functional>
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

// A database whose head is damaged keeps every byte through every tool and through the
// program's own opening: a head that names no table is no free space to cut. Each tool says
// what is wrong.
TEST_F(FrontProcessTest, ADamagedHeadKeepsEveryByteThroughEveryTool) {
  const std::string db = dir_.filePath(QStringLiteral("made.qen")).toStdString();
  qendb::GenerateOptions options;
  options.records = 3000;
  qendb::GenerateResult made;
  ASSERT_TRUE(qendb::GenerateDatabase(db, options, &made));
  QFile f(QString::fromStdString(db));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray sound = f.readAll();
  f.close();
  ASSERT_GT(sound.size(), 300 * 1024);
  struct Damage {
    const char* name;
    QByteArray bytes;
  };
  QByteArray headWord = sound, firstPage = sound;
  headWord.replace(144, 4, QByteArray(4, '\0'));
  firstPage.replace(0, 4096, QByteArray(4096, '\0'));
  const Damage damages[] = {
      {"the slot-count word zeroed", headWord},
      {"the first page zeroed", firstPage},
      {"64 KB of zeros", QByteArray(65536, '\0')},
  };
  const QString path = QString::fromStdString(db);
  const QString out = dir_.filePath(QStringLiteral("out.txt"));
  const QString record = QString::number(made.firstRecordId), field = QString::number(made.fieldIds.at(0));
  const auto write = [&](const QByteArray& bytes) {
    QFile w(path);
    return w.open(QIODevice::WriteOnly | QIODevice::Truncate) && w.write(bytes) == bytes.size();
  };
  const auto read = [&] {
    QFile r(path);
    return r.open(QIODevice::ReadOnly) ? r.readAll() : QByteArray();
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    struct Tool {
      const char* name;
      std::function<Run()> run;
    };
    const Tool tools[] = {
        {"qendb open", [&] { return RunFront({QStringLiteral("open"), path}, out); }},
        {"qendb set (the full tool)",
         [&] { return RunFront({QStringLiteral("set"), path, record, field, QStringLiteral("Changed")}, out); }},
        {"qendb delete", [&] { return RunFront({QStringLiteral("delete"), path, record}, out); }},
        {"qenstore put",
         [&] {
           QProcess p;
           p.start(QStringLiteral(QENSTORE_EXE), {QStringLiteral("put"), path});
           p.write("a new element");
           p.closeWriteChannel();
           Run r;
           if (!p.waitForFinished(60000)) return r;
           r.code = p.exitCode();
           r.err = p.readAllStandardError();
           return r;
         }},
    };
    for (const Tool& t : tools) {
      SCOPED_TRACE(t.name);
      ASSERT_TRUE(write(d.bytes));
      const Run r = t.run();
      EXPECT_NE(r.code, 0);
      EXPECT_TRUE(r.err.contains("damaged: its head says it has no layout table")) << r.err.toStdString();
      EXPECT_TRUE(read() == d.bytes);
      EXPECT_FALSE(std::filesystem::exists(db + "-redo"));
    }
    // The program's own opening, as the window opens a file.
    ASSERT_TRUE(write(d.bytes));
    qen::Engine& e = qen::Eng();
    e.OpenForReading = false;
    e.neLoadDB(db, true);
    EXPECT_TRUE(e.NoDatabaseOpen);
    qendb::Close(0);
    EXPECT_TRUE(read() == d.bytes);
  }
}

}  // namespace

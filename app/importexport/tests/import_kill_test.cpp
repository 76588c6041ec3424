// Imports killed at random moments: the qendb tool imports a table, or another database, in
// many small batches in a process of its own and is killed, over and over, on fresh copies of
// the same file. After each kill the database opens as the program opens it; every record is
// listed by exactly one folder, the target folder holds the records of whole batches in the
// table's order, and the store's check is clean. A run that is not killed reports every row
// and the folder holds them all.
//
// QEN_IMPORT_KILL_TRIALS sets the number of kills per import (default 8).
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "app/importexport/table_external.h"
#include "app/importexport/table_transfer.h"
#include "app/importexport/tests/textout_fixture.h"
#include "store/include/vaultrin.h"

namespace qen::test {
namespace {

constexpr int kRows = 6000;
constexpr int kBatch = 60;

class ImportKillTest : public TextOutTest {
 protected:
  // Runs the tool; killed after `killAfterMs` (negative: runs to its end). The time it ran.
  double Run(const QStringList& args, int killAfterMs, std::string* said, int* code) {
    QProcess p;
    // The program's own syncing, not the tests' shortcut.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QEN_STORE_SYNC");
    p.setProcessEnvironment(env);
    const auto start = std::chrono::steady_clock::now();
    p.start(QStringLiteral(QENDB_EXE), QStringList{"--program-folder", QString::fromStdString(SourceRoot())} + args);
    EXPECT_TRUE(p.waitForStarted(30000));
    if (killAfterMs >= 0) {
      p.waitForFinished(killAfterMs);
      if (p.state() != QProcess::NotRunning) p.kill();
    }
    if (p.state() != QProcess::NotRunning) {
      EXPECT_TRUE(p.waitForFinished(120000));
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (said) *said = (p.readAllStandardOutput() + p.readAllStandardError()).toStdString();
    if (code) *code = p.exitStatus() == QProcess::CrashExit ? -1 : p.exitCode();
    return ms;
  }

  // Opens the file as the program does and checks it; the number of records the folder named
  // `target` holds beyond `before`.
  size_t CheckWhole(const std::string& file, const std::string& target, size_t before, int rows) {
    Engine& e = Eng();
    e.CloseStoreFile();
    e.ResetTables();
    platform::dialogs::ScriptedAnswers quiet;
    e.neLoadDB(file, true);
    EXPECT_FALSE(e.NoDatabaseOpen) << Texts(quiet);
    if (e.NoDatabaseOpen) return 0;
    std::vector<char> report(1 << 16);
    int32_t capacity = static_cast<int32_t>(report.size()), problems = 0;
    ffCheckStore(report.data(), &capacity, &problems);
    EXPECT_EQ(problems, 0) << report.data();
    // Every record is listed by exactly one folder, and folders list records only.
    int32_t next = 0;
    ffProGetElN(&next);
    std::set<int32_t> records;
    std::map<int32_t, int> listed;
    int32_t folder = 0;
    for (int32_t id = 1; id < next; ++id) {
      int32_t type = 0, got = 0, total = 0;
      const int32_t four = 4;
      if (ffReadElStart(&id, &type, &four, &got, &total) == 0 || got != 4) continue;
      if (type == kRecordTypeWord) records.insert(id);
      if (type != kFolderTypeWord) continue;
      RootRecord f;
      if (!e.neReadRoot(id, f)) continue;
      for (int32_t r : f.recordIds) ++listed[r];
      if (f.name == target) folder = id;
    }
    for (int32_t r : records) EXPECT_EQ(listed[r], 1) << "record " << r;
    for (const auto& [r, n] : listed) EXPECT_TRUE(records.count(r)) << "a folder lists " << r << ", which is no record";
    // A folder the import makes is not there when the import was cut before it.
    EXPECT_TRUE(folder > 0 || before == 0) << target;
    if (folder <= 0) {
      e.CloseStoreFile();
      return 0;
    }
    // Whole batches, in the table's order.
    RootRecord f;
    e.neReadRoot(folder, f);
    EXPECT_GE(f.recordIds.size(), before);
    const size_t got = f.recordIds.size() - before;
    EXPECT_TRUE(got % kBatch == 0 || got == static_cast<size_t>(rows)) << got << " records";
    for (size_t i = 0; i < got; ++i) {
      const DbRecord r = Record(f.recordIds[before + i]);
      EXPECT_EQ(FieldValueText(r, kFName, false, false, std::string()), "r" + std::to_string(i + 1)) << i;
    }
    e.CloseStoreFile();
    return got;
  }

  // The import runs once to its end, then is killed at random moments, each time on a fresh
  // copy of the file as it was before.
  void KillOver(const QStringList& args, const std::string& file, const std::string& target, size_t before, int rows) {
    const std::string base = file + ".base";
    std::filesystem::copy_file(file, base, std::filesystem::copy_options::overwrite_existing);
    std::string said;
    int code = -1;
    const double whole = Run(args, -1, &said, &code);
    EXPECT_EQ(code, 0) << said;
    EXPECT_EQ(CheckWhole(file, target, before, rows), static_cast<size_t>(rows)) << said;
    const char* env = std::getenv("QEN_IMPORT_KILL_TRIALS");
    const int trials = env ? std::atoi(env) : 8;
    std::mt19937 rng(4711);
    std::map<std::string, int> seen;  // cut before the first batch, within, after the last
    for (int trial = 0; trial < trials; ++trial) {
      SCOPED_TRACE("trial " + std::to_string(trial));
      std::filesystem::copy_file(base, file, std::filesystem::copy_options::overwrite_existing);
      const int after = static_cast<int>(whole * (0.2 + 0.8 * (rng() % 1000) / 1000.0));
      Run(args, after, &said, &code);
      const size_t got = CheckWhole(file, target, before, rows);
      ++seen[got == 0 ? "none" : got == static_cast<size_t>(rows) ? "all" : "some"];
      if (HasFailure()) return;
    }
    RecordProperty("cut_within", seen["some"]);
  }

  // noteLength: each row also brings a note of that many characters.
  void WriteTable(const std::string& file, int rows, size_t noteLength = 0) {
    QFile f(QString::fromStdString(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(noteLength ? "Name,Amount,Note\r\n" : "Name,Amount\r\n");
    for (int i = 1; i <= rows; ++i) {
      std::string row = "r" + std::to_string(i) + "," + std::to_string(i);
      if (noteLength) row += "," + std::string(noteLength, static_cast<char>('a' + i % 26));
      f.write((row + "\r\n").c_str());
    }
  }
  // A table import into a folder holding two records, killed over and over.
  void KillTableImport(int rows, size_t noteLength) {
    Engine& e = Eng();
    e.FormTable[1].id = 1;
    e.HeadData.formCount = 1;
    const int32_t folder = MakeFolder(kTopFolderId, "people");
    MakeRecord(folder, {{kFName, "before 1"}});
    MakeRecord(folder, {{kFName, "before 2"}});
    ASSERT_TRUE(e.neSaveAll());
    e.CloseStoreFile();
    const std::string table = out_ + "rows.csv";
    WriteTable(table, rows, noteLength);
    KillOver({"import-table", QString::fromStdString(path_), "--folder", QString::number(folder), "--form", "1",
              "--batch", QString::number(kBatch), QString::fromStdString(table)},
             path_, "people", 2, rows);
  }
};

TEST_F(ImportKillTest, AKilledTableImportLeavesWholeBatchesInItsFolder) { KillTableImport(kRows, 0); }

// Rows of notes 6,000 characters long: a batch's records fill hundreds of kilobytes, which go
// into new room of the file once, past the redo log, before the commit that files them.
TEST_F(ImportKillTest, AKilledImportOfLargeRowsLeavesWholeBatchesInItsFolder) { KillTableImport(600, 6000); }

TEST_F(ImportKillTest, AKilledDatabaseImportLeavesWholeBatchesInItsFolder) {
  Engine& e = Eng();
  e.FormTable[1].id = 1;
  e.HeadData.formCount = 1;
  ASSERT_TRUE(e.neSaveAll());
  e.CloseStoreFile();
  // The target: the same form, no records.
  const std::string target = Path("target.qen");
  std::filesystem::copy_file(path_, target);
  // The source: a folder of the table's rows.
  e.ResetTables();
  e.neLoadDB(path_, true);
  ASSERT_FALSE(e.NoDatabaseOpen);
  const int32_t folder = MakeFolder(kTopFolderId, "people");
  const std::string table = out_ + "rows.csv";
  WriteTable(table, kRows);
  std::string error;
  std::unique_ptr<ExternalDatabase> db = OpenExternalDatabase(table, false, error);
  ASSERT_TRUE(db) << error;
  TableTransfer t;
  t.db = db.get();
  t.table = db->Tables().at(0);
  TransferReport r;
  t.fieldMap = MatchColumnsToFields(e.FormTable[1], db->Columns(t.table), r.unmapped);
  t.where = std::to_string(folder);
  RunExternalTableImport(t, r);
  ASSERT_EQ(r.count, kRows);
  db.reset();
  ASSERT_TRUE(e.neSaveAll());
  e.CloseStoreFile();
  KillOver({"import-db", QString::fromStdString(target), QString::fromStdString(path_), "--what", "folders", "--batch",
            QString::number(kBatch)},
           target, "people", 0, kRows);
}

}  // namespace
}  // namespace qen::test

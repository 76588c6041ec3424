// The maintenance of the database properties dialog against SQLite on the same rows:
// records of three fields in one folder (as qendb generate makes them) and one SQLite table
// holding the same rows.
//   integrity check: our whole-file check and the scan of every folder and the records it
//   lists (each record read from the file) against PRAGMA integrity_check;
//   defragmentation: the compacted copy written beside the file and swapped in, against
//   VACUUM; both after a tenth of the records grew (which splits them into pieces in our
//   store and leaves free pages in SQLite's file).
// Sizes: 1,000,000 records (QEN_BENCH_SIZES chooses others; QEN_BENCH_SMOKE=1 runs 2,000).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "bench/bench_sizes.h"
#include "bench/sqlite_rows.h"
#include "app/core/language_texts.h"
#include "app/core/settings.h"
#include "app/engine/engine.h"
#include "app/engine/field_changes.h"
#include "app/properties/db_maintenance.h"
#include "app/properties/db_statistics.h"
#include "platform/dialogs/dialogs.h"
#include "store/include/vaultrin.h"
#include "tools/qendb/generate.h"
#include "bench/bench_timing.h"

namespace {

using Clock = std::chrono::steady_clock;

using qen::bench::Seconds;

void Check(bool ok, const char* what) { qen::bench::CheckOrEnd("properties_bench", ok, what); }

struct Times {
  double check = 0, defrag = 0, mbBefore = 0, mbAfter = 0;
};

const std::string kGrowth(300, 'g');

Times RunOurs(int64_t n, const std::string& path) {
  using namespace qen;
  qendb::GenerateResult made;
  qendb::GenerateOptions options;
  options.records = n;
  Check(qendb::GenerateDatabase(path, options, &made), "generate");
  Engine& e = Eng();
  e.neLoadDB(path, true);
  Check(!e.NoDatabaseOpen, "open");
  for (int32_t id = made.firstRecordId; id <= made.lastRecordId; id += 10) {
    DbRecord r;
    e.neLoadYqRec(id, r, true);
    StoreFieldValue(r, made.fieldIds[0], kGrowth);
    e.neWriteRecord(r);
  }
  Times t;
  t.mbBefore = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  {
    platform::dialogs::ScriptedAnswers answers;
    answers.Add(platform::dialogs::Answer::Press(platform::dialogs::kYes));
    for (int i = 0; i < 8; ++i) answers.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
    t.check = Seconds([&] { Check(RunIntegrityCheck().ran, "integrity check"); });
  }
  t.defrag = Seconds([&] { Check(DefragmentStore(path) == DefragResult::kDone, "defragmentation"); });
  t.mbAfter = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  e.neCloseDB();
  return t;
}

void Exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "properties_bench: sqlite: %s\n", err ? err : "?");
    std::exit(1);
  }
}

Times RunSqlite(int64_t n, const std::string& path) {
  sqlite3* db = nullptr;
  Check(sqlite3_open(path.c_str(), &db) == SQLITE_OK, "sqlite3_open");
  Exec(db, "PRAGMA synchronous=OFF; CREATE TABLE recs(id INTEGER PRIMARY KEY, folder INTEGER, form INTEGER, "
           "f1 TEXT, f2 NUMERIC, f3 TEXT);");
  Exec(db, "BEGIN");
  Check(qen::bench::InsertGeneratedRows(db, 0, n), "insert");
  Exec(db, "COMMIT");
  const std::string grow = "UPDATE recs SET f1 = '" + kGrowth + "' WHERE id % 10 = 1";
  Exec(db, grow.c_str());
  Times t;
  t.mbBefore = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  t.check = Seconds([&] { Exec(db, "PRAGMA integrity_check"); });
  t.defrag = Seconds([&] { Exec(db, "VACUUM"); });
  t.mbAfter = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  sqlite3_close(db);
  return t;
}

void Report(int64_t n, const Times& ours, const Times& sq) {
  auto row = [](const char* what, double a, double b, const char* unit) {
    std::printf("%-44s ours %10.1f %s   sqlite %10.1f %s   ratio=%.2f\n", what, a, unit, b, unit, b > 0 ? a / b : 0.0);
  };
  std::printf("---- %lld records\n", static_cast<long long>(n));
  row("integrity check", ours.check * 1e3, sq.check * 1e3, "ms");
  row("defragmentation", ours.defrag * 1e3, sq.defrag * 1e3, "ms");
  row("file size before", ours.mbBefore, sq.mbBefore, "MB");
  row("file size after", ours.mbAfter, sq.mbAfter, "MB");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);  // accepts the usual flags; the phases are timed here
  const std::vector<int64_t> sizes = qen::bench::BenchSizes({1000000}, {2000});
  qen::SetProgramFolder(QString::fromUtf8(QEN_SOURCE_DIR "/"));
  qen::txtLoad(QString::fromUtf8(QEN_SOURCE_DIR "/Texts/main_eng.txt"), false);
  std::filesystem::path dir = std::getenv("QEN_BENCH_DIR") ? std::getenv("QEN_BENCH_DIR")
                                                           : std::filesystem::temp_directory_path().string();
  dir /= "qen_properties_bench_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  for (int64_t n : sizes) {
    const Times ours = RunOurs(n, (dir / ("bench" + std::to_string(n) + ".qen")).string());
    const Times sq = RunSqlite(n, (dir / ("bench" + std::to_string(n) + ".sqlite")).string());
    Report(n, ours, sq);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  std::filesystem::remove_all(dir);
  return 0;
}

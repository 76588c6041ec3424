// The database engine against SQLite on the same rows, side by side in one run.
// The user's road (engine_user_lines.h, first unless QEN_BENCH_ROADS leaves it out): each
// line a fresh process from open to close on guests' records, at each program's default
// sync setting. The roads below, "generated" and "ordinary", run in this one process on
// records of
// three fields (a word, a number, a word) in one folder, as qendb generate makes them, and
// one SQLite table holding the same rows (WAL, synchronous off; bulk work in one
// transaction, as the engine's bulk calls are complete on return).
//   create, file size, open, query on one field without an index (first and second run),
//   sort by one field (the engine's call and the store's), move 10,000 records picked at
//   random, delete 500 records by id, read every record (a dump), check the whole file,
//   delete the folder with all its records.
// Two roads build the engine's database: qendb generate (whole batches) and the ordinary
// creation call the program uses (one record at a time, as the record window, scripts and
// qendb new-record make them), against SQLite's inserts in one transaction and one by one
// (autocommit). A new record's id goes into the room at the end of its folder's list, so
// the ordinary road grows with its size, as the generated one does; QEN_BENCH_ORDINARY_MAX
// (no default) leaves it out above a size; QEN_BENCH_ROADS="ordinary" (or "generated") runs
// one road only.
// Each line prints the growth of the peak resident memory while it ran as peak=+engine/+SQLite
// (for the tool lines, each process's own peak), the load average beside each run;
// QEN_BENCH_REPEAT=3 runs each road three times and then prints each line's median run with
// the spread of its ratio. Delete 500 runs with ids spread over the folder (a selection in a
// sorted or filtered view) and with ids together. The changes run again at each program's
// default sync setting ("full:" lines; SQLite in WAL mode at synchronous=FULL). The "tool:"
// lines run qendb and the sqlite3 tool as whole processes on copies of the databases as
// created, ours then SQLite's line by line. Each database and each copy is on the device
// before the lines are timed (untimed), so that a line's first flush writes back its own
// change only. An engine sort refused at its size prints
// "refused".
// Every line prints engine time, SQLite time and ratio=engine/SQLite, at each size, so the
// growth from the small to the large size shows. Sizes: 100,000 and 1,000,000 records
// (QEN_BENCH_SIZES="n1,n2,..." chooses others; QEN_BENCH_SMOKE=1 runs 2,000);
// QEN_BENCH_DIR chooses the folder for the files (default: the temp folder); QEN_BENCH_KEEP
// a folder that keeps a copy of each database as created; QEN_BENCH_FROM a folder of such
// copies that each run starts from instead of creating the databases (its create line then
// times the copy); QEN_PERF_CTL a control fifo of `perf record --control fifo:...,... -D -1`,
// which then samples only the engine's lines QEN_PERF_LINES names (among "query1", "dump",
// "storeSort", "move", "delete500spread", "delete500", "deleteFull", "folder", "createFull",
// "moveFull", "removeFull"; default
// "query1,dump"). Run under `valgrind --tool=callgrind --instr-atstart=no`, the same lines
// alone are instrumented, each in a dump of its own.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_sizes.h"
#include "bench/child_process.h"
#include "bench/engine_user_lines.h"
#include "bench/peak_memory.h"
#include "bench/sqlite_rows.h"
#include "app/core/language_texts.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/core/text_helpers.h"
#include "app/core/text_lookup.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "app/engine/record_walks.h"
#include "store/include/vaultrin.h"
#include "tools/qendb/generate.h"
#include "bench/bench_timing.h"
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define QEN_BENCH_CALLGRIND 1
#endif

namespace {

using Clock = std::chrono::steady_clock;

using qen::bench::Seconds;

void Check(bool ok, const char* what) { qen::bench::CheckOrEnd("engine_bench", ok, what); }

using qen::bench::PeakGrowthMb;
using qen::bench::ResetPeakMemory;

struct Times {
  double create = 0, fileMb = 0, open = 0, query1 = 0, query2 = 0, sort = 0, storeSort = 0, move = 0, remove = 0;
  double deleteIds = 0, deleteSpread = 0, dump = 0, check = 0;
  // The changes again at the program's default sync setting (full; SQLite at its own default,
  // synchronous=FULL in WAL mode): FullCount(n) records made one by one and as many moved, 500 deleted
  // spread over the folder, and the folder the moves filled deleted.
  double createFull = 0, moveFull = 0, deleteFull = 0, removeFull = 0;
  // Whole processes on a copy of the database as created: qendb against the sqlite3 tool.
  double toolOpen = 0, toolQuery = 0, toolDelete = 0, toolDeleteFull = 0;
  std::vector<double> rss;  // per step, after it (engine only)
  std::map<std::string, double> peakMb;  // growth of the peak resident memory during each line
  double queryMemMb = 0;
  size_t found = 0;
  bool engineSorted = true;
  std::vector<int32_t> firstIds;  // the folder's list as created (the tools' deletes pick from it)
  std::string rules;              // the query as a rule-set text (for qendb query)
  std::string copy;               // the database as created, for the tools
};

// Records made one by one and moved at the default sync setting: 1,000, fewer in a smoke run
// (each costs flushes of the device).
int64_t FullCount(int64_t n) { return std::clamp<int64_t>(n / 20, 10, 1000); }

// Positions of `count` entries spread evenly over a list of n, from `offset` on.
std::vector<size_t> SpreadPositions(size_t n, size_t count, size_t offset) {
  std::vector<size_t> at;
  const size_t step = std::max<size_t>(1, n / std::max<size_t>(count, 1));
  for (size_t k = 0; k < count && k * step + offset < n; ++k) at.push_back(k * step + offset);
  return at;
}

// The seconds fn takes and the growth of the peak resident memory meanwhile, noted as `key`.
double Line(Times& t, const char* key, const std::function<void()>& fn) {
  // QEN_BENCH_MARKS: each line's name on standard error as it starts, so that a trace of the
  // system calls (strace -e trace=write,fdatasync) tells the lines apart.
  if (std::getenv("QEN_BENCH_MARKS") != nullptr) std::fprintf(stderr, "line %s\n", key);
  qen::bench::ResetPeakMemory();
  const double s = qen::bench::Seconds(fn);
  t.peakMb[key] = qen::bench::PeakGrowthMb();
  return s;
}

// The 10,000 records to move: positions in the folder, picked at random.
std::vector<size_t> MovePositions(int64_t n) {
  std::vector<size_t> all(static_cast<size_t>(n));
  std::iota(all.begin(), all.end(), size_t{0});
  std::mt19937 rng(11);
  std::shuffle(all.begin(), all.end(), rng);
  all.resize(std::min<size_t>(all.size(), 10000));
  return all;
}

constexpr const char* kWord = "kalo";  // the query: field 1 contains this, in either case

using qen::bench::peak_memory_detail::ResidentMb;

// Every record of the folder made through the program's own creation call, one at a time,
// with the same values as the generated ones.
void CreateOneByOne(int64_t from, int64_t to, const qendb::GenerateResult& made) {
  using namespace qen;
  for (int64_t i = from; i < to; ++i) {
    std::string values;
    for (int f = 0; f < 3; ++f)
      ParSet(values, "el" + std::to_string(made.fieldIds[static_cast<size_t>(f)]), Base64Encode(qendb::GeneratedValue(i, f)));
    Check(CreateRecord(made.folderIds[0], made.formId, -1, true, true, values).id > 0, "create record");
  }
}

// The kept copy of path in the folder QEN_BENCH_FROM names, or "" when none is to be used.
std::string FromCopy(const std::string& path) {
  const char* from = std::getenv("QEN_BENCH_FROM");
  if (from == nullptr || *from == 0) return {};
  const std::filesystem::path kept = std::filesystem::path(from) / std::filesystem::path(path).filename();
  Check(std::filesystem::exists(kept), "QEN_BENCH_FROM holds a copy of the database");
  return kept.string();
}

// The database at path on the device, as a program finds a file it did not just write: the
// first flush of a timed change then writes back that change, not every page of a copy or a
// creation made with flushing off (the engine's file is three times SQLite's).
void OnDevice(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  Check(fd >= 0 && ::fsync(fd) == 0, "the database on the device");
  ::close(fd);
}

// A copy of a database for the tools, on the device before any line is timed.
void CopyForTools(const std::string& path, const std::string& copy) {
  std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
  OnDevice(copy);
}

// QEN_BENCH_KEEP names a folder that takes a copy of each database as created, for timing
// the command-line tools on the same files.
void KeepCopy(const std::string& path) {
  const char* keep = std::getenv("QEN_BENCH_KEEP");
  if (keep == nullptr || *keep == 0) return;
  std::filesystem::create_directories(keep);
  std::filesystem::copy_file(path, std::filesystem::path(keep) / std::filesystem::path(path).filename(),
                             std::filesystem::copy_options::overwrite_existing);
}

Times RunEngine(int64_t n, const std::string& path, bool ordinary) {
  using namespace qen;
  Times t;
  qendb::GenerateResult made;
  qendb::GenerateOptions options;
  const std::string kept = FromCopy(path);
  options.records = ordinary || !kept.empty() ? 0 : n;
  options.folders = 1;
  options.fields = 3;
  Engine& e = Eng();
  t.create = Line(t, "create", [&] {
    Check(qendb::GenerateDatabase(path, options, &made), "generate");
    if (!kept.empty()) {  // the same ids as generated; the records from the copy
      std::filesystem::copy_file(kept, path, std::filesystem::copy_options::overwrite_existing);
      return;
    }
    if (!ordinary) return;
    e.neLoadDB(path, true);
    Check(!e.NoDatabaseOpen, "open to create");
    CreateOneByOne(0, n, made);
    e.neCloseDB();
  });
  t.rss.push_back(ResidentMb());
  t.fileMb = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  KeepCopy(path);
  OnDevice(path);
  t.copy = path + ".tools";
  CopyForTools(path, t.copy);
  t.rss.push_back(ResidentMb());
  t.open = Line(t, "open", [&] {
    e.neLoadDB(path, true);
    Check(!e.NoDatabaseOpen, "open");
  });
  t.rss.push_back(ResidentMb());
  const int32_t folderId = made.folderIds[0];
  const int32_t field1 = made.fieldIds[0];

  const int32_t ruleSet = AddRuleSet(made.formId);
  RuleSet& rs = e.RuleSets[static_cast<size_t>(FindRuleSetIndex(ruleSet))];
  Rule contains;
  contains.fieldId = field1;
  contains.op = 4;
  contains.operand = std::string("0") + kWord;
  rs.rules = {Rule{}, contains};
  rs.ruleCount = 2;
  t.rules = RuleSetToText(rs);
  QueryRun run;
  auto perfCtl = [](const char* what, const char* line) {
    const char* lines = std::getenv("QEN_PERF_LINES");
    if (std::string(lines ? lines : "query1,dump").find(line) == std::string::npos) return;
#ifdef QEN_BENCH_CALLGRIND
    // Under callgrind started with --instr-atstart=no, the lines asked for alone are
    // instrumented, each dumped to a file of its own named after it.
    if (RUNNING_ON_VALGRIND) {
      if (what[0] == 'e') {
        CALLGRIND_START_INSTRUMENTATION;
        CALLGRIND_ZERO_STATS;
      } else {
        CALLGRIND_DUMP_STATS_AT(line);
        CALLGRIND_STOP_INSTRUMENTATION;
      }
    }
#endif
    if (const char* f = std::getenv("QEN_PERF_CTL")) {
      if (std::FILE* c = std::fopen(f, "w")) {
        std::fputs(what, c);
        std::fclose(c);
      }
    }
  };
  // The seconds fn takes, sampled by perf when the line is among those asked for.
  auto sampled = [&](const char* line, const std::function<void()>& fn) {
    perfCtl("enable\n", line);
    const double s = Line(t, line, fn);
    perfCtl("disable\n", line);
    return s;
  };
  t.query1 = sampled("query1", [&] {
    Check(ExecuteQuery(folderId, true, ruleSet, -1, {}, run, nullptr, true, false, 0), "query");
  });
  t.rss.push_back(ResidentMb());
  t.queryMemMb = t.peakMb["query1"];
  t.found = run.ids.size();
  t.query2 = Line(t, "query2", [&] { Check(ExecuteQuery(folderId, true, ruleSet, -1, {}, run, nullptr, true, false, 0), "query"); });
  t.rss.push_back(ResidentMb());
  t.rss.push_back(ResidentMb());

  RootRecord folder;
  e.neLoadRoot(folderId, folder, false, true);
  t.firstIds = folder.recordIds;
  std::vector<int32_t> order;
  const std::string sortText = std::to_string(made.formId) + ";" + std::to_string(field1);
  t.sort = Line(t, "sort", [&] { t.engineSorted = neSortRecords(folder.recordIds, sortText, order, false, nullptr); });
  t.rss.push_back(ResidentMb());
  // The store's sort over all of them, whatever the engine's limit.
  const std::string storeText = std::to_string(made.formId) + ";1;" + std::to_string(field1) + ";2;0;";
  t.storeSort = sampled("storeSort", [&] {
    const int32_t count = static_cast<int32_t>(folder.recordIds.size());
    int32_t flags = 0;
    order.assign(folder.recordIds.size(), 0);
    Check(ffSortRecs(storeText.c_str(), folder.recordIds.data(), &count, order.data(), &flags) == 1 &&
              (flags & FF_SORT_NOT_DONE) == 0,
          "store sort");
  });
  t.rss.push_back(ResidentMb());

  std::string name = "Target";
  const int32_t target = CreateFolder(kTopFolderId, -1, 0, name);
  Check(target > 0, "target folder");
  std::vector<int32_t> moving;
  for (size_t p : MovePositions(n)) moving.push_back(folder.recordIds[p]);
  t.move = sampled("move", [&] { Check(MoveRecords(moving, folderId, target, -1), "move"); });
  t.rss.push_back(ResidentMb());
  // 500 records by id, in one batch and one rewrite of their folder (as qendb delete does):
  // spread over the whole folder (a selection in a sorted or filtered view), then 500 lying
  // together near its front. From the folder that holds more records after the move (at
  // small sizes all moved).
  RootRecord moved;
  auto deleteFrom = [&](int32_t from, const std::vector<size_t>& at) {
    e.neLoadRoot(from, folder, false, true);
    std::vector<int32_t> doomed;
    for (size_t p : at)
      if (p < folder.recordIds.size()) doomed.push_back(folder.recordIds[p]);
    StoreOperation operation;  // as the program's delete: on the device at its end
    Check(DeleteRecordsPermanently(folder, doomed) == doomed.size() && e.neSaveRoot(from, folder) && operation.End(),
          "delete by id");
  };
  e.neLoadRoot(folderId, folder, false, true);
  e.neLoadRoot(target, moved, false, true);
  const int32_t from = moved.recordIds.size() > folder.recordIds.size() ? target : folderId;
  const size_t listed = std::max(moved.recordIds.size(), folder.recordIds.size());
  t.deleteSpread = sampled("delete500spread", [&] { deleteFrom(from, SpreadPositions(listed, 500, listed / 1000)); });
  t.deleteIds = sampled("delete500", [&] { deleteFrom(from, SpreadPositions(std::min<size_t>(listed, 48500), 500, 0)); });
  t.rss.push_back(ResidentMb());

  // The changes at the program's default sync setting.
  {
    const int32_t full = 2, off = StoreSyncSetting();
    ffSetSyncMode(&full);
    t.createFull = sampled("createFull", [&] { CreateOneByOne(n, n + FullCount(n), made); });
    e.neLoadRoot(folderId, folder, false, true);
    std::vector<int32_t> some;
    for (size_t p : SpreadPositions(folder.recordIds.size(), static_cast<size_t>(FullCount(n)), 3))
      some.push_back(folder.recordIds[p]);
    t.moveFull = sampled("moveFull", [&] { Check(MoveRecords(some, folderId, target, -1), "move (full)"); });
    e.neLoadRoot(folderId, folder, false, true);
    t.deleteFull = sampled("deleteFull", [&] { deleteFrom(folderId, SpreadPositions(folder.recordIds.size(), 500, 1)); });
    t.removeFull = sampled("removeFull", [&] { Check(DeleteFolderTree(target), "delete folder (full)"); });
    ffSetSyncMode(&off);
  }
  // Every record read, as qendb dump records does.
  size_t dumped = 0;
  t.dump = sampled("dump", [&] {
    RecordIterator it;
    int32_t s = kTopFolderId;
    IterNextRecord(it, s, true);
    for (;;) {
      s = 0;
      const DbRecord r = IterNextRecord(it, s, true);
      if (r.id == -1) break;
      dumped += r.values.size();
    }
  });
  Check(dumped > 0, "dump");
  t.rss.push_back(ResidentMb());
  t.check = Line(t, "check", [&] {
    std::vector<char> report(1 << 16);
    int32_t cap = static_cast<int32_t>(report.size()), problems = 0;
    Check(ffCheckStore(report.data(), &cap, &problems) == 1 && problems == 0, "check");
  });
  t.rss.push_back(ResidentMb());
  t.remove = sampled("folder", [&] { Check(DeleteFolderTree(folderId), "delete folder"); });
  t.rss.push_back(ResidentMb());
  e.neCloseDB();
  return t;
}

void Exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "engine_bench: sqlite: %s\n", err ? err : "?");
    std::exit(1);
  }
}

// Rows from ... to - 1 (id i + 1, the generated values of record i), each its own statement.
void InsertRows(sqlite3* db, int64_t from, int64_t to) { Check(qen::bench::InsertGeneratedRows(db, from, to), "insert"); }

Times RunSqlite(int64_t n, const std::string& path, bool oneByOne) {
  Times t;
  sqlite3* db = nullptr;
  const std::string kept = FromCopy(path);
  t.create = Line(t, "create", [&] {
    if (!kept.empty()) {
      std::filesystem::copy_file(kept, path, std::filesystem::copy_options::overwrite_existing);
      return;
    }
    Check(sqlite3_open(path.c_str(), &db) == SQLITE_OK, "sqlite3_open");
    Exec(db,
         "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;"
         "CREATE TABLE recs(id INTEGER PRIMARY KEY, folder INTEGER, form INTEGER, f1 TEXT, f2 NUMERIC, f3 TEXT);");
    if (!oneByOne) Exec(db, "BEGIN");
    InsertRows(db, 0, n);
    if (!oneByOne) Exec(db, "COMMIT");
    sqlite3_close(db);
  });
  {
    sqlite3* c = nullptr;
    sqlite3_open(path.c_str(), &c);
    Exec(c, "PRAGMA wal_checkpoint(TRUNCATE)");
    sqlite3_close(c);
  }
  KeepCopy(path);
  OnDevice(path);
  t.copy = path + ".tools";
  CopyForTools(path, t.copy);
  t.fileMb = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  t.open = Line(t, "open", [&] {
    Check(sqlite3_open(path.c_str(), &db) == SQLITE_OK, "sqlite3_open");
    Exec(db, "PRAGMA synchronous=OFF; SELECT count(*) FROM sqlite_master;");
  });
  auto ids = [&](const char* sql, std::vector<int64_t>* out) {
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK, sql);
    out->clear();
    while (sqlite3_step(st) == SQLITE_ROW) out->push_back(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
  };
  std::vector<int64_t> found;
  const std::string query = std::string("SELECT id FROM recs WHERE folder = 1 AND form = 1 AND f1 LIKE '%") + kWord + "%'";
  t.query1 = Line(t, "query1", [&] { ids(query.c_str(), &found); });
  t.queryMemMb = t.peakMb["query1"];
  t.found = found.size();
  t.query2 = Line(t, "query2", [&] { ids(query.c_str(), &found); });
  t.sort = Line(t, "sort", [&] { ids("SELECT id FROM recs WHERE folder = 1 ORDER BY f1 COLLATE NOCASE", &found); });
  t.storeSort = t.sort;
  t.peakMb["storeSort"] = t.peakMb["sort"];
  sqlite3_stmt* upd = nullptr;
  sqlite3_prepare_v2(db, "UPDATE recs SET folder = 2 WHERE id = ?1", -1, &upd, nullptr);
  auto moveIds = [&](const std::vector<size_t>& at) {
    Exec(db, "BEGIN");
    for (size_t p : at) {
      sqlite3_bind_int64(upd, 1, static_cast<int64_t>(p) + 1);
      Check(sqlite3_step(upd) == SQLITE_DONE, "update");
      sqlite3_reset(upd);
    }
    Exec(db, "COMMIT");
  };
  t.move = Line(t, "move", [&] { moveIds(MovePositions(n)); });
  auto deleteIds = [&](const std::vector<size_t>& at) {
    sqlite3_stmt* del = nullptr;
    sqlite3_prepare_v2(db, "DELETE FROM recs WHERE id = ?1", -1, &del, nullptr);
    Exec(db, "BEGIN");
    for (size_t p : at) {
      sqlite3_bind_int64(del, 1, static_cast<int64_t>(p) + 1);
      Check(sqlite3_step(del) == SQLITE_DONE, "delete");
      sqlite3_reset(del);
    }
    Exec(db, "COMMIT");
    sqlite3_finalize(del);
  };
  const size_t rows = static_cast<size_t>(n);
  t.deleteSpread = Line(t, "delete500spread", [&] { deleteIds(SpreadPositions(rows, 500, rows / 1000)); });
  t.deleteIds = Line(t, "delete500", [&] { deleteIds(SpreadPositions(std::min<size_t>(rows, 48500), 500, 0)); });
  // At SQLite's own default: synchronous=FULL in WAL mode.
  Exec(db, "PRAGMA synchronous=FULL");
  t.createFull = Line(t, "createFull", [&] { InsertRows(db, n, n + FullCount(n)); });
  t.moveFull = Line(t, "moveFull", [&] { moveIds(SpreadPositions(rows, static_cast<size_t>(FullCount(n)), 3)); });
  t.deleteFull = Line(t, "deleteFull", [&] { deleteIds(SpreadPositions(rows, 500, 1)); });
  t.removeFull = Line(t, "removeFull", [&] { Exec(db, "DELETE FROM recs WHERE folder = 2"); });
  Exec(db, "PRAGMA synchronous=OFF");
  sqlite3_finalize(upd);
  t.dump = Line(t, "dump", [&] {
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(db, "SELECT * FROM recs", -1, &st, nullptr) == SQLITE_OK, "select");
    size_t cells = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
      for (int c = 3; c < 6; ++c) cells += sqlite3_column_bytes(st, c) > 0 ? 1 : 0;
    sqlite3_finalize(st);
    Check(cells > 0, "select all");
  });
  t.check = Line(t, "check", [&] { Exec(db, "PRAGMA integrity_check"); });
  t.remove = Line(t, "folder", [&] { Exec(db, "DELETE FROM recs WHERE folder = 1"); });
  sqlite3_close(db);
  return t;
}

// The system's load average over the last minute, printed beside the figures.
double LoadAverage() {
  double one = -1;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &one) != 1) one = -1;
    std::fclose(f);
  }
  return one;
}

// One line of a run: the engine's and SQLite's figures and the growth of the peak resident
// memory during it (each in its own process for the tool lines); refused: the engine said it
// does not do this at this size.
struct Row {
  std::string name, unit;
  double engine = 0, sqlite = 0, enPeak = 0, sqPeak = 0;
  bool refused = false;
};

// The command-line tools on copies of the databases as created, each line ours then SQLite's:
// open, the query, and 500 records deleted by id spread over the folder (with flushing off,
// then at each program's default).
void RunTools(Times& en, Times& sq) {
  const std::vector<std::string> qendb = {QENDB_EXE, "--program-folder", QEN_SOURCE_DIR "/"};
  auto both = [&](const char* key, double Times::*field, std::vector<std::string> ours, const std::string& sql,
                  const char* sync) {
    std::vector<std::string> args = qendb;
    args.insert(args.end(), ours.begin(), ours.end());
    const qen::bench::ChildRun a = qen::bench::RunChild(args, {std::string("QEN_STORE_SYNC=") + sync});
    Check(a.ok, key);
    const qen::bench::ChildRun b = qen::bench::RunChild({"sqlite3", sq.copy, std::string("PRAGMA synchronous=") + sync + ";" + sql});
    Check(b.ok, key);
    en.*field = a.seconds;
    sq.*field = b.seconds;
    en.peakMb[key] = a.peakMb;
    sq.peakMb[key] = b.peakMb;
  };
  const std::string query = std::string("SELECT id FROM recs WHERE folder = 1 AND form = 1 AND f1 LIKE '%") + kWord + "%'";
  both("toolOpen", &Times::toolOpen, {"open", en.copy}, "SELECT count(*) FROM sqlite_master;", "off");
  both("toolQuery", &Times::toolQuery, {"query", en.copy, en.rules}, query, "off");
  auto deleteLine = [&](const char* key, double Times::*field, size_t offset, const char* sync) {
    std::vector<std::string> ours = {"delete", en.copy};
    std::string in;
    for (size_t p : SpreadPositions(en.firstIds.size(), 500, offset)) {
      ours.push_back(std::to_string(en.firstIds[p]));
      in += (in.empty() ? "" : ",") + std::to_string(p + 1);
    }
    both(key, field, ours, "DELETE FROM recs WHERE id IN (" + in + ");", sync);
  };
  deleteLine("toolDelete", &Times::toolDelete, 0, "off");  // 0 and 1: never the same records
  deleteLine("toolDeleteFull", &Times::toolDeleteFull, 1, "full");
}

std::vector<Row> Report(int64_t n, const char* road, const Times& en, const Times& sq) {
  std::vector<Row> rows;
  std::printf("road=%s records=%lld found=%zu/%zu engine_sort=%s load=%.1f resident_after=%.0fMB\n", road,
              static_cast<long long>(n), en.found, sq.found, en.engineSorted ? "sorted" : "REFUSED (above its limit; said so)",
              LoadAverage(), en.rss.empty() ? 0.0 : en.rss.back());
  auto peak = [](const Times& t, const char* key) {
    const auto it = t.peakMb.find(key);
    return it == t.peakMb.end() ? 0.0 : it->second;
  };
  auto row = [&](const char* name, const char* key, double a, double b, const char* unit, bool refused = false) {
    Row r{name, unit, a, b, peak(en, key), peak(sq, key), refused};
    rows.push_back(r);
    // A SQLite figure that rounds to nothing has no meaningful ratio: say so rather than print 0.
    char ratio[32], engine[32];
    if (refused) std::snprintf(ratio, sizeof ratio, "refused");
    else if (b >= 0.005) std::snprintf(ratio, sizeof ratio, "%.2f", a / b);
    else std::snprintf(ratio, sizeof ratio, "n/a");
    if (refused) std::snprintf(engine, sizeof engine, "%10s  ", "refused");
    else std::snprintf(engine, sizeof engine, "%10.2f%s", a, unit);
    std::printf("%-9s %-40s n=%-8lld engine=%s sqlite=%10.2f%s ratio=%-7s peak=+%.0f/+%.0fMB\n", road, name,
                static_cast<long long>(n), engine, b, unit, ratio, r.enPeak, r.sqPeak);
  };
  row("create", "create", en.create * 1e3, sq.create * 1e3, "ms");
  row("file size", "", en.fileMb, sq.fileMb, "MB");
  row("open", "open", en.open * 1e3, sq.open * 1e3, "ms");
  row("query one field, first run", "query1", en.query1 * 1e3, sq.query1 * 1e3, "ms");
  row("query one field, second run", "query2", en.query2 * 1e3, sq.query2 * 1e3, "ms");
  row("memory the first query added", "", en.queryMemMb, sq.queryMemMb, "MB");
  row("sort by one field (engine call)", "sort", en.sort * 1e3, sq.sort * 1e3, "ms", !en.engineSorted);
  row("sort by one field (store)", "storeSort", en.storeSort * 1e3, sq.sort * 1e3, "ms");
  row("move 10,000 records, random order", "move", en.move * 1e3, sq.move * 1e3, "ms");
  row("delete 500 by id, spread over the folder", "delete500spread", en.deleteSpread * 1e3, sq.deleteSpread * 1e3, "ms");
  row("delete 500 by id, together at the front", "delete500", en.deleteIds * 1e3, sq.deleteIds * 1e3, "ms");
  row("full: create n/20 (<=1,000) one by one", "createFull", en.createFull * 1e3, sq.createFull * 1e3, "ms");
  row("full: move n/20 (<=1,000) records", "moveFull", en.moveFull * 1e3, sq.moveFull * 1e3, "ms");
  row("full: delete 500 by id, spread", "deleteFull", en.deleteFull * 1e3, sq.deleteFull * 1e3, "ms");
  row("full: delete the folder the moves filled", "removeFull", en.removeFull * 1e3, sq.removeFull * 1e3, "ms");
  row("read every record (dump)", "dump", en.dump * 1e3, sq.dump * 1e3, "ms");
  row("check the whole file", "check", en.check * 1e3, sq.check * 1e3, "ms");
  row("delete the folder and its records", "folder", en.remove * 1e3, sq.remove * 1e3, "ms");
  row("tool: qendb open / sqlite3", "toolOpen", en.toolOpen * 1e3, sq.toolOpen * 1e3, "ms");
  row("tool: qendb query / sqlite3", "toolQuery", en.toolQuery * 1e3, sq.toolQuery * 1e3, "ms");
  row("tool: delete 500 spread / sqlite3", "toolDelete", en.toolDelete * 1e3, sq.toolDelete * 1e3, "ms");
  row("tool, full: delete 500 spread / sqlite3", "toolDeleteFull", en.toolDeleteFull * 1e3, sq.toolDeleteFull * 1e3, "ms");
  std::fflush(stdout);
  return rows;
}

// After several runs of a road: each line's median (by ratio) and the spread of its ratio.
void ReportMedians(int64_t n, const char* road, const std::vector<std::vector<Row>>& runs,
                   const std::vector<double>& loads) {
  if (runs.size() < 2) return;
  std::vector<double> sortedLoads = loads;
  std::sort(sortedLoads.begin(), sortedLoads.end());
  std::printf("road=%s records=%lld median of %zu runs, load %.1f-%.1f\n", road, static_cast<long long>(n), runs.size(),
              sortedLoads.front(), sortedLoads.back());
  for (size_t line = 0; line < runs[0].size(); ++line) {
    std::vector<const Row*> rs;
    for (const auto& run : runs) rs.push_back(&run[line]);
    if (runs[0][line].refused) {
      std::printf("%-9s %-40s n=%-8lld engine=   refused ratio=refused median\n", road, runs[0][line].name.c_str(),
                  static_cast<long long>(n));
      continue;
    }
    auto ratio = [](const Row* r) { return r->sqlite >= 0.005 ? r->engine / r->sqlite : -1.0; };
    std::sort(rs.begin(), rs.end(), [&](const Row* a, const Row* b) { return ratio(a) < ratio(b); });
    const Row* mid = rs[rs.size() / 2];
    char median[32], spread[48];
    if (ratio(mid) >= 0) std::snprintf(median, sizeof median, "%.2f", ratio(mid));
    else std::snprintf(median, sizeof median, "n/a");
    if (ratio(rs.front()) >= 0) std::snprintf(spread, sizeof spread, "%.2f-%.2f", ratio(rs.front()), ratio(rs.back()));
    else std::snprintf(spread, sizeof spread, "n/a");
    std::printf("%-9s %-40s n=%-8lld engine=%10.2f%s sqlite=%10.2f%s ratio=%-6s spread=%-11s peak=+%.0f/+%.0fMB median\n",
                road, mid->name.c_str(), static_cast<long long>(n), mid->engine, mid->unit.c_str(), mid->sqlite,
                mid->unit.c_str(), median, spread, mid->enPeak, mid->sqPeak);
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // A line of the user's road, run by the bench itself as a process of its own (SQLite's
  // side without the engine's start).
  if (argc > 1 && std::string(argv[1]) == "--user-line")
    return qen::bench::RunUserLineChild(argc, argv);
  QCoreApplication app(argc, argv);
  qen::SetProgramFolder(QString::fromUtf8(QEN_SOURCE_DIR "/"));
  qen::txtLoad(QString::fromUtf8(QEN_SOURCE_DIR "/Texts/main_eng.txt"), false);
  benchmark::Initialize(&argc, argv);  // accepts the usual flags; the phases are timed here
  const std::vector<int64_t> sizes = qen::bench::BenchSizes({100000, 1000000}, {2000});
  std::filesystem::path dir = std::getenv("QEN_BENCH_DIR") ? std::getenv("QEN_BENCH_DIR")
                                                           : std::filesystem::temp_directory_path().string();
  dir /= "qen_engine_bench_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  const char* limit = std::getenv("QEN_BENCH_ORDINARY_MAX");
  const int64_t ordinaryMax = limit ? std::atoll(limit) : INT64_MAX;
  const int repeats = std::max(1, std::getenv("QEN_BENCH_REPEAT") ? std::atoi(std::getenv("QEN_BENCH_REPEAT")) : 1);
  const std::string roads = std::getenv("QEN_BENCH_ROADS") ? std::getenv("QEN_BENCH_ROADS") : "user,generated,ordinary";
  // The user's road also at 3,000,000 records in three folders, the change in one: a change
  // should cost what it touches, not what the file holds.
  std::vector<int64_t> userSizes = sizes;
  if (!qen::bench::SmokeRun() && std::getenv("QEN_BENCH_SIZES") == nullptr) userSizes.push_back(3000000);
  if (roads.find("user") != std::string::npos) qen::bench::RunUserRoad(userSizes, dir.string());
  // The roads in one process: side by side with SQLite at synchronous=OFF unless the caller
  // chose another mode.
  setenv("QEN_STORE_SYNC", "off", 0);
  for (int64_t n : sizes) {
    for (const bool ordinary : {false, true}) {
      if (roads.find(ordinary ? "ordinary" : "generated") == std::string::npos) continue;
      if (ordinary && n > ordinaryMax) {
        std::printf("road=ordinary records=%lld not run (above QEN_BENCH_ORDINARY_MAX=%lld)\n",
                    static_cast<long long>(n), static_cast<long long>(ordinaryMax));
        continue;
      }
      std::vector<std::vector<Row>> runs;
      std::vector<double> loads;
      for (int r = 0; r < repeats; ++r) {
        loads.push_back(LoadAverage());
        Times en = RunEngine(n, (dir / ("bench" + std::to_string(n) + ".qen")).string(), ordinary);
        Times sq = RunSqlite(n, (dir / ("bench" + std::to_string(n) + ".sqlite")).string(), ordinary);
        RunTools(en, sq);
        runs.push_back(Report(n, ordinary ? "ordinary" : "generated", en, sq));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
      }
      ReportMedians(n, ordinary ? "ordinary" : "generated", runs, loads);
    }
  }
  std::filesystem::remove_all(dir);
  return 0;
}

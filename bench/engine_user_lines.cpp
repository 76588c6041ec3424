// Each line of the user's road, run as a process of its own on a fresh copy of a database
// of guests made beforehand (untimed): the engine's side opens the .qen file through the
// program's road, SQLite's side the same rows in WAL mode. Timed from the open to the end
// of the close, so that the check an opening makes before the first change and the work
// a close does count as the user waits for them. Lines:
//   open        open, the folder's list read (what the grid shows), close
//   queryCity   a rule "City equals Lyon" (SQLite: city = 'Lyon' COLLATE NOCASE, as the rule
//               ignores case), without an index on either side
//   queryPrice  rules "Price > 100 and Price < 120" (SQLite: price > 100 AND price < 120)
//   sortName    the store's sort of the folder by name (SQLite: ORDER BY name COLLATE NOCASE)
//   move        10,000 records picked at random moved to another folder in one operation
//               (SQLite: one transaction of updates by id)
//   delete500adjacent  500 records lying together in the folder's list (consecutive ids: a
//               selection in the grid) deleted for good in one operation
//   delete500spread    500 records spread evenly over the folder, the same way
//   create1000  1,000 records made one by one in the second folder, each its own operation (a
//               user's new records, each safe on return; SQLite: 1,000 inserts, each its own
//               transaction)
//   folder      the folder and all its records deleted
//   dump        every record read
//   createAll   all n records made one by one into an empty database with the form, each
//               its own operation, both programs with flushing off (at the default sync each
//               of a million records would wait for the device on both sides)
// Each line prints wall time, instructions (the processor's counter, where the machine has
// one, unless QEN_BENCH_INSTRUCTIONS=0; =callgrind: each child again under callgrind, counting
// the open-to-close span alone), the process's peak resident memory during the span
// (peak=, the figure the 2x bound is about; SQLite's side runs in this same program, without
// the engine's start) and its growth from just before the open (growth=), the page faults
// and the time in the kernel of the span (faults=, kernel=: where wall time goes besides the
// work), for both sides, with ours/SQLite ratios. QEN_BENCH_LINES="a,b" runs some lines.
#include "bench/engine_user_lines.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/language_texts.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/core/text_helpers.h"
#include "app/core/text_lookup.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "app/engine/record_walks.h"
#include "bench/bench_timing.h"
#include "bench/child_process.h"
#include "bench/guest_records.h"
#include "bench/instruction_counter.h"
#include "bench/peak_memory.h"
#include "store/include/vaultrin.h"
#include "tools/qendb/generate.h"
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define QEN_USER_CALLGRIND 1
#endif

namespace qen::bench {

namespace {

void Check(bool ok, const char* what) { CheckOrEnd("engine_bench", ok, what); }

const std::vector<std::string>& AllLines() {
  static const std::vector<std::string> lines = {"open",   "queryCity", "queryPrice",        "sortName",
                                                 "move",   "delete500adjacent", "delete500spread", "create1000",
                                                 "folder", "dump",      "createAll"};
  return lines;
}

const char* LineTitle(const std::string& line) {
  static const std::map<std::string, const char*> titles = {
      {"open", "open, folder listed, close"},
      {"queryCity", "query: City equals (rule)"},
      {"queryPrice", "query: Price between (two rules)"},
      {"sortName", "store sort by name"},
      {"move", "move 10,000 picked at random"},
      {"delete500adjacent", "delete 500 adjacent (grid selection)"},
      {"delete500spread", "delete 500 spread over the folder"},
      {"create1000", "create 1,000 one by one, each safe"},
      {"folder", "delete the folder and its records"},
      {"dump", "read every record"},
      {"createAll", "create n one by one (flushing off)"}};
  const auto it = titles.find(line);
  return it == titles.end() ? line.c_str() : it->second;
}

// Positions of `count` entries spread evenly over a list of n, from `offset` on.
std::vector<size_t> Spread(size_t n, size_t count, size_t offset) {
  std::vector<size_t> at;
  const size_t step = std::max<size_t>(1, n / std::max<size_t>(count, 1));
  for (size_t k = 0; k < count && k * step + offset < n; ++k) at.push_back(k * step + offset);
  return at;
}

// 500 positions together, a third of the way down the list.
std::vector<size_t> Adjacent(size_t n, size_t count) {
  std::vector<size_t> at;
  const size_t from = n / 3;
  for (size_t k = 0; k < count && from + k < n; ++k) at.push_back(from + k);
  return at;
}

std::vector<size_t> RandomPositions(size_t n, size_t count) {
  std::vector<size_t> all(n);
  std::iota(all.begin(), all.end(), size_t{0});
  std::mt19937 rng(11);
  std::shuffle(all.begin(), all.end(), rng);
  // The picked ones alone: the shuffled list of n (8 MB at a million) would stay in both
  // sides' memory through the line.
  return std::vector<size_t>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), count)));
}

std::vector<size_t> LinePositions(const std::string& line, size_t n) {
  if (line == "move") return RandomPositions(n, 10000);
  if (line == "delete500adjacent") return Adjacent(n, 500);
  if (line == "delete500spread") return Spread(n, 500, n / 1000);
  return {};
}

constexpr const char* kCity = "Lyon";

// The peak of this process's resident memory from now on: the kernel's own mark reset where
// it may be (exact), else the sampler of peak_memory.h.
class PeakFromHere {
 public:
  PeakFromHere() {
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    reset_ = fd >= 0 && ::write(fd, "5", 1) == 1;
    if (fd >= 0) ::close(fd);
    if (!reset_) ResetPeakMemory();
    start_ = peak_memory_detail::ResidentMb();
  }
  double GrowthMb() const { return PeakMb() - start_; }
  // The process's whole resident peak since then.
  double PeakMb() const {
    if (!reset_) return PeakMemoryMb();
    std::ifstream status("/proc/self/status");
    double hwm = 0;
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmHWM:", 0) == 0) hwm = std::atof(line.c_str() + 6) / 1024.0;
    return hwm;
  }

 private:
  bool reset_ = false;
  double start_ = 0;
};

struct ChildArgs {
  std::string line, side, file, out;
  int64_t n = 0;    // records in the database
  int64_t per = 0;  // records in the folder the line works on
  int32_t folder = 0, target = 0, form = 0;
  std::vector<int32_t> fields;
  // The records the user picked (places in the folder's list of n), picked before the line
  // is timed: the picking is neither program's work.
  std::vector<size_t> positions;
};

// ---- The engine's side of a line.
size_t EngineLine(const ChildArgs& a) {
  Engine& e = Eng();
  e.neLoadDB(a.file, true);
  Check(!e.NoDatabaseOpen, "open");
  size_t found = 0;
  // The folder as the grid shows it, for the lines that work on it (new records are made
  // without it, as the record window makes them): the open folder, where the main window
  // keeps it and where a change of the folder finds it.
  RootRecord& folder = e.RootNow;
  if (a.line != "create1000" && a.line != "createAll" && a.line != "queryCity" && a.line != "queryPrice" &&
      a.line != "dump")
    e.neLoadRoot(a.folder, folder, false, true);
  auto idsAt = [&](const std::vector<size_t>& at) {
    std::vector<int32_t> ids;
    for (size_t p : at) {
      Check(p < folder.recordIds.size(), "position in the folder");
      ids.push_back(folder.recordIds[p]);
    }
    return ids;
  };
  auto query = [&](std::vector<Rule> rules) {
    const int32_t ruleSet = AddRuleSet(a.form);
    RuleSet& rs = e.RuleSets[static_cast<size_t>(FindRuleSetIndex(ruleSet))];
    rules.insert(rules.begin(), Rule{});
    rs.rules = rules;
    rs.ruleCount = static_cast<int16_t>(rules.size());
    QueryRun run;
    Check(ExecuteQuery(a.folder, true, ruleSet, -1, {}, run, nullptr, true, false, 0), "query");
    return run.ids.size();
  };
  if (a.line == "open") {
    found = folder.recordIds.size();
  } else if (a.line == "queryCity") {
    Rule city;
    city.fieldId = a.fields[1];
    city.op = 3;
    city.operand = std::string("0") + kCity;
    found = query({city});
  } else if (a.line == "queryPrice") {
    Rule above, below;
    above.fieldId = below.fieldId = a.fields[3];
    above.op = 1;
    above.operand = "0100";
    below.op = 2;
    below.operand = "0120";
    found = query({above, below});
  } else if (a.line == "sortName") {
    const std::string text = std::to_string(a.form) + ";1;" + std::to_string(a.fields[0]) + ";2;0;";
    const int32_t count = static_cast<int32_t>(folder.recordIds.size());
    int32_t flags = 0;
    std::vector<int32_t> order(folder.recordIds.size(), 0);
    Check(ffSortRecs(text.c_str(), folder.recordIds.data(), &count, order.data(), &flags) == 1 &&
              (flags & FF_SORT_NOT_DONE) == 0,
          "store sort");
    found = order.size();
  } else if (a.line == "move") {
    const std::vector<int32_t> ids = idsAt(a.positions);
    Check(MoveRecords(ids, a.folder, a.target, -1), "move");
    found = ids.size();
  } else if (a.line == "delete500adjacent" || a.line == "delete500spread") {
    const std::vector<int32_t> ids = idsAt(a.positions);
    StoreOperation operation;  // the removals and the list reach the device together
    Check(DeleteRecordsPermanently(folder, ids) == ids.size() && e.neSaveRoot(a.folder, folder) && operation.End(),
          "delete by id");
    found = ids.size();
  } else if (a.line == "create1000" || a.line == "createAll") {
    const int64_t from = a.line == "createAll" ? 0 : a.n, to = a.line == "createAll" ? a.n : a.n + 1000;
    for (int64_t i = from; i < to; ++i) {
      std::string values;
      for (int f = 0; f < kGuestFields; ++f)
        ParSet(values, "el" + std::to_string(a.fields[static_cast<size_t>(f)]), Base64Encode(GuestValue(i, f)));
      // A folder takes at most a million records: the thousand go into the second one.
      Check(CreateRecord(a.line == "createAll" ? a.folder : a.target, a.form, -1, true, true, values).id > 0,
            "create record");
    }
    found = static_cast<size_t>(to - from);
  } else if (a.line == "folder") {
    found = folder.recordIds.size();
    Check(DeleteFolderTree(a.folder), "delete folder");
  } else if (a.line == "dump") {
    RecordIterator it;
    int32_t s = kTopFolderId;
    IterNextRecord(it, s, true);
    for (;;) {
      s = 0;
      const DbRecord r = IterNextRecord(it, s, true);
      if (r.id == -1) break;
      if (r.formId == a.form) ++found;
    }
  } else {
    Check(false, "a known line");
  }
  Check(e.neCloseDB(), "close");
  return found;
}

void Exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "engine_bench: sqlite: %s: %s\n", sql, err ? err : "?");
    std::exit(1);
  }
}

// ---- SQLite's side of a line: the same work through its own statements.
size_t SqliteLine(const ChildArgs& a) {
  sqlite3* db = nullptr;
  Check(sqlite3_open(a.file.c_str(), &db) == SQLITE_OK, "sqlite3_open");
  if (a.line == "createAll") Exec(db, "PRAGMA synchronous=OFF");
  size_t found = 0;
  auto count = [&](const char* sql) {
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK, sql);
    size_t rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) ++rows;
    sqlite3_finalize(st);
    return rows;
  };
  auto byId = [&](const char* sql, const std::vector<size_t>& at) {
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK, sql);
    Exec(db, "BEGIN");
    for (size_t p : at) {
      sqlite3_bind_int64(st, 1, static_cast<int64_t>(p) + 1);
      Check(sqlite3_step(st) == SQLITE_DONE && sqlite3_changes(db) == 1, sql);
      sqlite3_reset(st);
    }
    Exec(db, "COMMIT");
    sqlite3_finalize(st);
    return at.size();
  };
  // The rows lie in the order of the engine's list, id = position + 1: the statements by id
  // need no list (the engine's side reads its folder's, as its file keeps the order there).
  if (a.line == "open") {
    found = count("SELECT id FROM guests WHERE folder = 1");  // the grid's list
  } else if (a.line == "queryCity") {
    found = count("SELECT id FROM guests WHERE folder = 1 AND form = 1 AND city = 'Lyon' COLLATE NOCASE");
  } else if (a.line == "queryPrice") {
    found = count("SELECT id FROM guests WHERE folder = 1 AND form = 1 AND price > 100 AND price < 120");
  } else if (a.line == "sortName") {
    found = count("SELECT id FROM guests WHERE folder = 1 ORDER BY name COLLATE NOCASE");
  } else if (a.line == "move") {
    found = byId("UPDATE guests SET folder = 2 WHERE id = ?1", a.positions);
  } else if (a.line == "delete500adjacent" || a.line == "delete500spread") {
    found = byId("DELETE FROM guests WHERE id = ?1", a.positions);
  } else if (a.line == "create1000" || a.line == "createAll") {
    const int64_t from = a.line == "createAll" ? 0 : a.n, to = a.line == "createAll" ? a.n : a.n + 1000;
    Check(InsertGuestRows(db, from, to, a.line == "createAll" ? 1 : 2), "insert");
    found = static_cast<size_t>(to - from);
  } else if (a.line == "folder") {
    Exec(db, "DELETE FROM guests WHERE folder = 1");
    found = static_cast<size_t>(sqlite3_changes(db));
  } else if (a.line == "dump") {
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(db, "SELECT * FROM guests", -1, &st, nullptr) == SQLITE_OK, "select");
    found = 0;
    size_t bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      ++found;
      for (int c = 3; c < 8; ++c) bytes += static_cast<size_t>(sqlite3_column_bytes(st, c));
    }
    sqlite3_finalize(st);
    Check(bytes > 0 || found == 0, "select all");
  } else {
    Check(false, "a known line");
  }
  Check(sqlite3_close(db) == SQLITE_OK, "sqlite3_close");
  return found;
}

std::vector<int32_t> ParseIds(const std::string& text) {
  std::vector<int32_t> ids;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, ',');) ids.push_back(std::atoi(part.c_str()));
  return ids;
}

// ---- The parent's side.

// A folder holds at most a million records: a larger database has its guests in folders of
// a million, in blocks, and the lines work on the first (the other folders are the file's
// size that the change does not touch).
int32_t FoldersFor(int64_t n) { return static_cast<int32_t>(std::max<int64_t>(1, (n + 999999) / 1000000)); }

struct Base {
  std::string qen, sqlite;  // n guests in FoldersFor(n) folders
  int64_t per = 0;          // in the first folder
  std::string emptyQen, emptySqlite;  // the form and folder alone
  int32_t folder = 0, target = 0, form = 0, emptyFolder = 0, emptyTarget = 0;
  std::vector<int32_t> fields;
};

void OnDevice(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  Check(fd >= 0 && ::fsync(fd) == 0, "the database on the device");
  ::close(fd);
}

// A database of n guests in one folder, and a second, empty folder ("Departed") to move to.
void MakeEngineBase(const std::string& path, int64_t n, int32_t& folder, int32_t& target, int32_t& form,
                    std::vector<int32_t>& fields) {
  qendb::GenerateOptions options;
  options.records = n;
  options.folders = FoldersFor(n);
  options.fields = kGuestFields;
  options.fieldNames = GuestFieldNames();
  options.fieldTypes = GuestFieldTypes();
  options.value = GuestValue;
  qendb::GenerateResult made;
  Check(qendb::GenerateDatabase(path, options, &made), "generate");
  folder = made.folderIds[0];
  form = made.formId;
  fields = made.fieldIds;
  Engine& e = Eng();
  e.neLoadDB(path, true);
  Check(!e.NoDatabaseOpen, "open the new database");
  std::string name = "Departed";
  target = CreateFolder(kTopFolderId, -1, 0, name);
  Check(target > 0 && e.neCloseDB(), "second folder");
}

void MakeSqliteBase(const std::string& path, int64_t n) {
  sqlite3* db = nullptr;
  Check(sqlite3_open(path.c_str(), &db) == SQLITE_OK, "sqlite3_open");
  Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;");
  Check(CreateGuestTable(db), "create table");
  Exec(db, "BEGIN");
  // In blocks as the engine's folders hold them; the second folder (2) is the one moved to.
  const int32_t folders = FoldersFor(n);
  for (int32_t k = 0; k < folders; ++k)
    Check(InsertGuestRows(db, n * k / folders, n * (k + 1) / folders, k == 0 ? 1 : k + 2), "insert");
  Exec(db, "COMMIT");
  Check(sqlite3_close(db) == SQLITE_OK, "close");  // the last connection's close checkpoints
}

Base MakeBases(int64_t n, const std::filesystem::path& dir) {
  Base b;
  b.qen = (dir / ("guests" + std::to_string(n) + ".qen")).string();
  b.sqlite = (dir / ("guests" + std::to_string(n) + ".sqlite")).string();
  b.emptyQen = (dir / "empty.qen").string();
  b.emptySqlite = (dir / "empty.sqlite").string();
  std::vector<int32_t> emptyFields;
  int32_t emptyForm = 0;
  for (const std::string& p : {b.emptyQen, b.emptySqlite}) std::filesystem::remove(p);
  MakeEngineBase(b.emptyQen, 0, b.emptyFolder, b.emptyTarget, emptyForm, emptyFields);
  MakeSqliteBase(b.emptySqlite, 0);
  MakeEngineBase(b.qen, n, b.folder, b.target, b.form, b.fields);
  b.per = n / FoldersFor(n);
  // The lines name the form and fields once, for both databases: made the same way, they are.
  Check(emptyForm == b.form && emptyFields == b.fields, "the same form in the empty database");
  MakeSqliteBase(b.sqlite, n);
  for (const std::string& p : {b.qen, b.sqlite, b.emptyQen, b.emptySqlite}) OnDevice(p);
  return b;
}

struct Measure {
  double seconds = 0, growthMb = 0, peakMb = 0;
  int64_t instructions = -1;
  size_t found = 0;
  // Where wall time goes besides the work: page faults and time in the kernel in the span.
  long long faults = 0;
  double kernelSeconds = 0;
};

// The processor's counter counts each line unless QEN_BENCH_INSTRUCTIONS says otherwise
// (0: no count, callgrind: under valgrind instead).
bool PerfCounting() {
  const char* counting = std::getenv("QEN_BENCH_INSTRUCTIONS");
  return counting == nullptr || (*counting != 0 && std::string(counting) != "callgrind" && std::string(counting) != "0");
}

Measure ReadOut(const std::string& out) {
  Measure m;
  std::ifstream in(out);
  long long instr = -1;
  unsigned long long found = 0;
  in >> m.seconds >> instr >> m.growthMb >> m.peakMb >> found >> m.faults >> m.kernelSeconds;
  Check(static_cast<bool>(in), "the line's figures");
  m.instructions = instr;
  m.found = static_cast<size_t>(found);
  return m;
}

// The instructions callgrind counted in its output file (the span the child instrumented).
int64_t CallgrindTotal(const std::string& file) {
  // "totals:" counts what ran while instrumented ("summary:" may stay 0 when the
  // instrumentation started late).
  std::ifstream in(file);
  int64_t total = -1;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0)
      total = std::max<int64_t>(total, std::atoll(line.c_str() + line.find(':') + 1));
  return total;
}

Measure RunSide(const std::string& line, bool engine, const Base& b, int64_t n, const std::filesystem::path& dir) {
  const bool empty = line == "createAll";
  const std::string from = engine ? (empty ? b.emptyQen : b.qen) : (empty ? b.emptySqlite : b.sqlite);
  const std::string work = (dir / (engine ? "work.qen" : "work.sqlite")).string();
  const std::string out = (dir / "line.out").string();
  auto fresh = [&] {
    for (const char* suffix : {"", "-wal", "-shm", ".qen-redo"}) std::filesystem::remove(work + suffix);
    std::filesystem::copy_file(from, work);
    OnDevice(work);
  };
  const std::vector<int32_t>& fields = b.fields;
  std::string fieldText;
  for (int32_t f : fields) fieldText += (fieldText.empty() ? "" : ",") + std::to_string(f);
  std::vector<std::string> args = {"/proc/self/exe", "--user-line", line, engine ? "engine" : "sqlite", work,
                                   std::to_string(empty ? 0 : n), std::to_string(empty ? b.emptyFolder : b.folder),
                                   std::to_string(empty ? b.emptyTarget : b.target), std::to_string(b.form), fieldText,
                                   out, std::to_string(empty ? 0 : b.per)};
  if (empty) args[5] = args[11] = std::to_string(n);
  // The engine at its default setting (full), but flushing off where SQLite's is off too.
  std::vector<std::string> env = {std::string("QEN_STORE_SYNC=") + (empty ? "off" : "full")};
  const char* counting = std::getenv("QEN_BENCH_INSTRUCTIONS");
  const bool perfCounting = PerfCounting();
  env.push_back(std::string("QEN_BENCH_COUNT=") + (perfCounting ? "1" : "0"));
  fresh();
  const ChildRun run = RunChild(args, env);
  Check(run.ok, line.c_str());
  Measure m = ReadOut(out);
  if (counting != nullptr && std::string(counting) == "callgrind") {
    fresh();
    const std::string cg = (dir / "callgrind.out").string();
    std::vector<std::string> under = {"valgrind", "--tool=callgrind", "--instr-atstart=no", "--callgrind-out-file=" + cg};
    // valgrind cannot run /proc/self/exe of this process: the program's own path.
    args[0] = std::filesystem::read_symlink("/proc/self/exe").string();
    under.insert(under.end(), args.begin(), args.end());
    const ChildRun counted = RunChild(under, env, true);
    Check(counted.ok, "the line under callgrind");
    m.instructions = CallgrindTotal(cg);
    std::filesystem::remove(cg);
  }
  return m;
}

struct LineResult {
  std::string line;
  Measure en, sq;
};

void Print(int64_t n, const LineResult& r, const char* note) {
  char instr[96] = "instr=n/a";
  if (r.en.instructions >= 0 && r.sq.instructions > 0)
    std::snprintf(instr, sizeof instr, "instr=%.1fM/%.1fM (%.2f)", r.en.instructions / 1e6, r.sq.instructions / 1e6,
                  static_cast<double>(r.en.instructions) / static_cast<double>(r.sq.instructions));
  const double ratio = r.sq.seconds > 0 ? r.en.seconds / r.sq.seconds : 0;
  const double memRatio = r.sq.peakMb > 0 ? r.en.peakMb / r.sq.peakMb : 0;
  std::printf("user      %-38s n=%-8lld engine=%9.1fms sqlite=%9.1fms ratio=%-6.2f %s peak=%.0f/%.0fMB (%.2f) growth=+%.0f/+%.0fMB faults=%lld/%lld kernel=%.0f/%.0fms found=%zu%s\n",
              LineTitle(r.line), static_cast<long long>(n), r.en.seconds * 1e3, r.sq.seconds * 1e3, ratio, instr,
              r.en.peakMb, r.sq.peakMb, memRatio, r.en.growthMb, r.sq.growthMb, r.en.faults, r.sq.faults,
              r.en.kernelSeconds * 1e3, r.sq.kernelSeconds * 1e3, r.en.found, note);
  std::fflush(stdout);
}

}  // namespace

int RunUserLineChild(int argc, char** argv) {
  const std::vector<std::string> args(argv + 2, argv + argc);
  Check(args.size() >= 9, "the line's arguments");
  ChildArgs a;
  a.line = args[0];
  a.side = args[1];
  a.file = args[2];
  a.n = std::atoll(args[3].c_str());
  a.per = args.size() > 9 ? std::atoll(args[9].c_str()) : a.n;
  a.folder = std::atoi(args[4].c_str());
  a.target = std::atoi(args[5].c_str());
  a.form = std::atoi(args[6].c_str());
  a.fields = ParseIds(args[7]);
  a.out = args[8];
  Check(a.fields.size() == kGuestFields, "the guests' fields");
  std::unique_ptr<QCoreApplication> app;
  if (a.side == "engine") {  // the engine's start, as qendb's, before the line
    app = std::make_unique<QCoreApplication>(argc, argv);
    SetProgramFolder(QString::fromUtf8(QEN_SOURCE_DIR "/"));
    txtLoad(QString::fromUtf8(QEN_SOURCE_DIR "/Texts/main_eng.txt"), false);
  }
  a.positions = LinePositions(a.line, static_cast<size_t>(a.per));
  const char* count = std::getenv("QEN_BENCH_COUNT");
  InstructionCounter counter;
  const bool counting = count != nullptr && std::string(count) == "1" && counter.Available();
  const PeakFromHere peak;
  if (counting) counter.Start();
#ifdef QEN_USER_CALLGRIND
  CALLGRIND_START_INSTRUMENTATION;
  CALLGRIND_ZERO_STATS;
#endif
  rusage before{};
  ::getrusage(RUSAGE_SELF, &before);
  const auto t0 = std::chrono::steady_clock::now();
  const size_t found = a.side == "engine" ? EngineLine(a) : SqliteLine(a);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  rusage after{};
  ::getrusage(RUSAGE_SELF, &after);
  const long long faults = (after.ru_minflt - before.ru_minflt) + (after.ru_majflt - before.ru_majflt);
  const auto kernel = [](const rusage& r) { return static_cast<double>(r.ru_stime.tv_sec) + r.ru_stime.tv_usec / 1e6; };
#ifdef QEN_USER_CALLGRIND
  CALLGRIND_STOP_INSTRUMENTATION;
#endif
  const int64_t instructions = counting ? counter.Stop() : -1;
  const double growthMb = peak.GrowthMb(), peakMb = peak.PeakMb();
  std::FILE* out = std::fopen(a.out.c_str(), "w");
  Check(out != nullptr, "the figures' file");
  std::fprintf(out, "%.9f %lld %.3f %.3f %zu %lld %.6f\n", seconds, static_cast<long long>(instructions), growthMb,
               peakMb, found, faults, kernel(after) - kernel(before));
  std::fclose(out);
  return 0;
}

void RunUserRoad(const std::vector<int64_t>& sizes, const std::string& dirText) {
  const std::filesystem::path dir = std::filesystem::path(dirText) / "user";
  std::filesystem::create_directories(dir);
  const char* only = std::getenv("QEN_BENCH_LINES");
  const int repeats = std::max(1, std::getenv("QEN_BENCH_REPEAT") ? std::atoi(std::getenv("QEN_BENCH_REPEAT")) : 1);
  if (PerfCounting() && !InstructionCounter().Available())
    std::printf("user: no instruction counter on this machine (perf_event_open refused): instr=n/a; QEN_BENCH_INSTRUCTIONS=callgrind counts under valgrind\n");
  for (int64_t n : sizes) {
    const Base base = MakeBases(n, dir);
    std::printf("road=user records=%lld guests (name, city, arrival, price, 60-character note) in %d folder(s), the lines on the first (%lld); each line a fresh process, open to close; engine at its default sync, SQLite WAL at its default\n",
                static_cast<long long>(n), FoldersFor(n), static_cast<long long>(base.per));
    for (const std::string& line : AllLines()) {
      if (only != nullptr && *only != 0 && ("," + std::string(only) + ",").find("," + line + ",") == std::string::npos)
        continue;
      // Making every record one by one is the size of the database, not of a change: a
      // folder's worth (a million) says it; more only lengthens the run.
      if (line == "createAll" && FoldersFor(n) > 1) {
        std::printf("user      %-38s n=%-8lld not run (one folder's worth, 1,000,000, is the line)\n", LineTitle(line),
                    static_cast<long long>(n));
        continue;
      }
      std::vector<LineResult> runs;
      for (int r = 0; r < repeats; ++r) {
        LineResult result{line, RunSide(line, true, base, n, dir), RunSide(line, false, base, n, dir)};
        // Both sides must have done the same: a query that finds other records, or a line
        // that touched another number of them, measures nothing.
        if (result.en.found != result.sq.found) {
          std::fprintf(stderr, "engine_bench: %s: the engine did %zu, SQLite %zu\n", line.c_str(), result.en.found,
                       result.sq.found);
          std::exit(1);
        }
        if (repeats > 1) Print(n, result, " run");
        runs.push_back(result);
      }
      std::sort(runs.begin(), runs.end(), [](const LineResult& x, const LineResult& y) {
        return x.en.seconds / std::max(x.sq.seconds, 1e-9) < y.en.seconds / std::max(y.sq.seconds, 1e-9);
      });
      Print(n, runs[runs.size() / 2], repeats > 1 ? " median" : "");
    }
    // QEN_BENCH_KEEP: a folder that keeps the bases, for profiling a line's child by hand.
    if (const char* keep = std::getenv("QEN_BENCH_KEEP"); keep != nullptr && *keep != 0) {
      std::filesystem::create_directories(keep);
      for (const std::string& p : {base.qen, base.sqlite, base.emptyQen, base.emptySqlite})
        std::filesystem::copy_file(p, std::filesystem::path(keep) / std::filesystem::path(p).filename(),
                                   std::filesystem::copy_options::overwrite_existing);
      std::printf("user: bases kept in %s: folder %d, second folder %d, form %d, fields %s\n", keep, base.folder,
                  base.target, base.form, [&] {
                    std::string t;
                    for (int32_t f : base.fields) t += (t.empty() ? "" : ",") + std::to_string(f);
                    return t;
                  }().c_str());
    }
    for (const std::string& p : {base.qen, base.sqlite}) std::filesystem::remove(p);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace qen::bench

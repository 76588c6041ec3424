// Table sheets on a real database file. One database is built per run: a form of ten
// columns (eight stored fields and two formula fields) and records in two folders, of
// 100,000 and 1,000,000 records (2,000 and 5,000 under QEN_BENCH_SMOKE=1).
//
//   BM_ApplySheet/<n>:   tsSet, tsFillGridInOrder of the folder, first paint.
//   BM_ScrollSheet/<n>:  100 steps from top to bottom (scroll, lazy fill, paint); the
//                        counters give the median and the worst step (goal: 16 ms), in
//                        wall time and in the thread's processor time.
//   BM_GroupedFill:      100,000 records into about 1,000 groups with two calculations.
//   BM_Find:             a find over 100,000 records, about 1 % of them found.
// QEN_BENCH_SIZES="small,large" chooses the two folder sizes.
#include <benchmark/benchmark.h>
#include <time.h>

#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/commands/commands_window_hosts.h"
#include "app/commands/engine_commands.h"
#include "app/core/language_texts.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/queries.h"
#include "app/formula/compiler.h"
#include "app/formula/function_table.h"
#include "app/layout/layout_tables.h"
#include "app/scripts/action_text.h"
#include "app/sheets/find_search.h"
#include "app/sheets/sheet_defaults.h"
#include "app/sheets/sheet_grid.h"
#include "app/sheets/sheet_groups.h"
#include "app/sheets/sheet_rows.h"
#include "platform/ui/record_grid.h"
#include "store/include/vaultrin.h"

namespace {

using namespace qen;

bool smoke() { return std::getenv("QEN_BENCH_SMOKE") != nullptr; }
// QEN_BENCH_SIZES="small,large" chooses other folder sizes.
int64_t SizeFromEnv(int which, int64_t fallback) {
  const char* s = std::getenv("QEN_BENCH_SIZES");
  if (!s) return fallback;
  const std::string text(s);
  const size_t comma = text.find(',');
  const std::string part = which == 0 ? text.substr(0, comma) : (comma == std::string::npos ? "" : text.substr(comma + 1));
  const int64_t n = std::atoll(part.c_str());
  return n > 0 ? n : fallback;
}
int64_t small() { return SizeFromEnv(0, smoke() ? 2'000 : 100'000); }
int64_t large() { return SizeFromEnv(1, smoke() ? 5'000 : 1'000'000); }

constexpr int32_t kForm = 1;
enum : int32_t { kName = 10, kAmount, kDay, kClock, kCity, kQty, kDone, kNote, kTwice, kTotal };

struct Database {
  QTemporaryDir dir;
  int32_t smallFolder = 0;
  int32_t largeFolder = 0;
  std::vector<int32_t> smallIds;
  std::vector<int32_t> largeIds;
  std::string sheet;
};

void AddElement(UserForm& f, int32_t id, int16_t kind, const char* name, const char* ttype) {
  FormElement el;
  el.id = id;
  el.kind = kind;
  el.name = name;
  if (ttype) ParSet(el.props, "ttype", ttype);
  f.elements.push_back(el);
  f.elementCount = static_cast<int16_t>(f.elements.size());
}

std::string FormulaValue(const char* source) {
  CompiledFormula compiled;
  ccCompile(source, compiled);
  return neMakeFormulaValue(source, compiled);
}

int32_t MakeFolder(const std::string& name, int64_t count, std::vector<int32_t>& ids) {
  Engine& e = Eng();
  int32_t folderId = 0;
  e.neCreateElement(folderId, kFolderTypeWord);
  RootRecord folder;
  e.neInitRoot(folder, -1);
  folder.id = folderId;
  folder.name = name;
  const std::string twice = FormulaValue("f(11)*2");
  const std::string total = FormulaValue("f(11)+f(15)");
  ids.reserve(static_cast<size_t>(count));
  constexpr size_t kBuildBatch = 65536;
  std::vector<DbRecord> batch;
  for (int64_t i = 0; i < count; ++i) {
    DbRecord r;
    r.formId = kForm;
    r.folderId = folderId;
    const std::pair<int32_t, std::string> values[] = {
        {kName, "Guest " + std::to_string(i)},
        {kAmount, std::to_string(i % 977) + ".5"},
        {kDay, "2026-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10)},
        {kClock, "12:30:00"},
        {kCity, "City " + std::to_string(i % 1000)},
        {kQty, std::to_string(i % 13)},
        {kDone, i % 2 ? "1" : ""},
        {kNote, i % 100 == 7 ? "needle in the note" : "plain note"},
        {kTwice, twice},
        {kTotal, total}};
    for (const auto& [field, value] : values) {
      r.fieldIds.push_back(field);
      r.values.push_back(value);
    }
    batch.push_back(std::move(r));
    if (batch.size() == kBuildBatch || i + 1 == count) {
      // Stored whole, many at a time, as an import stores them: made empty and then written
      // at full length, each record went to the end of the file twice and back once, every
      // step flushed on its own at the default sync setting (about 70 KB reached the disk per
      // record of 200 bytes, the file system's journal included).
      if (!e.neCreateRecordElements(batch)) {
        std::fprintf(stderr, "sheets_bench: the records could not be stored\n");
        std::exit(1);
      }
      for (const DbRecord& made : batch) ids.push_back(made.id);
      batch.clear();
    }
  }
  folder.recordIds = ids;
  e.neWriteRoot(folderId, folder);
  RootRecord top;
  e.neReadRoot(kTopFolderId, top);
  top.subFolderIds.push_back(folderId);
  e.neWriteRoot(kTopFolderId, top);
  return folderId;
}

Database& Db() {
  static std::unique_ptr<Database> db;
  if (db) return *db;
  db = std::make_unique<Database>();
  SetProgramFolder(QDir(QStringLiteral(QEN_SOURCE_DIR)).absolutePath() + "/");
  txtLoad(GetProgramFolder() + "Texts/main_eng.txt", false);
  ccLoadFunctionTableFrom(QStringLiteral(QEN_SOURCE_DIR), QStringLiteral("eng"));
  RegisterCommandsEngineHosts();
  RegisterCommandsWindowHosts();
  RegisterScriptsEngineHosts();
  RegisterLayoutEngineHosts();
  RegisterSheetsEngineHosts();
  RegisterEngineFormulaHost();
  Engine& e = Eng();
  const std::string path = db->dir.filePath("bench.qen").toStdString();
  // Built without flushing (a build is not what the bench measures); the lines then run at
  // the sync setting a user has, the default unless QEN_STORE_SYNC says otherwise.
  const int32_t off = 0;
  ffSetSyncMode(&off);
  ffCreate(path.c_str());
  e.StoreOpen = true;
  e.NoDatabaseOpen = false;
  e.neCreateNewDatabase();
  e.CurrentUserIndex = -1;
  UserForm& f = e.FormTable[1];
  f.id = kForm;
  f.name = "Guests";
  f.mainFieldId = kName;
  f.elements.clear();
  AddElement(f, kName, kElText, "Name", "0");
  AddElement(f, kAmount, kElText, "Amount", "5");
  AddElement(f, kDay, kElText, "Day", "3");
  AddElement(f, kClock, kElText, "Clock", "4");
  AddElement(f, kCity, kElText, "City", "0");
  AddElement(f, kQty, kElText, "Qty", "5");
  AddElement(f, kDone, kElCheck, "Done", nullptr);
  AddElement(f, kNote, kElText, "Note", "0");
  AddElement(f, kTwice, kElText, "Twice", "2");
  AddElement(f, kTotal, kElText, "Total", "2");
  e.HeadData.formCount = 1;
  db->smallFolder = MakeFolder("Small", small(), db->smallIds);
  db->largeFolder = MakeFolder("Large", large(), db->largeIds);
  std::string name = "Bench";
  tsSetDefaults(db->sheet, kForm, 0, 1, name);
  const int32_t columns[] = {kName, kAmount, kDay, kClock, kCity, kQty, kDone, kNote, kTwice, kTotal};
  for (int i = 0; i < 10; ++i) {
    ParSet(db->sheet, "ts_col_id" + std::to_string(i), std::to_string(columns[i]));
    tsSetColumnDefaults(db->sheet, columns[i]);
  }
  ParSet(db->sheet, "ts_col_n", "10");
  const int32_t measured = StoreSyncSetting();
  ffSetSyncMode(&measured);
  return *db;
}

void ShowNow(ui::RecordGrid& grid) {
  grid.show();
  while (!grid.windowHandle() || !grid.windowHandle()->isExposed()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  QCoreApplication::processEvents();
  grid.viewport()->repaint();
}

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

const std::vector<int32_t>& IdsOf(int64_t n) { return n == small() ? Db().smallIds : Db().largeIds; }

void BM_ApplySheet(benchmark::State& state) {
  const std::vector<int32_t>& ids = IdsOf(state.range(0));
  for (auto _ : state) {
    ui::RecordGrid grid;
    grid.resize(1000, 700);
    tsSet(grid, Db().sheet);
    tsFillGridInOrder(grid, ids, static_cast<int32_t>(ids.size()), false);
    ShowNow(grid);
    benchmark::DoNotOptimize(grid.lastVisibleRow());
  }
  state.counters["rows"] = static_cast<double>(ids.size());
}

void BM_ScrollSheet(benchmark::State& state) {
  const std::vector<int32_t>& ids = IdsOf(state.range(0));
  const int steps = smoke() ? 10 : 100;
  std::vector<double> stepMs, stepCpuMs, fillMs, paintMs;
  for (auto _ : state) {
    state.PauseTiming();
    ui::RecordGrid grid;
    grid.resize(1000, 700);
    tsSet(grid, Db().sheet);
    tsFillGridInOrder(grid, ids, static_cast<int32_t>(ids.size()), false);
    ShowNow(grid);
    QScrollBar* bar = grid.verticalScrollBar();
    state.ResumeTiming();
    for (int i = 1; i <= steps; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      const double c0 = ThreadCpuMs();
      bar->setValue(static_cast<int>(static_cast<int64_t>(bar->maximum()) * i / steps));
      // The step in its two halves: the lazy fill of the rows that came into view, then
      // the painting of what shows.
      grid.fillVisibleRowsNow();
      const auto t1 = std::chrono::steady_clock::now();
      grid.viewport()->repaint();
      const auto t2 = std::chrono::steady_clock::now();
      stepMs.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
      fillMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      paintMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
      stepCpuMs.push_back(ThreadCpuMs() - c0);
    }
    benchmark::DoNotOptimize(grid.firstVisibleRow());
  }
  std::sort(stepMs.begin(), stepMs.end());
  std::sort(stepCpuMs.begin(), stepCpuMs.end());
  std::sort(fillMs.begin(), fillMs.end());
  std::sort(paintMs.begin(), paintMs.end());
  state.counters["median_fill_ms"] = fillMs[fillMs.size() / 2];
  state.counters["median_paint_ms"] = paintMs[paintMs.size() / 2];
  state.counters["median_step_ms"] = stepMs[stepMs.size() / 2];
  state.counters["max_step_ms"] = stepMs.back();
  // The processor time of the step alone: on a busy machine the wall time also holds
  // the time the thread waited for a processor.
  state.counters["median_step_cpu_ms"] = stepCpuMs[stepCpuMs.size() / 2];
  state.counters["max_step_cpu_ms"] = stepCpuMs.back();
}

void BM_GroupedFill(benchmark::State& state) {
  const std::vector<int32_t>& ids = Db().smallIds;
  std::string sheet = Db().sheet;
  ParSet(sheet, "ts_group_id0", std::to_string(kCity));
  ParSet(sheet, "ts_grcalc0f0", std::to_string(kAmount));
  ParSet(sheet, "ts_grcalc0o0", "0");
  ParSet(sheet, "ts_grcalc0t0", "Sum");
  ParSet(sheet, "ts_grcalc0f1", std::to_string(kTwice));
  ParSet(sheet, "ts_grcalc0o1", "2");
  ParSet(sheet, "ts_grcalc0t1", "Average");
  int rows = 0;
  for (auto _ : state) {
    ui::RecordGrid grid;
    grid.resize(1000, 700);
    tsSet(grid, sheet);
    tsFillGridInOrder(grid, ids, static_cast<int32_t>(ids.size()), true);
    rows = grid.rowCount();
  }
  state.counters["records"] = static_cast<double>(ids.size());
  state.counters["grid_rows"] = rows;
}

void BM_Find(benchmark::State& state) {
  FindSettings settings;
  settings.text = QStringLiteral("needle");
  settings.folderId = Db().smallFolder;
  settings.subFolders = false;
  int64_t found = 0;
  for (auto _ : state) {
    found = 0;
    RunFind(settings, [&](const DbRecord&) { return ++found < kMaxFindResults; }, {});
  }
  state.counters["records"] = static_cast<double>(small());
  state.counters["found"] = static_cast<double>(found);
}

BENCHMARK(BM_ApplySheet)->Arg(small())->Arg(large())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollSheet)->Arg(small())->Arg(large())->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GroupedFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Find)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

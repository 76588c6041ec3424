// Forms at run time under load, on the offscreen platform against a real store file:
// - stepping through 10,000 records on a form of 100 elements (median and p95 per step);
// - showing forms of 50, 300 and 2,000 elements the first time (controls made) and again
//   (controls reused): the repeat must be far cheaper;
// - adding 5,000 links to a record through the relation operations.
// QEN_BENCH_SMOKE=1 asks for small sizes.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "bench/bench_windows.h"
#include "app/engine/field_changes.h"
#include "app/engine/record_operations.h"
#include "app/engine/relations.h"
#include "app/runforms/form_host.h"
#include "store/include/vaultrin.h"

namespace {

// Each benchmark builds its own Database, which opens a new store in a temporary folder and lays
// out the engine's form 1, then fills it through MakeRecord before timing starts. The form
// benchmarks load a record from the engine and hand its address to a FormHost, while the link
// benchmark passes a list of record ids to neSetRelation. They take their own clock readings where
// one iteration covers several events worth telling apart, and publish them as counters. All are
// fixed at one iteration, so the costly setup is not repeated to calibrate the count.
bool smoke() { return std::getenv("QEN_BENCH_SMOKE") != nullptr; }


// A fresh database whose first form has n elements of every kind in turn.
struct Database {
  QTemporaryDir dir;
  Database(int elements) {
    qen::bench::OpenNewDatabase(dir.filePath("bench.qen").toStdString());
    qen::Engine& e = qen::Eng();
    qen::UserForm& form = e.FormTable[1];
    form.elements.clear();
    form.width = 12000;
    form.height = 9000;
    for (int i = 0; i < elements; ++i) {
      qen::FormElement el;
      el.id = 100 + i;
      // Even positions are text; odd ones take i % 13, which passes through all thirteen values
      // once in every 26 elements: i = 13 gives 0 and i = 15 gives 2. A form of four elements gets
      // text, 1, text, 3.
      el.kind = static_cast<int16_t>(i % 2 == 0 ? qen::kElText : i % 13);
      el.name = "E" + std::to_string(i);
      el.left = 100 + (i % 10) * 1100;
      // Ten columns by thirty rows fit the 12000 by 9000 form: the last cell ends at 11000 across
      // and 8790 down. Element 300 starts again at the first cell, so larger forms stack elements
      // on top of each other.
      el.top = 100 + (i / 10 % 30) * 290;
      el.width = 1000;
      el.height = 280;
      if (el.kind == qen::kElCombo || el.kind == qen::kElList) qen::ParSet(el.props, "liststr", "A\r\nB\r\nC");
      // The related grid points back at this same form, the one whose records MakeRecord makes.
      if (el.kind == qen::kElRelatedGrid) qen::ParSet(el.props, "rel_rectype", std::to_string(form.id));
      form.elements.push_back(el);
    }
    form.elementCount = static_cast<int16_t>(form.elements.size());
    // Id 100 is element 0, which is a text element whatever the size of the form.
    form.mainFieldId = 100;
  }
  // A destructor body runs before the members are destroyed, so the store file is closed before
  // QTemporaryDir removes its folder.
  ~Database() { qen::Eng().CloseStoreFile(); }
  // Writes one record with a value in each text element and returns its id; other kinds stay
  // unset. The value names record and element, so k = 3 gives "V3-100" in the first field.
  int32_t MakeRecord(int k) {
    qen::Engine& e = qen::Eng();
    qen::DbRecord r = qen::NewRecordElement(e.FormTable[1].id);
    for (const qen::FormElement& el : e.FormTable[1].elements) {
      if (el.kind == qen::kElText) qen::StoreFieldValue(r, el.id, "V" + std::to_string(k) + "-" + std::to_string(el.id));
    }
    e.neWriteRecord(r);
    return r.id;
  }
};

// Takes the times by value because it sorts them. With 30 steps the median is index 15 and the p95
// index 28; with 10,000 they are 5,000 and 9,500. An empty list sets no counters.
void ReportSteps(benchmark::State& state, std::vector<double> ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
}

void BM_StepThroughRecords(benchmark::State& state) {
  const int records = smoke() ? 30 : 10000;
  Database db(100);
  std::vector<int32_t> ids;
  for (int k = 0; k < records; ++k) ids.push_back(db.MakeRecord(k));
  qen::runforms::FormHost host(true);
  host.resize(1000, 700);
  host.show();
  std::vector<double> ms;
  for (auto _ : state) {
    ms.clear();
    qen::DbRecord record;
    for (int32_t id : ids) {
      const auto t0 = std::chrono::steady_clock::now();
      // A step covers loading the record from the engine, showing it and handling the events that
      // this leaves pending, such as paints.
      qen::Eng().neLoadYqRec(id, record, false);
      host.ShowRecord(&record);
      QApplication::processEvents();
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    // ShowRecord was given the address of record, so the host is cleared while that variable is
    // still in scope.
    host.ClearRecord();
  }
  ReportSteps(state, ms);
}
BENCHMARK(BM_StepThroughRecords)->Unit(benchmark::kMillisecond)->Iterations(1);

// A new host in each iteration makes the first ShowRecord build its controls; the second call on
// the same host can reuse them. The host is not shown and no events are processed here, so both
// figures cover the calls themselves.
void BM_ShowForm(benchmark::State& state) {
  const int elements = static_cast<int>(state.range(0));
  Database db(elements);
  qen::DbRecord record;
  qen::Eng().neLoadYqRec(db.MakeRecord(0), record, false);
  double first = 0, repeat = 0;
  for (auto _ : state) {
    qen::runforms::FormHost host(true);
    host.resize(1000, 700);
    auto t0 = std::chrono::steady_clock::now();
    host.ShowRecord(&record);
    first = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    host.ClearRecord();
    t0 = std::chrono::steady_clock::now();
    // frSet(0) is counted as part of the repeat.
    host.frSet(0);
    host.ShowRecord(&record);
    repeat = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["first_ms"] = first;
  state.counters["repeat_ms"] = repeat;
}
BENCHMARK(BM_ShowForm)->Arg(50)->Arg(300)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_AddLinks(benchmark::State& state) {
  const int links = smoke() ? 100 : 5000;
  Database db(4);
  std::vector<int32_t> ids;
  for (int k = 0; k < links; ++k) ids.push_back(db.MakeRecord(k));
  // The owner is made apart from the linked records, so it is not in its own list of links; -1
  // just gives it distinct texts.
  const int32_t owner = db.MakeRecord(-1);
  for (auto _ : state) {
    qen::DbRecord record;
    qen::Eng().neLoadYqRec(owner, record, false);
    // All links go in through one call. With a single iteration the owner has no links from an
    // earlier round.
    benchmark::DoNotOptimize(qen::neSetRelation(nullptr, true, record, ids, -1));
  }
}
BENCHMARK(BM_AddLinks)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // Set before QApplication is constructed, which is when Qt chooses its platform; a value from
  // the environment is overwritten.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

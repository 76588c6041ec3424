// The record grid under load: time to show a grid of 1,000,000 rows (rows set, window
// shown, first paint with its fill) and the time of each step of a scroll from top to
// bottom in 100 steps (scroll, fill of the newly visible rows, paint). The fill callback
// formats three cells per row, as a table sheet with three columns does. Runs on the
// offscreen platform; QEN_BENCH_SMOKE=1 asks for small sizes.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "platform/ui/record_grid.h"

namespace {

// A grid is given its full list of record ids at once, but cell texts are made on demand by a fill
// callback that the grid calls for a range of rows. Both benchmarks build a grid with makeGrid,
// bring it on screen with showNow and read a FillCounter that the callback updates, so the
// counters show how much filling the painting caused. Destroying a grid happens while timing is
// paused.
bool smoke() { return std::getenv("QEN_BENCH_SMOKE") != nullptr; }
int rowCount() { return smoke() ? 2'000 : 1'000'000; }
int stepCount() { return smoke() ? 10 : 100; }

// The number of rows given texts, and the number of callback calls, including those that find
// their rows already filled.
struct FillCounter {
  long long rows = 0;
  long long calls = 0;
};

// The callback keeps a reference to counter, so the counter must outlive the returned grid.
std::unique_ptr<qen::ui::RecordGrid> makeGrid(FillCounter& counter, const std::vector<int32_t>& ids) {
  auto grid = std::make_unique<qen::ui::RecordGrid>();
  grid->resize(800, 600);
  const int idCol = grid->addColumn("-1");
  grid->setColumnBinding(idCol, qen::ui::RecordGrid::ColumnBinding::RecordId);
  // The hidden id column takes index 0, which is why the callback writes its three cells to
  // columns 1 to 3.
  grid->setColumnHidden(idCol, true);
  grid->addColumn("10", "Name");
  grid->addColumn("11", "Amount");
  grid->addColumn("12", "Date");
  grid->setFillCallback([&counter](qen::ui::RecordGrid& g, int first, int last) {
    ++counter.calls;
    // The range includes last. Rows marked by setRowFilled are skipped, so a row seen again costs
    // no formatting and is not counted twice.
    for (int pos = first; pos <= last; ++pos) {
      if (g.isRowFilled(pos)) continue;
      const int32_t id = g.rowRecordId(pos);
      g.setCell(pos, 1, QStringLiteral("Guest %1").arg(id));
      g.setCell(pos, 2, QString::number(id * 0.25, 'f', 2));
      // Month and day are padded to two digits: id 30 gives "2026-07-03", since 30 % 12 is 6 and
      // 30 % 28 is 2.
      g.setCell(pos, 3, QStringLiteral("2026-%1-%2").arg(1 + id % 12, 2, 10, QLatin1Char('0')).arg(1 + id % 28, 2, 10, QLatin1Char('0')));
      g.setRowFilled(pos, true);
      ++counter.rows;
    }
  });
  grid->setRecordRows(ids);
  return grid;
}

// Shows the grid and waits until the platform has exposed its window, so paints happen.
void showNow(qen::ui::RecordGrid& grid) {
  grid.show();
  while (!grid.windowHandle() || !grid.windowHandle()->isExposed()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  QCoreApplication::processEvents();
  // repaint() paints before it returns, where update() would merely queue the paint for later.
  grid.viewport()->repaint();
}

std::vector<int32_t> recordIds() {
  std::vector<int32_t> ids(static_cast<size_t>(rowCount()));
  // Ids run from 1, so the row at position p holds id p + 1.
  std::iota(ids.begin(), ids.end(), 1);
  return ids;
}

void BM_ShowGrid(benchmark::State& state) {
  const std::vector<int32_t> ids = recordIds();
  FillCounter counter;
  for (auto _ : state) {
    auto grid = makeGrid(counter, ids);
    showNow(*grid);
    benchmark::DoNotOptimize(grid->lastVisibleRow());
    state.PauseTiming();
    grid.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(ids.size());
  // The counter adds up over all iterations, hence the division.
  state.counters["filled_rows_per_show"] = static_cast<double>(counter.rows) / static_cast<double>(state.iterations());
}

// Building and first showing the grid are paused out of the timing, yet the FillCounter still sees
// them, so the per-pass fill figures include the rows filled at that point.
void BM_ScrollTopToBottom(benchmark::State& state) {
  const std::vector<int32_t> ids = recordIds();
  const int steps = stepCount();
  std::vector<double> stepMs;
  FillCounter counter;
  long long passes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto grid = makeGrid(counter, ids);
    showNow(*grid);
    QScrollBar* bar = grid->verticalScrollBar();
    state.ResumeTiming();
    for (int i = 1; i <= steps; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      // The step is a share of the scroll range, ending exactly at the maximum: with a maximum of
      // 1,000 and 10 steps, i = 3 scrolls to 300. The product is taken in long long because a
      // maximum above about 21 million times 100 would overflow an int.
      bar->setValue(static_cast<int>(static_cast<long long>(bar->maximum()) * i / steps));
      grid->viewport()->repaint();
      const auto t1 = std::chrono::steady_clock::now();
      stepMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    benchmark::DoNotOptimize(grid->firstVisibleRow());
    state.PauseTiming();
    ++passes;
    grid.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  // The steps of all passes are sorted together. One smoke pass has 10 steps, so the median is
  // index 5 and the p95 index 9, which is also the maximum.
  std::sort(stepMs.begin(), stepMs.end());
  state.counters["steps_per_pass"] = steps;
  state.counters["median_step_ms"] = stepMs[stepMs.size() / 2];
  state.counters["p95_step_ms"] = stepMs[stepMs.size() * 95 / 100];
  state.counters["max_step_ms"] = stepMs.back();
  state.counters["filled_rows_per_pass"] = static_cast<double>(counter.rows) / static_cast<double>(passes);
  state.counters["fill_calls_per_pass"] = static_cast<double>(counter.calls) / static_cast<double>(passes);
}

BENCHMARK(BM_ShowGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollTopToBottom)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // A platform already set in the environment is kept, so the same benchmark can run on a real
  // screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the flags it knows; whatever is left is reported and ends the run with
  // code 1.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

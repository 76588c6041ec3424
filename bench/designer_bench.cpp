// The form designer under load, on the offscreen platform against a real store file:
// - entering the designer (window prepared, form shown in design mode) on a form of 300
//   elements;
// - drawing the design grid at step 20 on a surface of 20,000 twips a side (about a
//   million dots, drawn into one picture);
// - a rubber band over 500 elements, then dragging the multi-selection: the time of one
//   mouse-move step (median and p95), which must stay under one 16 ms frame, and of the
//   drop that moves every element.
// QEN_BENCH_SMOKE=1 asks for small sizes.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app/designer/design_layers.h"
#include "app/designer/designer_form.h"
#include "app/engine/engine.h"
#include "bench/bench_sizes.h"
#include "bench/bench_windows.h"
#include "store/include/vaultrin.h"

namespace {

using qen::designer::TwipsPoint;

// A fresh database whose first form has n elements, ten in a row.
struct Database {
  QTemporaryDir dir;
  explicit Database(int elements) {
    qen::bench::OpenNewDatabase(dir.filePath("bench.qen").toStdString());
    qen::Engine& e = qen::Eng();
    qen::UserForm& form = e.FormTable[1];
    form.elements.clear();
    form.width = 12000;
    form.height = 1000 + (elements / 10 + 1) * 300;
    for (int i = 0; i < elements; ++i) {
      qen::FormElement el;
      el.id = 100 + i;
      el.kind = static_cast<int16_t>(i % 3 == 0 ? qen::kElText : i % 3 == 1 ? qen::kElLabel : qen::kElCheck);
      el.name = "E" + std::to_string(i);
      el.left = 600 + (i % 10) * 1100;
      el.top = 600 + (i / 10) * 300;
      el.width = 1000;
      el.height = 280;
      form.elements.push_back(el);
    }
    form.elementCount = static_cast<int16_t>(form.elements.size());
    form.nextElementId = 100 + elements;
    form.mainFieldId = 100;
  }
  ~Database() { qen::Eng().CloseStoreFile(); }
};

using qen::bench::MillisSince;
using qen::bench::ReportLatencies;

void BM_EnterDesigner(benchmark::State& state) {
  Database db(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    qen::designer::DesignerForm window;
    window.resize(1200, 800);
    window.Prepare(0);
    window.show();
    QApplication::processEvents();
  }
}
BENCHMARK(BM_EnterDesigner)
    ->ArgsProduct({qen::bench::BenchSizes({300}, {30})})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_DrawGrid(benchmark::State& state) {
  const int32_t side = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    const QImage dots = qen::designer::DrawGridDots({true, 20, 20}, side, side, 0xFFFFFF);
    benchmark::DoNotOptimize(dots.constBits());
  }
  state.counters["dots"] = static_cast<double>(side / 20 + 1) * (side / 20 + 1);
}
BENCHMARK(BM_DrawGrid)->ArgsProduct({qen::bench::BenchSizes({20000}, {2000})})->Unit(benchmark::kMillisecond);

void BM_DragSelection(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Database db(n);
  qen::designer::DesignerForm window;
  window.resize(1200, 800);
  window.Prepare(0);
  window.show();
  QApplication::processEvents();
  const qen::UserForm& form = qen::Eng().FormTable[1];
  std::vector<double> steps, drops;
  for (auto _ : state) {
    // The band over every element, then the frame dragged by 40 steps.
    window.SurfacePress({300, 300}, Qt::LeftButton, Qt::NoModifier);
    window.SurfaceMove({form.width - 100, form.height - 100}, Qt::LeftButton);
    window.SurfaceRelease({form.width - 100, form.height - 100}, Qt::LeftButton);
    if (static_cast<int>(window.SelectedIndexes().size()) != n) state.SkipWithError("the band missed elements");
    const TwipsPoint from{700, 700};
    window.SurfacePress(from, Qt::LeftButton, Qt::NoModifier);
    for (int k = 1; k <= 40; ++k) {
      const auto start = std::chrono::steady_clock::now();
      window.SurfaceMove({from.x + 15 * k, from.y + 15 * k}, Qt::LeftButton);
      QApplication::processEvents();
      steps.push_back(MillisSince(start));
    }
    const auto start = std::chrono::steady_clock::now();
    window.SurfaceRelease({from.x + 600, from.y + 600}, Qt::LeftButton);
    QApplication::processEvents();
    drops.push_back(MillisSince(start));
    // Back again for the next round.
    window.SelectDesignEls(window.SelectedIndexes());
    window.SurfacePress({from.x + 600, from.y + 600}, Qt::LeftButton, Qt::NoModifier);
    window.SurfaceMove({from.x, from.y}, Qt::LeftButton);
    window.SurfaceRelease({from.x, from.y}, Qt::LeftButton);
  }
  ReportLatencies(state, steps);
  if (!drops.empty()) state.counters["drop_ms"] = drops[drops.size() / 2];
}
BENCHMARK(BM_DragSelection)
    ->ArgsProduct({qen::bench::BenchSizes({500}, {20})})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

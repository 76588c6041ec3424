// The layout template editor under load, on the offscreen platform against a real store:
// - opening the editor (window built, area copied, canvas drawn by the layout renderer) on
//   a template whose records area holds n elements;
// - dragging a multi-selection of 100 elements: the time of one mouse-move step including
//   the canvas repaint (median and p95), which must stay under one 16 ms frame;
// - scrolling the canvas down an area of n elements: the repaint at each scroll step, with
//   the kept drawing and, for comparison, drawn anew at each step.
// QEN_BENCH_SMOKE=1 asks for small sizes.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/layout/layout_tables.h"
#include "app/layouteditor/area_form.h"
#include "app/layouteditor/editor_canvas.h"
#include "bench/bench_sizes.h"
#include "bench/bench_windows.h"
#include "store/include/vaultrin.h"

namespace {

// A fresh database with one template whose records area holds n text elements, ten in a
// row; the records area's id.
struct Database {
  QTemporaryDir dir;
  int32_t areaId = 0;
  explicit Database(int elements) {
    qen::bench::OpenNewDatabase(dir.filePath("bench.qen").toStdString());
    qen::Engine& e = qen::Eng();
    qen::InitLayoutTables(e);
    const int t = qen::CreateTemplateForForm(e.FormTable[1].id, "Bench");
    areaId = e.LayoutTemplates[static_cast<size_t>(t)].areaIds[0];
    qen::LayoutArea& area = e.LayoutAreas[static_cast<size_t>(*qen::FindAreaIndex(areaId))];
    for (int i = 0; i < elements; ++i) {
      qen::AddAreaElement(area, i);
      qen::LayoutElement& el = area.elements[static_cast<size_t>(i)];
      el.x = 100 + (i % 10) * 900;
      el.y = 100 + (i / 10) * 400;
      el.width = 850;
      el.height = 350;
      qen::ParSet(el.props, "text", "Element " + std::to_string(i));
    }
    area.elementCount = static_cast<int16_t>(elements);
    area.height = 200 + (elements / 10 + 1) * 400;
  }
  ~Database() { qen::Eng().CloseStoreFile(); }
};

using qen::bench::MillisSince;
using qen::bench::ReportLatencies;

void Mouse(QWidget* w, QEvent::Type type, QPoint at) {
  QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

void BM_OpenTemplate(benchmark::State& state) {
  Database db(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    qen::layouteditor::AreaForm window;
    window.resize(1100, 720);
    window.Start(db.areaId);
    window.show();
    window.Canvas()->repaint();
    QApplication::processEvents();
  }
}
BENCHMARK(BM_OpenTemplate)
    ->ArgsProduct({qen::bench::BenchSizes({500}, {30})})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_DragSelection(benchmark::State& state) {
  const int selected = static_cast<int>(state.range(0));
  Database db(500);
  qen::layouteditor::AreaForm window;
  window.resize(1100, 720);
  window.Start(db.areaId);
  window.show();
  QApplication::processEvents();
  qen::layouteditor::EditorModel& m = window.Model();
  std::vector<int> first;
  for (int i = 0; i < selected; ++i) first.push_back(i);
  qen::layouteditor::EditorCanvas* canvas = window.Canvas();
  std::vector<double> steps;
  for (auto _ : state) {
    m.SelectElements(first);
    window.Changed();
    const qen::layouteditor::Rect f = m.MultiFrame();
    const QPoint from = canvas->ToPixels(f.x + 200, f.y + 200);
    Mouse(canvas, QEvent::MouseButtonPress, from);
    for (int k = 1; k <= 40; ++k) {
      const auto start = std::chrono::steady_clock::now();
      Mouse(canvas, QEvent::MouseMove, from + QPoint(k, k));
      canvas->repaint();
      steps.push_back(MillisSince(start));
    }
    Mouse(canvas, QEvent::MouseButtonRelease, from);
  }
  ReportLatencies(state, steps);
}
BENCHMARK(BM_DragSelection)
    ->ArgsProduct({qen::bench::BenchSizes({100}, {10})})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Scrolling the canvas of an area of n elements, step by step (three scroll steps at a
// time) from the top of the page to the bottom: the repaint of each step, the worst step
// (when the view leaves the kept drawing), and with `redraw` 1 the same steps with the
// area drawn anew at every step, as it was before the drawing was kept.
void BM_ScrollRepaint(benchmark::State& state) {
  Database db(static_cast<int>(state.range(0)));
  const bool redraw = state.range(1) != 0;
  qen::layouteditor::AreaForm window;
  window.resize(1100, 720);
  window.Start(db.areaId);
  window.show();
  QApplication::processEvents();
  QScrollBar* bar = window.VerticalBar();
  std::vector<double> steps;
  for (auto _ : state) {
    for (int v = bar->minimum(); v <= bar->maximum(); v += 3) {
      const auto start = std::chrono::steady_clock::now();
      bar->setValue(v);
      if (redraw) window.Canvas()->Invalidate();
      window.Canvas()->repaint();
      steps.push_back(MillisSince(start));
    }
    bar->setValue(bar->minimum());
  }
  ReportLatencies(state, steps);
  if (!steps.empty()) state.counters["worst_ms"] = *std::max_element(steps.begin(), steps.end());
  state.counters["steps"] = static_cast<double>(steps.size());
}
BENCHMARK(BM_ScrollRepaint)
    ->ArgsProduct({qen::bench::BenchSizes({500}, {30}), {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

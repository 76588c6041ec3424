// The main window under load. FolderShown: the time from a folder click (frSetRoot) to
// the grid painted, for folders of 1,000, 100,000 and 1,000,000 records: only the ids go
// into the grid and only the visible rows are read, so the time should hardly grow with
// the count. The 1,000,000-record folder lists 100,000 real records ten times over (the
// rows read are the first screen's). TimersIdle: the CPU time the window's timers use
// over 10 s of idling with a database open, as a share of the wall time (goal: below 1 %
// of a core). StartUp: `quenmain -close` (start, main window shown, end) against a bare Qt
// Widgets program that shows a main window and ends, each as a whole process, run in turns
// so that both meet the same load; prints the medians of wall time, CPU time, minor page
// faults and peak resident memory side by side with ratio=program/bare. FirstFrame: from exec
// to the first painted frame of the mapped main window, the program with a database of 1,000
// guests open, the bare program with its window, each marking the moment itself
// (QEN_FIRST_FRAME_OUT), with the peak resident memory at that moment; QEN_BENCH_KEEP=<dir>
// keeps a copy of its database. Offscreen platform; QEN_BENCH_SMOKE=1 asks for small sizes.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "app/core/language_texts.h"
#include "app/core/settings.h"
#include "app/engine/field_changes.h"
#include "app/engine/engine.h"
#include "app/engine/record_operations.h"
#include "app/mainwindow/main_form.h"
#include "app/mainwindow/main_form_controls.h"
#include "app/mainwindow/startup.h"
#include "bench/child_process.h"
#include "bench/guest_records.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/record_grid.h"
#include "store/include/vaultrin.h"
#include "tools/qendb/generate.h"

namespace {

bool smoke() { return std::getenv("QEN_BENCH_SMOKE") != nullptr; }

struct Fixture {
  QTemporaryDir dir;
  std::unique_ptr<qen::MainForm> window;
  std::map<int, int32_t> folders;  // record count -> folder id
};

Fixture& fixture() {
  static Fixture* f = nullptr;
  if (f != nullptr) return *f;
  static int argc = 1;
  static char name[] = "mainwindow_bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  new QApplication(argc, argv);
  f = new Fixture;
  qen::SetProgramFolder(QStringLiteral(QEN_SOURCE_DIR "/"));
  qputenv("XDG_DATA_HOME", f->dir.filePath("data").toUtf8());
  qen::txtLoad(qen::GetProgramFolder() + "Texts/main_eng.txt", false);
  // No box may stop the benchmark: every question is answered with its default.
  static platform::dialogs::ScriptedAnswers quiet;

  const std::string path = f->dir.filePath("big.qen").toStdString();
  qen::Engine& e = qen::Eng();
  ffCreate(path.c_str());
  e.StoreOpen = true;
  qen::RegisterProgramHosts(nullptr);
  e.neCreateNewDatabase();
  e.NoDatabaseOpen = false;
  const int32_t formId = e.FormTable[1].id;
  const int32_t fieldId = e.FormTable[1].elements[0].id;
  const int real = smoke() ? 2'000 : 100'000;
  std::vector<int32_t> ids;
  ids.reserve(static_cast<size_t>(real));
  for (int i = 0; i < real; ++i) {
    qen::DbRecord r = qen::NewRecordElement(formId);
    qen::StoreFieldValue(r, fieldId, "Guest " + std::to_string(i));
    e.neWriteRecord(r);
    ids.push_back(r.id);
  }
  for (int count : {1'000, 100'000, 1'000'000}) {
    const int n = smoke() ? count / 100 : count;
    std::string folderName = "F" + std::to_string(count);
    const int32_t folder = qen::CreateFolder(qen::kTopFolderId, -1, 0, folderName);
    qen::RootRecord root;
    e.neReadRoot(folder, root);
    std::vector<int32_t>& listed = root.recordIds.Edit();
    listed.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) listed[static_cast<size_t>(i)] = ids[static_cast<size_t>(i % real)];
    e.neWriteRoot(folder, root);
    f->folders[count] = folder;
  }
  e.neSaveAll();
  e.CloseStoreFile();
  e.NoDatabaseOpen = true;
  f->window = std::make_unique<qen::MainForm>();
  qen::RegisterProgramHosts(f->window.get());
  f->window->resize(1100, 720);
  f->window->show();
  f->window->OpenDatabase(path);
  QApplication::processEvents();
  return *f;
}

// The median of one figure over the runs.
template <typename Get>
double Median(const std::vector<qen::bench::ChildRun>& runs, Get get) {
  std::vector<double> v;
  for (const qen::bench::ChildRun& r : runs) v.push_back(get(r));
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

void StartUp(benchmark::State& state) {
  QTemporaryDir home;  // the program's settings and data folder: a first start, made once
  const std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + home.filePath("config").toStdString(),
                                        "XDG_DATA_HOME=" + home.filePath("data").toStdString(),
                                        "XDG_RUNTIME_DIR=" + home.path().toStdString()};
  const std::vector<std::string> program = {QUENMAIN_EXE, "-close"}, bare = {BARE_WINDOW_EXE};
  qen::bench::RunChild(program, env, true);  // the first start makes the data folder
  const int runs = smoke() ? 2 : 21;
  std::vector<qen::bench::ChildRun> ours, theirs;
  for (auto _ : state) {
    for (int i = 0; i < runs; ++i) {
      ours.push_back(qen::bench::RunChild(program, env, true));
      theirs.push_back(qen::bench::RunChild(bare, env, true));
      if (!ours.back().ok || !theirs.back().ok) state.SkipWithError("a start failed");
    }
  }
  const auto line = [&](const char* what, const char* unit, auto get) {
    const double a = Median(ours, get), b = Median(theirs, get);
    std::printf("start-up %-28s quenmain=%9.1f%s bare=%9.1f%s ratio=%.2f\n", what, a, unit, b, unit, b > 0 ? a / b : 0.0);
    state.counters[std::string("quenmain_") + what] = a;
    state.counters[std::string("bare_") + what] = b;
  };
  line("wall_ms", "ms", [](const qen::bench::ChildRun& r) { return r.seconds * 1e3; });
  line("cpu_ms", "ms", [](const qen::bench::ChildRun& r) { return r.cpuSeconds * 1e3; });
  line("minor_faults", "  ", [](const qen::bench::ChildRun& r) { return static_cast<double>(r.minorFaults); });
  line("peak_mb", "MB", [](const qen::bench::ChildRun& r) { return r.peakMb; });
  std::fflush(stdout);
}
BENCHMARK(StartUp)->Unit(benchmark::kMillisecond)->Iterations(1);

// The moment the child marked (monotonic, ns) and its peak then (kB); false when it wrote none.
bool ReadFrameMark(const QString& path, long long& ns, long& kb) {
  std::FILE* f = std::fopen(path.toLocal8Bit().constData(), "r");
  if (f == nullptr) return false;
  const bool got = std::fscanf(f, "%lld %ld", &ns, &kb) == 2;
  std::fclose(f);
  return got;
}

void FirstFrame(benchmark::State& state) {
  QTemporaryDir home;
  const std::string db = home.filePath("guests.qen").toStdString();
  qen::SetProgramFolder(QStringLiteral(QEN_SOURCE_DIR "/"));
  {
    qendb::GenerateOptions options;
    options.records = 1000;
    options.fields = qen::bench::kGuestFields;
    options.fieldNames = qen::bench::GuestFieldNames();
    options.fieldTypes = qen::bench::GuestFieldTypes();
    options.value = qen::bench::GuestValue;
    if (!qendb::GenerateDatabase(db, options, nullptr)) {
      state.SkipWithError("the database could not be made");
      return;
    }
  }
  // QEN_BENCH_KEEP: a folder that takes a copy of the database, for profiling a start by hand.
  if (const char* keep = std::getenv("QEN_BENCH_KEEP"); keep != nullptr && *keep != 0)
    QFile::copy(QString::fromStdString(db), QDir(QString::fromLocal8Bit(keep)).filePath("guests.qen"));
  const QString mark = home.filePath("frame.txt");
  const std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + home.filePath("config").toStdString(),
                                        "XDG_DATA_HOME=" + home.filePath("data").toStdString(),
                                        "XDG_RUNTIME_DIR=" + home.path().toStdString(),
                                        "QEN_FIRST_FRAME_OUT=" + mark.toStdString()};
  const std::vector<std::string> program = {QUENMAIN_EXE, db}, bare = {BARE_WINDOW_EXE};
  qen::bench::RunChild({QUENMAIN_EXE, "-close"}, env, true);  // the first start makes the data folder
  const int runs = smoke() ? 2 : 21;
  std::vector<double> ourMs, bareMs, ourMb, bareMb;
  auto once = [&](const std::vector<std::string>& args, std::vector<double>& ms, std::vector<double>& mb) {
    QFile::remove(mark);
    const long long start = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count();
    const qen::bench::ChildRun run = qen::bench::RunChild(args, env, true);
    long long at = 0;
    long kb = 0;
    if (!run.ok || !ReadFrameMark(mark, at, kb)) return false;
    ms.push_back(static_cast<double>(at - start) / 1e6);
    mb.push_back(static_cast<double>(kb) / 1024.0);
    return true;
  };
  for (auto _ : state) {
    for (int i = 0; i < runs; ++i) {
      if (!once(program, ourMs, ourMb) || !once(bare, bareMs, bareMb)) {
        state.SkipWithError("a start painted no frame");
        return;
      }
    }
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  const double a = median(ourMs), b = median(bareMs), am = median(ourMb), bm = median(bareMb);
  std::printf("first frame, database of 1,000 open: quenmain=%8.1fms bare=%8.1fms ratio=%.2f peak=%.0f/%.0fMB (%.2f)\n", a, b,
              b > 0 ? a / b : 0.0, am, bm, bm > 0 ? am / bm : 0.0);
  std::fflush(stdout);
  state.counters["quenmain_ms"] = a;
  state.counters["bare_ms"] = b;
  state.counters["quenmain_peak_mb"] = am;
  state.counters["bare_peak_mb"] = bm;
}
BENCHMARK(FirstFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

void FolderShown(benchmark::State& state) {
  Fixture& f = fixture();
  const int32_t folder = f.folders[static_cast<int>(state.range(0))];
  const int32_t other = f.folders[1'000];
  qen::ui::RecordGrid& grid = *f.window->controls().MainGrid;
  for (auto _ : state) {
    state.PauseTiming();
    f.window->frSetRoot(other, 0, false);
    state.ResumeTiming();
    f.window->frSetRoot(folder, 0, false);
    grid.repaint();
  }
  state.counters["rows"] = grid.rowCount();
}
BENCHMARK(FolderShown)->Arg(1'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(5);

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void TimersIdle(benchmark::State& state) {
  Fixture& f = fixture();
  f.window->frSetRoot(f.folders[1'000], 0, false);
  const int ms = smoke() ? 300 : 10'000;
  // The folder's first painting and the status bar's idle text are done before the
  // measurement starts: what is measured is the window doing nothing.
  QEventLoop settle;
  QTimer::singleShot(smoke() ? 100 : 1'000, &settle, &QEventLoop::quit);
  settle.exec();
  double share = 0;
  for (auto _ : state) {
    const double cpu0 = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    // Idle as the program idles: in its event loop, woken only by its timers.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    share = (CpuSeconds() - cpu0) / (wall.elapsed() / 1000.0);
  }
  state.counters["cpu_percent_of_core"] = share * 100.0;
}
BENCHMARK(TimersIdle)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

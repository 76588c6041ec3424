// NewDatabaseToWorkView: the new-database wizard's Finish (copy the lodging template, open
// it in the main window, run its set-up function with the answers) until the main window
// shows the new database's folders. Offscreen platform; every box is answered by default.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

#include "app/core/language_texts.h"
#include "app/core/settings.h"
#include "app/engine/engine.h"
#include "app/mainwindow/main_form.h"
#include "app/mainwindow/main_form_controls.h"
#include "app/mainwindow/startup.h"
#include "app/wizards/new_database_wizard.h"
#include "app/wizards/wizard_hosts.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/tree_view.h"

namespace {

// Shared by the benchmark and main. The folder holds a small program folder and the databases the
// wizard makes; window stays null when the start-up fails.
struct Fixture {
  QTemporaryDir dir;
  std::unique_ptr<qen::MainForm> window;
};

// Built on the first call, whether that comes from the benchmark or from main; later calls return
// the same object.
Fixture& fixture() {
  static Fixture* f = nullptr;
  if (f != nullptr) return *f;
  // QApplication keeps references to argc and argv, so they are static and outlive this call.
  static int argc = 1;
  static char name[] = "wizards_bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  new QApplication(argc, argv);
  f = new Fixture;
  const QString program = f->dir.filePath("program") + "/";
  QDir().mkpath(program + "Texts");
  QDir().mkpath(program + "Quenmain");
  QFile::copy(QStringLiteral(QEN_SOURCE_DIR "/Texts/main_eng.txt"), program + "Texts/main_eng.txt");
  QDir().mkpath(program + "data");
  for (const QString& file : QDir(QStringLiteral(QEN_SOURCE_DIR "/data")).entryList(QDir::Files))
    QFile::copy(QStringLiteral(QEN_SOURCE_DIR "/data/") + file, program + "data/" + file);
  QFile::copy(QStringLiteral(QEN_TEMPLATE_DB), program + "Quenmain/empty.qen");
  qen::SetProgramFolder(program);
  // Qt's standard data location follows this variable, which keeps such files in the temporary
  // folder and out of the user's home.
  qputenv("XDG_DATA_HOME", f->dir.filePath("data").toUtf8());
  qen::txtLoad(program + "Texts/main_eng.txt", false);
  // Static, so that it goes on answering boxes in every later pass, not just during StartUp.
  static platform::dialogs::ScriptedAnswers quiet;
  qen::RegisterWizardWindowHosts();
  qen::StartUp({}, f->window);
  return *f;
}

void NewDatabaseToWorkView(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.window) {
    state.SkipWithError("the main window did not start");
    return;
  }
  qen::NewDatabaseWizard& wizard = qen::NewDatabaseWizard::Instance();
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Each pass gets a new file name (house0.qen, house1.qen and so on), set while the clock is
    // paused.
    wizard.FileText->setText(f.dir.filePath(QStringLiteral("house%1.qen").arg(n++)));
    state.ResumeTiming();
    const bool made = wizard.RunFinish();
    // Inside the timing, so that the events Finish left in the queue count towards the result.
    QCoreApplication::processEvents();
    if (!made || qen::Eng().NoDatabaseOpen || f.window->controls().MainList->NodeCount() == 0) {
      state.SkipWithError("the new database was not shown");
      break;
    }
  }
}
// The count is fixed because each pass creates a whole database. Setting QEN_BENCH_SMOKE to
// anything, even 0, selects 2 passes.
BENCHMARK(NewDatabaseToWorkView)->Unit(benchmark::kMillisecond)->Iterations(std::getenv("QEN_BENCH_SMOKE") ? 2 : 20);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The windows go while the application stands.
  qen::DropWizardWindows();
  // When a filter left the benchmark out, this call builds the fixture only for it to be closed
  // again.
  Fixture& f = fixture();
  if (f.window && !f.window->closed()) f.window->QueryUnload();
  // The fixture itself is never deleted, so the window has to be destroyed here.
  f.window.reset();
  return 0;
}

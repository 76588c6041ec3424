// The script editor at size:
//   OpenScript: the editor window set up on a script of 5,000 lines (blocks, loops,
//     comments and actions), its line list filled, then scrolled to every 100th line;
//   CheckScript: the structure check of the same lines;
//   StepThroughDebugger / PlainRun: a script of 2,000 variable lines run with the debugger
//     stopping before every line (its window set up on each stop, answered "run, stop at
//     the next"), against the same script run without stops; time per line.
// QEN_BENCH_SMOKE=1 asks for tiny sizes.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QTableWidget>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/core/language_texts.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/engine/engine.h"
#include "app/scripteditor/script_form.h"
#include "app/scripteditor/script_lines.h"
#include "app/scripts/action_catalog.h"
#include "app/scripts/action_runner.h"
#include "app/scripts/script_hosts.h"

namespace scripteditor_bench {

// Times the script editor's window, the structure check and script runs with and without debugger
// stops, all on generated scripts. Setup() comes first in each benchmark because it loads the
// texts and the action catalog, and the scripts are built before the timed loop. RunLines steers
// the interpreter through state shared by the process: a database property, the step mode and the
// debugger host. Smoke() accepts any value of the variable, even 0.
bool Smoke() { return std::getenv("QEN_BENCH_SMOKE") != nullptr; }

// The benchmark library may call a benchmark function several times while it settles the iteration
// count, so the flag keeps the loading and the new database to one time per process.
void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  qen::SetProgramFolder(QDir(QStringLiteral(QEN_SOURCE_DIR)).absolutePath() + "/");
  qen::txtLoad(qen::GetProgramFolder() + "Texts/main_eng.txt", false);
  qen::LoadActionCatalog(qen::GetProgramFolder().toStdString(), "none");
  qen::Eng().neCreateNewDatabase();
  qen::SHosts().sleep = [](int) {};
}

// Returns exactly n lines for any n from 0 up. Whole blocks of 8 come first and plain actions fill
// the rest, so no block is cut open: 5000 gives 625 blocks and no filler, 50 would give 6 blocks
// and 2 actions.
std::vector<qen::ScriptLine> BigScript(int n) {
  using namespace qen;
  std::vector<ScriptLine> lines;
  const std::string show = BuildActionString("show", {"Value [$x]"});
  while (static_cast<int>(lines.size()) + 8 <= n) {
    lines.push_back({kLineIf, "", ""});
    lines.push_back({kLineAction, show, ""});
    lines.push_back({kLineElse, "", ""});
    lines.push_back({kLineLoop, BuildActionString("for_int", {"i", "1", "3", "1"}), ""});
    lines.push_back({kLineAction, BuildActionString("var_strn", {"x", "[$i]"}), ""});
    lines.push_back({kLineLoopEnd, "", ""});
    lines.push_back({kLineEndIf, "", ""});
    // The line break is inside one entry, so this still counts as one script line and one row in
    // the editor.
    lines.push_back({kLineComment, "a note\r\nof two lines", ""});
  }
  while (static_cast<int>(lines.size()) < n) lines.push_back({kLineAction, show, ""});
  return lines;
}

std::string ScriptAction(const std::vector<qen::ScriptLine>& lines) {
  return qen::BuildActionString("script", {qen::BuildScriptText(static_cast<int32_t>(lines.size()), lines)});
}

void OpenScript(benchmark::State& state) {
  Setup();
  const int n = Smoke() ? 200 : 5000;
  const std::string script = ScriptAction(BigScript(n));
  // Constructed once outside the timed loop; each pass measures Init on the same window plus the
  // scrolling.
  qen::ScriptForm form;
  for (auto _ : state) {
    form.Init(script, std::string(), 0, std::string());
    // For 5000 lines this selects rows 0, 100 and so on to 4900, 50 selections in a pass.
    for (int row = 0; row < form.sLineList->rowCount(); row += 100) form.SelectScriptLine(row);
    if (form.sLineList->rowCount() != n) state.SkipWithError("rows missing");
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(OpenScript)->Unit(benchmark::kMillisecond);

void CheckScript(benchmark::State& state) {
  Setup();
  const int n = Smoke() ? 200 : 5000;
  const std::vector<qen::ScriptLine> lines = BigScript(n);
  for (auto _ : state) {
    auto fault = qen::CheckScriptLines(lines, n);
    benchmark::DoNotOptimize(fault);
    // BigScript closes each block and loop it opens, so a reported fault means the check itself
    // went wrong.
    if (fault) state.SkipWithError("the script is sound");
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(CheckScript)->Unit(benchmark::kMicrosecond);

void RunLines(benchmark::State& state, bool stepping) {
  Setup();
  const int n = Smoke() ? 50 : 2000;
  std::vector<qen::ScriptLine> lines;
  // Each line overwrites x with its own index, so x ends as n - 1 (1999 for 2000 lines) only if
  // the last line ran.
  for (int i = 0; i < n; ++i) lines.push_back({qen::kLineAction, qen::BuildActionString("var_strn", {"x", std::to_string(i)}), ""});
  const std::string script = ScriptAction(lines);
  // Written for both modes, because the property outlives this call and a plain run after a
  // stepping one would otherwise inherit "1".
  qen::ParSet(qen::Eng().HeadData.props, "script_debug_mode", stepping ? "1" : "0");
  int stops = 0;
  // Stands in for the user: it sets up the shared window, closes it with an answer and hands that
  // back, without waiting for input.
  qen::SHosts().runDebugger = [&stops](qen::VarStore&) {
    qen::ScriptForm& form = qen::SharedScriptForm();
    form.Init("debug", std::string(), 0, std::string());
    form.CloseDebugWnd(2);
    ++stops;
    return static_cast<int>(form.DebugResult);
  };
  for (auto _ : state) {
    // Reset in each pass, so that the check below counts the stops of one run only.
    stops = 0;
    qen::ScriptRun().ScriptStepMode = stepping;
    qen::VarStore vars;
    qen::DbRecord record;
    record.id = -1;
    bool stop = false;
    qen::RunActionStringFor(script, record, nullptr, vars, stop);
    qen::ScriptRun().ScriptStepMode = false;
    if (qen::GetVarValue(vars, "x", false, false, true) != std::to_string(n - 1)) state.SkipWithError("the last line did not run");
    if (stepping && stops < n) state.SkipWithError("the debugger did not stop on every line");
  }
  state.SetItemsProcessed(state.iterations() * n);
  // The host holds a reference to the local stops, so it must be cleared before this function
  // returns.
  qen::SHosts().runDebugger = nullptr;
}
void StepThroughDebugger(benchmark::State& state) { RunLines(state, true); }
void PlainRun(benchmark::State& state) { RunLines(state, false); }
BENCHMARK(StepThroughDebugger)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainRun)->Unit(benchmark::kMillisecond);

}  // namespace scripteditor_bench

int main(int argc, char** argv) {
  // Has to happen before QApplication is constructed, since Qt chooses its platform plugin there;
  // a value already set is kept.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

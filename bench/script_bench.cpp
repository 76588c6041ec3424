// Scripts and actions at size (formulas name a variable by its 13-digit key):
//   ScriptLoopArithmetic: a script whose loop runs 1,000,000 times, adding 1 to a
//     variable through a formula action each pass (time per iteration);
//   FormulaLoopArithmetic: the same arithmetic with the compiled formula evaluated
//     directly in a C++ loop, the floor under the interpreter;
//   ScopeSetField: a loop over 100,000 records of a database that sets a field of each
//     record and saves it (time per record).
// QEN_BENCH_SMOKE=1 asks for tiny sizes.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>

#include "app/commands/commands_window_hosts.h"
#include "app/commands/engine_commands.h"
#include "app/core/language_texts.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "app/formula/compiler.h"
#include "app/formula/evaluator.h"
#include "app/formula/function_table.h"
#include "app/formula/text_hashes.h"
#include "app/layout/layout_tables.h"
#include "app/scripts/action_catalog.h"
#include "app/scripts/action_runner.h"
#include "app/scripts/script_hosts.h"
#include "app/sheets/sheet_defaults.h"
#include "store/include/vaultrin.h"

namespace script_bench {

// Times formula evaluation and script loops against one database shared by the whole process, and
// checks results so that a wrong value is reported as an error. Each benchmark calls Db() first,
// because its constructor loads the texts, the function table and the action catalog and registers
// the hosts. The script or formula is then built outside the timed loop, and each pass starts with
// a fresh VarStore. Smoke() only tests that the variable exists, so QEN_BENCH_SMOKE=0 also selects
// the tiny sizes.
bool Smoke() { return std::getenv("QEN_BENCH_SMOKE") != nullptr; }

// Joins the decimal values of the bytes with colons: "V(" becomes "86:40", and empty text stays
// empty. Reading the bytes as unsigned char keeps those above 127 from turning negative.
std::string Codes(const std::string& text) {
  std::string out;
  for (unsigned char c : text) out += (out.empty() ? "" : ":") + std::to_string(c);
  return out;
}

// One database for the whole run, with the hosts a program registers.
struct Database {
  QTemporaryDir dir;
  int32_t folder = 0;
  // Serves both as the id of the element added to the form and in the reference ScopeSetField
  // builds, so the two must stay the same.
  int32_t field = 60;
  std::vector<int32_t> ids;
  Database() {
    qen::SetProgramFolder(QDir(QStringLiteral(QEN_SOURCE_DIR)).absolutePath() + "/");
    qen::txtLoad(qen::GetProgramFolder() + "Texts/main_eng.txt", false);
    qen::ccLoadFunctionTableFrom(QStringLiteral(QEN_SOURCE_DIR), QStringLiteral("eng"));
    qen::RegisterCommandsEngineHosts();
    qen::RegisterCommandsWindowHosts();
    qen::RegisterScriptsEngineHosts();
    qen::RegisterLayoutEngineHosts();
    qen::RegisterSheetsEngineHosts();
    qen::RegisterEngineFormulaHost();
    qen::LoadActionCatalog(qen::GetProgramFolder().toStdString(), "none");
    // Waits that go through this host return at once, so they add nothing to the measured times.
    qen::SHosts().sleep = [](int) {};
    qen::Engine& e = qen::Eng();
    const std::string path = dir.filePath("bench.qen").toStdString();
    // The file is created directly in the store, so the engine's open flags are set by hand before
    // neCreateNewDatabase runs.
    ffCreate(path.c_str());
    e.StoreOpen = true;
    e.NoDatabaseOpen = false;
    e.neCreateNewDatabase();
    e.HeadData.filePath = path;
    qen::FormElement el;
    el.id = field;
    el.kind = qen::kElText;
    el.name = "Counter";
    e.FormTable[1].elements.push_back(el);
    // The count is kept apart from the vector and has to be updated after every push_back.
    e.FormTable[1].elementCount = static_cast<int16_t>(e.FormTable[1].elements.size());
    std::string name = "Bench";
    folder = qen::CreateFolder(qen::kTopFolderId, -1, 0, name);
  }
  // Only adds what is missing: with 200 ids present, a call for 200 writes nothing. Ids are
  // collected in creation order, after each write.
  void EnsureRecords(int n) {
    qen::Engine& e = qen::Eng();
    while (static_cast<int>(ids.size()) < n) {
      qen::DbRecord r = qen::NewRecordElement(e.FormTable[1].id);
      r.folderId = folder;
      e.neWriteRecord(r);
      ids.push_back(r.id);
    }
  }
};

// Built on the first call and kept until the process exits, when QTemporaryDir removes the folder
// with the store file.
Database& Db() {
  static Database db;
  return db;
}

void ScriptLoopArithmetic(benchmark::State& state) {
  Db();
  const int n = Smoke() ? 1000 : 1000000;
  // The target variable is named plainly, while inside the formula it appears by its hash; the
  // formula text itself travels as byte codes.
  const std::string body = qen::BuildActionString("var_mathn", {"acc", Codes("V(" + qen::ccHashText13("acc") + ")+1")});
  std::vector<qen::ScriptLine> lines = {
      {qen::kLineLoop, qen::BuildActionString("for_int", {"i", "1", std::to_string(n), "1"}), ""},
      {qen::kLineAction, body, ""},
      {qen::kLineLoopEnd, "", ""}};
  const std::string script = qen::BuildActionString("script", {qen::BuildScriptText(3, lines)});
  for (auto _ : state) {
    qen::VarStore vars;
    // Starting from 0 in each pass makes the expected end value exactly n.
    qen::SetVarValue(vars, "acc", "0", false);
    qen::DbRecord record;
    record.id = -1;
    bool stop = false;
    qen::RunActionStringFor(script, record, nullptr, vars, stop);
    // The comparison is of text, so a sum formatted in another way, such as with decimals, would
    // also count as wrong.
    if (qen::GetVarValue(vars, "acc", false, false, true) != std::to_string(n)) state.SkipWithError(("wrong sum " + qen::GetVarValue(vars, "acc", false, false, true)).c_str());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(ScriptLoopArithmetic)->Unit(benchmark::kMillisecond)->Iterations(1);

void FormulaLoopArithmetic(benchmark::State& state) {
  Db();
  const int n = Smoke() ? 1000 : 1000000;
  qen::CompiledFormula formula;
  // Compiled once before timing, so the loop pays for evaluation and for storing the result, not
  // for parsing.
  qen::ccCompile("V(" + qen::ccHashText13("acc") + ")+1", formula);
  for (auto _ : state) {
    qen::VarStore vars;
    qen::SetVarValue(vars, "acc", "0", false);
    const qen::FormulaRecord record{-1, 0, 0, nullptr};
    for (int i = 0; i < n; ++i)
      qen::SetVarValue(vars, "acc", qen::ccEvalForRecord(record, -1, formula, &vars), false);
    if (qen::GetVarValue(vars, "acc", false, false, true) != std::to_string(n)) state.SkipWithError(("wrong sum " + qen::GetVarValue(vars, "acc", false, false, true)).c_str());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(FormulaLoopArithmetic)->Unit(benchmark::kMillisecond)->Iterations(1);

void ScopeSetField(benchmark::State& state) {
  Database& db = Db();
  const int n = Smoke() ? 200 : 100000;
  db.EnsureRecords(n);
  qen::Engine& e = qen::Eng();
  std::string list;
  // Gives "id id id" with no leading space; the script receives it through the variable named in
  // for_recs.
  for (int i = 0; i < n; ++i) list += (i ? " " : "") + std::to_string(db.ids[static_cast<size_t>(i)]);
  const std::string ref = std::to_string(db.field) + " " + std::to_string(e.FormTable[1].id);
  std::vector<qen::ScriptLine> lines = {
      {qen::kLineLoop, qen::BuildActionString("for_recs", {"ids"}), ""},
      {qen::kLineAction, qen::BuildActionString("textformula", {ref, "done"}), ""},
      {qen::kLineLoopEnd, "", ""}};
  const std::string script = qen::BuildActionString("script", {qen::BuildScriptText(3, lines)});
  for (auto _ : state) {
    qen::VarStore vars;
    qen::SetVarValue(vars, "ids", list, false);
    qen::DbRecord record;
    record.id = -1;
    bool stop = false;
    qen::RunActionStringFor(script, record, nullptr, vars, stop);
  }
  // Read back after timing. Only the last record of the list is checked, which shows that the loop
  // reached its end.
  qen::DbRecord last;
  e.neLoadYqRec(db.ids[static_cast<size_t>(n - 1)], last, true);
  if (qen::GetRecordField(last, db.field) != "done") state.SkipWithError("field not set");
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(ScopeSetField)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace script_bench

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// The folder and record picker over a folder of 100,000 records (1,000 under
// QEN_BENCH_SMOKE=1), in a database made by the engine: the time from the request until
// the picker is shown with its visible rows filled and painted, and the time of a search
// whose stored query finds 1 % of the records. Runs on the offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/commands/commands_window_hosts.h"
#include "app/commands/engine_commands.h"
#include "app/commands/folder_picker.h"
#include "app/core/language_texts.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/engine/field_changes.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/record_grid.h"
#include "store/include/vaultrin.h"

namespace {

// Both benchmarks drive the picker dialog through a scripted answer: PickRecord opens it, and the
// script's callback receives the dialog, works it and clicks cancel so that the call can return.
// They share one database, built on the first call of db() and kept for the rest of the process,
// so its cost stays outside the timed loops and is paid once however often the benchmark library
// calls them again. The first benchmark times whole openings; the second times repeated searches
// inside a single opening.
bool smoke() { return std::getenv("QEN_BENCH_SMOKE") != nullptr; }
int recordCount() { return smoke() ? 1'000 : 100'000; }

struct Database {
  QTemporaryDir dir;
  int32_t folder = 0;
  int32_t formId = 0;
  int32_t queryId = 4242;
};

Database& db() {
  static Database* d = [] {
    auto* d = new Database;
    using namespace qen;
    SetProgramFolder(QDir(QStringLiteral(QEN_SOURCE_DIR)).absolutePath() + "/");
    // The path is built from GetProgramFolder(), so the program folder has to be set first.
    txtLoad(GetProgramFolder() + "Texts/main_eng.txt", false);
    RegisterCommandsEngineHosts();
    RegisterCommandsWindowHosts();
    Engine& e = Eng();
    const std::string path = d->dir.filePath("bench.qen").toStdString();
    ffCreate(path.c_str());
    // The store file exists by now; the two flags mark it as open before neCreateNewDatabase fills
    // it.
    e.StoreOpen = true;
    e.NoDatabaseOpen = false;
    e.neCreateNewDatabase();
    e.CurrentUserIndex = -1;
    UserForm& form = e.FormTable[1];
    FormElement name;
    // The id 5 ties the form together: mainFieldId, StoreFieldValue and the rule's fieldId below
    // must all use the same number.
    name.id = 5;
    name.kind = kElText;
    ParSet(name.props, "ttype", "0");
    form.elements = {name};
    form.elementCount = 1;
    form.mainFieldId = 5;
    d->formId = form.id;
    std::string folderName = "Guests";
    d->folder = CreateFolder(kTopFolderId, -1, 0, folderName);
    RootRecord f;
    e.neReadRoot(d->folder, f);
    f.id = d->folder;
    const int n = recordCount();
    for (int i = 0; i < n; ++i) {
      DbRecord r = NewRecordElement(d->formId);
      r.folderId = d->folder;
      // Every hundredth name, starting at i = 0, is "regular": 1,000 of 100,000 records, or 10 of
      // 1,000 in a smoke run. BM_SearchOnePercent types this word.
      StoreFieldValue(r, 5, i % 100 == 0 ? "regular" : "guest " + std::to_string(i));
      e.neWriteRecord(r);
      // The ids are gathered in f and the folder's list is written once after the loop, not once
      // per record.
      f.recordIds.push_back(r.id);
    }
    e.neWriteRoot(d->folder, f);
    e.RootCacheIndex.Set(d->folder, -1);
    const int32_t ruleSet = AddRuleSet(d->formId);
    RuleSet& rs = e.RuleSets[static_cast<size_t>(FindRuleSetIndex(ruleSet))];
    Rule byName;
    byName.fieldId = 5;
    byName.op = 3;
    byName.operand = "0[?Name]";
    // Index 0 holds an empty rule and the real one sits at index 1, so the count is 2.
    rs.rules = {Rule{}, byName};
    rs.ruleCount = 2;
    std::string props;
    ParSet(props, "folder", std::to_string(d->folder));
    // The old count is the index of the new query, so an element must already exist there; raising
    // the count afterwards takes the query in. searchOptions() passes its id on to the picker.
    e.HeadData.queries[static_cast<size_t>(e.HeadData.queryCount)] = QueryDef{"By name", false, d->formId, ruleSet, d->queryId, props};
    ++e.HeadData.queryCount;
    return d;
  }();
  return *d;
}

std::string searchOptions() {
  std::string options;
  qen::ParSet(options, "inputrec_allowquery", "1");
  qen::ParSet(options, "inputrec_query_id", std::to_string(db().queryId));
  return options;
}

// An iteration is timed as a whole, from making the script to the return of PickRecord after the
// cancel.
void BM_ShowRecordPicker(benchmark::State& state) {
  Database& d = db();
  int rows = 0;
  for (auto _ : state) {
    platform::dialogs::ScriptedAnswers script;
    script.Add(platform::dialogs::Answer::Modal(2, [&rows](QDialog& dialog) {
      dialog.show();
      QCoreApplication::processEvents();
      // The cast is unchecked and relies on PickRecord opening a SelectRootForm.
      auto& picker = static_cast<qen::SelectRootForm&>(dialog);
      rows = picker.RecordList->rowCount();
      dialog.hide();
      picker.CancelButt->click();
    }));
    benchmark::DoNotOptimize(qen::PickRecord(0, d.formId, "", d.folder, false, false, std::string()));
  }
  state.counters["rows"] = rows;
}
BENCHMARK(BM_ShowRecordPicker)->Unit(benchmark::kMillisecond);

// The timing loop runs inside the callback, while the picker is already open, so opening and
// closing it are not part of the measured time.
void BM_SearchOnePercent(benchmark::State& state) {
  Database& d = db();
  int found = 0;
  platform::dialogs::ScriptedAnswers script;
  script.Add(platform::dialogs::Answer::Modal(2, [&](QDialog& dialog) {
    auto& picker = static_cast<qen::SelectRootForm&>(dialog);
    dialog.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
      picker.QueryText->setText(QStringLiteral("regular"));
      // The handler is called directly, so no key event has to be simulated.
      picker.QueryText_Enter();
      QCoreApplication::processEvents();
      found = picker.RecordList->rowCount();
    }
    dialog.hide();
    picker.CancelButt->click();
  }));
  qen::PickRecord(0, d.formId, "", d.folder, false, false, searchOptions());
  state.counters["found"] = found;
}
BENCHMARK(BM_SearchOnePercent)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform plugin when QApplication is constructed, so the variable must be set
  // before that.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// The import page of the wizard window against the command-line import: a source of N
// records of three fields in K folders (as qendb generate makes them) imported whole into
// a new empty database, once through the page (source chosen, "More..." > the whole
// database, Finish, every box answered by script) and once by `qendb import-db` in its own
// process (which also opens and closes the files). Prints both times and their ratio.
// Default N = 100,000 in 100 folders; QEN_BENCH_SMOKE=1 runs 2,000 in 10.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QProcess>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "bench/bench_sizes.h"
#include "app/commands/commands_window_hosts.h"
#include "app/commands/engine_commands.h"
#include "app/commands/launchers.h"
#include "app/commands/list_picker.h"
#include "app/core/language_texts.h"
#include "app/core/settings.h"
#include "app/engine/engine.h"
#include "app/importexport/import_database.h"
#include "app/importexport/import_restore.h"
#include "app/importexport/import_state.h"
#include "app/layout/layout_tables.h"
#include "app/scripts/action_catalog.h"
#include "app/scripts/action_text.h"
#include "app/sheets/sheet_defaults.h"
#include "app/wizards/wizard_form.h"
#include "app/wizards/wizard_hosts.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/tree_view.h"
#include "store/include/vaultrin.h"
#include "tools/qendb/generate.h"
#include "bench/bench_timing.h"

namespace {

using platform::dialogs::Answer;

using qen::bench::Seconds;

void Check(bool ok, const char* what) { qen::bench::CheckOrEnd("wizard_import_bench", ok, what); }

// Runs the tool in its own process and waits for as long as it takes (-1 means no time limit). A
// tool that could not start, crashed or returned a code other than 0 gives false. Its error output
// goes straight to this program's; its standard output is captured and not shown.
bool RunQendb(const QStringList& args) {
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.start(QStringLiteral(QEN_QENDB), QStringList{"--program-folder", QEN_SOURCE_DIR} + args);
  return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Both imports read the same generated source, each into its own new target, so only the way of
// importing differs. Making the source and the two empty targets stays outside the timed parts.
void Run(int64_t records, int32_t folders, const std::filesystem::path& dir) {
  const std::string source = (dir / "source.qen").string();
  const std::string byTool = (dir / "tool.qen").string();
  const std::string byPage = (dir / "page.qen").string();
  qendb::GenerateOptions options;
  options.records = records;
  options.folders = folders;
  Check(qendb::GenerateDatabase(source, options, nullptr), "making the source");

  Check(RunQendb({"create", QString::fromStdString(byTool)}), "qendb create");
  bool toolDone = false;
  const double toolSeconds =
      Seconds([&] { toolDone = RunQendb({"import-db", QString::fromStdString(byTool), QString::fromStdString(source)}); });
  Check(toolDone, "qendb import-db");

  Check(RunQendb({"create", QString::fromStdString(byPage)}), "qendb create");
  qen::Engine& e = qen::Eng();
  // The page imports into the database that is open in the engine, so the target is opened before
  // the clock starts.
  e.neLoadDB(byPage, true);
  Check(!e.NoDatabaseOpen, "opening the target");
  platform::dialogs::ScriptedAnswers answers;
  qen::ImportAsksQuestions() = false;
  size_t imported = 0;
  // ShowWizard below does not return until the dialog ends, so the page is worked from this
  // handler, which must be queued first. Inside it, the answers for each box are queued just
  // before the click that brings the box up.
  answers.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    // A cast to a reference throws when another dialog came up, so the script cannot go on in the
    // wrong window.
    auto& w = dynamic_cast<qen::WizardForm&>(d);
    answers.Add(Answer::Text(QString::fromStdString(source))).Add(Answer::Press(platform::dialogs::kNo));
    w.ImportButt[0]->click();
    answers.Add(Answer::Modal(QDialog::Accepted, [](QDialog& picker) {
      dynamic_cast<qen::SelectFieldForm&>(picker).lv1->setSelectedKey("ffff6");
    }));
    answers.Add(Answer::Press(platform::dialogs::kYes));
    w.ImportButt[8]->click();
    // Read while the wizard is still up, once the whole-database choice has filled the pairs and
    // before Finish; the check after the timing compares it with the generated count.
    imported = qen::TheImport().records.pairs.size();
    w.FinButt->click();
  }));
  bool pageDone = false;
  // The time covers the whole call: opening the window, the scripted choices and the import
  // itself.
  const double pageSeconds = Seconds([&] { pageDone = qen::ShowWizard(14, "", ""); });
  Check(pageDone, "the import page");
  Check(imported == static_cast<size_t>(records), "importing every record through the page");
  // Closed here because main deletes the folder that holds page.qen as soon as the last size is
  // done, or before the next one.
  e.CloseStoreFile();
  // A ratio above 1 means the page was slower: 3 s against 2 s prints 1.50. The lower bound of
  // 1e-6 keeps the division finite.
  std::printf("import of %lld records in %d folders: page %.2f s, qendb import-db %.2f s, ratio %.2f\n",
              static_cast<long long>(records), folders, pageSeconds, toolSeconds, pageSeconds / std::max(toolSeconds, 1e-6));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // Must be set before QApplication is constructed, which reads it to choose the platform plugin.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);  // accepts the usual flags; the phases are timed here
  const bool smoke = qen::bench::SmokeRun();
  const std::vector<int64_t> sizes = qen::bench::BenchSizes({100000}, {2000});
  // On average 1,000 records per folder in the full run (100,000 in 100) and 200 in the smoke run
  // (2,000 in 10).
  const int32_t folders = smoke ? 10 : 100;
  qen::SetProgramFolder(QString::fromUtf8(QEN_SOURCE_DIR "/"));
  qen::txtLoad(QString::fromUtf8(QEN_SOURCE_DIR "/Texts/main_eng.txt"), false);
  qen::RegisterCommandsEngineHosts();
  qen::RegisterCommandsWindowHosts();
  qen::RegisterScriptsEngineHosts();
  qen::RegisterLayoutEngineHosts();
  qen::RegisterSheetsEngineHosts();
  qen::RegisterImportRestoreHooks();
  qen::RegisterWizardWindowHosts();
  Check(qen::LoadActionCatalog(QEN_SOURCE_DIR "/", "none"), "the action catalogue");
  std::filesystem::path dir = std::getenv("QEN_BENCH_DIR") ? std::getenv("QEN_BENCH_DIR")
                                                           : std::filesystem::temp_directory_path().string();
  // The process id keeps runs started side by side apart; each deletes its folder whole.
  dir /= "qen_wizard_import_bench_" + std::to_string(::getpid());
  for (int64_t n : sizes) {
    // Run uses the same three file names for every size, so each size starts in an empty folder.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    Run(n, folders, dir);
  }
  std::filesystem::remove_all(dir);
  // Has to come before main returns, since app is destroyed there and widgets must not outlive it.
  qen::DropWizardWindows();
  return 0;
}

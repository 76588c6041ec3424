// Text output and external tables at size: 100,000 records of 10 fields exported to a CSV
// table (the table writer that `qendb export-table` and the import/export dialog run),
// to one HTML file and to one OpenDocument text through a template, and the CSV imported
// back into records (the road of `qendb import-table`);
// beside the sqlite3 command-line tool exporting the same rows with ".mode csv" and
// reading them with ".import". Prints rows per second and the ratios to the tool.
// QEN_BENCH_SMOKE=1 asks for 1,000 records. Each line: ours, the tool's, ratio= and how
// far resident memory rose during our step.
// The last lines are whole processes as a user runs them from a shell, a fresh one each
// side: `qendb export-table` of the folder into a CSV file of a header row against the
// tool's ".mode csv" and ".output" of the same rows, and `qendb import-table` of that file
// into a new database against the tool's ".import --csv" into a new one; wall time and the
// peak memory of each process.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>

#include "app/commands/commands_window_hosts.h"
#include "app/commands/engine_commands.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "platform/codepage/codepage.h"
#include "app/formula/function_table.h"
#include "app/importexport/import_hosts.h"
#include "app/importexport/table_external.h"
#include "app/importexport/table_transfer.h"
#include "app/importexport/textout_run.h"
#include "app/importexport/textout_templates.h"
#include "app/layout/layout_tables.h"
#include "app/scripts/action_families.h"
#include "app/scripts/action_text.h"
#include "app/sheets/sheet_defaults.h"
#include "platform/dialogs/dialogs.h"
#include "store/include/vaultrin.h"
#include "bench/child_process.h"
#include "bench/peak_memory.h"

namespace {

constexpr int kFields = 10;

bool Smoke() { return std::getenv("QEN_BENCH_SMOKE") != nullptr; }
// QEN_BENCH_RECORDS=1000000 runs the larger size.
int32_t Records() {
  if (const char* n = std::getenv("QEN_BENCH_RECORDS"); n && std::atoi(n) > 0) return std::atoi(n);
  return Smoke() ? 1000 : 100000;
}

QApplication& App() {
  static int argc = 1;
  static char name[] = "importexport_bench";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

std::map<std::string, double>& Seconds() {
  static std::map<std::string, double> s;
  return s;
}

// How far resident memory rose during each of our steps, in MB.
std::map<std::string, double>& GrowthMb() {
  static std::map<std::string, double> g;
  return g;
}

// The peak memory of each whole process, in MB.
std::map<std::string, double>& ProcessMb() {
  static std::map<std::string, double> m;
  return m;
}

std::string Value(int32_t r, int f) {
  if (f == 1) return std::to_string(r % 9973);
  return "v" + std::to_string(r) + "_" + std::to_string(f) + (f == 3 ? " \x80, \"q\"" : "");
}

struct Fixture {
  QTemporaryDir dir;
  std::string csv, sqliteDb, html;
  std::vector<int32_t> map;
  bool ready = false;
  int32_t importFolder = 0;  // of the new database the processes import into

  std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }

  // The form of ten text fields (the second holds numbers); the map of its fields.
  void AddForm(std::string& row, std::string& header) {
    qen::UserForm& f = qen::Eng().FormTable[1];
    f.id = 1;
    f.elements.clear();
    map.clear();
    for (int k = 0; k < kFields; ++k) {
      qen::FormElement el;
      el.id = 10 + k;
      el.kind = qen::kElText;
      el.name = "F" + std::to_string(k);
      qen::ParSet(el.props, "ttype", k == 1 ? "5" : "0");
      f.elements.push_back(el);
      map.push_back(el.id);
      row += "<td>[" + el.name + "]</td>";
      header += (k ? "," : "") + el.name;
    }
    f.elementCount = static_cast<int16_t>(f.elements.size());
    qen::Eng().HeadData.formCount = 1;
  }

  // The database of the records written and closed, and a new one of the same form with no
  // record, for the whole processes.
  void CloseForProcesses() {
    qen::Engine& e = qen::Eng();
    if (!e.StoreOpen) return;
    e.neSaveAll();
    e.CloseStoreFile();
    e.ResetTables();
    const std::string empty = Path("empty.qen");
    ffCreate(empty.c_str());
    e.StoreOpen = true;
    e.neCreateNewDatabase();
    std::string row, header;
    AddForm(row, header);
    std::string name = "import";
    importFolder = qen::CreateFolder(qen::kTopFolderId, -1, 0, name);
    e.neSaveAll();
    e.CloseStoreFile();
    e.ResetTables();
  }

  Fixture() {
    App();
    static platform::dialogs::ScriptedAnswers quiet;
    qen::SetProgramFolder(QString::fromStdString(std::string(QEN_SOURCE_ROOT) + "/"));
    qen::ccLoadFunctionTable();
    qen::RegisterEngineFormulaHost();
    qen::RegisterCommandsEngineHosts();
    qen::RegisterCommandsWindowHosts();
    qen::RegisterImportExportHosts();  // the text output's entries and the script actions'
    qen::TOHosts().openDocument = [](const std::string&) { return true; };
    qen::Hosts().setProgress = nullptr;
    qen::Engine& e = qen::Eng();
    e.CloseStoreFile();
    e.ResetTables();
    const std::string path = Path("bench.qen");
    ffCreate(path.c_str());
    // The rows are laid down without flushing each to the device; the timed steps run
    // with the program's own setting.
    const int32_t off = 0, full = 2;
    ffSetSyncMode(&off);
    e.StoreOpen = true;
    e.NoDatabaseOpen = false;
    e.CurrentUserIndex = -1;
    e.neCreateNewDatabase();
    std::string head = "<html><body><table>\r\n", row = "<tr>", header;
    AddForm(row, header);
    qen::UserForm& f = e.FormTable[1];
    qen::AddFormTextTemplate(0, qen::kTextOutHtml);
    qen::FormTextTemplate& t = f.textTemplates[0];
    t.areas[0] = head;
    t.areas[1] = row + "</tr>\r\n";
    t.areas[2] = "</table></body></html>";
    qen::ParSet(t.props, "noopen", "1");
    qen::RootRecord folder;
    e.neReadRoot(qen::kTopFolderId, folder);
    sqliteDb = Path("rows.db");
    sqlite3* db = nullptr;
    sqlite3_open(sqliteDb.c_str(), &db);
    std::string create = "CREATE TABLE t (";
    for (int k = 0; k < kFields; ++k) create += (k ? ", F" : "F") + std::to_string(k) + " TEXT";
    sqlite3_exec(db, (create + "); BEGIN;").c_str(), nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?,?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr);
    const platform::codepage::CodePage& page = platform::codepage::Current();
    // The records are stored in batches, as an import stores them.
    std::vector<qen::DbRecord> batch;
    const auto store = [&] {
      if (!e.neCreateRecordElements(batch)) std::cerr << "records could not be stored\n";
      for (const qen::DbRecord& rec : batch) folder.recordIds.push_back(rec.id);
      batch.clear();
    };
    for (int32_t r = 0; r < Records(); ++r) {
      qen::DbRecord rec;
      qen::Engine::neInitRecord(rec);
      rec.formId = 1;
      sqlite3_reset(insert);
      for (int k = 0; k < kFields; ++k) {
        rec.fieldIds.push_back(10 + k);
        rec.values.push_back(Value(r, k));
        const std::string utf8 = page.ToUtf8(rec.values.back());
        sqlite3_bind_text(insert, k + 1, utf8.c_str(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
      }
      sqlite3_step(insert);
      batch.push_back(std::move(rec));
      if (batch.size() == 10000) store();
    }
    store();
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    e.neWriteRoot(qen::kTopFolderId, folder);
    ffSetSyncMode(&full);
    e.RootCache.clear();
    e.RootCacheIndex.Clear();
    csv = Path("rows.csv");
    html = Path("rows.html");
    ready = std::system("sqlite3 -version > /dev/null 2>&1") == 0;
    if (!ready) std::cerr << "sqlite3 command-line tool not found; its side is skipped\n";
    header_ = header;
  }
  std::string header_;

  void FreshCsv() { FreshCsv(csv); }
  void FreshCsv(const std::string& path) {
    QFile f(QString::fromStdString(path));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write((header_ + "\r\n").c_str());
  }
};

Fixture& F() {
  static Fixture f;
  return f;
}

// Memory freed by earlier steps (the fixture, another export) goes back to the system first,
// so a step that takes memory again shows it as growth instead of reusing the freed heap.
void ResetPeak() {
  malloc_trim(0);
  qen::bench::ResetPeakMemory();
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Note(benchmark::State& state, const char* name, double seconds) {
  Seconds()[name] = seconds;
  GrowthMb()[name] = qen::bench::PeakGrowthMb();
  state.counters["peak_growth_mb"] = GrowthMb()[name];
  state.counters["rows_per_s"] = Records() / seconds;
  state.SetIterationTime(seconds);
}

void BM_ExportCsv(benchmark::State& state) {
  Fixture& f = F();
  for (auto _ : state) {
    f.FreshCsv();
    std::string error;
    auto db = qen::OpenExternalDatabase(f.csv, false, error);
    if (!db || db->Tables().empty()) {
      std::string why = "the CSV table could not be opened: ";
      why += error;
      state.SkipWithError(why.c_str());
      break;
    }
    qen::TableTransfer t;
    t.db = db.get();
    t.table = db->Tables()[0];
    t.fieldMap = f.map;
    t.where = std::to_string(qen::kTopFolderId);
    qen::TransferReport report;
    ResetPeak();
    const double start = Now();
    qen::RunExternalTableExport(t, report);
    Note(state, "csv export", Now() - start);
    if (report.count != Records()) state.SkipWithError("not every record was written");
  }
}

void BM_ExportHtml(benchmark::State& state) {
  Fixture& f = F();
  for (auto _ : state) {
    qen::Engine& e = qen::Eng();
    ResetPeak();
    const double start = Now();
    // The folder's records, its list read as the run goes.
    qen::TextOutRecordSource records;
    records.folderId = qen::kTopFolderId;
    records.formId = e.FormTable[1].id;
    qen::FormTextTemplate t = e.FormTable[1].textTemplates[0];
    const qen::TextOutResult result = qen::RunFormTextTemplateFrom(f.html, records, t, nullptr, false);
    Note(state, "html export", Now() - start);
    if (!result.ok) state.SkipWithError(result.error.c_str());
    else if (result.records != Records()) state.SkipWithError("not every record was written");
  }
}

// The same records as an OpenDocument text, a paragraph per record.
void BM_ExportDocument(benchmark::State& state) {
  Fixture& f = F();
  for (auto _ : state) {
    qen::Engine& e = qen::Eng();
    qen::FormTextTemplate t = e.FormTable[1].textTemplates[0];
    qen::SetTemplateKind(t, qen::kTextOutDocument);
    t.areas[0] = "<B>Records</B><P>";
    std::string row;
    for (int k = 0; k < kFields; ++k) row += (k ? " [F" : "[F") + std::to_string(k) + "]";
    t.areas[1] = row + "<P>";
    t.areas[2] = "<PAGEBREAK>End</PAGEBREAK>";
    ResetPeak();
    const double start = Now();
    qen::TextOutRecordSource records;
    records.folderId = qen::kTopFolderId;
    records.formId = e.FormTable[1].id;
    const qen::TextOutResult result = qen::RunFormTextTemplateFrom(f.Path("rows.txt"), records, t, nullptr, false);
    Note(state, "odt export", Now() - start);
    if (!result.ok) state.SkipWithError(result.error.c_str());
    else if (result.records != Records()) state.SkipWithError("not every record was written");
  }
}

// The same HTML through the script action that exports the folder shown: the folder's list
// is shown (held, as the main window holds it) before the step; the step walks the folder.
void BM_ScriptExportHtml(benchmark::State& state) {
  Fixture& f = F();
  for (auto _ : state) {
    qen::Engine& e = qen::Eng();
    e.neLoadRoot(qen::kTopFolderId, e.RootNow, false, true);
    qen::ParSet(e.HeadData.props, "filesystem_act_allow" + std::to_string(qen::ComputerNumber()), "1");
    const std::string ref = std::to_string(e.FormTable[1].id) + "*" + std::to_string(e.FormTable[1].textTemplates[0].id);
    const std::string out = f.Path("script.html");
    ResetPeak();
    const double start = Now();
    qen::ExecuteAction("exportto", {ref, "2", out});
    Note(state, "script html", Now() - start);
    e.RootNow = qen::RootRecord{};
    QFile written(QString::fromStdString(out));
    if (!written.exists() || written.size() <= static_cast<qint64>(Records()) * 20)
      state.SkipWithError("the script's export was not written whole");
  }
}

void BM_ImportCsv(benchmark::State& state) {
  Fixture& f = F();
  for (auto _ : state) {
    std::string name = "import";
    const int32_t folder = qen::CreateFolder(qen::kTopFolderId, -1, 0, name);
    std::string error;
    auto db = qen::OpenExternalDatabase(f.csv, false, error);
    if (!db || db->Tables().empty()) {
      std::string why = "the CSV table could not be opened: ";
      why += error;
      state.SkipWithError(why.c_str());
      break;
    }
    qen::TableTransfer t;
    t.db = db.get();
    t.table = db->Tables()[0];
    t.fieldMap = f.map;
    t.where = std::to_string(folder);
    qen::TransferReport report;
    ResetPeak();
    const double start = Now();
    qen::RunExternalTableImport(t, report);
    Note(state, "csv import", Now() - start);
    if (report.count != Records()) state.SkipWithError("not every row was imported");
  }
}

void BM_Sqlite3CliExportCsv(benchmark::State& state) {
  Fixture& f = F();
  for (auto _ : state) {
    if (!f.ready) {
      state.SkipWithError("no sqlite3 tool");
      break;
    }
    const std::string cmd = "sqlite3 '" + f.sqliteDb + "' '.headers on' '.mode csv' '.once " + f.Path("cli.csv") +
                            "' 'SELECT * FROM t'";
    const double start = Now();
    const int rc = std::system(cmd.c_str());
    Note(state, "sqlite3 csv export", Now() - start);
    if (rc != 0) state.SkipWithError("sqlite3 failed");
  }
}

void BM_Sqlite3CliImportCsv(benchmark::State& state) {
  Fixture& f = F();
  for (auto _ : state) {
    if (!f.ready) {
      state.SkipWithError("no sqlite3 tool");
      break;
    }
    std::remove(f.Path("cli_import.db").c_str());
    const std::string cmd = "sqlite3 '" + f.Path("cli_import.db") + "' '.import --csv " + f.csv + " t' > /dev/null";
    const double start = Now();
    const int rc = std::system(cmd.c_str());
    Note(state, "sqlite3 csv import", Now() - start);
    if (rc != 0) state.SkipWithError("sqlite3 failed");
  }
}

// Whole processes, a fresh one for each side and step: the export of the folder into a
// CSV file, then the import of that file into a new database.
void BM_ProcessesCsv(benchmark::State& state) {
  Fixture& f = F();
  for (auto _ : state) {
    if (!f.ready) {
      state.SkipWithError("no sqlite3 tool");
      break;
    }
    f.CloseForProcesses();
    const std::vector<std::string> qendb = {QENDB_EXE, "--program-folder", std::string(QEN_SOURCE_ROOT) + "/"};
    const std::string out = f.Path("process.csv"), cliOut = f.Path("process_cli.csv");
    f.FreshCsv(out);
    std::vector<std::string> args = qendb;
    for (const std::string& a : {std::string("export-table"), f.Path("bench.qen"), std::string("--folder"),
                                 std::to_string(qen::kTopFolderId), std::string("--form"), std::string("1"), out})
      args.push_back(a);
    const qen::bench::ChildRun ourExport = qen::bench::RunChild(args);
    const qen::bench::ChildRun theirExport = qen::bench::RunChild(
        {"sqlite3", f.sqliteDb, ".headers on", ".mode csv", ".output " + cliOut, "SELECT * FROM t"});
    if (!ourExport.ok || !theirExport.ok) {
      state.SkipWithError("an export process failed");
      break;
    }
    args = qendb;
    for (const std::string& a : {std::string("import-table"), f.Path("empty.qen"), std::string("--folder"),
                                 std::to_string(f.importFolder), std::string("--form"), std::string("1"), out})
      args.push_back(a);
    const qen::bench::ChildRun ourImport = qen::bench::RunChild(args);
    std::remove(f.Path("process_cli.db").c_str());
    const qen::bench::ChildRun theirImport =
        qen::bench::RunChild({"sqlite3", f.Path("process_cli.db"), ".import --csv " + out + " t"});
    if (!ourImport.ok || !theirImport.ok) {
      state.SkipWithError("an import process failed");
      break;
    }
    for (const auto& [name, run] : {std::pair<const char*, const qen::bench::ChildRun&>{"qendb export-table", ourExport},
                                    {"sqlite3 .mode csv", theirExport},
                                    {"qendb import-table", ourImport},
                                    {"sqlite3 .import", theirImport}}) {
      Seconds()[name] = run.seconds;
      ProcessMb()[name] = run.peakMb;
    }
    state.SetIterationTime(ourExport.seconds + ourImport.seconds);
  }
}

BENCHMARK(BM_ExportCsv)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportHtml)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportDocument)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptExportHtml)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite3CliExportCsv)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportCsv)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite3CliImportCsv)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
// Last: it closes the database the steps above work in.
BENCHMARK(BM_ProcessesCsv)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  auto& s = Seconds();
  // One line per step, ours beside the tool's, as the engine bench prints them.
  const auto ratio = [&s](const char* ours, const char* theirs) {
    if (!s.count(ours)) return;
    char line[256];
    const double b = s.count(theirs) ? s[theirs] : 0;
    char r[32] = "n/a";
    if (b >= 0.005) std::snprintf(r, sizeof r, "%.2f", s[ours] / b);
    std::snprintf(line, sizeof line, "%-12s n=%-8d ours=%8.3fs sqlite3=%8.3fs ratio=%s peak_growth=%.1fMB\n", ours,
                  Records(), s[ours], b, r, GrowthMb()[ours]);
    std::cout << line;
  };
  std::cout << Records() << " records of " << kFields << " fields\n";
  ratio("csv export", "sqlite3 csv export");
  ratio("html export", "sqlite3 csv export");
  ratio("odt export", "sqlite3 csv export");
  ratio("script html", "sqlite3 csv export");
  ratio("csv import", "sqlite3 csv import");
  // Whole processes: wall time and each one's own peak memory.
  const auto processes = [&s](const char* ours, const char* theirs) {
    if (!s.count(ours) || !s.count(theirs)) return;
    char line[256];
    std::snprintf(line, sizeof line, "%-18s n=%-8d ours=%8.3fs sqlite3=%8.3fs ratio=%.2f peak=%.1fMB sqlite3 peak=%.1fMB "
                  "memory ratio=%.2f\n", ours, Records(), s[ours], s[theirs], s[ours] / std::max(s[theirs], 1e-6),
                  ProcessMb()[ours], ProcessMb()[theirs], ProcessMb()[ours] / std::max(ProcessMb()[theirs], 1e-6));
    std::cout << line;
  };
  processes("qendb export-table", "sqlite3 .mode csv");
  processes("qendb import-table", "sqlite3 .import");
  benchmark::Shutdown();
  return 0;
}

// The whole-database import: a source of N records of three fields spread over K folders
// (as qendb generate makes them) imported into a new empty database through the program's
// own import (forms, folders, records, then the fixing of ids), against copying the
// source file, which no import can beat. Prints both times, their ratio and the peak
// memory of the import. Default N = 100,000 in 100 folders; QEN_BENCH_SMOKE=1 runs 2,000
// in 10; QEN_BENCH_SIZES="n1,n2" chooses other record counts; QEN_BENCH_DIR the folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_sizes.h"
#include "bench/peak_memory.h"
#include "app/commands/commands_window_hosts.h"
#include "app/commands/engine_commands.h"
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
#include "platform/dialogs/dialogs.h"
#include "store/include/vaultrin.h"
#include "tools/qendb/generate.h"
#include "bench/bench_timing.h"

namespace {

using qen::bench::Seconds;

void Check(bool ok, const char* what) { qen::bench::CheckOrEnd("import_bench", ok, what); }

using qen::bench::PeakMemoryMb;
using qen::bench::ResetPeakMemory;

void Run(int64_t records, int32_t folders, const std::filesystem::path& dir) {
  const std::string source = (dir / "source.qen").string();
  const std::string copy = (dir / "copy.qen").string();
  const std::string target = (dir / "target.qen").string();
  qendb::GenerateOptions options;
  options.records = records;
  options.folders = folders;
  Check(qendb::GenerateDatabase(source, options, nullptr), "making the source");
  const double copySeconds = Seconds([&] { std::filesystem::copy_file(source, copy); });

  qen::Engine& e = qen::Eng();
  e.CloseStoreFile();
  e.ResetTables();
  Check(ffCreate(target.c_str()) == 1, "making the target");
  e.StoreOpen = true;
  Check(e.neCreateNewDatabase(), "the new target");
  e.HeadData.filePath = target;
  e.NoDatabaseOpen = false;
  e.CurrentUserIndex = -1;
  Check(e.neSaveHead() && e.neSaveAllFR(), "saving the target");
  platform::dialogs::ScriptedAnswers quiet;
  qen::ImportAsksQuestions() = false;
  ResetPeakMemory();
  const double before = PeakMemoryMb();
  bool done = false;
  const double importSeconds = Seconds([&] { done = qen::wkqImportAll(source, false); });
  const double peak = PeakMemoryMb();
  Check(done, "the import");
  Check(qen::TheImport().records.pairs.size() == static_cast<size_t>(records), "importing every record");
  e.CloseStoreFile();
  std::printf("import of %lld records in %d folders: %.2f s, copying the file %.3f s, ratio=%.0f, peak memory %.1f MB "
              "(%.1f MB before)\n",
              static_cast<long long>(records), folders, importSeconds, copySeconds, importSeconds / std::max(copySeconds, 1e-6),
              peak, before);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);  // accepts the usual flags; the phases are timed here
  const bool smoke = qen::bench::SmokeRun();
  const std::vector<int64_t> sizes = qen::bench::BenchSizes({100000}, {2000});
  int32_t folders = smoke ? 10 : 100;
  qen::SetProgramFolder(QString::fromUtf8(QEN_SOURCE_DIR "/"));
  qen::txtLoad(QString::fromUtf8(QEN_SOURCE_DIR "/Texts/main_eng.txt"), false);
  qen::RegisterCommandsEngineHosts();
  qen::RegisterCommandsWindowHosts();
  qen::RegisterScriptsEngineHosts();
  qen::RegisterLayoutEngineHosts();
  qen::RegisterSheetsEngineHosts();
  qen::RegisterImportRestoreHooks();
  Check(qen::LoadActionCatalog(QEN_SOURCE_DIR "/", "none"), "the action catalogue");
  std::filesystem::path dir = std::getenv("QEN_BENCH_DIR") ? std::getenv("QEN_BENCH_DIR")
                                                           : std::filesystem::temp_directory_path().string();
  dir /= "qen_import_bench_" + std::to_string(::getpid());
  for (int64_t n : sizes) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    Run(n, folders, dir);
  }
  std::filesystem::remove_all(dir);
  return 0;
}

// Printing through a layout template: 1,000 and 10,000 records of a form through a
// template of 20 elements (page header and footer, records header, a record row of data
// fields, formulas, a special and a figure, a summary) into a PDF file, against the floor
// of drawing the same value texts with plain QPainter::drawText on as many pages.
// Reports pages per second and the peak memory of the process. Runs on the offscreen
// platform; QEN_BENCH_SMOKE=1 asks for small sizes.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/formula/compiler.h"
#include "app/formula/function_table.h"
#include "app/layout/layout_tables.h"
#include "app/layout/print_document.h"
#include "app/layout/print_job.h"
#include "app/layout/printer_setup.h"
#include "app/layout/render_state.h"
#include "platform/dialogs/dialogs.h"
#include "store/include/vaultrin.h"

namespace {

// Each benchmark asks Database(n) for a store of n generated records, built through the one global
// engine and kept until another size is wanted. The template run reads those records back through
// the engine and its layout tables, while the plain run draws the texts kept in memory and never
// touches the store. Since both share the engine's state, only one database may exist at a time,
// and main releases the last one itself.
bool Smoke() { return std::getenv("QEN_BENCH_SMOKE") != nullptr; }

// Made on first use and shared by both benchmarks. QApplication keeps references to argc and argv,
// so these are static and live as long as it does.
QApplication& App() {
  static int argc = 1;
  static char name[] = "print_bench";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

// VmHWM is the highest resident size since the process started, so building the database counts
// too. The 6 skips the label "VmHWM:", and strtol passes over the blanks and stops at the unit.
// Gives 0 if the file or the line is missing.
long PeakKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

// A database with n records of one form of six fields and the template "Bench".
struct BenchDatabase {
  QTemporaryDir dir;
  int32_t records = 0;
  // One row per record, in the order of field ids 10 to 15: the same texts the store holds, for
  // drawing without reading it.
  std::vector<std::vector<std::string>> values;

  // Takes over the global engine: whatever store was open is closed and the tables are emptied
  // before the new file is made.
  explicit BenchDatabase(int32_t n) : records(n) {
    qen::Engine& e = qen::Eng();
    e.CloseStoreFile();
    e.ResetTables();
    const std::string path = dir.filePath("bench.qen").toStdString();
    ffCreate(path.c_str());
    e.StoreOpen = true;
    e.NoDatabaseOpen = false;
    e.CurrentUserIndex = -1;
    e.neCreateNewDatabase();
    qen::UserForm& f = e.FormTable[1];
    f.id = 1;
    f.elements.clear();
    for (int32_t id = 10; id < 16; ++id) {
      qen::FormElement el;
      el.id = id;
      el.kind = qen::kElText;
      el.name = "Field" + std::to_string(id);
      // Field 11 alone gets another type and numeric text, because the template's formulas
      // calculate with it.
      qen::ParSet(el.props, "ttype", id == 11 ? "5" : "0");
      f.elements.push_back(el);
    }
    f.elementCount = static_cast<int16_t>(f.elements.size());
    e.HeadData.formCount = 1;
    qen::InitLayoutTables(e);
    // The folder is read once, collects the new ids in memory and is written once after the loop,
    // which spares a folder write per record.
    qen::RootRecord folder;
    e.neReadRoot(qen::kTopFolderId, folder);
    for (int32_t r = 0; r < n; ++r) {
      qen::DbRecord rec;
      rec.formId = 1;
      std::vector<std::string> row;
      for (int32_t id = 10; id < 16; ++id) {
        rec.fieldIds.push_back(id);
        // Record 100 gets "Value 100-10" in field 10 and "3" in field 11, as 100 % 97 is 3.
        row.push_back(id == 11 ? std::to_string(r % 97) : "Value " + std::to_string(r) + "-" + std::to_string(id));
        rec.values.push_back(row.back());
      }
      int32_t id = 0;
      e.neCreateElement(id, qen::kRecordTypeWord);
      rec.id = id;
      e.neWriteRecord(rec);
      folder.recordIds.push_back(id);
      values.push_back(std::move(row));
    }
    e.neWriteRoot(qen::kTopFolderId, folder);
    // Entries cached before the write could lack the new record ids, so both the cache and its
    // index are emptied together.
    e.RootCache.clear();
    e.RootCacheIndex.Clear();
    BuildTemplate();
  }
  ~BenchDatabase() { qen::Eng().CloseStoreFile(); }

  // Appends one element and sets its place and properties. The reference points into
  // area.elements, so finish with it before the next Add to the same area.
  static qen::LayoutElement& Add(qen::LayoutArea& area, int16_t kind, int32_t x, int32_t y, int32_t w,
                                 const std::vector<std::pair<std::string, std::string>>& keys) {
    const int index = qen::ElementsInUse(area);
    qen::AddAreaElement(area, index);
    area.elementCount = static_cast<int16_t>(index + 1);
    qen::LayoutElement& el = area.elements[static_cast<size_t>(index)];
    el.kind = kind;
    el.x = x;
    el.y = y;
    el.width = w;
    el.height = 260;
    qen::ParSet(el.props, "font", "False\rFalse\rDejaVu Sans\r8");
    for (const auto& [k, v] : keys) qen::ParSet(el.props, k, v);
    return el;
  }
  static void Formula(qen::LayoutElement& el, const std::string& source) {
    qen::CompiledFormula compiled;
    qen::ccCompile(source, compiled);
    el.formula = qen::neMakeFormulaValue(source, compiled);
  }
  static void BuildTemplate() {
    qen::Engine& e = qen::Eng();
    const int t = qen::CreateTemplateForForm(1, "Bench");
    // Goes from a slot to the area id in the template, then to that area's index in LayoutAreas.
    // The lookup is dereferenced directly, so the slot must have an area.
    const auto area = [&](int slot) -> qen::LayoutArea& {
      return e.LayoutAreas[static_cast<size_t>(*qen::FindAreaIndex(e.LayoutTemplates[static_cast<size_t>(t)].areaIds[static_cast<size_t>(slot)]))];
    };
    qen::LayoutArea& rec = area(qen::kSlotRecords);
    // Columns are 1500 apart and 1400 wide, leaving a gap of 100. The second line starts at 280,
    // just below elements 260 high.
    for (int32_t k = 0; k < 6; ++k) Add(rec, qen::kLayoutData, k * 1500, 0, 1400, {{"field", std::to_string(10 + k)}});
    Formula(Add(rec, qen::kLayoutFormula, 0, 280, 1400, {}), "f(11)*2");
    Formula(Add(rec, qen::kLayoutFormula, 1500, 280, 1400, {}), "f(11)+1");
    Add(rec, qen::kLayoutSpecial, 3000, 280, 1400, {{qen::kSpecialKindKey, "9"}});
    Add(rec, qen::kLayoutText, 4500, 280, 1400, {{"text", "Fixed text"}});
    Add(rec, qen::kLayoutFigure, 6000, 280, 1400, {{"fig_i", "2"}, {"linew", "1"}});
    Add(area(qen::kSlotPageHeader), qen::kLayoutText, 0, 0, 5000, {{"text", "Bench listing"}});
    Add(area(qen::kSlotPageHeader), qen::kLayoutSpecial, 6000, 0, 3000, {{qen::kSpecialKindKey, "1"}});
    for (int32_t k = 0; k < 3; ++k)
      Add(area(qen::kSlotRecordsHeader), qen::kLayoutText, k * 1500, 0, 1400, {{"text", "Column " + std::to_string(k)}});
    Add(area(qen::kSlotPageFooter), qen::kLayoutSpecial, 0, 0, 3000, {{qen::kSpecialKindKey, "5"}});
    Formula(Add(area(qen::kSlotSummary), qen::kLayoutFormula, 0, 0, 3000, {}), "printtotal(11,0)");
    Add(area(qen::kSlotSummary), qen::kLayoutText, 3000, 0, 3000, {{"text", "Total"}});
  }
};

std::unique_ptr<BenchDatabase>& DatabaseHolder() {
  static std::unique_ptr<BenchDatabase> db;
  return db;
}

BenchDatabase& Database(int32_t n) {
  std::unique_ptr<BenchDatabase>& db = DatabaseHolder();
  if (!db || db->records != n) {
    // The old database must go first. Assigned directly, the new one would be built before the old
    // destructor ran, and that destructor would close the store just opened in the shared engine.
    db.reset();
    db = std::make_unique<BenchDatabase>(n);
  }
  return *db;
}

// A smoke run gives 20 for both sizes, so all its benchmarks share one database.
int32_t Records(const benchmark::State& state) { return Smoke() ? 20 : static_cast<int32_t>(state.range(0)); }

void BM_PrintTemplate(benchmark::State& state) {
  App();
  platform::dialogs::ScriptedAnswers quiet;
  // Loaded before Database(n), which compiles the template's formulas. The path starts at the
  // current directory, so it matters where the benchmark is started.
  static const bool loaded = qen::ccLoadFunctionTableFrom(QDir::currentPath() + "/", "eng").ok;
  (void)loaded;
  qen::RegisterEngineFormulaHost();
  qen::RegisterLayoutEngineHosts();
  const int32_t n = Records(state);
  BenchDatabase& db = Database(n);
  std::string error;
  int64_t pages = 0;
  for (auto _ : state) {
    if (!qen::PrintTemplateToPdf("Bench", qen::kTopFolderId, db.dir.filePath("out.pdf"), error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    pages += qen::Rs().PrintPageCount;
  }
  // This is the page count of the last pass, while the rate below uses the sum over all passes.
  state.counters["pages"] = static_cast<double>(qen::Rs().PrintPageCount);
  state.counters["pages_per_s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
  state.counters["peak_MB"] = PeakKilobytes() / 1024.0;
}

// The floor: the same value texts with drawText, 26 rows a page, into a PDF file.
void BM_PlainDrawText(benchmark::State& state) {
  App();
  const int32_t n = Records(state);
  BenchDatabase& db = Database(n);
  int64_t pages = 0;
  for (auto _ : state) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setResolution(600);
    printer.setOutputFileName(db.dir.filePath("plain.pdf"));
    QPainter painter(&printer);
    painter.setFont(QFont("DejaVu Sans", 8));
    int row = 0;
    // Starts at 1 because the first page exists without newPage. The break comes only when another
    // row is waiting, so no empty page ends the file: 1,000 records give 39 pages, the last with
    // 12 rows.
    int64_t p = 1;
    for (int32_t r = 0; r < n; ++r) {
      if (row == 26) {
        printer.newPage();
        row = 0;
        ++p;
      }
      for (size_t k = 0; k < db.values[static_cast<size_t>(r)].size(); ++k)
        painter.drawText(QPointF(400 + k * 620, 800 + row * 240), QString::fromStdString(db.values[static_cast<size_t>(r)][k]));
      ++row;
    }
    // Ending the painter completes the PDF, so that work is inside the timed loop.
    painter.end();
    pages += p;
  }
  state.counters["pages_per_s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
  state.counters["peak_MB"] = PeakKilobytes() / 1024.0;
}

}  // namespace

// The sizes alternate across the two benchmarks, so in a full run each case builds its database
// anew, outside the timed loop.
BENCHMARK(BM_PrintTemplate)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlainDrawText)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The database closes while the store library still holds its state.
  DatabaseHolder().reset();
  return 0;
}

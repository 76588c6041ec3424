// Fuzz target: layout templates and areas with damaged counts, ids and keys, written into
// a database head and read back, then used the way the program uses them: orphan areas
// purged, every area drawn in the design view, every template prepared, paginated and
// its pages drawn. Nothing may crash, hang or read outside a table.
//
// Input: a stream of bytes read in order (0 when used up): template and area counts, then
// per area its id, form id, height, element count as stored and its elements (kind,
// geometry, keys from the table below with values from a list of awkward texts), then per
// template its six slot ids and keys.
#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/layout/area_render.h"
#include "app/layout/draw_target.h"
#include "app/layout/layout_tables.h"
#include "app/layout/page_layout.h"
#include "app/layout/print_job.h"
#include "app/layout/render_state.h"
#include "fuzz/fuzz_store.h"
#include "platform/dialogs/dialogs.h"
#include "store/include/vaultrin.h"

namespace {

const char* const kElementKeys[] = {
    "bkcol", "col", "bordercol", "linew", "text", "font", "linespace", "talign", "margin0", "margin1", "margin2",
    "margin3", "varx", "vary", "alignx", "aligny", "absolutepos", "absoluteposx", "absoluteposy", "border_skip_part0",
    "pic", "picsize", "picscx", "picscy", "static_image", "field", "rec_source", "rec_source_id", "rec_source_form",
    qen::kSpecialKindKey, "spectext", "specname", "specvar", "fig_i", "fig_vertex", "fig_star", "fig_rot", "fig_line_pos",
    "chart_arg", "chart_val0", "chart_val1", "chart_sort", "chart_sort_za", "ts_col_n", "ts_col_id0", "ts_col_id1",
    "ts_col_width1", "ts_col_width-3", "ts_header", "ts_grid", "ts_grid_col", "txtformat"};
const char* const kTemplateKeys[] = {"margin0", "margin2", "margin3", "width", "col_n", "col_order", "title_as_front",
                                     "one_rec_per_page", "group_by", "group_line0", "group_line1", "sort_on",
                                     "formid", "prn_size", "prn_orient"};
const char* const kValues[] = {"", "0", "1", "2", "3", "4", "5", "-1", "-3", "14", "33", "40", "100", "300", "1000",
                               "99999", "-99999", "2147483647", "-2147483648", "1e308", "abc", "0.5",
                               "True\rFalse\rDejaVu Sans\r900", "x\ry", "10", "11", "12"};

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  int32_t Small() { return static_cast<int8_t>(Byte()); }
  int32_t Wide() { return static_cast<int16_t>(Byte() | (Byte() << 8)) * 7; }
  template <size_t N>
  const char* Pick(const char* const (&table)[N]) {
    return table[Byte() % N];
  }
};

void AddKeys(Reader& in, std::string& props, int count, bool element) {
  for (int k = 0; k < count; ++k)
    qen::ParSet(props, element ? in.Pick(kElementKeys) : in.Pick(kTemplateKeys), in.Pick(kValues));
}

QApplication& App() {
  static int argc = 1;
  static char name[] = "layout_areas";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

}  // namespace

// The leak checker's fast unwinder follows frame pointers, which fontconfig and FreeType
// (called under Qt's font database while areas are drawn) are built without: the stacks
// of their caches' allocations stop before the frames the suppressions name, and the
// caches, kept for the life of the process, are reported as leaks. The full unwinder is
// slower but gives whole stacks, so the suppressions match here as in the other targets.
extern "C" const char* __lsan_default_options() { return "fast_unwind_on_malloc=0"; }
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  App();
  platform::dialogs::ScriptedAnswers quiet;
  Reader in{data, size};
  qen::Engine& e = qen::Eng();
  // One database for the whole run: each input replaces its layout tables.
  static const bool created = [&e] {
    const std::string path = qen::fuzz::StorePath("layout.qen");
    std::remove(path.c_str());
    e.CloseStoreFile();
    e.ResetTables();
    if (ffCreate(path.c_str()) == 0) return false;
    e.StoreOpen = true;
    e.NoDatabaseOpen = false;
    e.CurrentUserIndex = -1;
    return e.neCreateNewDatabase();
  }();
  if (!created) return 0;
  qen::InitLayoutTables(e);
  const int templates = in.Byte() % 4, areas = in.Byte() % 8;
  for (int a = 0; a < areas; ++a) {
    qen::LayoutArea& area = e.LayoutAreas[static_cast<size_t>(qen::AddArea())];
    area.id = in.Small();
    area.formId = in.Small() % 3;
    area.height = in.Wide();
    const int elements = in.Byte() % 12;
    for (int k = 0; k < elements; ++k) {
      qen::AddAreaElement(area, k);
      qen::LayoutElement& el = area.elements[static_cast<size_t>(k)];
      el.kind = static_cast<int16_t>(in.Byte() % 9);
      el.id = in.Small();
      el.x = in.Wide();
      el.y = in.Wide();
      el.width = in.Wide();
      el.height = in.Wide();
      AddKeys(in, el.props, in.Byte() % 10, true);
      if (in.Byte() % 4 == 0) el.formula = in.Pick(kValues);
    }
    // The stored count need not match the elements written.
    area.elementCount = static_cast<int16_t>(in.Byte() % 2 ? elements : in.Small());
  }
  for (int t = 0; t < templates; ++t) {
    qen::LayoutTemplate& lt = e.LayoutTemplates[static_cast<size_t>(qen::AddTemplate())];
    for (int32_t& id : lt.areaIds) id = in.Small();
    AddKeys(in, lt.props, in.Byte() % 12, false);
  }
  // Through the head element and back, as a database file holds them.
  if (!e.neSaveHead() || !e.neLoadHead()) return 0;
  qen::PurgeOrphanAreas();
  QImage image(120, 160, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    qen::DrawTarget target(&painter, &image, 15, 15, false);
    for (int a = 0; a < qen::AreasInUse(); ++a) {
      qen::LayoutArea area = e.LayoutAreas[static_cast<size_t>(a)];
      for (int k = 0; k < qen::ElementsInUse(area); ++k) qen::DescribeLayoutElement(k, area, "tip");
      qen::RenderArea(target, area, 0, 0, {}, true, false, 0);
    }
    qen::DrawTarget measure(nullptr, &image, 15, 15, false);
    for (int t = 0; t < qen::TemplatesInUse(); ++t) {
      qen::ClearPrintRecords();
      qen::SelectPrintRecordsOfForm(1);
      qen::SortPrintRecords(t);
      qen::BuildGroupTotals(false);
      qen::PrintTemplatePages(measure, 16838);
      for (int p = 0; p < qen::Rs().PrintPageCount && p < 3; ++p) qen::LayoutTemplatePage(target, p, false, 16838);
    }
  }
  qen::Rs() = qen::RenderState{};
  return 0;
}

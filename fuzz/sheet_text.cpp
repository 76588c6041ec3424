// Fuzz target: arbitrary texts as stored table sheets (and search texts). Input: byte 0
// picks the use (even: a sheet put on a grid, filled, its columns saved back; odd: the
// first half searched for the second), the rest is the text. Nothing may crash or loop;
// a grid always keeps its three hidden columns, saved columns are numbered from 0 and a
// match excerpt never exceeds 21 characters.
#include <QApplication>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/core/property_string.h"
#include "app/scripts/action_describe.h"
#include "app/sheets/find_search.h"
#include "app/sheets/sheet_defaults.h"
#include "app/sheets/sheet_grid.h"
#include "app/sheets/sheet_groups.h"
#include "app/sheets/sheet_records.h"
#include "app/sheets/ts_form.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/record_grid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if (!QCoreApplication::instance()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "sheet_text";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
  }
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  platform::dialogs::ScriptedAnswers quiet;  // every message box answers at once
  if (data[0] % 2 == 0) {
    qen::ui::RecordGrid grid;
    qen::tsSet(grid, text);
    if (grid.columnCount() < 3) std::abort();
    qen::tsFillGridInOrder(grid, {}, 0, true);
    std::string saved = text;
    qen::tsSaveColumnsFromGrid(grid, saved);
    const int32_t n = qen::tsNum(saved, "ts_col_n");
    if (n < 0 || n > grid.columnCount()) std::abort();
    (void)qen::DescribeActionParam(130, qen::ParGet(text, "ts_sort"));
  } else {
    const QString all = platform::codepage::Current().ToQString(text);
    qen::FindSettings s;
    s.text = all.left(all.size() / 2);
    s.wholeWord = data[0] & 2;
    s.caseSensitive = data[0] & 4;
    if (qen::FindMatchExcerpt(all.mid(all.size() / 2), 1, s).size() > 21) std::abort();
  }
  return 0;
}

/*
 * Fills grid rows with record values on demand and keeps them up to date when a field changes.
 * Visible rows go through tsFillRowRange to tsFillRow, which loads the record and checks access,
 * then to tsFillRowCells and tsSGCellFill for the single cells. While cells are computed, the
 * field reads are noted and saved as text in the row's dependency column; the two refresh
 * functions search that text to find which computed cells to redo. Row lookups share one
 * remembered position across grids, and error reporting shares one batch state.
 */
#include "app/sheets/sheet_rows.h"

#include <QByteArray>
#include <QScopedValueRollback>

#include <exception>
#include <vector>

#include "app/core/messages.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/core/conversions/number_text.h"
#include "app/formula/evaluator.h"
#include "app/sheets/sheet_grid.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/record_grid.h"

namespace qen {

namespace sheet_rows_detail {

// The position of the last record row found; shared by all grids, as the neighbour cache
// of successive lookups.
int lastFoundRow = 0;
// Only compared by address, not followed. It ties the remembered position to one grid, so a lookup
// in another grid starts with a full search.
const ui::RecordGrid* lastFoundGrid = nullptr;

// One fill batch reports a failing cell once; the rest go to the log. A bad formula
// column would otherwise bring up one box per cell while scrolling.
int batchDepth = 0;
bool errorShownInBatch = false;

// Batches may nest: only the outermost one clears the error flag, so an inner batch does not bring
// up a second box.
struct Batch {
  Batch() {
    if (batchDepth++ == 0) errorShownInBatch = false;
  }
  ~Batch() { --batchDepth; }
};

int32_t FormIdOf(const ui::RecordGrid& grid) { return grid.property("tsFormId").toInt(); }

int32_t KeyNumber(const ui::RecordGrid& grid, int column) {
  return static_cast<int32_t>(ccTextToNumber(grid.columnKey(column).toStdString()));
}

void ReportCellError(const std::string& detail) {
  // Outside a batch the depth is 0, so a failing cell shows its box whatever the flag says.
  if (batchDepth > 0 && errorShownInBatch) {
    LogMessage(QStringLiteral("tsSGCellFill - error: ") + QString::fromStdString(detail), QStringLiteral("debug"));
    return;
  }
  errorShownInBatch = true;
  ++FillCounters().errorBoxes;
  ShowMessageBox("tsSGCellFill - error", kMbWarning);
}

// The context in which a cell's field reads are noted.
struct Tracking {
  // The previous state is saved whole and put back by the destructor, also on an exception, so
  // trackings can nest. The start text seeds the notes: empty for a new list, the row's present
  // text to add to it.
  Tracking(int32_t recordId, std::string start) {
    FieldReadTrackingState& t = FieldReadTracking();
    saved = t;
    t.on = true;
    t.recordId = recordId;
    t.dependencies = std::move(start);
  }
  ~Tracking() { FieldReadTracking() = saved; }
  FieldReadTrackingState saved;
};

std::string DependencyText(const ui::RecordGrid& grid, int position) {
  return grid.cell(position, kDependencyColumn).toString().toStdString();
}

}  // namespace sheet_rows_detail

SheetFillCounters& FillCounters() {
  static SheetFillCounters counters;
  return counters;
}

void tsForgetRows(ui::RecordGrid& grid) {
  if (sheet_rows_detail::lastFoundGrid == &grid) sheet_rows_detail::lastFoundGrid = nullptr;
  sheet_rows_detail::lastFoundRow = 0;
}

bool tsSGCellFill(ui::RecordGrid& grid, const DbRecord& record, int position, int column) {
  using namespace sheet_rows_detail;
  // A position or column out of range counts as done; false is returned only when computing the
  // cell threw.
  if (position < 0 || position >= grid.rowCount() || column < kFirstSheetColumn || column >= grid.columnCount())
    return true;
  const int32_t id = KeyNumber(grid, column);
  try {
    ++FillCounters().cellsFilled;
    // Positive keys are fields of the grid's form, so a record of another form gets an empty cell
    // there. Negative keys such as -2 and -3 are still computed.
    if (id > 0 && record.formId != FormIdOf(grid)) {
      grid.setCell(position, column, QString());
      return true;
    }
    // Set before the value is computed, so that reads noted meanwhile belong to this column.
    FieldReadTracking().fieldId = id;
    // Such a column receives the bytes of the file value itself and must leave before the text
    // conversion below.
    if (grid.columnDataType(column) == 65) {
      const std::vector<uint8_t> bytes = Eng().neReadFileValueBytes(GetRecordField(record, id));
      grid.setCell(position, column,
                   QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
      return true;
    }
    const std::string text = FieldValueText(record, id, false, grid.columnDataType(column) == 5, std::string());
    if (id == -3) {
      grid.setCell(position, column, static_cast<int>(ccTextToNumber(text)));
    } else {
      grid.setCell(position, column, platform::codepage::Current().ToQString(text));
    }
    return true;
  } catch (const std::exception& ex) {
    // The exception ends here, so one failing cell does not keep the rest of the row from being
    // filled.
    ReportCellError(ex.what());
  } catch (...) {
    ReportCellError("unknown");
  }
  return false;
}

void tsFillRowCells(ui::RecordGrid& grid, int position, const DbRecord& record) {
  using namespace sheet_rows_detail;
  std::string dependencies;
  {
    Tracking tracking(record.id, std::string());
    for (int c = kFirstSheetColumn; c < grid.columnCount(); ++c) tsSGCellFill(grid, record, position, c);
    // Copied before the tracking ends, because its destructor puts the former state back and these
    // notes would be lost.
    dependencies = FieldReadTracking().dependencies;
  }
  // The row counts as filled even if a cell failed; otherwise a failing formula would be computed
  // again on each scroll.
  grid.setRowFilled(position, true);
  grid.setCell(position, kDependencyColumn, QString::fromStdString(dependencies));
  ++FillCounters().rowsFilled;
}

void tsFillRow(ui::RecordGrid& grid, int position) {
  if (position < 0 || position >= grid.rowCount() || grid.rowType(position) != ui::RowType::Record) return;
  const int32_t id = grid.rowRecordId(position);
  // Filled rows are skipped, so scrolling back loads nothing. Changed values therefore have to
  // come in through the refresh functions.
  if (id <= 0 || grid.isRowFilled(position)) return;
  Engine& e = Eng();
  DbRecord record;
  e.neLoadYqRec(id, record, false);
  if (e.GetRecordAccess(record.id, false, -1) >= 1) {
    tsFillRowCells(grid, position, record);
    return;
  }
  // A record the user may not see leaves no trace in the list.
  if (position > 1) grid.setRowHidden(position, true);
  else grid.setRowHeightTwips(position, 0);
  // Marked as filled although no cell was written, so the record is not loaded and checked again
  // on the next pass.
  grid.setRowFilled(position, true);
}

void tsFillRowRange(ui::RecordGrid& grid, int first, int last) {
  using namespace sheet_rows_detail;
  // Only two negative bounds mean no rows; a single one is clamped. With 10 rows, -1 to 50 becomes
  // 0 to 9. In an empty grid both become 0, which tsFillRow rejects.
  if (first < 0 && last < 0) return;
  // Every row the grid holds can be filled, a million as well as ten.
  first = std::clamp(first, 0, std::max(0, grid.rowCount() - 1));
  last = std::clamp(last, 0, std::max(0, grid.rowCount() - 1));
  Batch batch;
  // The former setting is restored at the end, so a caller that had switched redrawing off keeps
  // it off.
  const bool redraw = grid.Redraw();
  grid.setRedraw(false);
  FormulaBatchFlag = true;
  for (int p = first; p <= last; ++p) tsFillRow(grid, p);
  ccEndBatch();
  grid.setRedraw(redraw);
}

void tsFillVisibleRows(ui::RecordGrid& grid, bool refresh) {
  const int first = grid.firstVisibleRow();
  const int last = grid.lastVisibleRow();
  if (first < 0 && last < 0) return;
  tsFillRowRange(grid, first, last);
  if (refresh) grid.refresh();
}

void tsAddRecordRow(ui::RecordGrid& grid, int32_t recordId) { grid.addRow(recordId, ui::RowType::Record); }

int32_t tsGetRowRecordId(const ui::RecordGrid& grid, int position) {
  // Positions just outside the grid are allowed and give 0; tsFindRecordRow relies on this when it
  // probes neighbours.
  if (grid.rowCount() == 0 || position < 0 || position >= grid.rowCount()) return 0;
  if (grid.rowType(position) != ui::RowType::Record) return 0;
  return grid.rowRecordId(position);
}

int32_t tsFindRecordRow(ui::RecordGrid& grid, int32_t recordId) {
  using namespace sheet_rows_detail;
  if (grid.rowCount() == 0 || recordId <= 0) return 0;
  if (lastFoundRow != -1 && lastFoundGrid == &grid) {
    // After a hit at 7 the rows 8, 7 and 6 are tried before a full search, which makes walking a
    // list in order cheap. The id is compared each time, so an outdated position costs a search
    // but gives no wrong row.
    for (const int p : {lastFoundRow + 1, lastFoundRow, lastFoundRow - 1}) {
      if (tsGetRowRecordId(grid, p) == recordId) {
        lastFoundRow = p;
        return grid.rowIndexAt(p);
      }
    }
  }
  const int p = grid.findRecordRow(recordId, 0);
  lastFoundGrid = &grid;
  if (p < 0) {
    lastFoundRow = -1;
    return 0;
  }
  lastFoundRow = p;
  return grid.rowIndexAt(p);
}

void tsRemoveRecordRow(ui::RecordGrid& grid, int32_t recordId) {
  const int32_t rowIndex = tsFindRecordRow(grid, recordId);
  if (rowIndex != 0) {
    grid.removeRowByIndex(rowIndex);
    // Removing a row shifts the positions below it, so the remembered one is dropped.
    tsForgetRows(grid);
  }
}

bool tsHasColumn(const ui::RecordGrid& grid, const std::string& key) {
  return grid.columnByKey(QString::fromStdString(key)) >= 0;
}

void tsRefreshRecordRow(ui::RecordGrid& grid, const DbRecord& record, int32_t fieldId) {
  using namespace sheet_rows_detail;
  const int32_t rowIndex = tsFindRecordRow(grid, record.id);
  if (rowIndex == 0) return;
  const int position = grid.positionOfRowIndex(rowIndex);
  Batch batch;
  // Field id -1 stands for the whole record: the row is refilled and its dependency text built
  // anew.
  if (fieldId == -1) {
    tsFillRowCells(grid, position, record);
    grid.refreshRow(position);
    return;
  }
  int32_t mainField = 0;
  if (const UserForm* form = FindUserForm(record.formId)) mainField = form->mainFieldId;
  for (int c = kFirstSheetColumn; c < grid.columnCount(); ++c) {
    const int32_t k = KeyNumber(grid, c);
    // The title column, key -2, shows the main field, so a change of that field redoes it too.
    if (!(k == fieldId || (fieldId == mainField && k == -2))) continue;
    tsSGCellFill(grid, record, position, c);
    // The cells computed from this column's field, one level deep.
    const std::string pattern = "&" + grid.columnKey(c).toStdString() + ":";
    const std::string text = DependencyText(grid, position);
    // With column key 5 the pattern is "&5:", and in "&5:9&" the dependent column is 9. The "&"
    // and ":" keep 5 from matching 15 or 51. The scan runs on a copy, so rewriting the dependency
    // cell below does not disturb it.
    for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + 1)) {
      const size_t start = at + pattern.size();
      const size_t end = text.find('&', start);
      if (end == std::string::npos) break;
      const std::string dependent = text.substr(start, end - start);
      const int depColumn = grid.columnByKey(QString::fromStdString(dependent));
      if (depColumn < 0) continue;
      // Seeded with the cell's current text, read again each round, so entries of other columns
      // and of earlier rounds are kept.
      Tracking tracking(record.id, DependencyText(grid, position));
      tsSGCellFill(grid, record, position, depColumn);
      grid.setCell(position, kDependencyColumn, QString::fromStdString(FieldReadTracking().dependencies));
    }
  }
  grid.refreshRow(position);
}

void tsRefreshRecordRows(ui::RecordGrid& grid, int32_t recordId) {
  using namespace sheet_rows_detail;
  // Entries have the form "*record:column*". The star and colon keep record 90 from matching 190
  // or 900.
  const QString probe = QStringLiteral("*%1:").arg(recordId);
  Batch batch;
  int p = 0;
  while (p < grid.rowCount()) {
    const int found = grid.findRow(kDependencyColumn, probe, p, ui::RecordGrid::Match::Contains);
    if (found < 0) break;
    DbRecord own;
    // The row belongs to another record than the changed one as a rule, so the cells are computed
    // from the row's own record.
    Eng().neLoadYqRec(grid.rowRecordId(found), own, false);
    const std::string text = DependencyText(grid, found);
    for (int c = kFirstSheetColumn; c < grid.columnCount(); ++c) {
      // The whole entry, so that record 900 column 1 is not taken for column 12.
      const std::string entry = "*" + std::to_string(recordId) + ":" + grid.columnKey(c).toStdString() + "*";
      if (text.find(entry) != std::string::npos) tsSGCellFill(grid, own, found, c);
    }
    grid.refreshRow(found);
    // Continues below the row just handled, so the loop moves on even though that row still
    // contains the probe text.
    p = found + 1;
  }
}

}  // namespace qen

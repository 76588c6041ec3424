/*
 * Translates between the rows of a record grid and record ids, and writes the grid's column layout
 * into a sheet's property string. The selected-rows and whole-grid queries share Collect and
 * differ only in the ranges they pass. A changed current row goes through tsOnRowChange, which
 * gets the id from tsGetRecordNowId and hands it to the host's showRecord callback, or drops the
 * row when the record no longer exists. Type-ahead moves the current row itself. Nothing is
 * remembered here between calls; rows and selection live in the grid.
 */
#include "app/sheets/sheet_records.h"

#include <QHeaderView>

#include <algorithm>
#include <map>
#include <unordered_set>

#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/core/conversions/number_text.h"
#include "app/sheets/sheet_defaults.h"
#include "app/sheets/sheet_grid.h"
#include "app/sheets/sheet_rows.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/record_grid.h"

namespace qen {

namespace sheet_records_detail {

// Collects the record ids of the rows in the ranges, each id once, in row order.
std::vector<int32_t> Collect(const ui::RecordGrid& grid, const std::vector<std::pair<int, int>>& ranges,
                             bool accessCheck) {
  std::vector<int32_t> ids;
  std::unordered_set<int32_t> seen;
  Engine& e = Eng();
  for (const auto& [first, last] : ranges) {
    // Ranges are cut to the grid, so a stale or negative bound is harmless; group rows come back
    // as id 0 and fall out below.
    for (int p = std::max(0, first); p <= last && p < grid.rowCount(); ++p) {
      const int32_t id = tsGetRowRecordId(grid, p);
      if (id <= 0 || seen.count(id)) continue;
      // Asked after the duplicate test, so a record already collected is not checked for access
      // again.
      if (accessCheck && e.GetRecordAccess(id, false, -1) < 1) continue;
      seen.insert(id);
      ids.push_back(id);
    }
  }
  return ids;
}

}  // namespace sheet_records_detail

void tsShowRecordRow(ui::RecordGrid& grid, int32_t recordId) {
  const int32_t rowIndex = tsFindRecordRow(grid, recordId);
  // The lookup gives a row index, with 0 for not found, while the grid is moved by position, hence
  // the conversion.
  if (rowIndex != 0) grid.setCurrentRow(grid.positionOfRowIndex(rowIndex));
}

int32_t tsFindSheetById(const std::string* sheets, int32_t count, int32_t sheetId) {
  for (int32_t i = 0; i < count; ++i) {
    // The id is compared before the empty test, so the empty sheet that ends the search is still
    // compared itself.
    if (tsNum(sheets[i], "ts_id") == sheetId) return i;
    if (sheets[i].empty()) break;
  }
  return -1;
}

int32_t tsFindSheetByForm(const std::string* sheets, int32_t count, int32_t formId) {
  for (int32_t i = 0; i < count; ++i)
    if (!sheets[i].empty() && tsNum(sheets[i], "ts_form_id") == formId) return i;
  return 0;
}

void tsSaveColumnsFromGrid(const ui::RecordGrid& grid, std::string& sheet) {
  // Only shown columns, numbered in display order from 0: a hidden column (the three
  // fixed ones, a grouping column the fill added) is not one of the sheet's columns, and
  // a column dragged before a hidden one must not get a negative number.
  std::map<int, int> byPosition;
  // The map sorts by display position, which closes the gaps: columns at positions 3, 5 and 6 are
  // numbered 0, 1 and 2.
  for (int c = kFirstSheetColumn; c < grid.columnCount(); ++c) {
    if (grid.isColumnHidden(c)) continue;
    byPosition[grid.columnPosition(c)] = c;
  }
  int n = 0;
  for (const auto& [position, c] : byPosition) {
    const int32_t width = std::max<int32_t>(120, static_cast<int32_t>(grid.columnWidthTwips(c)));
    const std::string key = grid.columnKey(c).toStdString();
    const int32_t fieldId = static_cast<int32_t>(ccTextToNumber(key));
    // The id is stored under the display number but the width under the field id. Field 12 shown
    // second at 90 twips gives ts_col_id1 = 12 and ts_col_width12 = 120.
    ParSet(sheet, "ts_col_id" + std::to_string(n), std::to_string(fieldId));
    ParSet(sheet, "ts_col_width" + std::to_string(fieldId), std::to_string(width));
    ++n;
  }
  ParSet(sheet, "ts_col_n", std::to_string(n));
}

int32_t tsGetRecordNowId(const ui::RecordGrid& grid) {
  if (grid.rowCount() == 0) return 0;
  const int p = grid.currentRow();
  if (p < 0 || grid.rowType(p) != ui::RowType::Record || !(grid.rowState(p) & ui::RecordGrid::kRowStateSelected))
    return 0;
  return grid.rowRecordId(p);
}

std::vector<int32_t> tsGetSelectedRecordIds(const ui::RecordGrid& grid, bool accessCheck) {
  return sheet_records_detail::Collect(grid, grid.selectionRanges(), accessCheck);
}

int32_t tsGetSelectedRowCount(const ui::RecordGrid& grid) { return grid.selectedRowCount(); }

std::vector<int32_t> tsGetAllRecordIds(const ui::RecordGrid& grid, bool accessCheck) {
  if (grid.rowCount() == 0) return {};
  return sheet_records_detail::Collect(grid, {{0, grid.rowCount() - 1}}, accessCheck);
}

void tsFillVisibleRowsNow(ui::RecordGrid& grid) { tsFillVisibleRows(grid, false); }

void tsOnRowChange(ui::RecordGrid& grid, bool& flagA, bool checkMode, bool flagC) {
  Engine& e = Eng();
  if (checkMode) {
    // The callback may be unset, which counts as not busy. While busy, importing or without a
    // database, flagA keeps the caller's value.
    const bool busy = SheetHostTable().progressShown && SheetHostTable().progressShown();
    if (!busy && !e.ImportSourceOpen && !e.NoDatabaseOpen) {
      const int p = grid.currentRow();
      if (p >= 0 && grid.rowType(p) != ui::RowType::Record) flagA = true;
    }
    return;
  }
  const int32_t id = tsGetRecordNowId(grid);
  // The record already on show is not shown again; 0 covers group rows and rows that are current
  // but not selected.
  if (id == 0 || id == e.RecordNow.id) return;
  if (e.neIsRecordElement(id)) {
    if (SheetHostTable().showRecord) SheetHostTable().showRecord(id, flagA, false, flagC);
    return;
  }
  ShowMessageBox(txtGetBytes(555, 1), kMbWarning);
  tsRemoveRecordRow(grid, id);
}

void tsFindRowByKey(ui::RecordGrid& grid, char32_t typed) {
  if (typed == U'/' || typed == U'\\') return;
  const std::string sheet = tsGridSheet(grid);
  int32_t mainField = 0;
  if (const UserForm* form = FindUserForm(tsNum(sheet, "ts_form_id"))) mainField = form->mainFieldId;
  int column = -1;
  for (int c = 0; c < grid.columnCount(); ++c) {
    const int32_t k = static_cast<int32_t>(ccTextToNumber(grid.columnKey(c).toStdString()));
    // Takes the first match in column order, not display order. Without a main field only the
    // title column, key -2, can match.
    if ((mainField != 0 && k == mainField) || k == -2) {
      column = c;
      break;
    }
  }
  if (column < 0) return;
  // A literal comparison: characters such as "." or "[" are what they are.
  const QString prefix = QString::fromUcs4(&typed, 1);
  auto search = [&](int start) {
    for (int p = std::max(0, start); p < grid.rowCount(); ++p) {
      if (grid.rowType(p) != ui::RowType::Record) continue;
      QString text;
      if (grid.isRowFilled(p)) {
        text = grid.cell(p, column).toString();
      } else {
        // Rows not shown yet are read, not filled: a long list is searched without
        // building its cells.
        DbRecord record;
        Eng().neLoadYqRec(grid.rowRecordId(p), record, false);
        const int32_t field = static_cast<int32_t>(ccTextToNumber(grid.columnKey(column).toStdString()));
        text = platform::codepage::Current().ToQString(FieldValueText(record, field, false, false, std::string()));
      }
      if (text.startsWith(prefix, Qt::CaseInsensitive)) return p;
    }
    return -1;
  };
  const int current = grid.currentRow();
  // Starts below the current row so that repeating a key moves on: from row 4 of 10 at row 5, but
  // from the last row, 9, at 9 itself.
  const int start = current < 0 ? 0 : (current >= grid.rowCount() - 1 ? current : current + 1);
  int found = search(start);
  // The second pass runs over the whole grid, so the current row can be found again when it is the
  // only match.
  if (found < 0) found = search(0);
  if (found >= 0) grid.setCurrentRow(found);
}

}  // namespace qen

// Record operations on table-sheet grids: the records of the current, selected or all
// rows (group rows skipped), finding sheets in the head's table, copying sheet keys,
// writing the user's column layout back into a sheet, the reaction to a changed current
// row and type-ahead.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qen {

namespace ui {
class RecordGrid;
}

// Makes the record's row the current row when the grid shows the record.
void tsShowRecordRow(ui::RecordGrid& grid, int32_t recordId);
// Index of the sheet with that id among the first `count` sheets; -1 when none (an empty
// sheet ends the search).
int32_t tsFindSheetById(const std::string* sheets, int32_t count, int32_t sheetId);
// Index of the first sheet of the form; 0 when none (as at index 0).
int32_t tsFindSheetByForm(const std::string* sheets, int32_t count, int32_t formId);
// tsCopySheetProps, which needs no grid, is in sheet_defaults.h.
// The grid's shown sheet columns, in display order from 0, with their widths (at least
// 120 twips). Hidden columns (the fixed three and added grouping columns) are not sheet
// columns and are left out.
void tsSaveColumnsFromGrid(const ui::RecordGrid& grid, std::string& sheet);
// The record of the current row when it is a selected record row; 0 otherwise.
int32_t tsGetRecordNowId(const ui::RecordGrid& grid);
// The records of the selected rows in row order, each once, group rows skipped; with
// accessCheck only those the user may view.
std::vector<int32_t> tsGetSelectedRecordIds(const ui::RecordGrid& grid, bool accessCheck);
int32_t tsGetSelectedRowCount(const ui::RecordGrid& grid);
std::vector<int32_t> tsGetAllRecordIds(const ui::RecordGrid& grid, bool accessCheck);
void tsFillVisibleRowsNow(ui::RecordGrid& grid);
// Show mode (checkMode false): shows the current row's record in the main window, or
// tells the user it is gone and drops its row. Check mode: flagA becomes true when the
// current row is a group row (the grid event is refused then).
void tsOnRowChange(ui::RecordGrid& grid, bool& flagA, bool checkMode, bool flagC);
// Type-ahead: the next row whose title (the form's main field, or the title column)
// starts with the typed character, ignoring case; from the top when none follows.
void tsFindRowByKey(ui::RecordGrid& grid, char32_t typed);

}  // namespace qen

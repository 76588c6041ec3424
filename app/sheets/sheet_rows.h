// Lazy row filling and row maintenance of table-sheet grids. A record row starts as its
// record id and a "not filled" state; its cells are computed only when it becomes
// visible. While a cell is computed, every field read is noted in the row's dependency
// text ("&F:C&": field F of the row's own record was read for column C; "*R:C*": record R
// was read for column C), so that a changed field or record refreshes exactly the cells
// computed from it.
//
// Positions are screen positions from 0 (group rows included); a row index is the grid's
// stable handle of a row (0 = no row).
#pragma once

#include <cstdint>
#include <string>

namespace qen {

struct DbRecord;
namespace ui {
class RecordGrid;
}

// Fills the visible rows (positions up to the grid's row count, however many).
void tsFillVisibleRows(ui::RecordGrid& grid, bool refresh);
// The batch behind tsFillVisibleRows and the grid's own fill before painting.
void tsFillRowRange(ui::RecordGrid& grid, int first, int last);
void tsFillRow(ui::RecordGrid& grid, int position);
void tsFillRowCells(ui::RecordGrid& grid, int position, const DbRecord& record);
// One cell (a logical column of a sheet column); false when computing it failed (the
// cell keeps its value and the user is told once per batch).
bool tsSGCellFill(ui::RecordGrid& grid, const DbRecord& record, int position, int column);
void tsAddRecordRow(ui::RecordGrid& grid, int32_t recordId);
// Refills the cells that show the field (-1: the whole row) and the cells computed from it.
void tsRefreshRecordRow(ui::RecordGrid& grid, const DbRecord& record, int32_t fieldId);
bool tsHasColumn(const ui::RecordGrid& grid, const std::string& key);
// Refills, in every row, the cells computed from the record.
void tsRefreshRecordRows(ui::RecordGrid& grid, int32_t recordId);
// The row index of the record's row (the last found row and its neighbours first, then
// from the top); 0 when the record has no row.
int32_t tsFindRecordRow(ui::RecordGrid& grid, int32_t recordId);
void tsRemoveRecordRow(ui::RecordGrid& grid, int32_t recordId);
// The record id of the row at the position; 0 for group rows and outside.
int32_t tsGetRowRecordId(const ui::RecordGrid& grid, int position);
// Forgets the remembered last found row (the grid's rows were replaced).
void tsForgetRows(ui::RecordGrid& grid);

// Counts of the work done (tests and benchmarks read them).
struct SheetFillCounters {
  int64_t rowsFilled = 0;
  int64_t cellsFilled = 0;
  int64_t errorBoxes = 0;
};
SheetFillCounters& FillCounters();

}  // namespace qen

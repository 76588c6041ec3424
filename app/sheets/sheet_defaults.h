// Table sheets: how a list of records is shown in a grid. A sheet is a property string
// of "ts_" keys (columns by field id, titles, widths, fonts, colours, heading, grid
// lines, sort order, grouping). This file holds the sheet's defaults, the sheet table of
// the database head and the column model; sheet_grid.h applies a sheet to a grid.
//
// Columns: "ts_col_id0" .. "ts_col_id<n-1>" (n = "ts_col_n") hold field ids in display
// order; the look of a column is stored under its field id ("ts_col_width-3"), so a
// column keeps its look when it moves. Negative ids are the special fields every record
// has (title -2, form icon -3, attachments -41, links -51, search excerpt -6, folder -5,
// owner -26, access -25).
#pragma once

#include <cstdint>
#include <string>

#include "app/engine/object_lists.h"  // tsGetColumnTitle

namespace qen {

class Engine;

// Ids of the two built-in sheets, found by id, never by slot.
constexpr int32_t kSimpleListSheetId = 1001;
constexpr int32_t kSearchResultsSheetId = 1002;
// The sheet table keeps at most this many sheets.
constexpr int kMaxTableSheets = 256;

// A sheet key read as a whole number (absent or unreadable: 0).
int32_t tsNum(const std::string& sheet, const std::string& key);

// The program's default sheet font (the list font of the settings) in its text form.
std::string tsDefaultFontText();

// The default keys of a table sheet: id, form, type, name ("N-N-M" stands for the
// language's "new table sheet" name, also written back into `name`), two columns (record
// icon and title; type 3 adds folder and search excerpt) and the look settings. Keys the
// defaults do not write (titles, grouping, sort text, other columns' keys) stay.
void tsSetDefaults(std::string& sheet, int32_t formId, int32_t sheetId, int32_t type, std::string& name);
// The default keys of one column, keyed by field id (width 1500, 500 for the icon column).
void tsSetColumnDefaults(std::string& sheet, int32_t fieldId);
// The column defaults when the column has no usable width (below 1).
void tsEnsureColumnDefaults(std::string& sheet, int32_t fieldId);
// Appends a sheet of type 1 for the form with the next sheet id; its slot, or -1 when the
// table is full (the user is told so).
int32_t tsAddSheet(Engine& engine, int32_t formId, std::string& name);

// Copies every "ts_" key of the source into the target; with keepIdentity the target
// keeps its own "ts_id" and "ts_form_id".
void tsCopySheetProps(std::string& target, const std::string& source, bool keepIdentity);
// A sheet whose columns are the form's value elements (at most ten, after the icon
// column), marked "ts_new". sheetIndex -1 adds a new sheet, otherwise that slot is reset
// (keeping its id). The slot, or -1 when the form is unknown or the table is full.
int32_t tsAddFormColumns(Engine& engine, int formIndex, int sheetIndex);
// Drops the columns whose field is no longer on the sheet's form, keeping the order of the
// others; a sheet left with no column gets the icon and title columns.
void tsRemoveMissingColumns(const Engine& engine, std::string& sheet);

// Fills the engine's upward calls into the table sheets.
void RegisterSheetsEngineHosts();

}  // namespace qen

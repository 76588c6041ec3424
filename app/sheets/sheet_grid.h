// Putting a table sheet on a record grid. After tsSet the grid holds three hidden
// columns ("-1" record id, "-100" fill state, "-200" the row's dependency text) and then
// the sheet's columns keyed by field id; its Tag holds the applied sheet (without the
// columns of fields that are gone) and nothing else. The rows come from tsFillGrid
// (sheet_groups.h) or tsAddRecordRow (sheet_rows.h); their cells are filled lazily when
// they become visible.
//
// The usual road for a window that shows records through a sheet:
//   tsSet(grid, sheet);                          // columns and look
//   tsFillGridInOrder(grid, ids, true);          // rows (grouped when the sheet says so)
//   ... tsGetSelectedRecordIds(grid, ...)        // sheet_records.h
#pragma once

#include <QFont>
#include <QPixmap>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/core/settings.h"

namespace qen {

struct FontSpec;
namespace ui {
class RecordGrid;
}

// Upward calls of the table sheets into the windows that host them. Empty entries: the
// sheets do without (no picture; the record is not shown; no please-wait display).
struct SheetHosts {
  // A picture of the main window's image lists by key ("dbnext", "attach", "link").
  std::function<QPixmap(const std::string& key)> picture;
  // The picture at a position of the main window's first image list (the form icons).
  std::function<QPixmap(int position)> iconPicture;
  // frSetRecord(record id, flag A, flag B, flag C): shows the record as the current one.
  std::function<void(int32_t recordId, bool flagA, bool flagB, bool flagC)> showRecord;
  // True while the please-wait display is shown.
  std::function<bool()> progressShown;
  // PickFolder(current folder, top folder allowed): the chosen folder, -1 when cancelled.
  std::function<int32_t(int32_t folderId)> pickFolder;
  // OpenRecordWindow for one record (the main window calling, RecordNow the holder).
  std::function<void(int32_t recordId)> openRecordWindow;
  // Shows the main window's first query-results list with the caption and icon key and
  // gives it (the results of a search are put there); nullptr when there is none.
  std::function<ui::RecordGrid*(const QString& caption, const std::string& iconKey)> openReportList;
  // After the query-results list changed (UpdateQueryMenuState).
  std::function<void()> reportListChanged;
  // PickColor: the colour chosen, nullopt when the user cancelled.
  std::function<std::optional<int32_t>(int32_t colour)> pickColor;
  // PickFont: the font chosen, nullopt when the user cancelled.
  std::function<std::optional<FontSpec>(const FontSpec& font)> pickFont;
  // PickTableSheetColumn: the column chooser on the sheet; false when cancelled.
  std::function<bool(std::string& sheet)> pickColumns;
  // PickForm: the form chosen, -1 when cancelled.
  std::function<int32_t(int32_t currentFormId)> pickForm;
  // PickFolderOrVar: a folder id as text or "vari" + a variable name; the text given when
  // cancelled.
  std::function<std::string(const std::string& folder)> pickFolderOrVar;
  // RunAction: the action editor on an action text for a form; the edited text.
  std::function<std::string(const std::string& action, int32_t formId)> runAction;
  // DescribeAction: a readable line of an action text.
  std::function<std::string(const std::string& action)> describeAction;
  // The user-button editor on a bar's text (the query bar); the edited text.
  std::function<std::string(const std::string& bar)> editButtonBar;
  // frSetQueryMenu after the queries changed.
  std::function<void()> queryMenuChanged;
  // ShowWizard(kind, text 1, text 2): true when the wizard was finished.
  std::function<bool(int32_t kind, const std::string& text1, const std::string& text2)> showWizard;
};

// The sheet handed to the group-calculation wizard and back.
std::string& gGroupCalcSheet();
SheetHosts& SheetHostTable();

// The fixed hidden columns of a table-sheet grid.
constexpr int kRecordIdColumn = 0;
constexpr int kFillStateColumn = 1;
constexpr int kDependencyColumn = 2;
constexpr int kFirstSheetColumn = 3;

void tsSet(ui::RecordGrid& grid, std::string sheet);
// The sheet held by a table-sheet grid (the Tag as stored bytes).
std::string tsGridSheet(const ui::RecordGrid& grid);
// Copies a font description onto a font.
void tsApplyFont(QFont& font, const FontSpec& fontSpec);
QFont tsFontFromText(const std::string& fontText);

// The common look of other dialogs' list grids.
void tsSetupAccessGrid(ui::RecordGrid& grid);
void tsSetupCheckListGrid(ui::RecordGrid& grid);
void tsSetupListGrid(ui::RecordGrid& grid, double factor);

// Forgets which sheets were already reported for a repeated column (a new session).
void tsResetSheetWarnings();

}  // namespace qen

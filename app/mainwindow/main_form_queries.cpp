// The query-results list, the record history and the upkeep of record rows whose records
// went away.
#include "app/core/language_texts.h"
#include "app/engine/engine.h"
#include "app/engine/record_operations.h"
#include "app/mainwindow/main_form.h"
#include "app/mainwindow/main_form_controls.h"
#include "app/sheets/sheet_groups.h"
#include "app/sheets/sheet_records.h"
#include "app/sheets/sheet_rows.h"
#include "platform/ui/menus.h"
#include "platform/ui/record_grid.h"

namespace qen {

void RemoveMissingRecordRows(ui::RecordGrid& grid) {
  const std::vector<int32_t> ids = tsGetAllRecordIds(grid, true);
  Engine& e = Eng();
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
    if (!e.neIsRecordElement(*it)) tsRemoveRecordRow(grid, *it);
  }
}

void MainForm::RemoveMissingRecordRows() {
  for (ui::RecordGrid* grid : {c_->MainGrid, c_->ReportList, c_->MReportList}) {
    if (grid->rowCount() > 0) qen::RemoveMissingRecordRows(*grid);
  }
  UpdateQueryMenuState();
}

void MainForm::UpdateQueryMenuState() {
  ui::MenuArray* items = c_->array("mnuRepM");
  if (items == nullptr || items->item(2) == nullptr) return;
  items->item(2)->setEnabled(c_->ReportList->rowCount() > 0);
}

ui::RecordGrid* MainForm::ShowQueryResultsList(const QString& caption) {
  Engine& e = Eng();
  if (!e.QueryResultsShown) {
    e.QueryResultsShown = true;
    SetViewMenu();
    Form_OnSize(false);
  }
  ResultsCaption = caption;
  frDrawResultsHeader();
  return c_->ReportList;
}

void MainForm::SortShownRecords(const std::string& sortText) {
  Engine& e = Eng();
  if (NoRecordList || e.RootNow.id <= 0) return;
  CommitFormEdits();
  SortCurrentFolderRecords(sortText, false);
  const int32_t keep = e.RecordNow.id;
  tsFillGridInOrder(*c_->MainGrid, e.RootNow.recordIds, static_cast<int32_t>(e.RootNow.recordIds.size()), true);
  if (keep > 0) frSetRecord(keep);
}

void MainForm::OnlyOneRecSelected() {
  ui::RecordGrid& grid = *c_->MainGrid;
  const int row = grid.currentRow();
  grid.clearRowSelection();
  if (row >= 0) grid.selectRange(row, row);
}

int32_t MainForm::HistoryEntry(int32_t position) const {
  if (position < 0 || position >= static_cast<int32_t>(RecordHistory.size())) return 0;
  return RecordHistory[static_cast<size_t>(position)];
}

}  // namespace qen

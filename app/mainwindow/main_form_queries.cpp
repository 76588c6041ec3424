// The query-results lists (the first in the left column, the second in place of the
// record grid), the query runner's side of the window (what a run shows, the query bar,
// the Reports menu's query entries), the record history and the upkeep of record rows
// whose records went away.
#include <QCursor>
#include <QMenu>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScreen>

#include "app/commands/dialog_protocol.h"
#include "app/commands/dialog_state.h"
#include "app/commands/element_picker.h"
#include "app/commands/progress.h"
#include "app/commands/launchers.h"
#include "app/commands/value_dialogs.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/text_helpers.h"
#include "app/core/property_string.h"
#include "app/engine/element_events.h"
#include "app/engine/engine.h"
#include "app/engine/engine_utils.h"
#include "app/engine/field_changes.h"
#include "app/engine/object_lists.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "app/core/conversions/number_text.h"
#include "app/layout/printer_form.h"
#include "app/mainwindow/caption_bars.h"
#include "app/mainwindow/main_form.h"
#include "app/mainwindow/main_form_controls.h"
#include "app/runforms/main_window_helpers.h"
#include "app/sheets/report_form.h"
#include "app/sheets/sheet_grid.h"
#include "app/sheets/sheet_groups.h"
#include "app/sheets/sheet_records.h"
#include "app/sheets/sheet_rows.h"
#include "platform/ui/keys.h"
#include "platform/ui/menus.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/record_grid.h"
#include "platform/ui/units.h"
#include "platform/codepage/codepage.h"

namespace qen {

namespace main_form_queries_detail {

int32_t Rgb(int r, int g, int b) { return r + 256 * g + 65536 * b; }

int32_t PropNumber(const std::string& props, const char* key) {
  const double v = ccTextToNumber(ParGet(props, key));
  return v > -2147483648.0 && v < 2147483648.0 ? static_cast<int32_t>(v) : 0;
}

}  // namespace main_form_queries_detail

void RemoveMissingRecordRows(ui::RecordGrid& grid) {
  // Every row's record, unchecked: a check of the user's rights would already leave out the
  // records that are gone, the very rows to take out.
  const std::vector<int32_t> ids = tsGetAllRecordIds(grid, false);
  Engine& e = Eng();
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
    if (!e.neIsRecordElement(*it)) tsRemoveRecordRow(grid, *it);
  }
}

void MainForm::RemoveMissingRecordRows() {
  for (ui::RecordGrid* grid : {c_->MainGrid.get(), c_->ReportList.get(), c_->MReportList.get()}) {
    if (grid->rowCount() > 0) qen::RemoveMissingRecordRows(*grid);
  }
  UpdateQueryMenuState();
}

void MainForm::UpdateQueryMenuState() {
  ui::MenuArray* items = c_->array("mnuRepM");
  if (items == nullptr || items->item(2) == nullptr) return;
  const ui::RecordGrid* list = c_->ReportList.ifBuilt();
  items->item(2)->setEnabled(list != nullptr && list->rowCount() > 0);
}

ui::RecordGrid* MainForm::ShowQueryResultsList(const QString& caption) {
  if (!Eng().QueryResultsShown) {
    frSetReport(true, true);
    SetViewMenu();
    Form_OnSize(false);
  }
  frSetPanelCaption(0, caption, QStringLiteral("rep"));
  return c_->ReportList;
}

void MainForm::ClearQueryResults() {
  // A list not made yet holds nothing.
  for (ui::RecordGrid* list : {c_->ReportList.ifBuilt(), c_->MReportList.ifBuilt()}) {
    if (list == nullptr) continue;
    list->removeAllRows();
    list->removeAllColumns();
    list->Tag.clear();
  }
  c_->ubPic[2]->Tag.clear();
  UserButtonBars[2].shown = false;
  SecondListShown = false;
  UpdateQueryMenuState();
}

// ---- The two panels

void MainForm::frSetReport(bool show, bool noLayout) {
  MainFormControls& c = *c_;
  if (ui::MenuArray* rep = c.array("mnuRepM"); rep != nullptr && rep->item(1) != nullptr) rep->item(1)->setChecked(show);
  if (ui::MenuArray* view = c.array("mnuView2"); view != nullptr && view->item(2) != nullptr)
    view->item(2)->setChecked(show);
  Eng().QueryResultsShown = show;
  if (show) {
    // The results list gets at least 2000 twips of the left column. A window not shown yet
    // has no height to share: the split waits for it (the layout then halves the column),
    // or the tree would keep the room of a window that was never on the screen.
    if (!isVisible()) TreeSplitHeight = 0;
    else if (PanelHeight - TreeSplitHeight < 2000) TreeSplitHeight = PanelHeight - 2000;
    frSetPanelCaption(0, txtGet(1215, 1), QStringLiteral("rep"));
  }
  // Hiding a list not made yet is nothing: it is made hidden.
  if (const bool on = show && !Eng().NoDatabaseOpen; on || c.ReportList.built()) c.ReportList->setVisible(on);
  c.ReportPic->setVisible(show && !Eng().NoDatabaseOpen);
  if (!noLayout) Form_OnSize(false);
}

void MainForm::frShowSecondReportList(bool show) {
  if (show == SecondListShown) return;
  SecondListShown = show;
  if (!show) {
    UserButtonBars[2].shown = false;
  } else {
    c_->RootsPic->hide();
    c_->MReportList->show();
  }
  Form_OnSize(false);
}

void MainForm::frSetPanelCaption(int list, const QString& caption, const QString& iconKey) {
  if (list == 0) {
    ResultsCaption = caption;
    ResultsIconKey = iconKey;
    frArrangeTreePanel(false);
    frDrawResultsHeader();
    return;
  }
  SecondResultsCaption = caption;
  SecondResultsIconKey = iconKey;
  frDrawSecondResultsHeader();
}

void MainForm::frDrawSecondResultsHeader() {
  ui::PictureBox& pic = *c_->MReportPic;
  if (pic.width() <= 0 || pic.height() <= 0) return;
  const double screenWidth = ui::pixelsToTwipsX(screen() != nullptr ? screen()->geometry().width() : pic.width());
  frDrawBar(pic, ui::pixelsToTwipsY(pic.height()), std::max<double>(screenWidth, ui::pixelsToTwipsX(pic.width())),
            main_form_queries_detail::Rgb(240, 240, 240), SecondResultsCaption, SecondResultsIconKey, 0, QString(), -1);
  pic.update();
}

// ---- What a query run shows

void MainForm::SetQueryBar(const QueryDef& query) {
  // The bar itself was loaded (or hidden) when the run began; the results record whose
  // query it is, so that editing the bar writes into this query.
  c_->ubPic[2]->Tag = QString::number(query.id);
  if (UserButtonBars[2].shown) RedrawButtonBar(2);
  frArrangeFolderBars(false, true);
}

void MainForm::ShowQueryResults(const QueryDef& query, const std::vector<int32_t>& ids, int32_t windowType,
                                bool show) {
  CommitFormEdits();
  const bool second = windowType == 1;
  if (second) {
    frShowSecondReportList(show);
  } else {
    frSetReport(show, false);
  }
  ui::RecordGrid& list = second ? *c_->MReportList : *c_->ReportList;
  frSetPanelCaption(second ? 1 : 0, platform::codepage::Current().ToQString(QueryResultsCaption(query, ids.size())),
                    QStringLiteral("rep"));
  tsShowQueryResults(list, query, ids);
  UpdateQueryMenuState();
  SetQueryBar(query);
}

void MainForm::ShowFirstQueryRecord(int32_t recordId, bool switchFolder) {
  ui::RecordGrid& list = LastQueryWndType() == 1 ? *c_->MReportList : *c_->ReportList;
  tsShowRecordRow(list, recordId);
  const int p = list.currentRow();
  if (p >= 0) list.selectRange(p, p);
  ShowRecordFromList(recordId, !switchFolder);
  SafeSetFocus(&list);
  Form_OnSize(false);
}

void MainForm::ShowRecordFromList(int32_t recordId, bool stayInFolder) {
  Engine& e = Eng();
  if (recordId <= 0 || !e.neIsRecordElement(recordId)) return;
  if (!stayInFolder && FindRecordInFolder(recordId, e.RootNow) < 0) {
    DbRecord record;
    e.neLoadYqRec(recordId, record, false);
    if (record.folderId > 0 && record.folderId != e.RootNow.id && e.neIsRootElement(record.folderId)) {
      frSetRoot(record.folderId, recordId, false);
      return;
    }
  }
  frSetRecord(recordId, true);
}

// ---- The Reports menu's queries

void MainForm::frSetQueryMenu() {
  ui::MenuArray* entries = c_->array("mnuRep2");
  ui::MenuArray* fixed = c_->array("mnuRepM");
  if (entries == nullptr || fixed == nullptr) return;
  runforms::frSetQueryMenu(*entries, *fixed);
  UpdateQueryMenuState();
}

void MainForm::RunMenuQuery(int index) {
  ui::MenuArray* entries = c_->array("mnuRep2");
  if (entries == nullptr || entries->item(index) == nullptr) return;
  CommitFormEdits();
  const int32_t queryId = static_cast<int32_t>(ccTextToNumber(entries->item(index)->Tag.toStdString()));
  RunQueryDefault(queryId, Eng().RecordNow.id);
}

int32_t MainForm::ShownQueryId() const {
  return static_cast<int32_t>(ccTextToNumber(c_->ubPic[2]->Tag.toStdString()));
}

bool MainForm::EditShownQuerySheet() {
  Engine& e = Eng();
  // Any slot: the first query's sheet is edited like the others.
  const int16_t index = FindQueryIndex(ShownQueryId(), true);
  if (index < 0) return false;
  std::string props = e.HeadData.queries[static_cast<size_t>(index)].props;
  // The centre list's own table style may group the results and total the groups.
  const std::string edited = ShowTableSheetDialog(props, "False", "True", "False");
  if (Dialogs().gSheetDialogCancel) return false;
  // The dialog may have run something that moved the queries; the id finds it again.
  const int16_t again = FindQueryIndex(ShownQueryId(), true);
  if (again < 0) return false;
  e.HeadData.queries[static_cast<size_t>(again)].props = edited;
  RunQuery(ShownQueryId(), e.RecordNow.id, nullptr, false);
  return true;
}

// ---- Filling a field of the selected records

std::vector<int32_t> MainForm::CollectSelectedRecords(bool fromResults) {
  Engine& e = Eng();
  if (!fromResults && c_->menu("mnuRecord")->Tag == QLatin1String("onlyone")) {
    return e.RecordNow.id > 0 ? std::vector<int32_t>{e.RecordNow.id} : std::vector<int32_t>{};
  }
  const std::vector<int32_t> ids = tsGetSelectedRecordIds(fromResults ? *c_->ReportList : *c_->MainGrid, true);
  int32_t formId = 0;
  for (const int32_t id : ids) {
    if (e.GetRecordAccess(id, true, -1) < 2) return {};
    DbRecord record;
    e.neLoadYqRec(id, record, false);
    if (formId == 0) formId = record.formId;
    if (record.formId != formId) {
      ShowMessageBox(txtGetBytes(1801), kMbWarning);
      return {};
    }
  }
  return ids;
}

bool MainForm::FillFieldOfSelectedRecords(bool fromResults) {
  using main_form_queries_detail::PropNumber;
  Engine& e = Eng();
  if (FormFormI < 0 || e.RecordNow.id <= 0 || NoRecordList) return false;
  CommitFormEdits();
  const std::vector<int32_t> ids = CollectSelectedRecords(fromResults);
  if (ids.empty()) return false;
  const int32_t fieldId = PickFormElement(e.RecordNow.formId, 0, txtGetBytes(1805), std::string(), "editable", -1);
  const UserForm* form = FindUserForm(e.RecordNow.formId);
  if (fieldId <= 0 || form == nullptr) return false;
  const FormElement* el = FindFormElement(*form, fieldId);
  if (el == nullptr || !neElementHoldsValue(*el, false) || el->kind == kElPicture || el->kind == kElRelatedGrid) {
    ShowMessageBox(txtGetBytes(1805, 2), kMbWarning);
    return false;
  }
  const std::string stored = GetRecordField(e.RecordNow, fieldId);
  std::string shown = FieldValueText(e.RecordNow, fieldId, false, false, std::string());
  if (el->kind == kElText && PropNumber(el->props, "ttype") == 2) shown = neGetFormulaSource(stored);
  bool runChange = false;
  if (PropNumber(el->props, "onchange_use") == 1) {
    const int answer = ShowMessageBox(txtGetBytes(1807), kMbYesNoCancel | kMbQuestion);
    if (answer == kIdCancel) return false;
    runChange = answer == kIdYes;
  }
  std::string question = txtGetBytes(1805, 1);
  ReplaceText(question, "[*1]", el->name, false);
  ReplaceText(question, "[*2]", shown, false);
  if (ShowMessageBox(question, kMbYesNo | kMbQuestion) != kIdYes) return false;
  SetProgress("0", std::string(), false);
  void* window = static_cast<void*>(c_->FormArea);
  StoreOperation operation;  // every record's new value reaches the device together
  for (size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] == e.RecordNow.id) continue;
    {
      // A record's change (its change action too) puts up no bar of its own: ending it
      // would end the fill's bar and open the window to input while records are written.
      const QScopedValueRollback<bool> quiet(Progress().ProgressSuppressed, true);
      DbRecord record;
      e.neLoadYqRec(ids[i], record, false);
      const bool differs = GetRecordField(record, fieldId) != stored;
      if (SetFieldValue(record, fieldId, stored, false) && differs) {
        if (runChange) RunElementOnChange(window, record, fieldId);
        e.neSaveYqRec(window, record, record);
      }
    }
    SetProgress(std::to_string(i * 100 / ids.size()), std::string(), false);
  }
  const bool durable = operation.End();
  SetProgress("200", std::string(), false);
  return durable;
}

// ---- Reactions of the two lists

void MainForm::WireResultLists() {
  MainFormControls& c = *c_;
  connect(c.MReportPic, &ui::PictureBox::resized, this, [this] { frDrawSecondResultsHeader(); });
  // A click on the first list's header opens the Reports menu at the pointer (while the
  // menu is shown on the menu bar).
  connect(c.ReportPic, &ui::PictureBox::clicked, this, [this] {
    ui::Menu* reports = c_->menu("mnuREp");
    if (reports != nullptr && reports->Visible()) ui::popupMenu(*reports);
  });
  const auto wire = [this](ui::RecordGrid* list, bool second) {
    list->setFillCallback([](ui::RecordGrid& grid, int first, int last) { tsFillRowRange(grid, first, last); });
    // A group row is never the current row.
    connect(list, &ui::RecordGrid::rowChanging, this, [list](int position, bool* cancel) {
      if (position >= 0 && list->rowType(position) != ui::RowType::Record) *cancel = true;
    });
    // Enter and a button release show the row's record: from the first list in its
    // folder, from the second in place.
    connect(list, &ui::RecordGrid::keyUp, this, [this, list, second](int key, int) {
      if (key != ui::kVkReturn) return;
      bool keep = false;
      tsOnRowChange(*list, keep, false, second);
    });
    connect(list, &ui::RecordGrid::mouseUp, this, [this, list, second](int button, int, double x, double y) {
      bool keep = false;
      tsOnRowChange(*list, keep, false, second);
      if (button != 2) return;
      if (second) {
        EditShownQuerySheet();
        return;
      }
      ui::Menu* ops = c_->menu("mnuQueryOp");
      ui::Menu* reports = c_->menu("mnuREp");
      if (ops != nullptr && reports != nullptr && reports->Visible() &&
          list->hitTest(x, y).area == ui::RecordGrid::AreaCells) {
        ops->qmenu()->popup(QCursor::pos());
      }
    });
  };
  c.ReportList.whenBuilt([wire](ui::RecordGrid* list) { wire(list, false); });
  c.MReportList.whenBuilt([wire](ui::RecordGrid* list) { wire(list, true); });
}

// ---- Sorting the folder view and the record history

void MainForm::SortShownRecords(const std::string& sortText) {
  Engine& e = Eng();
  if (NoRecordList || e.RootNow.id <= 0) return;
  CommitFormEdits();
  LastSort = {sortText, e.RecordNow.id > 0 ? e.RecordNow.formId : 0, e.HeadData.filePath};
  SortCurrentFolderRecords(sortText, false);
  const int32_t keep = e.RecordNow.id;
  const SharedIdList sorted = e.RootNow.recordIds;  // outlives a reload while the rows fill
  tsFillGridInOrder(*c_->MainGrid, sorted, static_cast<int32_t>(sorted.size()), true);
  if (keep > 0) frSetRecord(keep);
}

bool MainForm::OnlyOneRecSelected(bool force) {
  // A grid not made yet has no row selected.
  const ui::RecordGrid* grid = c_->MainGrid.ifBuilt();
  const bool one = grid == nullptr || tsGetSelectedRowCount(*grid) < 2;
  const QString title = platform::codepage::Current().ToQString(RecordTitle(Eng().RecordNow));
  const QString subject = force || one ? title : txtGet(65);
  ui::MenuArray& ops = *c_->array("mnuRecOp");
  const std::pair<int, int> texts[] = {{62, 0}, {63, 0}, {63, 3}};
  for (int i = 0; i < 3; ++i) {
    if (ui::MenuEntry* entry = ops.item(i)) entry->setCaption(txtGet(texts[i].first, texts[i].second) + ' ' + subject);
  }
  if (ui::MenuEntry* fill = ops.item(5)) fill->setVisible(!(force || one));
  if (ui::MenuEntry* defaults = ops.item(4)) defaults->setCaption(FillPlaceholder(txtGet(63, 2), ' ' + title));
  return one;
}

int32_t MainForm::HistoryEntry(int32_t position) const {
  if (position < 0 || position >= static_cast<int32_t>(RecordHistory.size())) return 0;
  return RecordHistory[static_cast<size_t>(position)];
}

// The query runner's upward calls that the main window answers.
void RegisterQueryResultHosts(MainForm& window) {
  QPointer<MainForm> w(&window);
  QueryHosts& q = QHosts();
  q.showQueryResults = [w](const QueryDef& query, const std::vector<int32_t>& ids, int32_t windowType, bool show) {
    if (w) w->ShowQueryResults(query, ids, windowType, show);
  };
  q.showFirstRecord = [w](int32_t recordId, bool switchFolder) {
    if (w) w->ShowFirstQueryRecord(recordId, switchFolder);
  };
  q.printRecordDialog = [](const FormulaVariables* variables) {
    OpenPrinterDialog(variables, Eng().RecordNow.id, std::string(), -1, 0);
  };
  q.showWizard = [](int32_t kind) { ShowWizard(static_cast<int16_t>(kind), std::string(), std::string()); };
  q.currentFolder = [] { return Eng().RootNow.id > 0 ? Eng().RootNow.id : kTopFolderId; };
}

}  // namespace qen

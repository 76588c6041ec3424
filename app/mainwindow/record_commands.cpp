// The record grid's reactions and the record and folder commands of the main window:
// delete (to the recycle bin, or for good inside it), clone, move to another folder, new
// records and folders, renames and sub-folder sorting, with the grid kept in step.
#include <QApplication>
#include <QCursor>
#include <QPointer>
#include <QScopedValueRollback>

#include <algorithm>
#include <set>

#include "app/commands/commands_hosts.h"
#include "app/commands/dialog_protocol.h"
#include "app/commands/dialog_state.h"
#include "app/commands/field_matching.h"
#include "app/commands/folder_picker.h"
#include "app/commands/launchers.h"
#include "app/commands/list_picker.h"
#include "app/commands/pickers.h"
#include "app/commands/progress.h"
#include "app/commands/value_dialogs.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/engine/attachments.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/field_changes.h"
#include "app/mainwindow/folder_tree_view.h"
#include "app/engine/queries.h"
#include "app/engine/folder_names.h"
#include "app/engine/record_operations.h"
#include "app/core/conversions/number_text.h"
#include "app/mainwindow/main_form.h"
#include "app/mainwindow/main_form_controls.h"
#include "app/mainwindow/main_window_hosts.h"
#include "app/runforms/form_host.h"
#include "app/runforms/record_logic.h"
#include "app/sheets/sheet_grid.h"
#include "app/sheets/sheet_groups.h"
#include "app/sheets/sheet_rows.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/keys.h"
#include "platform/ui/menus.h"
#include "platform/ui/record_grid.h"
#include "platform/ui/tree_view.h"

namespace qen {

namespace record_commands_detail {

QString Text(const std::string& bytes) { return platform::codepage::Current().ToQString(bytes); }
std::string Bytes(const QString& text) { return platform::codepage::B(text); }


}  // namespace record_commands_detail

std::vector<int32_t> MainForm::SelectedRecordIds() const {
  const ui::RecordGrid& grid = *c_->MainGrid;
  std::vector<int32_t> ids;
  if (c_->menu("mnuRecord")->Tag == QLatin1String("onlyone") || NoRecordList) {
    if (Eng().RecordNow.id > 0) ids.push_back(Eng().RecordNow.id);
    return ids;
  }
  for (const auto& [first, last] : grid.selectionRanges()) {
    for (int row = first; row <= last; ++row) {
      if (grid.rowType(row) == ui::RowType::Record && grid.rowRecordId(row) > 0) ids.push_back(grid.rowRecordId(row));
    }
  }
  if (ids.empty() && Eng().RecordNow.id > 0) ids.push_back(Eng().RecordNow.id);
  return ids;
}

// After records left the shown folder: their rows go and the nearest remaining record is
// shown.
void MainForm::RemoveRecordRowsAndSelectNearest(const std::vector<int32_t>& ids) {
  Engine& e = Eng();
  ui::RecordGrid& grid = *c_->MainGrid;
  // Where the first record that leaves stands now: the records after it move up into its
  // place, so a record from there is shown when the shown one leaves too (not one from
  // where the current row happened to be, which can lie below other leaving rows).
  int nearest = grid.currentRow();
  if (!ids.empty() && grid.findRecordRow(ids.front()) >= 0) nearest = grid.findRecordRow(ids.front());
  const std::set<int32_t> gone(ids.begin(), ids.end());
  grid.setRedraw(false);
  {
    // The current row moves while rows go; it must not show a record that is leaving.
    QScopedValueRollback<bool> removing(settingRoot_, true);
    for (int32_t id : gone) tsRemoveRecordRow(grid, id);
  }
  grid.setRedraw(true);
  e.neLoadRoot(e.RootNow.id, e.RootNow, false, true);
  if (gone.count(e.RecordNow.id) != 0) e.RecordNow.id = -1;
  if (grid.rowCount() == 0) {
    frSetRoot(e.RootNow.id, 0, false);
    return;
  }
  // A shown record that stays is shown on.
  if (e.RecordNow.id > 0 && grid.findRecordRow(e.RecordNow.id) >= 0) nearest = grid.findRecordRow(e.RecordNow.id);
  nearest = std::clamp(nearest, 0, grid.rowCount() - 1);
  // The row in their place may hold a record the user may not see (its row is hidden): the
  // nearest one they may see is shown, looking upwards first, then downwards.
  const auto visible = [&](int row) {
    const int32_t id = grid.rowRecordId(row);
    return id > 0 && e.GetRecordAccess(id, false, -1) >= 1;
  };
  int shown = visible(nearest) ? nearest : -1;
  for (int row = nearest - 1; shown < 0 && row >= 0; --row)
    if (visible(row)) shown = row;
  for (int row = nearest + 1; shown < 0 && row < grid.rowCount(); ++row)
    if (visible(row)) shown = row;
  if (shown < 0) {
    frSetRoot(e.RootNow.id, 0, false);
    return;
  }
  frSetRecord(grid.rowRecordId(shown));
  UpdateFolderEmptyState();
}

bool MainForm::DeleteSelectedRecords() {
  Engine& e = Eng();
  if (e.NoDatabaseOpen || NoRecordList) return false;
  CommitFormEdits();
  const std::vector<int32_t> ids = SelectedRecordIds();
  if (ids.empty()) return false;
  const int32_t bin = e.HeadData.recycleBinId;
  bool ok = false;
  if (bin <= 0 || IsFolderWithin(e.RootNow.id, bin)) {
    // Inside the recycle bin, at any depth (a folder deleted into it keeps its records):
    // for good, after asking; never while shared or connected.
    if (!netCheckNotNetworked()) return false;
    if (!e.neCurrentUserIsFullRights(true)) return false;
    if (ShowMessageBox(txtGet(520, 1), kMbYesNo + kMbWarning) != kIdYes) return false;
    // A long selection takes its time: the please-wait display runs from here until the
    // folder is shown again. The store removes the records as one batch that tells nothing
    // on its way, so the display moves before it (once they are checked) and after it.
    ProgressScope work;
    work.Report(1, std::string());
    ok = DeleteSelectionForGood(e.RootNow, ids);
    if (ok) work.Report(95, txtGetBytes(2700, 1));
    // Shown again on failure too, so that no row of a deleted record is left.
    frSetRoot(e.RootNow.id, 0, false);
    return ok;
  }
  // Into the bin as any move into a folder: a bin that cannot take them says why.
  ok = MoveSelectedRecordsToFolder(bin);
  if (!ok) RemoveRecordRowsAndSelectNearest(std::vector<int32_t>{});
  return ok;
}

bool MainForm::CloneSelectedRecords() {
  Engine& e = Eng();
  if (e.NoDatabaseOpen || NoRecordList) return false;
  CommitFormEdits();
  const std::vector<int32_t> ids = SelectedRecordIds();
  if (ids.empty()) return false;
  std::vector<int32_t> copies;
  const bool ok = CloneRecords(ids, e.RootNow.id, -1, false, &copies);
  if (!copies.empty()) {
    ui::RecordGrid& grid = *c_->MainGrid;
    e.neLoadRoot(e.RootNow.id, e.RootNow, false, true);
    // The copies came with their rows (ShowFolderListsChanged); none gets a second one.
    for (int32_t id : copies)
      if (tsFindRecordRow(grid, id) == 0) tsAddRecordRow(grid, id);
    frSetRecord(copies.back());
    // The copies stay selected as one block, ready for the next command on them.
    const int first = grid.findRecordRow(copies.front());
    const int last = grid.findRecordRow(copies.back());
    if (first >= 0 && last >= 0) grid.selectRange(std::min(first, last), std::max(first, last));
    frSetRecCountLabel();
    UpdateFolderEmptyState();
  }
  return ok;
}

bool MainForm::MoveSelectedRecordsToFolder(int32_t targetFolderId) {
  Engine& e = Eng();
  if (e.NoDatabaseOpen) return false;
  // The top folder holds no records, nor does what is no folder: the user picks the folder.
  if (targetFolderId == kTopFolderId || !e.neIsRootElement(targetFolderId)) {
    targetFolderId = PickFolder(e.RootNow.id, std::string(), false);
    if (Dialogs().SelectRootCancel == "1" || targetFolderId <= 0) return false;
  }
  if (targetFolderId == e.RootNow.id) return false;
  frSelectRootNode(e.RootNow.id);
  CommitFormEdits();
  const std::vector<int32_t> ids = SelectedRecordIds();
  if (ids.empty()) return false;
  // The move itself checks silently: a folder that is full or shows no records is told here.
  RootRecord target;
  e.neLoadRoot(targetFolderId, target, false, true);
  if (!CheckCanAddRecords(target, static_cast<int32_t>(ids.size()), false, true)) return false;
  const bool ok = MoveRecords(ids, e.RootNow.id, targetFolderId, -1);
  SafeSetFocus(c_->MainGrid);
  // The folder view followed the move made here (ShowFolderListsChanged); a connected copy's rows
  // went with the serving copy's notice, and the record shown is chosen again.
  if (ok && e.NetMode == 2) {
    RemoveRecordRowsAndSelectNearest(ids);
    e.neLoadRoot(targetFolderId, target, false, true);
    qen::UpdateFolderEmptyState(target);
  }
  return ok;
}

void MainForm::ShowFolderListsChanged(const std::vector<int32_t>& ids, int32_t sourceId, int32_t targetId) {
  Engine& e = Eng();
  if (e.NoDatabaseOpen || e.RootNow.id <= 0) return;
  if (sourceId == e.RootNow.id) {
    RemoveRecordRowsAndSelectNearest(ids);
  } else if (targetId == e.RootNow.id) {
    e.neLoadRoot(e.RootNow.id, e.RootNow, false, true);
    if (NoRecordList || e.RecordNow.id <= 0) {
      frSetRoot(e.RootNow.id, 0, false);
    } else {
      ui::RecordGrid& grid = *c_->MainGrid;
      for (int32_t id : ids)
        if (tsFindRecordRow(grid, id) == 0) tsAddRecordRow(grid, id);
      grid.fillVisibleRowsNow();
      frSetRecCountLabel();
      UpdateFolderEmptyState();
    }
  }
  // The other folder's node and the record counter follow as well.
  for (int32_t folderId : {sourceId, targetId}) {
    if (folderId <= 0 || folderId == e.RootNow.id) continue;
    RootRecord folder;
    e.neLoadRoot(folderId, folder, false, true);
    qen::UpdateFolderEmptyState(folder);
  }
}

bool MainForm::AddRecordOfForm(int32_t formId) {
  Engine& e = Eng();
  if (e.NoDatabaseOpen || e.RootNow.id <= 0) return false;
  CommitFormEdits();
  const DbRecord record = CreateRecord(e.RootNow.id, formId, -1, false, true, std::string(),
                                       static_cast<bool>(Hosts().editNewRecord));
  if (record.id <= 0) return false;
  e.neLoadRoot(e.RootNow.id, e.RootNow, false, true);
  if (NoRecordList) {
    frSetRoot(e.RootNow.id, record.id, false);
  } else {
    // A connected copy's record has its row already: the serving copy's notice of it came
    // before the answer to the request.
    if (tsFindRecordRow(*c_->MainGrid, record.id) == 0) tsAddRecordRow(*c_->MainGrid, record.id);
    frSetRecord(record.id);
  }
  // The new record is ready for typing into.
  if (e.RecordNow.id == record.id && c_->FormArea->Record() != nullptr && c_->FormArea->Record()->id == record.id)
    c_->FormArea->FocusFirstElement();
  UpdateFolderEmptyState();
  // A folder just begun gets the hint on filling in records.
  if (e.RootNow.recordIds.size() < 3) ShowStatusTip(5);
  return true;
}

void MainForm::RecordMenuCommand(int index) {
  switch (index) {
    case 0: DeleteSelectedRecords(); break;
    case 1: CloneSelectedRecords(); break;
    case 4: UseRecordAsNewRecordDefaults(); break;
    case 5: FillFieldOfSelectedRecords(false); break;
    case 6: EditSelectedRecordsAccess(); break;
    case 2:
      // Runs from the bar timer once the menu has closed; the menu's tag stays for it.
      PendingRecordCommand = 1;
      UpdateIdleTimers();
      return;
    default: break;
  }
  c_->menu("mnuRecord")->Tag.clear();
}

bool MainForm::UseRecordAsNewRecordDefaults() {
  Engine& e = Eng();
  if (e.RecordNow.id <= 0 || NoRecordList) return false;
  const int formIndex = e.FindFormIndex(e.RecordNow.formId);
  if (formIndex < 0 || formIndex >= kMaxForms) return false;
  // The defaults are the form's, taken by every user's new records: a design change, for
  // full rights on a database no other copy shares (their forms would differ).
  if (!e.neCurrentUserIsFullRights(true) || !netCheckNotNetworked()) return false;
  CommitFormEdits();
  // The record's own fields in their order; reserved fields and stored files stay out.
  UserForm& form = e.FormTable[static_cast<size_t>(formIndex) + 1];
  form.formulaIds.clear();
  form.formulaTexts.clear();
  const DbRecord& r = e.RecordNow;
  for (size_t i = 0; i < r.fieldIds.size() && i < r.values.size(); ++i) {
    if (r.fieldIds[i] < 0 || neHasFileValue(r.values[i])) continue;
    form.formulaIds.push_back(r.fieldIds[i]);
    form.formulaTexts.push_back(r.values[i]);
  }
  form.formulaCount = static_cast<int16_t>(form.formulaIds.size());
  return e.neSaveAllFR();
}

bool MainForm::EditSelectedRecordsAccess() {
  Engine& e = Eng();
  if (NoRecordList) return false;
  CommitFormEdits();
  std::vector<int32_t> ids;
  for (int32_t id : SelectedRecordIds())
    if (e.neIsRecordElement(id)) ids.push_back(id);
  if (ids.empty()) return false;
  for (int32_t id : ids) {
    if (e.GetRecordAccess(id, false, -1) < 3) {
      ShowMessageBox(FillPlaceholder(txtGetBytes(2535, 0), RecordTitleById(id)), kMbInformation);
      return false;
    }
  }
  // The access page belongs to the options dialog, which is not part of the program yet.
  if (!CHosts().accessDialog) {
    ShowMessageBox(QStringLiteral("This window is not available yet."), kMbInformation);
    return false;
  }
  std::string joined;
  for (int32_t id : ids) joined += (joined.empty() ? "" : " ") + std::to_string(id);
  if (!BeginRecordChange(joined)) return false;
  DbRecord first;
  e.neLoadYqRec(ids.front(), first, false);
  std::string keys = GetRecordField(first, kAccessFieldId);
  // A cancelled dialog changes no record.
  if (!EditAccessRights(keys, e.RootNow.props, txtGetBytes(2535, 1))) return false;
  for (int32_t id : ids) {
    DbRecord record;
    e.neLoadYqRec(id, record, false);
    const DbRecord before = record;
    if (SetFieldValue(record, kAccessFieldId, keys, false)) e.neSaveYqRec(c_->FormArea, before, record);
  }
  if (e.RecordNow.id > 0) frSetRoot(e.RootNow.id, e.RecordNow.id, false);
  return true;
}

void MainForm::ChangeSelectedRecordsForm() {
  Engine& e = Eng();
  if (!netCheckNotNetworked()) return;
  if (Progress().ProgressShown || FormFormI < 0 || FormFormI >= kMaxForms || e.RecordNow.id <= 0 || NoRecordList) return;
  CommitFormEdits();
  // Records of one form, each one the user may change: a mixed or forbidden selection is
  // told and refused before any form is asked for.
  const std::vector<int32_t> ids = CollectSelectedRecords(false);
  if (ids.empty()) return;
  const UserForm source = e.FormTable[static_cast<size_t>(FormFormI) + 1];
  int32_t targetId = source.id;
  if (e.HeadData.formCount >= 2) {
    SetListPickerCancel(std::string());
    targetId = PickForm(source.id, txtGetBytes(64, 0), std::string());
    if (ListPickerCancel() == "1") return;
  }
  const UserForm* found = FindUserForm(targetId);
  if (found == nullptr) return;
  const UserForm target = *found;
  PickFormToFormFields(source, target, source.id == target.id);
  if (ListPickerCancel() == "1") return;
  const std::vector<int32_t> table = FieldMatch().table;
  const bool onlyOne = c_->menu("mnuRecord")->Tag == QLatin1String("onlyone");
  const int sourceElements = std::min<int>(source.elementCount, static_cast<int>(source.elements.size()));
  const auto positionIn = [](const UserForm& form, int32_t elementId) {
    const int n = std::min<int>(form.elementCount, static_cast<int>(form.elements.size()));
    for (int i = 0; i < n; ++i)
      if (form.elements[static_cast<size_t>(i)].id == elementId) return i;
    return -1;
  };
  for (const int32_t id : ids) {
    DbRecord record;
    e.neLoadYqRec(id, record, true);
    if (record.id != id || record.formId != source.id || !e.CheckCanEditRecord(record, true)) continue;
    if (onlyOne && id != e.RecordNow.id) continue;
    if (!BeginRecordChange(std::to_string(id))) continue;
    const DbRecord before = record;
    // The fields under their new ids; the record keeps its ids in ascending order.
    std::vector<std::pair<int32_t, std::string>> fields;
    for (int i = record.FieldCount() - 1; i >= 0; --i) {
      const int32_t fieldId = record.fieldIds[static_cast<size_t>(i)];
      std::string value = record.values[static_cast<size_t>(i)];
      const int position = positionIn(source, fieldId);
      if (position < 0 || position >= sourceElements) {
        fields.emplace_back(fieldId, std::move(value));
        continue;
      }
      const int32_t match = static_cast<size_t>(position) < table.size() ? table[static_cast<size_t>(position)] : 0;
      if (match == 0) continue;  // an unmatched field is emptied
      const int targetPosition = positionIn(target, match);
      if (targetPosition >= 0) {
        const FormElement& to = target.elements[static_cast<size_t>(targetPosition)];
        if (GetFieldValueKind(source, fieldId, false) == 5 && to.kind == kElRelatedGrid) continue;
        NormalizeFieldValue(target, match, value);
      }
      fields.emplace_back(match, std::move(value));
    }
    std::sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    fields.erase(std::unique(fields.begin(), fields.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                 fields.end());
    record.fieldIds.clear();
    record.values.clear();
    for (auto& [fieldId, value] : fields) {
      if (value.empty()) continue;
      record.fieldIds.push_back(fieldId);
      record.values.push_back(std::move(value));
    }
    record.formId = target.id;
    record.changed = true;
    e.neSaveYqRec(c_->FormArea, before, record);
  }
  frSetRoot(e.RootNow.id, e.RecordNow.id, false);
}

void MainForm::PopUpRecordMenu(bool single, bool prepareOnly) {
  MainFormControls& c = *c_;
  ui::Menu& menu = *c.menu("mnuRecord");
  const bool several = prepareOnly || (!OnlyOneRecSelected(false) && !single);
  // The entries of one record; a menu of several records goes without them.
  const char* const oneRecordMenus[] = {"mnuMainField", "mnuAtts", "mnuRecLinks"};
  const char* const oneRecordEntries[] = {"mnuAddFiles", "mnuAddLink", "mnuLine0285", "mnuLine54123", "mnuLine6302"};
  auto showOneRecordEntries = [&](bool on) {
    for (const char* name : oneRecordMenus) c.menu(name)->setVisible(on);
    for (const char* name : oneRecordEntries) c.entry(name)->setVisible(on);
    c.array("mnuRecOp")->item(3)->setVisible(on);
    c.array("mnuRecOp")->item(4)->setVisible(on);
  };
  ui::MenuArray& ops = *c.array("mnuRecOp");
  for (int i = 0; i <= 6; ++i) ops.item(i)->setVisible(true);
  c.menu("mnuAtts")->setVisible(true);
  c.menu("mnuRecLinks")->setVisible(true);
  // The menu is shown with its tag kept: the tag is the marker the commands read while the
  // menu runs, not an answer.
  auto show = [&menu] { menu.qmenu()->exec(QCursor::pos()); };
  if (!several) {
    QPointer<MainForm> alive(this);
    menu.Tag = QStringLiteral("onlyone");
    OnlyOneRecSelected(true);
    if (!prepareOnly) show();
    if (!alive) return;
    OnlyOneRecSelected(false);
    // A pending move to another form runs after the menu has closed and still needs it.
    if (PendingRecordCommand != 1) menu.Tag.clear();
    if (single && !prepareOnly) PopUpRecordMenu(false, true);
    return;
  }
  ops.item(5)->setCaption(txtGet(63, 4));
  showOneRecordEntries(false);
  if (!prepareOnly) {
    QPointer<MainForm> alive(this);
    show();
    if (!alive) return;
  }
  showOneRecordEntries(true);
}

// ---- Grid reactions

void MainForm::MainGrid_RowChanged(int position) {
  if (settingRoot_ || FillingControls) return;
  const int32_t id = c_->MainGrid->rowRecordId(position);
  if (id > 0 && id != Eng().RecordNow.id) {
    CommitFormEdits();
    // A row of the folder's own grid: the folder stays, even for a record on its way out.
    frSetRecord(id, true);
  }
  // The record commands' captions follow the selection.
  OnlyOneRecSelected(false);
}

void MainForm::MainGrid_KeyDown(int virtualKey, int) {
  if (c_->MainGrid->keyBlocking()) return;
  switch (virtualKey) {
    case ui::kVkDelete: DeleteSelectedRecords(); break;
    case ui::kVkInsert: {
      // With no record shown the form is clear only when the database has just one.
      const Engine& e = Eng();
      const int32_t formId = e.RecordNow.id > 0 ? e.RecordNow.formId
                                                : (e.HeadData.formCount == 1 ? e.FormTable[1].id : 0);
      if (formId > 0) AddRecordOfForm(formId);
      break;
    }
    case ui::kVkHome: frNavRecords(0); break;
    case ui::kVkEnd: frNavRecords(3); break;
    default: break;
  }
}

void MainForm::frNavRecords(int how) {
  // By the folder's own order of records, not the grid's rows: a grid grouped by a field
  // has rows that stand for no record, and first, next and the rest still mean records.
  Engine& e = Eng();
  if (NoRecordList || e.RootNow.recordIds.empty()) return;
  const SharedIdList ids = e.RootNow.recordIds;
  const int last = static_cast<int>(ids.size()) - 1;
  const int at = FindRecordInFolder(e.RecordNow.id, e.RootNow);
  int target = -1;
  switch (how) {
    case 0: target = 0; break;
    case 3: target = last; break;
    case 1: target = at > 0 ? at - 1 : -1; break;
    case 2: target = at != last ? at + 1 : -1; break;
    default: return;
  }
  if (target < 0) {
    QApplication::beep();
    return;
  }
  frSetRecord(ids[static_cast<size_t>(target)]);
}

void MainForm::MainGrid_HeaderClicked(int column) {
  const int32_t fieldId = c_->MainGrid->columnKey(column).toInt();
  if (fieldId <= 0 && fieldId != -2) return;
  ui::Menu* menu = c_->menu("mnuSortPopup");
  if (menu == nullptr) return;
  const QString word = ui::popupMenu(*menu);
  if (word.isEmpty()) return;
  SortMainGridByColumn(column, word == QLatin1String("za"));
}

// The shown folder's records in the order of one column; the folder itself is not written.
bool MainForm::SortMainGridByColumn(int column, bool descending) {
  Engine& e = Eng();
  // The columns name fields of the grid's sheet's form; a sheet without a form shows the
  // fields of the form shown. (A folder can hold records of several forms, so the shown
  // record's form is not the columns' form.)
  int32_t formId = static_cast<int32_t>(ccTextToNumber(ParGet(c_->MainGrid->Tag.toStdString(), "ts_form_id")));
  const int32_t shownFormId = FormFormI >= 0 && FormFormI < e.HeadData.formCount
                                  ? e.FormTable[static_cast<size_t>(FormFormI) + 1].id
                              : e.RecordNow.id > 0 ? e.RecordNow.formId
                                                   : 0;
  if (formId <= 0 || FindUserForm(formId) == nullptr) formId = -1;
  int32_t sortField = c_->MainGrid->columnKey(column).toInt();
  if (sortField == -2) {
    const UserForm* form = FindUserForm(formId == -1 ? shownFormId : formId);
    sortField = form != nullptr ? form->mainFieldId : 0;
  }
  if (sortField <= 0 || NoRecordList) return false;
  SortCurrentFolderRecords(runforms::ColumnSortText(formId, shownFormId, sortField, descending), false);
  const int32_t keep = e.RecordNow.id;
  // The rows in the new order (grouped as the sheet says); the columns stay.
  const SharedIdList sorted = e.RootNow.recordIds;  // outlives a reload while the rows fill
  tsFillGridInOrder(*c_->MainGrid, sorted, static_cast<int32_t>(sorted.size()), true);
  frSetRecord(keep);
  return true;
}

void MainForm::MainGrid_ColumnMoved(int, int) { SaveMainGridColumns(); }
void MainForm::MainGrid_ColumnResized(int, double) { SaveMainGridColumns(); }

// The grid's column order and widths go into the shown folder's table sheet.
void MainForm::SaveMainGridColumns() {
  Engine& e = Eng();
  ui::RecordGrid& grid = *c_->MainGrid;
  const int32_t sheetId = e.RootNow.sheetId;
  DatabaseHead& h = e.HeadData;
  for (int i = 0; i < h.sheetCount && i < static_cast<int>(h.sheets.size()); ++i) {
    std::string& sheet = h.sheets[static_cast<size_t>(i)];
    if (ccTextToNumber(ParGet(sheet, "ts_id")) != sheetId) continue;
    int n = 0;
    for (int pos = 0; pos < grid.columnCount(); ++pos) {
      const int column = grid.columnAtPosition(pos);
      if (column < kFirstSheetColumn) continue;  // the hidden columns of every sheet grid
      const QString key = grid.columnKey(column);
      ParSet(sheet, "ts_col_id" + std::to_string(n), key.toStdString());
      double width = grid.columnWidthTwips(column);
      if (width < 120) width = 120;
      ParSet(sheet, "ts_col_width" + key.toStdString(), std::to_string(static_cast<int32_t>(width)));
      ++n;
    }
    ParSet(sheet, "ts_col_n", std::to_string(n));
    c_->MainGrid->Tag = platform::codepage::Current().ToQString(sheet);
    return;
  }
}

// ---- Folder commands

bool MainForm::AskNewFolder(int32_t parentId) {
  using namespace record_commands_detail;
  Engine& e = Eng();
  if (e.NoDatabaseOpen) return false;
  const int32_t parent = parentId > 0 ? parentId : e.RootNow.id > 0 ? e.RootNow.parentId : kTopFolderId;
  const int32_t id = AskNewSubFolder(parent);
  // The hint on folders follows the question, whatever its answer.
  if (id <= 0) {
    ShowStatusTip(4);
    return false;  // cancelled, or no folder of that name could be made
  }
  if (parent == kTopFolderId || FolderNodeExists(FolderNodeKey(parent))) lstAddRoot(id, true);
  // The parent gets its placeholder when its children are not listed yet.
  frSetRoot(id, 0, false);
  ShowStatusTip(4);
  return true;
}

bool MainForm::DeleteCurrentFolder() {
  using namespace record_commands_detail;
  Engine& e = Eng();
  if (e.NoDatabaseOpen || e.RootNow.id <= 0) return false;
  const int32_t id = e.RootNow.id;
  const int32_t bin = e.HeadData.recycleBinId;
  if (id == bin) {
    ShowMessageBox(txtGet(520), kMbInformation);
    return false;
  }
  if (!e.neCurrentUserIsFullRights(true)) return false;
  const int32_t parent = e.RootNow.parentId;
  bool ok = false;
  if (bin > 0 && IsFolderWithin(id, bin)) {
    // Deleting for good needs the database held alone: the other copies would lose the
    // folder tree under their feet. Moving into the bin is an ordinary move, which a shared
    // database makes as any other. The refusal is told, whoever asked (a key, a script).
    if (!netCheckNotNetworked()) return false;
    const QString question = txtGet(520, 2).replace("[*]", Text(e.RootNow.name));
    if (ShowMessageBox(question, kMbYesNo + kMbWarning) != kIdYes) return false;
    ok = DeleteFolderTree(id);  // its node goes with it
  } else {
    ok = bin > 0 && MoveFolder(id, bin, -1, -1);  // its node moves with it
  }
  if (!ok) return false;
  e.RootNow.id = -1;
  const int32_t show = parent != kTopFolderId ? parent : (bin > 0 ? bin : 0);
  if (show > 0) frSetRoot(show, 0, false);
  return true;
}

bool MainForm::RenameFolder(int32_t folderId, const std::string& newName) {
  using namespace record_commands_detail;
  Engine& e = Eng();
  RootRecord folder;
  e.neLoadRoot(folderId, folder, false, true);
  if (folder.state != 0) {
    ShowMessageBox(txtGet(2530, 1).replace("[*]", Text(folder.name)), kMbWarning);
    return false;
  }
  // The access check shows its own message; a second box would repeat it.
  if (e.GetFolderAccess(folder, -1, 2) < 2) return false;
  // Every road to a new name (the menu's question, the tree's in-place edit, a script)
  // hears why a name cannot be used, in the same words; the old name stays.
  const std::optional<std::string> usable = UsableFolderName(Text(newName));
  if (!usable) return false;
  const std::string& name = *usable;
  folder.name = name;
  if (!e.neSaveRoot(folderId, folder)) return false;
  if (e.RootNow.id == folderId) e.RootNow.name = name;
  RefreshFolderNodeText(folderId);
  AnnounceFolderChange(folderId);
  if (e.RootNow.id == folderId) frDrawInfoStrip();
  return true;
}

bool MainForm::SortSubFolders(bool descending) {
  using namespace record_commands_detail;
  Engine& e = Eng();
  // The other copies of a shared database keep their own order: the user is told why not.
  if (e.NoDatabaseOpen || e.RootNow.id <= 0 || !netCheckNotNetworked()) return false;
  RootRecord& folder = e.RootNow;
  if (folder.subFolderIds.size() < 2) return false;
  // The order is stored in the folder: as for its name, the right to edit it is needed (the
  // check tells the user otherwise).
  if (e.GetFolderAccess(folder, -1, 2) < 2) return false;
  std::vector<std::pair<QString, int32_t>> named;
  int numbers = 0;
  for (int32_t id : folder.subFolderIds) {
    RootRecord sub;
    e.neLoadRoot(id, sub, false, false);
    // A name counts as numbered when it reads as a number other than 0, also when words
    // follow the number ("2 February"): such folders are ordered by their numbers.
    if (ccTextToNumber(sub.name) != 0) ++numbers;
    named.emplace_back(Text(sub.name), id);
  }
  // Numeric order when most names are numbered.
  const bool numeric = numbers * 2 > static_cast<int>(named.size());
  std::stable_sort(named.begin(), named.end(), [&](const auto& a, const auto& b) {
    if (numeric) return ccTextToNumber(a.first) < ccTextToNumber(b.first);
    return QString::compare(a.first, b.first, Qt::CaseInsensitive) < 0;
  });
  if (descending) std::reverse(named.begin(), named.end());
  for (size_t i = 0; i < named.size(); ++i) folder.subFolderIds[i] = named[i].second;
  if (!e.neSaveRoot(folder.id, folder)) return false;
  if (FolderNodeExists(FolderNodeKey(folder.id)) && !FolderNodeExists(PlaceholderKey(folder.id))) {
    for (int32_t id : folder.subFolderIds) RemoveFolderNode(id);
    for (int32_t id : folder.subFolderIds) lstAddRoot(id, false);
  }
  return true;
}

bool MainForm::EditFolderAccessRights() {
  Engine& e = Eng();
  if (e.NoDatabaseOpen || e.RootNow.id <= 0 || e.GetFolderAccess(e.RootNow, -1, 3) < 3) return false;
  // A connected copy hands a folder's name, colour and icon to the serving copy, not its
  // rights: set here they would stay in this copy only. The user is told.
  if (e.NetMode == 2) {
    ShowMessageBox(txtGet(1850, 2), kMbWarning);
    return false;
  }
  RootRecord parent;
  if (e.RootNow.parentId > 0) e.neLoadRoot(e.RootNow.parentId, parent, false, false);
  std::string props = e.RootNow.props;
  if (!EditAccessRights(props, parent.props, e.RootNow.name)) return false;
  const RootRecord before = e.RootNow;
  e.RootNow.props = props;
  if (!e.neSaveRoot(e.RootNow.id, e.RootNow)) {
    e.RootNow = before;
    return false;
  }
  // The new levels decide at once what the user may do here.
  frSetRoot(e.RootNow.id, e.RecordNow.id, false);
  return true;
}

void MainForm::FolderMenuCommand(int index) {
  using namespace record_commands_detail;
  Engine& e = Eng();
  switch (index) {
    case 1: RenameCurrentFolder(); break;
    case 2:
      // The same command as a double click on the icon of the folder's info strip.
      ChangeFolderIcon();
      break;
    case 3:
      // The folder's property dialog is modal; it opens once the menu has closed.
      PendingPopupCommand = QStringLiteral("root_prop");
      UpdateIdleTimers();
      break;
    case 5: DeleteCurrentFolder(); break;
    case 6:
      if (EmptyRecycleBin()) frSetRoot(e.RootNow.id, 0, false);
      break;
    case 7: EditFolderAccessRights(); break;
    default: break;
  }
}

void MainForm::PopupClickTimer_Timer() {
  using namespace record_commands_detail;
  const QString command = PendingPopupCommand;
  PendingPopupCommand.clear();
  UpdateIdleTimers();
  if (command != QLatin1String("root_prop")) return;
  Engine& e = Eng();
  if (e.NoDatabaseOpen || e.RootNow.id <= 0) return;
  // Folder properties need full rights over the folder; the check says so itself.
  if (e.GetFolderAccess(e.RootNow, -1, 3) < 3) return;
  // A connected copy hands a folder's name, colour and icon to the serving copy, not the rest
  // of its properties: set here they would stay in this copy only. The user is told.
  if (e.NetMode == 2) {
    ShowMessageBox(txtGet(1850, 2), kMbWarning);
    return;
  }
  if (!WindowHosts().showOptions) {
    ShowMessageBox(QStringLiteral("This window is not available yet."), kMbInformation);
    return;
  }
  WindowHosts().showOptions(4);
  frSetRoot(e.RootNow.id, 0, false);
}

}  // namespace qen

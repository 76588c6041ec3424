// The record menu's link, attachment-manager and main-field commands, and the picture
// menu's command words. Changing links needs the right to edit the record; choosing a
// form's main field is a design change and needs full rights on a database that is not
// shared.
#include "app/commands/attachments_window.h"
#include "app/commands/launchers.h"
#include "app/commands/list_picker.h"
#include "app/commands/pick_lists.h"
#include "app/commands/record_windows.h"
#include "app/core/id_lists.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/engine/engine.h"
#include "app/engine/field_changes.h"
#include "app/engine/queries.h"
#include "app/engine/relations.h"
#include "app/core/conversions/number_text.h"
#include "app/mainwindow/main_form.h"
#include "app/mainwindow/main_form_controls.h"
#include "app/runforms/form_host.h"
#include "app/runforms/main_window_helpers.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/menus.h"

namespace qen {

namespace link_commands_detail {

QString Text(const std::string& bytes) { return platform::codepage::Current().ToQString(bytes); }

// The ids of the record's links (field -20), as many as the list holds: the split keeps
// two empty slots for an empty list, and a damaged list counts as none.
std::vector<int32_t> LinkedIds(const DbRecord& record) {
  std::vector<int32_t> ids;
  try {
    ids.resize(static_cast<size_t>(IdListSplit(GetRecordField(record, -20), ids)));
  } catch (...) {
    ids.clear();
  }
  return ids;
}

}  // namespace link_commands_detail

void MainForm::FillRecordLinksMenu() {
  using namespace link_commands_detail;
  ui::MenuArray* links = c_->array("mnuRecLinks2");
  for (int i = links->UBound(); i >= 1; --i) links->Unload(i);
  const DbRecord& r = Eng().RecordNow;
  const std::vector<int32_t> ids = r.id > 0 ? LinkedIds(r) : std::vector<int32_t>();
  links->item(0)->setVisible(!ids.empty());
  c_->menu("mnuRecLinks")->setEnabled(!ids.empty());
  for (size_t k = 0; k < ids.size(); ++k) {
    const int i = static_cast<int>(k);
    ui::MenuEntry* entry = i == 0 ? links->item(0) : links->Load(i, QString());
    entry->setObjectName(QStringLiteral("mnuRecLinks2(%1)").arg(i));
    entry->action()->setObjectName(entry->objectName());
    // A link to a record that is gone keeps its entry (opening it says so).
    const bool exists = ids[k] > 0 && Eng().neIsRecordElement(ids[k]);
    entry->setCaption(exists ? Text(RecordTitleById(ids[k])) : QStringLiteral("? %1").arg(ids[k]));
    entry->Tag = QString::number(ids[k]);
    entry->setVisible(true);
  }
  c_->entry("mnuRecLinkDel")->setEnabled(!ids.empty());
}

void MainForm::FillMainFieldMenu() {
  ui::MenuArray* fields = c_->array("mnuMainField2");
  // Every element that holds a value can name the records, not only the text fields.
  const int count = runforms::frFillFieldMenu(*fields, FormFormI);
  for (int n = 0; n < count; ++n) {
    ui::MenuEntry* entry = fields->item(n);
    entry->setObjectName(QStringLiteral("mnuMainField2(%1)").arg(n));
    entry->action()->setObjectName(entry->objectName());
    entry->setVisible(true);
  }
  if (count == 0) fields->item(0)->setVisible(false);
}

bool MainForm::AddLinkToRecord() {
  Engine& e = Eng();
  if (e.RecordNow.id <= 0 || !e.CheckCanEditRecord(e.RecordNow, false)) return false;
  CommitFormEdits();
  const std::string before = GetRecordField(e.RecordNow, -20);
  AddRecordLink();
  FillRecordLinksMenu();
  frDrawRecordBar();
  return GetRecordField(e.RecordNow, -20) != before;
}

bool MainForm::OpenLinkedRecord(int index) {
  ui::MenuEntry* entry = c_->array("mnuRecLinks2")->item(index);
  const double value = entry == nullptr ? 0 : ccTextToNumber(entry->Tag.toStdString());
  const int32_t id = value >= -2147483648.0 && value <= 2147483647.0 ? static_cast<int32_t>(value) : 0;
  Engine& e = Eng();
  if (id <= 0 || !e.neIsRecordElement(id)) {
    ShowMessageBox(txtGet(1180, 2), kMbWarning);
    return false;
  }
  OpenRecordWindow(c_->FormArea, e.RecordNow, {id}, id);
  return true;
}

bool MainForm::DeleteRecordLinks() {
  Engine& e = Eng();
  if (e.RecordNow.id <= 0 || !e.CheckCanEditRecord(e.RecordNow, false)) return false;
  CommitFormEdits();
  // Taken before its list is offered: on a connected copy the record is read again, so the
  // list is the one the serving copy holds now and a link another copy added meanwhile
  // stays. Let go again when nothing is written.
  const RecordTakenForWrite taken(e.RecordNow);
  if (!taken.Granted()) return false;
  const std::vector<int32_t> ids = link_commands_detail::LinkedIds(e.RecordNow);
  if (ids.empty()) return false;
  PickList list;
  PickListResize(list, static_cast<int32_t>(ids.size()), false);
  for (size_t k = 0; k < ids.size(); ++k) {
    list.keys[k] = "rrrr" + std::to_string(ids[k]);
    list.icons[k] = "dbnext";
    const bool exists = ids[k] > 0 && e.neIsRecordElement(ids[k]);
    list.texts[k] = std::string(1, '\x08') + "1" + (exists ? RecordTitleById(ids[k]) : "? " + std::to_string(ids[k]));
  }
  const std::string keys = RunPickList(list, static_cast<int32_t>(ids.size()), true, std::string(), txtGetBytes(1181),
                                       txtGetBytes(1181, 1));
  if (ListPickerCancel() == "1") return false;
  std::string kept;
  size_t start = 0;
  while (start < keys.size()) {
    size_t end = keys.find("\r\n", start);
    if (end == std::string::npos) end = keys.size();
    const std::string key = keys.substr(start, end - start);
    if (key.size() > 4) IdListAdd(kept, static_cast<int32_t>(ccTextToNumber(key.substr(4))));
    start = end + 2;
  }
  SetFieldValue(e.RecordNow, -20, kept);
  const DbRecord source = e.RecordNow;
  e.neSaveYqRec(c_->FormArea, source, e.RecordNow);
  // Saved, the record is free again: the pane and its note say so.
  c_->FormArea->ApplyEditRights();
  FillRecordLinksMenu();
  frDrawRecordBar();
  return true;
}

bool MainForm::ChooseMainField(int index) {
  Engine& e = Eng();
  ui::MenuEntry* entry = c_->array("mnuMainField2")->item(index);
  if (entry == nullptr || FormFormI < 0 || FormFormI >= kMaxForms) return false;
  // A design change: full rights, and not on a shared database whose copies would differ.
  if (!e.neCurrentUserIsFullRights(true) || !netCheckNotNetworked()) return false;
  e.FormTable[static_cast<size_t>(FormFormI) + 1].mainFieldId = entry->Tag.toInt();
  frSetRoot(e.RootNow.id, e.RecordNow.id, false);
  FillMainFieldMenu();
  return true;
}

void MainForm::ShowAttachmentManager() {
  CommitFormEdits();
  ShowAttachmentsWindow();
  if (!Eng().NoDatabaseOpen && Eng().RecordNow.id > 0) frSetRecord(Eng().RecordNow.id);
}

}  // namespace qen

#include "app/importexport/table_transfer.h"

#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/field_changes.h"
#include "app/engine/folder_tree_view.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "app/engine/record_walks.h"
#include "app/formula/conversions/number_text.h"
#include "app/importexport/table_external.h"
#include "app/scripts/action_runner.h"
#include "app/scripts/variables.h"

namespace qen {

namespace table_transfer_detail {

constexpr int32_t kRowsPerSubFolder = 1000000;
constexpr size_t kMaxImportedText = 32000;

void Progress(int32_t value, int text) {
  if (Hosts().setProgress) Hosts().setProgress(value, text < 0 ? std::string() : txtGetBytes(830, text));
}

void Failure(TransferReport& r, const std::string& what) {
  ++r.failureCount;
  r.lastFailure = what;
}

}  // namespace table_transfer_detail

bool CheckFieldMapNotEmpty(const std::vector<int32_t>& fieldMap) {
  for (int32_t id : fieldMap)
    if (id != 0) return true;
  return false;
}

void RunExternalTableImport(const TableTransfer& t, TransferReport& report) {
  using namespace table_transfer_detail;
  Engine& e = Eng();
  if (!t.db) return;
  const int32_t whereId = static_cast<int32_t>(ccTextToNumber(t.where));
  RootRecord folder;
  e.neLoadRoot(whereId, folder, false, true);
  const int64_t total = t.db->RowCount(t.table);
  if (total <= 0) return;
  const UserForm& form = e.FormTable[static_cast<size_t>(t.formIndex) + 1];
  if (t.clear) {
    std::vector<int32_t> ids(folder.recordIds.rbegin(), folder.recordIds.rend());
    DeleteRecordsPermanently(folder, ids);
    SetRootRecordCount(folder, static_cast<int32_t>(folder.recordIds.size()));
    e.neSaveRoot(folder.id, folder);
    UpdateFolderEmptyState(folder);
    e.neLoadRoot(whereId, folder, false, true);
  }
  int32_t rows = 0, serial = 1;
  bool overflow = !CheckCanAddRecords(folder, static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX)), true, false);
  // Each row becomes a whole new record, written once; the target folder's list is
  // written every 10,000 rows and when the target changes, so a large table does not
  // rewrite a growing folder for every row.
  RootRecord target = folder;
  bool targetOk = e.GetFolderAccess(target, e.CurrentUserIndex, 2) >= 2;
  size_t unsaved = 0;
  const auto saveTarget = [&]() {
    if (unsaved == 0) return true;
    unsaved = 0;
    if (e.neSaveRoot(target.id, target)) return true;
    Failure(report, "the folder " + target.name + " could not be written");
    return false;
  };
  std::string error;
  const bool read = t.db->ReadRows(t.table, [&](const std::vector<ExternalValue>& values) {
    if (overflow) {
      if (!saveTarget()) return false;
      std::string name = t.table + "-" + std::to_string(serial);
      const int32_t sub = CreateFolder(whereId, e.CurrentUserIndex, 0, name);
      if (sub < 1) {
        Failure(report, "the folder " + name + " could not be made");
        return false;
      }
      e.neLoadRoot(sub, target, false, true);
      targetOk = e.GetFolderAccess(target, e.CurrentUserIndex, 2) >= 2;
      overflow = false;
      ++serial;
    }
    if (!targetOk) {
      Failure(report, "no record may be added to the folder " + target.name);
      return false;
    }
    ++rows;
    if (rows % 25 == 0) Progress(static_cast<int32_t>(rows * 100 / total), 0);
    if (rows % kRowsPerSubFolder == 0) overflow = true;
    DbRecord record;
    Engine::neInitRecord(record);
    record.folderId = target.id;
    SetNewRecordDefaults(record, form.id, std::string(), e.CurrentUserIndex);
    for (size_t j = 0; j < values.size() && j < t.fieldMap.size(); ++j) {
      const int32_t field = t.fieldMap[j];
      // A NULL (no value) leaves the field unset, as an empty text does: the table's way
      // of holding an empty field, not a failure.
      if (field == 0 || !values[j]) continue;
      std::string text = values[j]->substr(0, kMaxImportedText);
      if (text.empty()) continue;  // an empty value is not stored
      if (!FindFormElement(form, field)) continue;  // a field the form does not have stores nothing
      NormalizeFieldValue(form, field, text);
      if (!text.empty()) StoreFieldValue(record, field, text);
    }
    record.changed = true;
    if (!e.neCreateRecordElement(record)) {
      ++report.failed;
      Failure(report, "row " + std::to_string(rows) + " could not be written");
      return false;
    }
    target.recordIds.push_back(record.id);
    ++report.count;
    if (++unsaved >= 10000) return saveTarget();
    return true;
  }, error);
  saveTarget();
  e.RootCacheIndex.Set(target.id, -1);
  e.RootCacheIndex.Set(folder.id, -1);
  UpdateFolderEmptyState(target);
  if (!read) Failure(report, error);
  Progress(200, -1);
  if (report.failureCount > 0)
    ShowMessageBox(txtGet(351, 1) + " \r\n" + QString::number(report.failureCount) + ", " +
                       QString::fromStdString(report.lastFailure),
                   48);
}

void RunExternalTableExport(const TableTransfer& t, TransferReport& report) {
  using namespace table_transfer_detail;
  Engine& e = Eng();
  if (!t.db) return;
  const UserForm& form = e.FormTable[static_cast<size_t>(t.formIndex) + 1];
  std::vector<DbRecord> records;
  VarStore vars;
  if (t.where.rfind("rg", 0) == 0) {
    records = FilterRecordsByForm(form.id, CollectScopeRecords(t.where.substr(2), vars, e.RecordNow));
  } else {
    RootRecord folder;
    e.neLoadRoot(static_cast<int32_t>(ccTextToNumber(t.where)), folder, false, true);
    for (int32_t id : folder.recordIds) {
      DbRecord r;
      e.neLoadYqRec(id, r, false);
      if (r.formId == form.id) records.push_back(std::move(r));
    }
  }
  std::string error;
  if (t.clear && !t.db->Clear(t.table, error)) Failure(report, error);
  if (t.useScript) {
    DbRecord current = e.RecordNow;
    bool stop = false;
    OpenTableRecordset(t.db, t.table);
    RunActionStringFor(t.script, current, nullptr, vars, stop);
    CloseTableRecordset();
  } else if (!t.db->BeginAppend(t.table, error)) {
    Failure(report, error);
  } else {
    const size_t n = records.size();
    std::vector<ExternalValue> row;
    for (size_t i = 0; i < n; ++i) {
      if (i % 10 == 0) Progress(static_cast<int32_t>(static_cast<double>(i) / static_cast<double>(n + 1) * 98), 1);
      row.assign(t.fieldMap.size(), ExternalValue());
      for (size_t j = 0; j < t.fieldMap.size(); ++j) {
        if (t.fieldMap[j] == 0) continue;
        // Dates and times go out in their stored form, which every table reads back; the
        // regional display form ("1 Mar 2024") would not import again.
        const int16_t kind = GetFieldValueKind(form, t.fieldMap[j], true);
        std::string text = kind == kValueDate || kind == kValueTime
                               ? GetRecordField(records[i], t.fieldMap[j])
                               : FieldValueText(records[i], t.fieldMap[j], false, false, std::string());
        if (!text.empty()) row[j] = std::move(text);
      }
      if (t.db->Append(row, error)) {
        ++report.count;
      } else {
        ++report.failed;
        Failure(report, error);
      }
    }
    if (!t.db->EndAppend(error)) {
      // Nothing reached the table: none of the rows count.
      report.failed += report.count;
      report.count = 0;
      Failure(report, error);
    }
  }
  Progress(200, -1);
  if (report.failureCount > 0)
    ShowMessageBox(txtGet(351, 0) + " \r\n" + QString::number(report.failureCount) + ", " +
                       QString::fromStdString(report.lastFailure),
                   48);
}

}  // namespace qen

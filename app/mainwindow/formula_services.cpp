#include "app/mainwindow/formula_services.h"

#include <QWidget>

#include "app/commands/launchers.h"
#include "app/engine/engine.h"
#include "app/engine/engine_utils.h"
#include "app/engine/form_lookups.h"
#include "app/engine/field_changes.h"
#include "app/engine/record_walks.h"
#include "app/scripts/script_hosts.h"

namespace qen {

std::vector<int32_t> ProgramFormulaServices::SelectedRecordIds() {
  std::vector<int32_t> ids;
  if (!SHosts().selectedRecordIds) return ids;
  for (int32_t id : SHosts().selectedRecordIds())
    if (Eng().neIsRecordElement(id)) ids.push_back(id);
  return ids;
}

std::vector<int32_t> ProgramFormulaServices::AllVisibleRecordIds() {
  // Every record of the database the user may see: the top folder and all folders below.
  std::vector<int32_t> ids;
  if (Eng().NoDatabaseOpen) return ids;
  RecordIterator it;
  int32_t start = kTopFolderId;
  IterNextRecord(it, start, true);
  for (;;) {
    start = 0;
    const DbRecord record = IterNextRecord(it, start, true);
    if (record.id == -1) break;
    if (record.id > 0) ids.push_back(record.id);
  }
  return ids;
}

void ProgramFormulaServices::SetFieldAndSave(int32_t recordId, int32_t fieldId, const std::string& value) {
  Engine& e = Eng();
  if (!e.neIsRecordElement(recordId) || e.GetRecordAccess(recordId, false, -1) < 2) return;
  DbRecord record;
  e.neLoadYqRec(recordId, record, false);
  const DbRecord before = record;
  if (SetFieldValue(record, fieldId, value)) e.neSaveYqRec(nullptr, before, record);
}

void ProgramFormulaServices::SetElementFormula(int32_t formId, int32_t elementId, const std::string& value) {
  Engine& e = Eng();
  if (e.NoDatabaseOpen) return;
  const int formIndex = e.FindFormIndex(formId);
  if (formIndex < 0 || formIndex >= e.HeadData.formCount || formIndex + 1 >= static_cast<int>(e.FormTable.size())) return;
  runforms::frSetElFormula(e.FormTable[static_cast<size_t>(formIndex) + 1], elementId, value);
  e.neSaveAllFR();
}

std::optional<std::string> EditRecordFormula(QWidget* parent, const std::string& value, int formIndex,
                                             int32_t elementId) {
  // The editor can also store its formula into the form itself: a design change, which
  // needs full rights and a database of one's own, as every other road to the design does.
  if (!netCheckNotNetworked() || !Eng().neCurrentUserIsFullRights(true)) return std::nullopt;
  CodeForm form(parent);
  ProgramFormulaServices services;
  form.SetServices(&services);
  const std::string edited = form.Edit(value, elementId, formIndex, kFormulaRecordValue);
  if (form.Cancelled() || edited == value) return std::nullopt;
  return edited;
}

}  // namespace qen

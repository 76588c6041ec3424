#include "app/mainwindow/formula_services.h"

#include <QWidget>

#include "app/engine/engine.h"
#include "app/engine/engine_utils.h"
#include "app/engine/field_changes.h"
#include "app/scripts/script_hosts.h"

namespace qen {

std::vector<std::pair<int32_t, std::string>> ProgramFormulaServices::ValueFields(int formIndex) {
  const Engine& e = Eng();
  std::vector<std::pair<int32_t, std::string>> fields;
  if (formIndex < 0 || formIndex >= e.HeadData.formCount || formIndex + 1 >= static_cast<int>(e.FormTable.size())) {
    return fields;
  }
  for (const FormElement& el : e.FormTable[static_cast<size_t>(formIndex) + 1].elements)
    if (neElementHoldsValue(el, false)) fields.emplace_back(el.id, el.name);
  return fields;
}

std::vector<std::string> ProgramFormulaServices::VariableNames() {
  // The database's global variables, one name a line.
  std::vector<std::string> names;
  const std::string& list = Eng().HeadData.variables;
  size_t at = 0;
  while (at <= list.size()) {
    size_t end = list.find("\r\n", at);
    if (end == std::string::npos) end = list.size();
    if (end > at) names.push_back(list.substr(at, end - at));
    at = end + 2;
  }
  return names;
}

std::vector<int32_t> ProgramFormulaServices::SelectedRecordIds() {
  std::vector<int32_t> ids;
  if (!SHosts().selectedRecordIds) return ids;
  for (int32_t id : SHosts().selectedRecordIds())
    if (Eng().neIsRecordElement(id)) ids.push_back(id);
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

std::optional<std::string> EditRecordFormula(QWidget* parent, const std::string& value, int formIndex,
                                             int32_t elementId) {
  CodeForm form(parent);
  ProgramFormulaServices services;
  form.SetServices(&services);
  const std::string edited = form.Edit(value, elementId, formIndex, kFormulaRecordValue);
  if (form.Cancelled() || edited == value) return std::nullopt;
  return edited;
}

}  // namespace qen

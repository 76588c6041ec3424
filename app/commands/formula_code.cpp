/*
 * Answers the formula editor's questions from the open database and turns stored formula values
 * into code text. The field and variable lookups read the engine's tables directly, while the
 * pickers run a dialog and then read its cancel mark in Dialogs(). FormulaCodeText lends such a
 * services object to a CodeForm for one conversion.
 */
#include "app/commands/formula_code.h"

#include "app/commands/dialog_state.h"
#include "app/commands/folder_picker.h"
#include "app/commands/input_form.h"
#include "app/core/conversions/number_text.h"
#include "app/engine/engine.h"
#include "app/engine/engine_utils.h"

namespace qen {

std::vector<std::pair<int32_t, std::string>> DatabaseFormulaServices::ValueFields(int formIndex) {
  const Engine& e = Eng();
  std::vector<std::pair<int32_t, std::string>> fields;
  // The form's entry in FormTable stands one place past its index, so form 0 is entry 1; an index
  // with no such entry gives an empty list.
  if (formIndex < 0 || formIndex >= e.HeadData.formCount || formIndex + 1 >= static_cast<int>(e.FormTable.size())) {
    return fields;
  }
  for (const FormElement& el : ElementsInUse(e.FormTable[static_cast<size_t>(formIndex) + 1]))
    if (neElementHoldsValue(el, false)) fields.emplace_back(el.id, el.name);
  return fields;
}

std::vector<std::string> DatabaseFormulaServices::VariableNames() {
  // The database's global variables, one name a line.
  std::vector<std::string> names;
  const std::string& list = Eng().HeadData.variables;
  size_t at = 0;
  // Empty lines are skipped. For "a", CR LF, "b" (size 4) the passes start at 0 and 3; the next
  // start, 6, ends the loop.
  while (at <= list.size()) {
    size_t end = list.find("\r\n", at);
    if (end == std::string::npos) end = list.size();
    if (end > at) names.push_back(list.substr(at, end - at));
    at = end + 2;
  }
  return names;
}

std::optional<int32_t> DatabaseFormulaServices::PickFolder(int32_t currentFolderId) {
  // Without qen:: the name would mean this member, which hides the free function.
  const int32_t chosen = qen::PickFolder(currentFolderId, std::string(), false);
  if (Dialogs().SelectRootCancel == "1") return std::nullopt;
  return chosen;
}

std::optional<int32_t> DatabaseFormulaServices::PickRecord(int32_t currentRecordId) {
  const std::string chosen = qen::PickRecord(currentRecordId, -1, std::string(), 0, false, false, std::string());
  if (Dialogs().SelectRootCancel == "1") return std::nullopt;
  const auto id = static_cast<int32_t>(ccTextToNumber(chosen));
  // An answer that is no positive number counts as no choice, just like a cancel.
  if (id <= 0) return std::nullopt;
  return id;
}

std::optional<std::string> DatabaseFormulaServices::PickVariable() {
  const std::string name = AskTextWithVars(std::string(), std::string());
  if (Dialogs().gInputCancel == "1") return std::nullopt;
  return name;
}

std::string FormulaCodeText(const std::string& value, int formIndex) {
  CodeForm code;
  DatabaseFormulaServices services;
  code.SetServices(&services);
  code.Convert(value, formIndex, kFormulaTextOutput, "text");
  return code.ConvertResult.empty() && !code.ConvertedCode.empty() ? code.ConvertedCode : FormulaValueSource(value);
}

}  // namespace qen

// What the formula editor window needs of the open database when the main window opens
// it: the value fields of a form, the global variable names, the records selected in the
// record grid and the storing of a recalculated field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/commands/formula_code.h"

class QWidget;

namespace qen {

class ProgramFormulaServices : public DatabaseFormulaServices {
 public:
  std::vector<int32_t> SelectedRecordIds() override;
  std::vector<int32_t> AllVisibleRecordIds() override;
  void SetFieldAndSave(int32_t recordId, int32_t fieldId, const std::string& value) override;
  // The formula becomes the element's formula of its form, the value its new records take,
  // and the forms are written at once.
  void SetElementFormula(int32_t formId, int32_t elementId, const std::string& value) override;
};

// The formula editor on a record's formula field: the new value, or nullopt when the user
// cancelled or left the value as it was. A plain number stays a plain number.
std::optional<std::string> EditRecordFormula(QWidget* parent, const std::string& value, int formIndex,
                                             int32_t elementId);

}  // namespace qen

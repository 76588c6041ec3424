#include "app/layout/total_formula.h"

#include <algorithm>

#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/formula/call_analysis.h"
#include "app/formula/compiler.h"

namespace qen {

std::string TotalFormula(const std::string& function, int32_t formId, int32_t fieldId) {
  const std::string byId = function + "(" + std::to_string(fieldId) + ",0)";
  std::string source = byId, code = byId;
  const UserForm* form = FindUserForm(formId);
  const FormElement* field = form ? FindFormElement(*form, fieldId) : nullptr;
  if (field && !field->name.empty() && field->name.find('|') == std::string::npos) {
    FormulaTextConverter converter;
    converter.text = function + "(|" + field->name + "|, |sum|)";
    converter.formIndex = Eng().FindFormIndex(formId);
    converter.showMessage = [](const std::string&, int) {};
    std::string converted = converter.DisplayToCode("quiet");
    converted.erase(std::remove(converted.begin(), converted.end(), ' '), converted.end());
    // Another field of the same name would take its place: then the id stands.
    if (converted == byId) source = converter.text;
  }
  // A formula that did not compile is never stored: a function name the compiler did not
  // know leaves a token 0 in it, which the evaluator reads as the first number of the
  // formula, so the total would print the field's id on every group.
  CompiledFormula compiled;
  if (ccCompile(code, compiled).code != kCompileGood) return std::string();
  return neMakeFormulaValue(source, compiled);
}

}  // namespace qen

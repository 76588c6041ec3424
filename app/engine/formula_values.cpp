// Formula values: settings that hold either a plain number or a formula keep the source
// and the compiled form in one text, so that evaluation never compiles again.
//
//   Chr(8) "*math:" source "*opt:" packed CompiledFormula (one character per byte)

#include <charconv>
#include <string>

#include "app/core/language_texts.h"
#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/queries.h"
#include "app/core/conversions/number_text.h"

namespace qen {

namespace formula_values {

const std::string& Marker() {
  static const std::string marker = std::string(1, '\x08') + "*math:";
  return marker;
}
constexpr std::string_view kOpt = "*opt:";

// The leading number of a text read with "." as decimal point, whatever the process
// locale; 0 when the text does not begin with a number.
double LeadingNumber(std::string_view t) {
  size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  size_t j = i;
  if (j < t.size() && (t[j] == '-' || t[j] == '+')) ++j;
  size_t k = j;
  while (k < t.size() && ((t[k] >= '0' && t[k] <= '9') || t[k] == '.' || t[k] == 'e' || t[k] == 'E' ||
                          ((t[k] == '-' || t[k] == '+') && k > j && (t[k - 1] == 'e' || t[k - 1] == 'E'))))
    ++k;
  double value = 0;
  const char* first = t.data() + j;
  const auto r = std::from_chars(first, t.data() + k, value);
  if (r.ec != std::errc()) return 0;
  return (j > i && t[i] == '-') ? -value : value;
}

}  // namespace formula_values

bool neIsFormulaValue(const std::string& text) {
  return text.find(formula_values::Marker()) != std::string::npos &&
         text.find(formula_values::kOpt) != std::string::npos;
}

std::string neMakeFormulaValue(const std::string& source, const CompiledFormula& compiled) {
  return formula_values::Marker() + source + std::string(formula_values::kOpt) + ccCodeToText(compiled);
}

std::string neGetFormulaSource(const std::string& text) {
  if (neIsFormulaValue(text)) {
    const size_t start = text.find(formula_values::Marker()) + formula_values::Marker().size();
    const size_t opt = text.find(formula_values::kOpt, start);
    if (opt == std::string::npos) return text.substr(start);
    return text.substr(start, opt - start);
  }
  return NormalizeDecimalPoint(NumberTextPoint(formula_values::LeadingNumber(text)));
}

CompiledFormula neGetCompiledFormula(const std::string& text) {
  if (neIsFormulaValue(text)) {
    const size_t start = text.find(formula_values::Marker()) + formula_values::Marker().size();
    const size_t opt = text.find(formula_values::kOpt, start);
    if (opt != std::string::npos) return ccTextToCode(std::string_view(text).substr(opt + formula_values::kOpt.size()));
  }
  CompiledFormula f;
  f.count = 1;
  f.tokens[1] = 0;
  f.slotsUsed = 1;
  f.Slot(0) = ccTextToNumber(text);
  return f;
}

void neAddFormQuery(DatabaseHead& head, int16_t slot, int32_t formId) {
  if (slot < 0 || slot >= kQuerySlots) return;
  QueryDef& q = head.queries[static_cast<size_t>(slot)];
  q.name = txtGetBytes(12, 3);
  q.flag = true;
  q.formId = formId;
  q.props.clear();
  ParSet(q.props, "folder", std::to_string(kTopFolderId));
  const UserForm* form = FindUserForm(formId);
  const std::string mainField = std::to_string(form ? form->mainFieldId : 0);
  ParSet(q.props, "show_by_id", mainField);
  ParSet(q.props, "sort_by_id", mainField);
  ParSet(q.props, "action", "0");
  if (Hosts().makeSimpleActionText) ParSet(q.props, "actionss", Hosts().makeSimpleActionText("addrec"));
  q.id = head.nextQueryId;
  q.ruleSetId = AddRuleSet(formId);
  if (Hosts().tsSetDefaults) Hosts().tsSetDefaults(q.props, formId, 0, 0, "For Query " + std::to_string(q.id));
  ++head.nextQueryId;
}

}  // namespace qen

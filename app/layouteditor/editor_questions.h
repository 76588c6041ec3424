// What the layout template editor asks the user while it edits: the content of a new
// element, names, confirmations and the wizards it starts. Each answer is empty when the
// user cancelled. The defaults ask through the program's dialogs; tests replace them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qen {
struct LayoutArea;
namespace layouteditor {

struct RecordSourceAnswer {
  int32_t formId = 0;
  int32_t recordId = 0;    // a fixed record
  std::string variable;    // a record from a variable
};

struct EditorQuestions {
  std::function<std::optional<std::string>(const std::string& prompt, const std::string& start)> text;
  // A field of the form (element id).
  std::function<std::optional<int32_t>(int32_t formId, int32_t current)> field;
  // The field whose values the group footer adds up, asked when grouping is switched on;
  // nothing for no total.
  std::function<std::optional<int32_t>(int32_t formId)> groupTotalField;
  // The program's formula editor on a formula value, with the fields of the form offered
  // by name.
  std::function<std::optional<std::string>(const std::string& formula, int32_t formId)> formula;
  std::function<std::optional<int>(int current)> special;
  std::function<std::optional<std::string>(const std::string& current)> picture;
  std::function<std::optional<int>()> figure;
  // Where a new data field outside the records area reads its record: 1 a fixed record,
  // 2 a record from a variable.
  std::function<std::optional<int>()> recordSourceKind;
  // What the kind of source needs, starting from the element's current answer: for 1 the
  // record (its form comes with it), for 2 the variable and the form of its records.
  // Nothing when the user cancelled or chose something unusable.
  std::function<std::optional<RecordSourceAnswer>(int source, const RecordSourceAnswer& current)> recordSource;
  // An element of the area to follow (its id).
  std::function<std::optional<int32_t>(const LayoutArea& area, int32_t current)> areaElement;
  // The chart wizard for a new chart element (kind 12) and for the chart data (11, which
  // starts from the element's current settings): the element settings it chose, nothing
  // when it was cancelled.
  std::function<std::optional<std::string>(int16_t kind, int32_t formId, const std::string& current)> chartWizard;
  // Chart settings of an element through the chart control's options dialog.
  std::function<std::optional<std::string>(const std::string& settings)> chartSettings;
  // The template wizard (true: a template was made).
  std::function<bool()> templateWizard;
  // The display format of a value (the options dialog's format page for the value kind).
  std::function<std::optional<std::string>(const std::string& format, int16_t valueKind)> displayFormat;
  // The text-formula editor on a text (the variable of a special value), offering the fields
  // of the template's form.
  std::function<std::optional<std::string>(const std::string& text, int32_t formId)> textFormula;
  // The table settings of a related-records element: its whole property string edited.
  std::function<std::optional<std::string>(const std::string& props)> tableSettings;
  std::function<std::optional<int32_t>(int32_t colour)> colour;
  std::function<std::optional<std::string>(const std::string& fontText)> font;
  // The template properties dialog on name and property string; false when cancelled.
  std::function<bool(std::string& name, std::string& props, int32_t formId, int32_t templateId)> templateProperties;
  std::function<bool(const std::string& question)> confirm;
  std::function<void(const std::string& message)> message;
};

EditorQuestions DefaultQuestions();
EditorQuestions& Questions();

}  // namespace layouteditor
}  // namespace qen

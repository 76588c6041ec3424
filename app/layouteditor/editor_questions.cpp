#include "app/layouteditor/editor_texts.h"
#include "app/layouteditor/editor_questions.h"

#include "app/commands/commands_hosts.h"
#include "app/commands/dialog_state.h"
#include "app/commands/element_picker.h"
#include "app/commands/engine_commands.h"
#include "app/commands/folder_picker.h"
#include "app/commands/launchers.h"
#include "app/commands/list_picker.h"
#include "app/commands/options_wrappers.h"
#include "app/commands/pickers.h"
#include "app/commands/value_dialogs.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/engine/queries.h"
#include "app/formula/compiler.h"
#include "app/formula/formula_form.h"
#include "app/layout/layout_tables.h"
#include "app/layouteditor/template_properties.h"
#include "plotvane/chart_control.h"

namespace qen::layouteditor {

namespace editor_questions_detail {

bool PickerCancelled() { return !ListPickerCancel().empty() && ListPickerCancel() != "0"; }

std::optional<int> PickIndex(int textId, int count, int current, int captionSub) {
  std::string list;
  for (int i = 0; i < count; ++i) list += (i ? ";" : "") + B(textId, i);
  SetListPickerCancel("");
  const std::string chosen = PickFromList(list, B(textId, current), B(3763, captionSub), std::string(), true);
  if (PickerCancelled()) return std::nullopt;
  return std::stoi(chosen);
}

}  // namespace editor_questions_detail

using namespace editor_questions_detail;

EditorQuestions DefaultQuestions() {
  EditorQuestions q;
  q.text = [](const std::string& prompt, const std::string& start) { return AskText(prompt, start, false); };
  q.field = [](int32_t formId, int32_t current) -> std::optional<int32_t> {
    SetListPickerCancel("");
    const int32_t id = PickFormElement(formId, current, B(3757, 1), std::string(), std::string(), -1);
    if (PickerCancelled() || id <= 0) return std::nullopt;
    return id;
  };
  q.groupTotalField = [](int32_t formId) -> std::optional<int32_t> {
    SetListPickerCancel("");
    const int32_t id = PickFormElement(formId, -1, B(1558, 0), B(1558, 1), std::string(), -1);
    if (PickerCancelled() || id <= 0) return std::nullopt;
    return id;
  };
  q.formula = [](const std::string& formula, int32_t) -> std::optional<std::string> {
    const auto source = AskText(B(3757, 3), FormulaValueSource(formula), false);
    if (!source) return std::nullopt;
    CompiledFormula compiled;
    if (ccCompile(*source, compiled).code != kCompileGood) {
      ShowMessageBox(B(3763, 17), kMbWarning);
      return std::nullopt;
    }
    return neMakeFormulaValue(*source, compiled);
  };
  q.special = [](int current) { return PickIndex(1505, 15, current, 12); };
  q.figure = [] { return PickIndex(3764, 5, 0, 11); };
  q.picture = [](const std::string& current) -> std::optional<std::string> {
    const std::string key = PickPicture(current);
    if (key.empty() || key == current) return std::nullopt;
    return key;
  };
  q.recordSource = [](int source, int32_t areaFormId) -> std::optional<RecordSourceAnswer> {
    RecordSourceAnswer a;
    SetListPickerCancel("");
    a.formId = PickForm(areaFormId, B(3758, source), std::string());
    if (PickerCancelled()) return std::nullopt;
    if (source == 1) {
      const std::string picked = PickRecord(0, a.formId, B(3758, 1), 0, false, false, std::string());
      if (Dialogs().SelectRootCancel == "1") return std::nullopt;
      a.recordId = static_cast<int32_t>(std::atol(picked.c_str()));
    } else {
      const auto name = AskText(B(3757, 10), std::string(), false);
      if (!name) return std::nullopt;
      a.variable = *name;
    }
    return a;
  };
  q.areaElement = [](const LayoutArea& area, int32_t current) -> std::optional<int32_t> {
    SetListPickerCancel("");
    const int32_t id = PickAreaElement(current, area, B(3763, 15), true);
    if (PickerCancelled() || id <= 0) return std::nullopt;
    return id;
  };
  // The wizard window answers whether it finished; the settings travel through the
  // wizard's hand-over text, both ways.
  q.chartWizard = [](int16_t kind, int32_t formId, const std::string& current) -> std::optional<std::string> {
    WizardChartProps() = current;
    WizardChartFormId() = std::to_string(formId);
    if (!ShowWizard(kind, std::to_string(formId), std::string())) return std::nullopt;
    return WizardChartProps();
  };
  q.chartSettings = [](const std::string& settings) -> std::optional<std::string> {
    plotvane::Xq_ChartCtl chart;
    chart.SetProperties(QString::fromStdString(settings));
    chart.ShowSetup(1, false, false);
    const std::string now = chart.GetProperties().toStdString();
    if (now == settings) return std::nullopt;
    return now;
  };
  q.displayFormat = [](const std::string& format, int16_t valueKind) -> std::optional<std::string> {
    const std::string edited = EditDisplayFormat(format, valueKind);
    if (edited == format) return std::nullopt;
    return edited;
  };
  q.textFormula = [](const std::string& text) -> std::optional<std::string> {
    const std::string edited = EditTextFormula(text, false, std::string(), std::string());
    if (Dialogs().gInputCancel == "1") return std::nullopt;
    return edited;
  };
  q.tableSettings = [](const std::string& props) -> std::optional<std::string> {
    const std::string edited = ShowTableSheetDialog(props, "True", "False", "True");
    if (Dialogs().gSheetDialogCancel || edited == props) return std::nullopt;
    return edited;
  };
  q.templateWizard = [] { return ShowWizard(3, std::string(), std::string()); };
  q.colour = [](int32_t colour) -> std::optional<int32_t> {
    const int32_t c = PickColor(colour);
    if (Dialogs().gInputCtlCancel) return std::nullopt;
    return c;
  };
  q.font = [](const std::string& fontText) -> std::optional<std::string> {
    const FontSpec f = PickFont(LayoutFontFromText(fontText));
    if (Dialogs().gFontDialogCancel == "1") return std::nullopt;
    return LayoutFontText(f);
  };
  q.templateProperties = [](std::string& name, std::string& props, int32_t formId) {
    // The options dialog's report style pages (printer, sort order) when the program has them.
    if (CHosts().reportStyleDialog) return CHosts().reportStyleDialog(name, props);
    return EditTemplateProperties(name, props, formId);
  };
  q.confirm = [](const std::string& question) { return ShowMessageBox(question, kMbQuestion | kMbYesNo) == kIdYes; };
  q.message = [](const std::string& message) { ShowMessageBox(message, kMbWarning); };
  return q;
}

EditorQuestions& Questions() {
  static EditorQuestions q = DefaultQuestions();
  return q;
}

}  // namespace qen::layouteditor

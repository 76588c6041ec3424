/*
 * Fills the set of question callbacks with the program's own dialogs and turns what each dialog
 * leaves behind into one form: a value, or nothing when there is no usable answer. Many of these
 * dialogs report cancelling through shared program state, the list picker's cancel text or the
 * flags in Dialogs(), so a callback reads that state right after its dialog returns. The list
 * pickers also need their cancel text cleared before they open. Questions() holds the one shared
 * set, built from DefaultQuestions() on first use and open to replacement.
 */
#include "app/layouteditor/editor_texts.h"
#include "app/layouteditor/editor_questions.h"

#include <QApplication>
#include <QFile>

#include "app/commands/commands_hosts.h"
#include "app/commands/dialog_state.h"
#include "app/commands/element_picker.h"
#include "app/commands/engine_commands.h"
#include "app/commands/folder_picker.h"
#include "app/commands/input_form.h"
#include "app/commands/launchers.h"
#include "app/commands/list_picker.h"
#include "app/commands/options_wrappers.h"
#include "app/commands/pickers.h"
#include "app/commands/value_dialogs.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/settings.h"
#include "app/engine/database_file_bytes.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/formula/formula_form.h"
#include "app/layout/layout_tables.h"
#include "app/layouteditor/template_properties.h"
#include "app/mainwindow/formula_services.h"
#include "platform/codepage/codepage.h"
#include "plotvane/chart_control.h"

namespace qen::layouteditor {

namespace editor_questions_detail {

// Empty and "0" both mean not cancelled; other text counts as a cancel. Callers set the text to ""
// before opening a picker, since a mark left by an earlier one would otherwise discard the new
// answer.
bool PickerCancelled() { return !ListPickerCancel().empty() && ListPickerCancel() != "0"; }

// Builds the choices from the sub-texts 0 to count - 1 of one text, joined by semicolons: count 3
// gives "a;b;c". A choice text containing a semicolon would therefore shift the entries after it.
// The current choice is handed over as its text, while the answer comes back as a number in text
// form.
std::optional<int> PickIndex(int textId, int count, int current, int captionSub) {
  std::string list;
  for (int i = 0; i < count; ++i) list += (i ? ";" : "") + B(textId, i);
  SetListPickerCancel("");
  const std::string chosen = PickFromList(list, B(textId, current), B(3763, captionSub), std::string(), true);
  // Has to come before the conversion, because std::stoi throws on text that does not start with a
  // number, such as an empty answer.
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
    // Element ids are positive here, so 0 or a negative id is treated like a cancel and never
    // reaches the caller.
    if (PickerCancelled() || id <= 0) return std::nullopt;
    return id;
  };
  q.groupTotalField = [](int32_t formId) -> std::optional<int32_t> {
    SetListPickerCancel("");
    const int32_t id = PickFormElement(formId, -1, B(1558, 0), B(1558, 1), std::string(), -1);
    if (PickerCancelled() || id <= 0) return std::nullopt;
    return id;
  };
  q.formula = [](const std::string& formula, int32_t formId) -> std::optional<std::string> {
    CodeForm editor(QApplication::activeWindow());
    ProgramFormulaServices services;
    editor.SetServices(&services);
    // The editor takes the form's index, not its id, so the id is looked up first.
    const std::string edited = editor.Edit(formula, -1, Eng().FindFormIndex(formId), kFormulaLayoutElement);
    if (editor.Cancelled()) return std::nullopt;
    return edited;
  };
  q.special = [](int current) { return PickIndex(1505, 15, current, 12); };
  q.figure = [] { return PickIndex(3764, 5, 0, 11); };
  q.picture = [](const std::string& current) -> std::optional<std::string> {
    const std::string key = PickPicture(current);
    // Picking the picture the element already has counts as no answer, so the caller sees a value
    // only when the key changes.
    if (key.empty() || key == current) return std::nullopt;
    return key;
  };
  q.recordSourceKind = []() -> std::optional<int> {
    const int16_t choice = AskChoice2(B(3774, 0), B(3758, 1), B(3758, 2));
    if (choice < 0 || Dialogs().gInputCancel == "1") return std::nullopt;
    // The dialog counts its choices from 0 while record sources count from 1: choice 0 becomes 1,
    // a fixed record, and choice 1 becomes 2, a record from a variable.
    return choice + 1;
  };
  // Fills only the fields its source needs: a fixed record leaves the variable empty, a variable
  // leaves recordId at 0. In both cases formId is set before an answer is returned.
  q.recordSource = [](int source, const RecordSourceAnswer& current) -> std::optional<RecordSourceAnswer> {
    Engine& e = Eng();
    RecordSourceAnswer a;
    if (source == 1) {
      // Any record of the database; the form is the record's own.
      const std::string picked = PickRecord(current.recordId, -1, B(3758, 1), 0, false, false, std::string());
      if (Dialogs().SelectRootCancel == "1") return std::nullopt;
      // Text that is not a number becomes 0 through atol and is dropped by the next check,
      // together with ids that belong to no record.
      a.recordId = static_cast<int32_t>(std::atol(picked.c_str()));
      if (a.recordId <= 0 || !e.neIsRecordElement(a.recordId)) return std::nullopt;
      DbRecord record;
      e.neLoadYqRec(a.recordId, record, false);
      a.formId = record.formId;
      return a;
    }
    if (source != 2) return std::nullopt;
    // Cleared first because the cancel test below reads this same shared flag. Two dialogs follow,
    // and cancelling the second one also drops the variable already typed.
    Dialogs().gInputCancel.clear();
    a.variable = AskTextWithVars(current.variable, B(3757, 10));
    if (Dialogs().gInputCancel == "1" || a.variable.empty()) return std::nullopt;
    SetListPickerCancel("");
    a.formId = PickForm(current.formId, B(3774, 1), std::string());
    if (PickerCancelled() || !e.neFormExists(a.formId)) return std::nullopt;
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
    // The hand-over text must be set before the wizard opens, and it is read back only when the
    // wizard finished; after a cancel it may not hold a valid answer.
    WizardChartProps() = current;
    WizardChartFormId() = std::to_string(formId);
    if (!ShowWizard(kind, std::to_string(formId), std::string())) return std::nullopt;
    return WizardChartProps();
  };
  q.chartSettings = [](const std::string& settings) -> std::optional<std::string> {
    plotvane::Xq_ChartCtl chart;
    chart.SetProperties(platform::codepage::Q(settings));
    // Its settings saved to a file must not land on the open database's own files.
    chart.SetFileWriteCheck([](const QString& path) {
      // The check works on the file name in the system's own byte encoding, so the Qt path is
      // encoded first. Returning true lets the chart control write; false stops it after the user
      // has seen the message.
      const std::string native = QFile::encodeName(path).toStdString();
      if (!IsInUseByOpenDatabase(native)) return true;
      ShowMessageBox(QString::fromStdString(OpenDatabaseTargetMessage(native)), kMbWarning);
      return false;
    });
    // The control reads empty or short settings as its full defaults: only what the dialog
    // changed counts, so a cancelled dialog leaves the element's settings as they are stored.
    const QString before = chart.GetProperties();
    // The preview draws its texts in the database's character set, as the printout does.
    chart.ShowSetup(1, false, false, Settings().CurrentCharset);
    const QString after = chart.GetProperties();
    if (after == before) return std::nullopt;
    return platform::codepage::B(after);
  };
  q.displayFormat = [](const std::string& format, int16_t valueKind) -> std::optional<std::string> {
    const std::string edited = EditDisplayFormat(format, valueKind);
    // An unchanged format is the only sign of a cancel here, so confirming without a change also
    // gives nothing.
    if (edited == format) return std::nullopt;
    return edited;
  };
  // Only the cancel flag decides, so an unchanged or emptied text is still returned as an answer,
  // unlike with the display format.
  q.textFormula = [](const std::string& text, int32_t formId) -> std::optional<std::string> {
    const std::string edited = EditTextFormula(text, formId, std::string(), std::string());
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
    // The flag is tested rather than the colour, so choosing the current colour again still counts
    // as an answer.
    if (Dialogs().gInputCtlCancel) return std::nullopt;
    return c;
  };
  q.font = [](const std::string& fontText) -> std::optional<std::string> {
    // The font travels as text: it is parsed for the dialog and the chosen font is written back in
    // the same text form.
    const FontSpec f = PickFont(LayoutFontFromText(fontText));
    if (Dialogs().gFontDialogCancel == "1") return std::nullopt;
    return LayoutFontText(f);
  };
  // Name and property string are edited in place through the references, and the result tells the
  // caller whether to use them. A dialog supplied by the host takes precedence; it gets no form
  // id.
  q.templateProperties = [](std::string& name, std::string& props, int32_t formId, int32_t templateId) {
    // The options dialog's report style pages (printer, sort order) when the program has them.
    if (CHosts().reportStyleDialog) return CHosts().reportStyleDialog(name, props, templateId);
    return EditTemplateProperties(name, props, formId, templateId);
  };
  // Anything but Yes, such as closing the box, counts as no.
  q.confirm = [](const std::string& question) { return ShowMessageBox(question, kMbQuestion | kMbYesNo) == kIdYes; };
  q.message = [](const std::string& message) { ShowMessageBox(message, kMbWarning); };
  return q;
}

// Returns a reference to a single object that lives until the program ends, so replacing one of
// its callbacks changes the answer for all later callers. Assigning DefaultQuestions() to it
// restores the dialogs.
EditorQuestions& Questions() {
  static EditorQuestions q = DefaultQuestions();
  return q;
}

}  // namespace qen::layouteditor

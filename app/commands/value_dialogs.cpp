#include <QStringList>

#include "app/core/language_texts.h"
#include "app/commands/value_dialogs.h"

#include <QFontDialog>
#include <QPointer>

#include <cmath>
#include <memory>

#include "app/commands/commands_hosts.h"
#include "app/commands/dialog_state.h"
#include "app/core/date_time_texts.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/formula/compiler.h"
#include "app/core/conversions/number_text.h"
#include "controls/inputdialogs/input_control.h"
#include "platform/dialogs/dialogs.h"

namespace qen {

namespace value_dialogs_detail {

// The sub-texts 0 .. count-1 of a language text, one per line, as the input dialogs take
// their captions.
QString CaptionLines(int id, int count) {
  QStringList lines;
  for (int i = 0; i < count; ++i) lines << txtGet(id, i);
  return lines.join(QStringLiteral("\r\n"));
}

void HandTexts(QEN_INPUT_NS::InputControl& control) {
  control.InitTexts(CaptionLines(112, 3), CaptionLines(110, 7), CaptionLines(114, 11));
}

QPointer<QEN_INPUT_NS::InputControl>& InputSlot() {
  static QPointer<QEN_INPUT_NS::InputControl> control;
  return control;
}

// The main window's input control; one for the program, speaking the program's language.
// It is made when the first dialog opens (its date and colour windows cost the start of the
// program time it need not wait for), and the captions go over again each time a dialog
// opens: they are those of the language loaded now.
QEN_INPUT_NS::InputControl& Input() {
  QPointer<QEN_INPUT_NS::InputControl>& control = InputSlot();
  if (control.isNull()) control = new QEN_INPUT_NS::InputControl(CHosts().mainWindow ? CHosts().mainWindow() : nullptr);
  HandTexts(*control);
  return *control;
}

QVariant V(const std::string& text) {
  bool isNumber = false;
  const double value = QString::fromStdString(text).toDouble(&isNumber);
  return isNumber ? QVariant(value) : QVariant(QString::fromStdString(text));
}

}  // namespace value_dialogs_detail

// A control not made yet gets the texts of the language then loaded when it is made.
void ApplyInputDialogTexts() {
  if (!value_dialogs_detail::InputSlot().isNull()) value_dialogs_detail::HandTexts(*value_dialogs_detail::InputSlot());
}

DateParts AskDate(const std::string& day, const std::string& month, const std::string& year) {
  using namespace value_dialogs_detail;
  DateParts start{static_cast<int16_t>(std::lround(std::clamp(ccTextToNumber(year), -32768.0, 32767.0))),
                  static_cast<int16_t>(std::lround(std::clamp(ccTextToNumber(day), -32768.0, 32767.0))),
                  static_cast<int16_t>(std::lround(std::clamp(ccTextToNumber(month), -32768.0, 32767.0)))};
  try {
    QEN_INPUT_NS::InputControl& input = Input();
    const QDate date = input.InputDate(V(day), V(month), V(year));
    Dialogs().gInputCtlCancel = input.GetCancel();
    return {static_cast<int16_t>(date.year()), static_cast<int16_t>(date.day()), static_cast<int16_t>(date.month())};
  } catch (const std::exception&) {
    // Never a made-up date: a dialog that failed is a cancel of the start date.
    Dialogs().gInputCtlCancel = true;
    return start;
  }
}

std::string AskDateText(const std::string& text) {
  std::string normal;
  const bool isDate = NormalizeDateText(text, normal);
  DateParts parts;
  if (!isDate) {
    const QDate today = QDate::currentDate();
    parts = AskDate(std::to_string(today.day()), std::to_string(today.month()), std::to_string(today.year()));
  } else {
    parts = AskDate(SafeRight(normal, 2), normal.substr(5, 2), SafeLeft(normal, 4));
  }
  if (Dialogs().gInputCtlCancel) return text;
  return FormatDateYMD(parts.year, parts.month, parts.day);
}

int32_t PickColor(int32_t colour) {
  using namespace value_dialogs_detail;
  try {
    QEN_INPUT_NS::InputControl& input = Input();
    const int32_t picked = input.InputColor(colour);
    Dialogs().gInputCtlCancel = input.GetCancel();
    return picked;
  } catch (const std::exception&) {
    Dialogs().gInputCtlCancel = true;
    return colour;
  }
}

FontSpec PickFont(const FontSpec& font) {
  Dialogs().gFontDialogCancel.clear();
  QFont start(font.name);
  start.setBold(font.bold);
  start.setItalic(font.italic);
  if (font.size > 0) start.setPointSize(font.size);
  auto dialog = std::make_unique<QFontDialog>(start, CHosts().mainWindow ? CHosts().mainWindow() : nullptr);
  dialog->setObjectName(QStringLiteral("CommDlg"));
  QPointer<QFontDialog> guard(dialog.get());
  const int result = platform::dialogs::RunModal(*dialog);
  if (guard.isNull()) {
    dialog.release();
    Dialogs().gFontDialogCancel = "1";
    return font;
  }
  if (result != QDialog::Accepted) {
    Dialogs().gFontDialogCancel = "1";
    return font;
  }
  const QFont chosen = dialog->currentFont();
  FontSpec picked;
  picked.name = chosen.family();
  picked.bold = chosen.bold();
  picked.italic = chosen.italic();
  picked.size = static_cast<int16_t>(std::lround(std::clamp(chosen.pointSizeF(), 0.0, 32767.0)));
  return picked;
}

namespace value_dialogs_detail {

std::string PickFromLibrary(const std::string& key, int16_t flag, bool pictures) {
  std::string chosen = key;
  if (CHosts().iconPicker) chosen = CHosts().iconPicker(key, flag, pictures);
  // The picker may have added or removed library entries, which live in the head.
  Eng().neSaveHead();
  return chosen;
}

}  // namespace value_dialogs_detail

std::string PickIcon(const std::string& key, int16_t flag) { return value_dialogs_detail::PickFromLibrary(key, flag, false); }
std::string PickPicture(const std::string& key) { return value_dialogs_detail::PickFromLibrary(key, 0, true); }

std::string ShowTableSheetDialog(const std::string& sheet, const std::string& a, const std::string& b,
                                 const std::string& c) {
  if (!Eng().neCurrentUserIsFullRights(true)) {
    Dialogs().gSheetDialogCancel = true;
    return sheet;
  }
  std::string edited = sheet;
  const bool confirmed = CHosts().tableSheetDialog && CHosts().tableSheetDialog(edited, a, b, c);
  Dialogs().gSheetDialogCancel = !confirmed;
  return confirmed ? edited : sheet;
}

std::string EditTextFormula(const std::string& text, int32_t formId, const std::string&, const std::string& options) {
  std::string edited = text;
  const bool confirmed = CHosts().textFormulaEditor && CHosts().textFormulaEditor(edited, formId, options);
  Dialogs().gInputCancel = confirmed ? "" : "1";
  return confirmed ? edited : text;
}

std::string EditFormulaText(const std::string& formula) { return formula; }

std::string EditValueFormula(const std::string& value) {
  if (neIsFormulaValue(value)) return EditFormulaText(value);
  // Either decimal separator is read: "3,75" is 3.75, never 3.
  const double number = ccTextToNumber(value);
  const std::string source = NormalizeDecimalPoint(NumberTextPoint(number));
  CompiledFormula compiled;
  ccCompile(source, compiled);
  return EditFormulaText(neMakeFormulaValue(source, compiled));
}

}  // namespace qen

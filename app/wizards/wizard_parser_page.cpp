// The parser field page of the wizard window: one rule of a parser definition, that is the
// text standing right before the piece, the text right after it, the field that receives it
// and the variable that receives it. The page edits a copy of the definition; Finish writes
// the rule's four keys into it and hands the whole text back to the parser window, Cancel
// drops it. Nothing typed is trimmed or checked: empty boundaries are rules too.
#include "app/commands/input_form.h"
#include "app/core/language_texts.h"
#include "app/core/property_string.h"
#include "app/core/conversions/number_text.h"
#include "app/sheets/sheet_dialog_support.h"
#include "app/wizards/wizard_form.h"
#include "app/wizards/wizard_widgets.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/units.h"

namespace qen {

namespace wizard_parser_page_detail {

using wizard_widgets::AddLabel;
using wizard_widgets::B;
using wizard_widgets::Q;

constexpr int kBoxWidth = 4815;

}  // namespace wizard_parser_page_detail

std::string& ParserFieldWizardResult() {
  static std::string definition;
  return definition;
}

void WizardForm::BuildParserPage() {
  using namespace wizard_parser_page_detail;
  psFrame = NewPage("psFrame");
  for (int i = 0; i < 5; ++i) {
    if (i == 3) continue;
    psLab[static_cast<size_t>(i)] = AddLabel(psFrame, QString(), 240, 0, kBoxWidth, 255);
  }
  for (int i = 0; i < 3; ++i) {
    psText[static_cast<size_t>(i)] = new ui::TextBox(psFrame);
    psText[static_cast<size_t>(i)]->setObjectName(QStringLiteral("psText%1").arg(i));
  }
  psFieldsCombo = new ui::ComboBox(psFrame);
  psFieldsCombo->setObjectName(QStringLiteral("psFieldsCombo"));
  psButt = new ui::CommandButton(QStringLiteral("..."), psFrame);
  psButt->setAutoDefault(false);
  // Each label above its box.
  SetTwipsGeometry(psLab[0], 240, 480, kBoxWidth, 255);
  SetTwipsGeometry(psText[0], 240, 735, kBoxWidth, 315);
  SetTwipsGeometry(psLab[1], 240, 1140, kBoxWidth, 255);
  SetTwipsGeometry(psText[1], 240, 1395, kBoxWidth, 315);
  SetTwipsGeometry(psLab[2], 240, 1800, kBoxWidth, 255);
  SetTwipsGeometry(psFieldsCombo, 240, 2055, kBoxWidth, 315);
  SetTwipsGeometry(psLab[4], 240, 2460, kBoxWidth, 255);
  SetTwipsGeometry(psText[2], 240, 2715, kBoxWidth - 495, 315);
  SetTwipsGeometry(psButt, 240 + kBoxWidth - 435, 2715, 435, 315);
  psButt->onClick = [this] {
    using namespace wizard_parser_page_detail;
    // A cancelled text dialog hands back the text it was given.
    psText[2]->setText(Q(AskTextWithVars(B(psText[2]->text()), std::string())));
  };
}

void WizardForm::PrepareParser() {
  using namespace wizard_parser_page_detail;
  const std::string definition = B(WizardArgText);
  const std::string n = std::to_string(WizardArgNumber);
  psLab[0]->setText(txtGet(2062, 0));
  psLab[1]->setText(txtGet(2062, 1));
  const int32_t formId = static_cast<int32_t>(ParGetNum(definition, "form_id"));
  const int32_t fieldId = static_cast<int32_t>(ParGetNum(definition, "field_id" + n));
  psFieldsCombo->Clear();
  FillFieldCombo(*psFieldsCombo, formId, true, false, fieldId, false);
  // FillFieldCombo selects only a field it found; anything else shows the "no field" entry.
  const bool found = fieldId != 0 && psFieldsCombo->ListIndex() >= 0;
  psFieldsCombo->InsertItem(0, QStringLiteral("-"), 0);
  if (!found) psFieldsCombo->setListIndex(0);
  psText[0]->setText(Q(ParGet(definition, "field_bl" + n)));
  psText[1]->setText(Q(ParGet(definition, "field_br" + n)));
  psText[2]->setText(Q(ParGet(definition, "field_var" + n)));
  psLab[4]->show();
  const QRect box = TwipsGeometry(psText[2]);
  if (ParGetNum(definition, "no_records") == 1) {
    // No records are made: the piece can only go into a variable, whose box takes the
    // list's place; the label below says why.
    psFieldsCombo->hide();
    psLab[2]->setText(txtGet(2062, 4));
    psLab[4]->setText(txtGet(2062, 3));
    SetTwipsGeometry(psLab[4], 240, 2460, kBoxWidth, 495);
    SetTwipsGeometry(psText[2], box.x(), TwipsGeometry(psFieldsCombo).y(), box.width(), box.height());
  } else {
    psFieldsCombo->show();
    psLab[2]->setText(txtGet(2062, 2));
    psLab[4]->setText(txtGet(2062, 5));
    SetTwipsGeometry(psLab[4], 240, 2460, kBoxWidth, 255);
    // Below its label, a little apart from it.
    SetTwipsGeometry(psText[2], box.x(), TwipsGeometry(psLab[4]).y() + TwipsGeometry(psLab[2]).height() + 20,
                     box.width(), box.height());
  }
  psButt->move(psButt->x(), psText[2]->y());
}

bool WizardForm::FinishParser() {
  using namespace wizard_parser_page_detail;
  std::string definition = B(WizardArgText);
  const std::string n = std::to_string(WizardArgNumber);
  const int index = psFieldsCombo->ListIndex();
  ParSet(definition, "field_id" + n, std::to_string(index < 0 ? 0 : psFieldsCombo->ItemData(index)));
  ParSet(definition, "field_bl" + n, B(psText[0]->text()));
  ParSet(definition, "field_br" + n, B(psText[1]->text()));
  ParSet(definition, "field_var" + n, B(psText[2]->text()));
  WizardArgText = Q(definition);
  ParserFieldWizardResult() = definition;
  return true;
}

}  // namespace qen

// The rule page of the wizard window: one rule of a condition list. The left operand is
// a field of the rule's form, a formula or a variable; the operator may be negated; the
// compare value comes from one of seven sources. Every change rebuilds the rule and shows
// it as readable text; Finish hands it back through RuleWizard().
#include <QPointer>

#include "app/commands/folder_picker.h"
#include "app/commands/formula_code.h"
#include "app/commands/input_form.h"
#include "app/commands/object_list_controls.h"
#include "app/commands/value_dialogs.h"
#include "app/core/language_texts.h"
#include "app/core/property_string.h"
#include "app/core/text_lookup.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/core/conversions/number_text.h"
#include "app/formula/formula_form.h"
#include "app/sheets/sheet_dialog_support.h"
#include "app/wizards/wizard_form.h"
#include "app/wizards/wizard_widgets.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/form_controls.h"

namespace qen {

namespace wizard_rule_page_detail {

using wizard_widgets::B;
using wizard_widgets::Q;
using wizard_widgets::AddLabel;

// No selection gives 0, which is also the code of value kind 0, so a caller that must tell the two
// apart checks ListIndex() first, as ReadRuleControls does for the operand and operator lists.
int32_t Code(const ui::ComboBox* list) {
  return list->ListIndex() < 0 ? 0 : list->ItemData(list->ListIndex());
}

// Selects the entry with the code; false when there is none.
bool SelectCode(ui::ComboBox* list, int32_t code) {
  for (int i = 0; i < list->ListCount(); ++i) {
    if (list->ItemData(i) == code) {
      // When the entry is already the current one, its click handler is run by hand, so that the
      // controls depending on it are rebuilt in that case too.
      if (list->ListIndex() == i && list->onClick) list->onClick();
      list->setListIndex(i);
      return true;
    }
  }
  // The selection stays as it was, so the caller decides on a fallback; PrepareRule takes the
  // first field when the rule's field is gone.
  return false;
}

void SelectFirst(ui::ComboBox* list) {
  if (list->ListCount() == 0) return;
  if (list->ListIndex() == 0 && list->onClick) list->onClick();
  list->setListIndex(0);
}

int32_t Number(const std::string& text) { return static_cast<int32_t>(ccTextToNumber(text)); }

}  // namespace wizard_rule_page_detail

// RuleFormIndex counts from 0 while the forms in FormTable start at 1, so index 0 reads
// FormTable[1]. An index outside the table, such as the negative one of a rule without a form,
// gives 0.
int32_t WizardForm::RuleFormId() const {
  const Engine& e = Eng();
  if (RuleFormIndex < 0 || RuleFormIndex >= e.HeadData.formCount) return 0;
  return e.FormTable[static_cast<size_t>(RuleFormIndex) + 1].id;
}

// Several controls are given the same place on purpose: RuleValueKindClick shows only those of the
// chosen value kind. The handlers set here end in UpdateRuleText, directly or through the method
// they call, so the rule and its text follow each change.
void WizardForm::BuildRulePage() {
  using namespace wizard_rule_page_detail;
  RuleFrame = NewPage("RuleFrame");
  for (int i = 0; i < 3; ++i) RuleLab[static_cast<size_t>(i)] = AddLabel(RuleFrame, txtGet(1255, i), 240, 510 + 420 * i, 1500, 255);
  for (int i = 0; i < 3; ++i) {
    auto* list = new ui::ComboBox(RuleFrame);
    RuleField[static_cast<size_t>(i)] = list;
    list->onClick = [this, i] { RuleFieldClick(i); };
  }
  SetTwipsGeometry(RuleField[0], 1800, 480, 2655, 315);
  Rule1FormulaButt = new ui::CommandButton(QStringLiteral("..."), RuleFrame);
  SetTwipsGeometry(Rule1FormulaButt, 4500, 465, 555, 345);
  Rule1FormulaButt->onClick = [this] { EditRuleFormula(Rule1FormulaButt, false); };
  RuleNotCheck = new ui::CheckBox(txtGet(1250, 1), RuleFrame);
  SetTwipsGeometry(RuleNotCheck, 1800, 915, 900, 285);
  RuleNotCheck->onClick = [this] { UpdateRuleText(); };
  SetTwipsGeometry(RuleField[1], 2760, 900, 2295, 315);
  SetTwipsGeometry(RuleField[2], 1800, 1320, 3255, 315);
  RuleLab[3] = AddLabel(RuleFrame, QString(), 240, 1830, 1500, 255);
  RuleLab[4] = AddLabel(RuleFrame, QString(), 240, 2250, 1500, 255);
  Rule2Text = new ui::TextBox(RuleFrame);
  SetTwipsGeometry(Rule2Text, 1800, 1800, 3255, 315);
  Rule2Text->onChange = [this] { UpdateRuleText(); };
  Rule2CustomStringButt = new ui::CommandButton(txtGet(1257, 2), RuleFrame);
  SetTwipsGeometry(Rule2CustomStringButt, 1800, 2205, 1935, 345);
  Rule2CustomStringButt->onClick = [this] {
    Rule2Text->setText(Q(EditTextFormula(B(Rule2Text->text()), RuleFormId(), std::string(), std::string())));
  };
  RuleEmptyFlag = new ui::CheckBox(txtGet(1257, 0), RuleFrame);
  SetTwipsGeometry(RuleEmptyFlag, 1800, 2235, 3255, 285);
  RuleEmptyFlag->onClick = [this] { UpdateRuleText(); };
  for (int i = 0; i < 4; ++i) {
    auto* list = new ui::ComboBox(RuleFrame);
    Rule2FieldCombo[static_cast<size_t>(i)] = list;
    list->onClick = [this, i] {
      // Only the form list (1) has a dependent list. Its fields must be refilled before the rule
      // is read, or the rule would pair the new form with a field of the former one.
      if (i == 1) {
        // The fields of the chosen form.
        FillFieldCombo(*Rule2FieldCombo[2], Code(Rule2FieldCombo[1]), true, false, -1, false);
        SelectFirst(Rule2FieldCombo[2]);
      }
      UpdateRuleText();
    };
  }
  SetTwipsGeometry(Rule2FieldCombo[0], 1800, 1800, 3255, 315);
  SetTwipsGeometry(Rule2FieldCombo[1], 1800, 1800, 3255, 315);
  SetTwipsGeometry(Rule2FieldCombo[2], 1800, 2220, 3255, 315);
  SetTwipsGeometry(Rule2FieldCombo[3], 1800, 2220, 3255, 315);
  Rule2RecordButt = new ui::CommandButton(QString(), RuleFrame);
  SetTwipsGeometry(Rule2RecordButt, 1800, 1785, 3255, 345);
  Rule2RecordButt->onClick = [this] {
    const std::string chosen =
        PickRecord(Number(B(TagOf(Rule2RecordButt))), -1, std::string(), -1, false, false, std::string());
    // Only a positive record number replaces the tag; an empty answer from the picker keeps the
    // record chosen before.
    if (!chosen.empty() && Number(chosen) > 0) SetTag(Rule2RecordButt, Q(chosen));
    ShowRuleRecord();
  };
  Rule2FormulaButt = new ui::CommandButton(QString(), RuleFrame);
  SetTwipsGeometry(Rule2FormulaButt, 1800, 1785, 3255, 345);
  Rule2FormulaButt->onClick = [this] { EditRuleFormula(Rule2FormulaButt, true); };
  RuleLab[5] = AddLabel(RuleFrame, QString(), 240, 2760, 4815, 735);
  RuleLab[5]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  RuleLab[5]->setStyleSheet(QStringLiteral("background: white; border: 1px solid #c0c4d0; padding: 3px;"));
}

// The formula buttons open the formula editor on the formula (kept in Base64 in the
// button's tag); the left button of a variable asks for its name.
void WizardForm::EditRuleFormula(ui::CommandButton* button, bool showSource) {
  using namespace wizard_rule_page_detail;
  // The tag has two formats. For the variable entry (-102) it is the plain name; for a formula it
  // is Base64 and must be decoded before use. RuleFieldClick empties the tag when either entry is
  // chosen, so that one format is not read as the other.
  const std::string tag = B(TagOf(button));
  if (button == Rule1FormulaButt && Code(RuleField[0]) == -102) {
    SetTag(button, Q(AskTextWithVars(tag, std::string())));
  } else {
    CodeForm editor(this);
    DatabaseFormulaServices services;
    editor.SetServices(&services);
    const std::string edited = editor.Edit(Base64Decode(tag), -1, RuleFormIndex, kFormulaConditionOperand);
    // A cancelled edit leaves the tag alone, and the button's caption below is then made again
    // from the unchanged formula.
    if (!editor.Cancelled()) SetTag(button, Q(Base64Encode(edited)));
    if (showSource) button->setText(Q(neGetFormulaSource(Base64Decode(B(TagOf(button))))));
  }
  UpdateRuleText();
}

// Rebuilds the operator list for the current left operand and selects the rule's operator in it.
// The sign of the operator carries the negation: -3 selects operator 3 and ticks the "not" box.
void WizardForm::FillRuleOperators(const Rule& rule) {
  using namespace wizard_rule_page_detail;
  // The former value is put back at the end instead of false, because PrepareRule calls this while
  // it is still loading and must stay silent afterwards.
  const bool loading = RuleLoading;
  RuleLoading = true;
  ui::ComboBox* ops = RuleField[1];
  ops->Clear();
  std::vector<int32_t> codes = {1, 2, 3, 4, 5, 6};
  const int32_t left = Code(RuleField[0]);
  // Codes 50 to 52 are offered only for a real field (a positive id) of value kind 3; the formula
  // and variable entries have negative codes and get the six comparisons.
  if (const UserForm* form = FindUserForm(RuleFormId()); form != nullptr && left > 0 && GetFieldValueKind(*form, left, true) == 3)
    codes.insert(codes.end(), {50, 51, 52});
  const int32_t wanted = std::abs(static_cast<int32_t>(rule.op));
  int selected = -1;
  for (int32_t code : codes) {
    // The six comparisons carry their sign before the words; the date parts only words.
    const QString text = code < 50 ? txtGet(1209, code - 1) + QLatin1Char(' ') + txtGet(1210, code - 1)
                                   : txtGet(1225, code - 50);
    ops->AddItem(text, code);
    if (code == wanted) selected = ops->ListCount() - 1;
  }
  if (selected >= 0) {
    ops->setListIndex(selected);
    RuleNotCheck->setValue(rule.op <= 0 ? 1 : 0);
  } else {
    // The wanted operator is not offered here, for example 51 after a change to a field of another
    // value kind, or 0 in a blank rule. The first comparison is taken and the "not" box is left as
    // it is.
    ops->setListIndex(0);
  }
  Rule1FormulaButt->setVisible(left == -101 || left == -102);
  RuleLoading = loading;
}

// A new left operand can change which operators apply, so the list is rebuilt around the current
// choice. A new value kind swaps the value controls. A new operator needs only the text refreshed.
void WizardForm::RuleFieldClick(int index) {
  using namespace wizard_rule_page_detail;
  if (index == 0) {
    const int32_t left = Code(RuleField[0]);
    if (left == -101 || left == -102) SetTag(Rule1FormulaButt, QString());
    // Without a selected operator there is nothing to keep, so only the visibility of the formula
    // button is brought up to date.
    if (RuleField[1]->ListIndex() >= 0) {
      Rule keep;
      keep.op = static_cast<int16_t>(Code(RuleField[1]));
      FillRuleOperators(keep);
    } else {
      Rule1FormulaButt->setVisible(left == -101 || left == -102);
    }
  } else if (index == 2) {
    RuleValueKindClick();
  }
  UpdateRuleText();
}

// Shows the controls of the chosen value kind and gives them starting values. PrepareRule
// therefore has to run this before it loads the values of a given rule, or they would be
// overwritten.
void WizardForm::RuleValueKindClick() {
  using namespace wizard_rule_page_detail;
  const int32_t k = Code(RuleField[2]);
  RuleLab[3]->setText(txtGet(1261, k));
  const QString second = txtGet(1263, k);
  RuleLab[4]->setText(second);
  // A second label of at most two characters counts as none and is hidden.
  RuleLab[4]->setVisible(second.size() > 2);
  Rule2Text->setVisible(k <= 2);
  Rule2CustomStringButt->setVisible(k == 0);
  RuleEmptyFlag->setVisible(k == 2);
  Rule2FieldCombo[0]->setVisible(k == 3);
  Rule2FieldCombo[1]->setVisible(k == 4);
  Rule2FieldCombo[2]->setVisible(k == 4);
  Rule2RecordButt->setVisible(k == 5);
  Rule2FieldCombo[3]->setVisible(k == 5);
  Rule2FormulaButt->setVisible(k == 6);
  // Filling the lists can run their click handlers; the flag keeps those from reading a
  // half-filled page into EditedRule.
  const bool loading = RuleLoading;
  RuleLoading = true;
  if (k == 3) {
    FillFieldCombo(*Rule2FieldCombo[0], RuleFormId(), true, false, -1, false);
    SelectFirst(Rule2FieldCombo[0]);
  } else if (k == 4) {
    FillFormCombo(*Rule2FieldCombo[1], -1, false);
    // Selecting the form also runs that list's click handler, which fills the field list next to
    // it.
    SelectFirst(Rule2FieldCombo[1]);
  } else if (k == 5) {
    // -1 stands for no record and no form; ShowRuleRecord then shows the prompt and disables the
    // field list.
    SetTag(Rule2RecordButt, QStringLiteral("-1"));
    SetTag(Rule2FieldCombo[3], QStringLiteral("-1"));
    ShowRuleRecord();
  } else if (k == 6) {
    // The starting formula is the constant 0, stored in Base64 like every formula in this tag.
    SetTag(Rule2FormulaButt, Q(Base64Encode("0")));
    Rule2FormulaButt->setText(txtGet(1262, 1));
  }
  RuleLoading = loading;
  // The value of the former kind is dropped and only the kind digit remains until ReadRuleControls
  // writes the operand in full.
  EditedRule.operand = std::to_string(k);
}

// The record id in the button's tag decides everything here: the field list is filled from the
// form of that record, not from the rule's form. An id that is not an existing record shows the
// prompt instead.
void WizardForm::ShowRuleRecord() {
  using namespace wizard_rule_page_detail;
  Engine& e = Eng();
  const int32_t id = Number(B(TagOf(Rule2RecordButt)));
  if (id > 0 && e.neIsRecordElement(id)) {
    DbRecord record;
    e.neLoadYqRec(id, record, false);
    const bool loading = RuleLoading;
    RuleLoading = true;
    FillFieldCombo(*Rule2FieldCombo[3], record.formId, true, false, -1, false);
    SelectFirst(Rule2FieldCombo[3]);
    RuleLoading = loading;
    Rule2FieldCombo[3]->setEnabled(true);
    const std::string title = QHosts().recordTitle ? QHosts().recordTitle(id) : std::string();
    Rule2RecordButt->setText(title.empty() ? QString::number(id) : Q(title));
    // The form id is kept in the field list's tag, where ReadRuleControls finds it for the middle
    // part of the operand.
    SetTag(Rule2FieldCombo[3], QString::number(record.formId));
  } else {
    Rule2RecordButt->setText(txtGet(1262, 0));
    Rule2FieldCombo[3]->setEnabled(false);
    SetTag(Rule2FieldCombo[3], QStringLiteral("-1"));
  }
  UpdateRuleText();
}

// Packs the page into EditedRule. The operand is the kind digit followed directly by its value:
// form 12 with field 7 under kind 4 gives "412&7", and record 230 of that form under kind 5 gives
// "5230&12&7". PrepareRule takes the same format apart.
void WizardForm::ReadRuleControls() {
  using namespace wizard_rule_page_detail;
  // Without a left operand or an operator EditedRule is left untouched, so an incomplete page does
  // not overwrite it.
  if (RuleField[0]->ListIndex() < 0 || RuleField[1]->ListIndex() < 0) return;
  EditedRule.fieldId = Code(RuleField[0]);
  const int32_t op = Code(RuleField[1]);
  EditedRule.op = static_cast<int16_t>(RuleNotCheck->Value() == 1 ? -op : op);
  const int32_t k = Code(RuleField[2]);
  std::string value;
  switch (k) {
    case 0:
    case 1:
    case 2:
      value = B(Rule2Text->text());
      ParSet(EditedRule.props, "skip_if_empty", RuleEmptyFlag->Value() == 1 ? "1" : "0");
      break;
    case 3: value = std::to_string(Code(Rule2FieldCombo[0])); break;
    case 4: value = std::to_string(Code(Rule2FieldCombo[1])) + "&" + std::to_string(Code(Rule2FieldCombo[2])); break;
    case 5:
      value = std::to_string(Number(B(TagOf(Rule2RecordButt)))) + "&" + std::to_string(Number(B(TagOf(Rule2FieldCombo[3])))) +
              "&" + std::to_string(Rule2FieldCombo[3]->ListIndex() >= 0 ? Code(Rule2FieldCombo[3]) : 0);
      break;
    case 6: value = B(TagOf(Rule2FormulaButt)); break;
    default: break;
  }
  EditedRule.operand = std::to_string(k) + value;
  EditedRule.secondText = B(TagOf(Rule1FormulaButt));
}

void WizardForm::UpdateRuleText() {
  // While controls are being filled their handlers end here without effect; whoever set the flag
  // refreshes the text when the page is consistent again.
  if (RuleLoading) return;
  ReadRuleControls();
  RuleLab[5]->setText(wizard_rule_page_detail::Q(RuleToText(RuleFormId(), EditedRule) + "."));
}

void WizardForm::PrepareRule() {
  using namespace wizard_rule_page_detail;
  RuleLoading = true;
  const RuleWizardState& given = RuleWizard();
  // The controls are loaded from this copy, since the handlers run on the way change EditedRule,
  // for example by cutting its operand down to the kind digit.
  const Rule rule = given.rule;
  EditedRule = rule;
  RuleFormIndex = given.formIndex;
  // Left operand: the value fields, then the formula and the variable.
  FillFieldCombo(*RuleField[0], RuleFormId(), true, false, rule.fieldId, false);
  RuleField[0]->AddItem(txtGet(1251, 0), -101);
  RuleField[0]->AddItem(txtGet(1251, 1), -102);
  // These two entries are added after FillFieldCombo has made its selection, so they are selected
  // by position: with five fields they stand at 5 and 6 of a count of 7.
  if (rule.fieldId == -101) RuleField[0]->setListIndex(RuleField[0]->ListCount() - 2);
  if (rule.fieldId == -102) RuleField[0]->setListIndex(RuleField[0]->ListCount() - 1);
  // Set after the selection above, because choosing either special entry can run RuleFieldClick,
  // which empties this tag.
  SetTag(Rule1FormulaButt, Q(rule.secondText));
  if (RuleField[0]->ListCount() > 0 && RuleField[0]->ListIndex() < 0) RuleField[0]->setListIndex(0);
  FillRuleOperators(rule);
  // Value kinds, each text beginning with its kind digit.
  RuleField[2]->Clear();
  const int32_t givenKind = rule.operand.empty() ? 0 : Number(rule.operand.substr(0, 1));
  int selected = -1;
  for (int i = 0; i <= 6; ++i) {
    // Kind 4, a field of another form, is not offered when the rule has no form.
    if (i == 4 && RuleFormIndex < 0) continue;
    const QString text = txtGet(1260, i);
    if (text.isEmpty()) continue;
    // The kind comes from the digit in the text, not from i, and the digit is cut off before the
    // text is shown.
    const int32_t kind = Number(B(text.left(1)));
    RuleField[2]->AddItem(text.mid(1), kind);
    if (kind == givenKind) selected = RuleField[2]->ListCount() - 1;
  }
  if (selected < 0) selected = 0;
  // With the entry already current the handler is called directly, so that the value controls are
  // prepared for this kind in either case.
  if (RuleField[2]->ListIndex() == selected) RuleValueKindClick();
  RuleField[2]->setListIndex(selected);
  // The value source of the given rule.
  const std::string kindDigit = rule.operand.substr(0, 1);
  const std::string value = rule.operand.size() > 1 ? rule.operand.substr(1) : std::string();
  const int32_t k = Code(RuleField[2]);
  // If the rule's kind was not offered, the first one is selected instead and the old value,
  // written for another kind, is not loaded into its controls.
  if (Number(kindDigit) == k) {
    if (k <= 2) {
      Rule2Text->setText(Q(value));
      if (k == 2) RuleEmptyFlag->setValue(ParGetNum(rule.props, "skip_if_empty") != 0 ? 1 : 0);
    } else if (k == 3) {
      SelectCode(Rule2FieldCombo[0], Number(value));
    } else if (k == 4) {
      const size_t amp = value.find('&');
      if (amp != std::string::npos) {
        SelectCode(Rule2FieldCombo[1], Number(value.substr(0, amp)));
        // The fields are filled for the form just selected before the rule's field is looked up
        // among them.
        FillFieldCombo(*Rule2FieldCombo[2], Code(Rule2FieldCombo[1]), true, false, -1, false);
        if (!SelectCode(Rule2FieldCombo[2], Number(value.substr(amp + 1)))) SelectFirst(Rule2FieldCombo[2]);
      }
    } else if (k == 5) {
      const size_t a = value.find('&');
      // For the value "230&12&7" a is 3 and b is 6, which gives record 230, form 12 and field 7.
      // With fewer than two separators the controls keep their starting values.
      const size_t b = a == std::string::npos ? std::string::npos : value.find('&', a + 1);
      if (b != std::string::npos) {
        const int32_t record = Number(value.substr(0, a));
        const int32_t form = Number(value.substr(a + 1, b - a - 1));
        const int32_t field = Number(value.substr(b + 1));
        if (Eng().FindFormIndex(form) >= 0 && field > 0 && Eng().neIsRecordElement(record)) {
          SetTag(Rule2RecordButt, QString::number(record));
          // This refills the field list and selects its first entry, so the rule's own field can
          // only be selected afterwards.
          ShowRuleRecord();
          SelectCode(Rule2FieldCombo[3], field);
        }
      }
    } else if (k == 6) {
      SetTag(Rule2FormulaButt, Q(value));
      Rule2FormulaButt->setText(Q(neGetFormulaSource(Base64Decode(value))));
    }
  }
  // The flag must be cleared first, or UpdateRuleText would return at once and the page would open
  // without the rule's text.
  RuleLoading = false;
  UpdateRuleText();
}

void WizardForm::ShowRulePage() {
  RuleFrame->show();
  GetHelpButt->show();
}

// EditedRule is already current, since UpdateRuleText reads the controls after each change. This
// page writes to RuleWizard() only here, so leaving it without finishing keeps the given rule.
bool WizardForm::FinishRule() {
  RuleWizard().rule = EditedRule;
  RuleWizard().formIndex = RuleFormIndex;
  return true;
}

}  // namespace qen

// The rule-set page of the object properties dialog: the record type the rules test and
// the rule grid editor of the query window, working on a copy of the rule set that reaches
// the opener only when the dialog is confirmed. A nested rule set edited from a row opens
// a dialog of its own, so the outer one keeps its edits.
#include "app/commands/object_list_controls.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/properties/options_build.h"
#include "app/properties/options_controls.h"
#include "app/properties/options_form.h"
#include "app/sheets/rules_grid.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/tab_strip.h"

namespace qen {

void OptionsForm::BuildRulesPage() {
  OptionsControls& c = *c_;
  c.RuleSetFrame = new QWidget(this);
  c.RuleSetFrame->setObjectName(QStringLiteral("RuleSetFrame"));
  SetTwipsGeometry(c.RuleSetFrame, 120, 120, 6840, 4920);
  c.RuleSetFrame->hide();
  QWidget* p = c.RuleSetFrame;
  c.RuleSetLab[0] = options_build::Make<ui::Label>(p, QStringLiteral("RuleSetLab(0)"), 0, 45, 1800, 255);
  c.RuleSetFormCombo = options_build::Make<ui::ComboBox>(p, QStringLiteral("RuleSetFormCombo"), 1860, 0, 4500, 315);
  c.RuleSetLab[1] = options_build::Make<ui::Label>(p, QStringLiteral("RuleSetLab(1)"), 0, 480, 6360, 255);
  c.Rules = new RulesEditor(p);
  c.Rules->setObjectName(QStringLiteral("RulesEditor"));
  SetTwipsGeometry(c.Rules, 0, 780, 6840, 4080);
  c.RuleSetLab[0]->setCaption(txtGet(1241));
  c.RuleSetLab[1]->setCaption(txtGet(1241, 1));
  c.RuleSetFormCombo->onClick = [this] { RuleSetFormComboClick(); };
}

void OptionsForm::InitRules() {
  OptionsControls& c = *c_;
  c.MainTab->AddTab(QStringLiteral("fictive"), QString());
  c.MainTab->hide();
  rules_ = RuleSet();
  // A damaged text opens as an empty rule set; the opener keeps its own until OK.
  if (!RuleSetFromText(rules_, ResultText, false)) rules_ = RuleSet();
  c.RuleSetFormCombo->Clear();
  c.RuleSetFormCombo->AddItem(txtGet(1242, 1), 0);
  FillFormCombo(*c.RuleSetFormCombo, rules_.formId, true);
  int selected = 0;
  for (int i = 1; i < c.RuleSetFormCombo->ListCount(); ++i)
    if (rules_.formId > 0 && c.RuleSetFormCombo->itemData(i).toInt() == rules_.formId) selected = i;
  c.RuleSetFormCombo->setListIndex(selected);
  c.Rules->setRuleSet(&rules_);
  c.Rules->tsRulesUpdateBufferButton();
}

void OptionsForm::RuleSetFormComboClick() {
  OptionsControls& c = *c_;
  if (initInProgress_ || c.RuleSetFormCombo->ListIndex() < 0) return;
  const int32_t chosen = c.RuleSetFormCombo->itemData(c.RuleSetFormCombo->ListIndex()).toInt();
  if (chosen == rules_.formId) return;
  if (rules_.ruleCount > 0) {
    // The rules name fields of the old record type: they go only with the user's Yes.
    if (ShowMessageBox(txtGet(1242), kMbYesNoCancel + kMbQuestion) != platform::dialogs::kYes) {
      for (int i = 0; i < c.RuleSetFormCombo->ListCount(); ++i)
        if (c.RuleSetFormCombo->itemData(i).toInt() == rules_.formId) {
          c.RuleSetFormCombo->setListIndex(i);
          break;
        }
      return;
    }
    rules_.ruleCount = 0;
    rules_.rules.clear();
  }
  rules_.formId = chosen;
  c.Rules->setRuleSet(&rules_);
}

}  // namespace qen

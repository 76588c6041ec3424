// Starting the wizard window, the tip of the day and status tips, and the editors of
// other subsystems: each checks whether it may run, hands over its inputs, shows the
// window modally and reports the result.
#pragma once

#include <QString>

#include <cstdint>
#include <string>

#include "app/commands/dialog_protocol.h"
#include "app/engine/engine_types.h"

namespace qen {

// What ShowWizard hands to the wizard window (the wizards subsystem derives its window).
class WizardWindowBase : public ProtocolDialog {
  Q_OBJECT

 public:
  using ProtocolDialog::ProtocolDialog;
  QString WizardArgText;
  int16_t WizardArgNumber = 0;
  int16_t WizardGroupNumber = 0;
  QString WizPicTag;  // text 1
  QString Tag;        // text 2
};

// The refusal of a form beyond the last one a database holds.
std::string FormsFullMessage();

// True when the wizard of the kind was finished; false when refused or cancelled.
bool ShowWizard(int16_t kind, const std::string& text1, const std::string& text2);
// Where the next top-level wizard stands (twips); 0, 0 before the first one.
QPoint WizardPosition();
void ResetWizardPosition();

// The shown tip counter and the status tip.
void ShowStatusTip(int16_t index);
void ShowTipOfTheDay(bool forced);
void ResetTipShownThisRun();

// Refused for a shared or connected database, with the message; true when local.
bool netCheckNotNetworked();

// The intro window: 5 the splash at start-up (modeless), 2 the about window (modal).
void ShowIntroWindow(int16_t mode, bool modeless);
// The mode the intro window was last asked for.
int16_t IntroMode();
// The communication window of the network side, modeless.
void ShowNetworkWindow();

// The rule wizard's hand-over: the rule it edits, the form index of its rule set, the
// caller's flag, and whether the last rule edit was confirmed.
struct RuleWizardState {
  Rule rule;
  int16_t formIndex = -1;
  int16_t flag = 0;
  bool edited = false;
};
RuleWizardState& RuleWizard();
// One condition of a rule set: the rule wizard for a plain rule; for a nested rule set
// (operator -103, the set as text in the rule's left text) the rule-set editor, whose set
// is written back whether confirmed or not. RuleWizard().edited tells a confirmation.
Rule EditRule(const Rule& rule, int16_t formIndex, int16_t flag);
inline constexpr int16_t kNestedRuleSetOperator = -103;

// The chart wizard's hand-over: the chart element's property text (read by the data
// wizard, written by both chart wizards on Finish) and the id of the template's form as
// decimal text.
std::string& WizardChartProps();
std::string& WizardChartFormId();

void ShowLayoutEditor(int32_t areaId);
void ShowTextOutEditor(int16_t formIndex, int16_t templateIndex);

}  // namespace qen

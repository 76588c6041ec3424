/*
 * Opens the wizards, the tip, intro and network windows and the layout and text-output editors
 * through host callbacks; the code here decides whether and where a window opens, the hosts supply
 * the window itself. ShowWizard is the centre: the rule, layout and text-output functions call it
 * with a kind number and use its true or false to go on or stop. One wizard window is kept and
 * reused, and a wizard started inside another gets a temporary one. Positions, hand-over states
 * and the tip flag are process-wide, so they outlive each call.
 */
#include "app/commands/launchers.h"

#include <QDate>
#include <QPointer>

#include <cmath>
#include <memory>

#include "app/commands/commands_hosts.h"
#include "app/commands/main_window_states.h"
#include "app/commands/options_wrappers.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/core/status_bar.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/core/conversions/number_text.h"
#include "app/network/net_module.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/units.h"

namespace qen {

namespace launchers_detail {

constexpr int kWizardNestOffset = 400;
// Both edges are in twips. A left edge of 0 stands for "not placed yet", which is why ShowWizard
// turns a centred left edge of 0 into 1.
int wizardLeft = 0;
int wizardTop = 0;
std::unique_ptr<WizardWindowBase> sharedWizard;
bool tipShownThisRun = false;

using platform::codepage::Q;
int16_t Int16Of(const std::string& text) {
  // Halves round away from zero, and the clamp comes before the cast because casting an
  // out-of-range double is undefined: 2.5 gives 3, 40000 gives 32767.
  const double v = std::round(ccTextToNumber(text));
  return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
}

}  // namespace launchers_detail

QPoint WizardPosition() { return {launchers_detail::wizardLeft, launchers_detail::wizardTop}; }
void ResetWizardPosition() {
  // The zero makes the next ShowWizard centre its window again; dropping the kept window makes it
  // ask the host for a new one.
  launchers_detail::wizardLeft = launchers_detail::wizardTop = 0;
  launchers_detail::sharedWizard.reset();
}

bool netCheckNotNetworked() { return net::NetModule::Instance().netCheckNotNetworked(false); }

std::string FormsFullMessage() { return txtGetBytes(810, 0) + " 32" + txtGetBytes(810, 1); }

bool ShowWizard(int16_t kind, const std::string& text1, const std::string& text2) {
  using namespace launchers_detail;
  Engine& e = Eng();
  // Kind 5 needs no wizard window: the host's command does the work and its answer is the result,
  // false when there is no such callback.
  if (kind == 5) {
    if (!netCheckNotNetworked()) return false;
    return CHosts().editionCommand && CHosts().editionCommand("newdb", "");
  }
  if ((kind == 3 || kind == 1 || kind == 8) && !netCheckNotNetworked()) return false;
  // Importing another whole database into this one changes everything in it: full rights.
  if ((kind == 1 || kind == 3 || kind == 4 || kind == 8 || kind == 9 || kind == 14) && !e.neCurrentUserIsFullRights(true))
    return false;
  // Tested for kind 4 alone: a count of 30 still passes, 31 is refused.
  if (kind == 4 && e.HeadData.formCount >= 31) {
    ShowMessageBox(FormsFullMessage(), kMbCritical);
    return false;
  }
  if (!CHosts().createWizardWindow) {
    // The wizards are not part of this build yet: say so rather than do nothing.
    ShowMessageBox(std::string("This window is not available yet."), kMbInformation);
    return false;
  }
  // A wizard started from a running wizard gets a window of its own.
  std::unique_ptr<WizardWindowBase> nested;
  WizardWindowBase* window = nullptr;
  // Reusing the visible window would overwrite the inputs of the wizard still running in it. The
  // extra window belongs to the local pointer and goes before this call returns.
  if (sharedWizard && sharedWizard->isVisible()) {
    nested = CHosts().createWizardWindow();
    window = nested.get();
  } else {
    if (!sharedWizard) sharedWizard = CHosts().createWizardWindow();
    window = sharedWizard.get();
  }
  if (window == nullptr) return false;
  if (kind == 13) {
    window->WizardArgText = Q(text1);
    window->WizardArgNumber = Int16Of(text2);
  }
  if (kind == 15) window->WizardGroupNumber = Int16Of(text1);
  window->WizPicTag = Q(text1);
  window->Tag = Q(text2);
  const QRect frame = window->frameGeometry();
  const int width = ui::pixelsToTwipsX(frame.width()), height = ui::pixelsToTwipsY(frame.height());
  // With the main window at 1000, 9000 wide, and a wizard 6000 wide, the left edge is 1000 + (9000
  // - 6000) / 2 = 2500. Without a main window the screen size at origin 0, 0 takes its place.
  if (wizardLeft == 0) {
    QWidget* main = CHosts().mainWindow ? CHosts().mainWindow() : nullptr;
    const QRect m = main ? main->frameGeometry() : QRect(QPoint(0, 0), QSize(ui::twipsToPixelsX(ScreenTwips().width()),
                                                                          ui::twipsToPixelsY(ScreenTwips().height())));
    wizardLeft = ui::pixelsToTwipsX(m.x()) + (ui::pixelsToTwipsX(m.width()) - width) / 2;
    wizardTop = ui::pixelsToTwipsY(m.y()) + (ui::pixelsToTwipsY(m.height()) - height) / 2;
    if (wizardLeft == 0) wizardLeft = 1;
  } else {
    // Serves nested and later top-level wizards alike. After a first wizard at 2500 the closing
    // step leaves 2100, so the next one stands at 2500 again, while one started inside it stands
    // at 2900.
    wizardLeft += kWizardNestOffset;
    wizardTop += kWizardNestOffset;
  }
  window->move(ui::twipsToPixelsX(wizardLeft), ui::twipsToPixelsY(wizardTop));
  // A kind of 0 or more gets a leading blank, so 10 becomes " 10" but -1 stays "-1"; comparisons
  // with the mode text must allow for it.
  const QString mode = kind >= 0 ? QStringLiteral(" ") + QString::number(kind) : QString::number(kind);
  QPointer<ProtocolDialog> guard(window);
  ActTextTrigger(guard, mode);
  // Read before the nested window is destroyed below. A window that was deleted while it ran
  // counts as not finished.
  const bool finished = guard && !window->Cancelled();
  // The object is already gone, so its owner lets go of the pointer instead of deleting it a
  // second time. An emptied sharedWizard is filled again by the next call.
  if (!guard) {
    if (nested) (void)nested.release();
    else (void)sharedWizard.release();
  }
  nested.reset();
  wizardLeft -= kWizardNestOffset;
  wizardTop -= kWizardNestOffset;
  return finished;
}

// The short hints of the tips file's first block, one line each; the tips of the day are
// paragraphs for their own window.
void ShowStatusTip(int16_t index) {
  const std::vector<QString>& tips = TipsTable().StatusHints;
  // An index outside 0 to 64 leaves the current hint alone, whereas one inside that range but past
  // the end of the table starts an empty hint.
  if (index < 0 || index > 64) return;
  StartStatusHint(static_cast<size_t>(index) < tips.size() ? tips[static_cast<size_t>(index)] : QString());
  UpdateStatusBar();
}

void ResetTipShownThisRun() { launchers_detail::tipShownThisRun = false; }

void ShowTipOfTheDay(bool forced) {
  using namespace launchers_detail;
  QWidget* main = CHosts().mainWindow ? CHosts().mainWindow() : nullptr;
  if (main == nullptr || !main->isVisible()) return;
  ProgramSettings& s = Settings();
  if (!forced && (tipShownThisRun || s.ShowTipsAtStart == 0)) return;
  if (CHosts().showTipWindow) CHosts().showTipWindow(s.NextTipIndex);
  // The index moves on once per run, however often the window is forced open. With 5 tips, index 4
  // becomes 5 and wraps to 0; an empty table also gives 0.
  if (!tipShownThisRun) {
    const int count = static_cast<int>(TipsTable().Tips.size());
    s.NextTipIndex = static_cast<int16_t>(s.NextTipIndex + 1);
    if (s.NextTipIndex >= count) s.NextTipIndex = 0;
    s.TipDay = static_cast<int16_t>(QDate::currentDate().day());
    SaveINI();
  }
  tipShownThisRun = true;
}

namespace launchers_detail {
int16_t introMode = 0;
}  // namespace launchers_detail

void ShowIntroWindow(int16_t mode, bool modeless) {
  // Stored before the host runs, so IntroMode already answers the new mode while the window is
  // being built.
  launchers_detail::introMode = mode;
  if (CHosts().showIntroWindow) CHosts().showIntroWindow(mode, modeless);
}

int16_t IntroMode() { return launchers_detail::introMode; }

void ShowNetworkWindow() {
  if (CHosts().showNetworkWindow) CHosts().showNetworkWindow();
}

RuleWizardState& RuleWizard() {
  static RuleWizardState state;
  return state;
}

Rule EditRule(const Rule& rule, int16_t formIndex, int16_t flag) {
  RuleWizardState& w = RuleWizard();
  if (rule.op != kNestedRuleSetOperator) {
    w.formIndex = formIndex;
    w.flag = flag;
    w.rule = rule;
    // The wizard works on the shared state, so the rule returned is whatever it left there;
    // callers look at edited to learn whether it was confirmed.
    w.edited = ShowWizard(10, "", "");
    return w.rule;
  }
  RuleSet nested;
  // A nested set that cannot be read is edited as an empty one.
  if (!RuleSetFromText(nested, rule.operand, true)) nested = RuleSet{};
  // Assigned after the set editor returns, so it replaces any value that rule edits made during
  // that time left in edited.
  w.edited = EditRuleSet(nested);
  Rule result = rule;
  result.operand = RuleSetToText(nested);
  return result;
}

std::string& WizardChartProps() {
  static std::string props;
  return props;
}

std::string& WizardChartFormId() {
  static std::string formId;
  return formId;
}

void ShowLayoutEditor(int32_t areaId) {
  Engine& e = Eng();
  if (!netCheckNotNetworked() || !e.neCurrentUserIsFullRights(true)) return;
  // Areas and templates are both needed. If either is lacking, the user is offered wizard 3, and
  // declining or cancelling it ends the call.
  if (e.layoutAreaCount < 1 || e.layoutTemplateCount < 1) {
    if (ShowMessageBox(txtGetBytes(1551, 0), kMbQuestion | kMbYesNo) != kIdYes) return;
    if (!ShowWizard(3, "", "")) return;
  }
  if (areaId == -1) {
    const int32_t index = CHosts().currentFormIndex ? CHosts().currentFormIndex() : -1;
    if (index >= 0 && index < kMaxForms) {
      // The current form index counts from 0 and its entry sits one place higher in FormTable:
      // index 0 reads entry 1.
      const int32_t formId = e.FormTable[static_cast<size_t>(index) + 1].id;
      // The count is read after the wizard may have run, and is held between 0 and the vector's
      // size; a negative one cast to size_t would become huge.
      const size_t n = std::min(e.LayoutAreas.size(), static_cast<size_t>(std::max(e.layoutAreaCount, 0)));
      for (size_t i = 0; i < n; ++i)
        if (e.LayoutAreas[i].formId == formId) {
          areaId = e.LayoutAreas[i].id;
          break;
        }
    }
  }
  // If no area belongs to the current form, areaId is still -1 here and the host receives that.
  if (CHosts().layoutEditor) CHosts().layoutEditor(areaId);
}

void ShowTextOutEditor(int16_t formIndex, int16_t templateIndex) {
  Engine& e = Eng();
  if (!CHosts().textOutEditorRun) return;
  // The editor is offered again only while each round makes progress: a wizard that says
  // it made a template but did not, or a declined offer, ends the loop.
  int32_t lastCount = -1;
  for (;;) {
    // Checked again in each round, since a wizard or the editor may have run since the last check.
    if (!netCheckNotNetworked() || !e.neCurrentUserIsFullRights(true)) return;
    const int32_t count = CHosts().textOutEditorRun(formIndex, templateIndex, false);
    if (count <= 0) {
      // lastCount is -1 at first, so a first count of 0 leads to the offer; a second 0 without
      // progress in between returns.
      if (count <= lastCount && lastCount >= 0) return;
      lastCount = count;
      if (ShowMessageBox(txtGetBytes(1752, 0), kMbQuestion | kMbYesNoCancel) != kIdYes) return;
      // A first text of "1" tells the wizard that the editor is opened here afterwards,
      // not by the wizard; the form stays the user's choice.
      if (!ShowWizard(8, "1", "")) return;
      const int32_t after = CHosts().textOutEditorRun(formIndex, templateIndex, false);
      if (after <= 0) return;
      continue;
    }
    const int32_t left = CHosts().textOutEditorRun(formIndex, templateIndex, true);
    if (left > 0) return;
    // The editor came back with nothing left, so the offer may be made afresh in the next round.
    lastCount = -1;
  }
}

}  // namespace qen

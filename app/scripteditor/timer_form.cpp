/*
 * Shows the engine's timers in a list and edits the chosen one directly in the engine's timer
 * table. FillTimerList rebuilds the list and picks a row, tList_Click turns that row's key into
 * CurrentTimerIndex, and ShowTimerSettings loads the entry into the controls. From there the
 * control handlers carry each edit back, mostly as named values inside the entry's props string.
 * Two flags keep loading apart from editing: Filling while the controls are set, fillingList_
 * while the list is rebuilt. CurrentTimerIndex is a position and not an id, so it has to be found
 * again whenever the table gains or loses an entry.
 */
#include "app/scripteditor/timer_form.h"

#include <QIcon>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

#include "app/commands/action_editor.h"
#include "app/commands/dialog_protocol.h"
#include "app/commands/dialog_state.h"
#include "app/commands/help_texts.h"
#include "app/commands/input_form.h"
#include "app/commands/pick_lists.h"
#include "app/commands/pickers.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/object_lists.h"
#include "app/core/conversions/number_text.h"
#include "app/scripteditor/editor_icons.h"
#include "app/scripts/action_describe.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/units.h"

namespace qen {

using platform::codepage::B;
using platform::codepage::Q;

namespace timer_form_detail {
// The usable number of timers: the engine's counter held between 0 and the table's real size. With
// a counter of 5 and 3 entries it gives 3, so loops and index checks built on it stay inside the
// table.
int32_t Count() {
  const Engine& e = Eng();
  return std::clamp<int32_t>(e.timerCount, 0, static_cast<int32_t>(e.TimerTable.size()));
}
// The key kept in a list row, such as "timr12" for id 12. It carries the id and not the position,
// so a row still finds its timer after others have been removed.
QString NodeKey(int32_t id) { return QStringLiteral("timr%1").arg(id); }
// Rounds to the nearest whole number, so a text read as 1.6 gives 2.
int Num(const std::string& text) { return static_cast<int>(std::lround(ccTextToNumber(text))); }
}  // namespace timer_form_detail

// Searches only the first Count() entries and stops at the first match, so of two timers sharing
// an id the earlier one is found.
int32_t FindTimerIndex(int32_t id) {
  const Engine& e = Eng();
  for (int32_t i = 0; i < timer_form_detail::Count(); ++i)
    if (e.TimerTable[static_cast<size_t>(i)].id == id) return i;
  return -1;
}

// A number below 5 is raised and any other is kept: 3 becomes 5, 12.5 stays 12.5. The result is
// written with NumberTextPoint, whatever form was typed.
std::string TimerSecondsText(const std::string& typed) {
  double v = ccTextToNumber(typed);
  if (v < 5) v = 5;
  return NumberTextPoint(v);
}

// Changes one character of a seven-character row of 0 and 1: "1000000" with day 2 ticked becomes
// "1010000". A stored text shorter than seven is first replaced whole by zeros, and a day outside
// 0..6 changes nothing.
std::string TimerWeekText(const std::string& stored, int day, bool ticked) {
  std::string s = stored;
  if (s.size() < 7) s = "0000000";
  if (day >= 0 && day < 7) s[static_cast<size_t>(day)] = ticked ? '1' : '0';
  return s;
}

// Builds the controls at positions given in twips and attaches their handlers, but loads no timer;
// Init does that afterwards. Everything that belongs to one timer is a child of tPic, so hiding
// tPic hides the whole settings page at once.
TimerForm::TimerForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TimerForm"));
  setWindowTitle(txtGet(2172, 2));
  resize(ui::twipsToPixelsX(9000), ui::twipsToPixelsY(7020));
  auto label = [this](QWidget* parent, const QString& caption, const char* name, int l, int t, int w, int h) {
    auto* lab = new ui::Label(caption, parent);
    lab->setObjectName(QString::fromLatin1(name));
    SetTwipsGeometry(lab, l, t, w, h);
    return lab;
  };
  auto button = [](QWidget* parent, const QString& caption, const QString& name, int l, int t, int w, int h) {
    auto* b = new ui::CommandButton(caption, parent);
    b->setObjectName(name);
    // Qt makes push buttons in a dialog auto-default, so Enter in a text box could press one of
    // them. Turning this off matters here because two of the buttons create and delete timers.
    b->setAutoDefault(false);
    SetTwipsGeometry(b, l, t, w, h);
    return b;
  };
  tList = new QTreeWidget(this);
  tList->setObjectName(QStringLiteral("tList"));
  tList->setHeaderHidden(true);
  tList->setRootIsDecorated(false);
  SetTwipsGeometry(tList, 120, 120, 2700, 5820);
  // A click on another row raises both this signal and the one below; the second call just loads
  // the same timer again.
  connect(tList, &QTreeWidget::itemClicked, this, [this] { tList_Click(); });
  // A timer reached with the arrow keys is the one whose settings show and take the edits,
  // as a clicked one is.
  connect(tList, &QTreeWidget::currentItemChanged, this, [this] {
    if (!fillingList_) tList_Click();
  });
  tButt[0] = button(this, txtGet(2172, 0), QStringLiteral("tButt(0)"), 120, 6060, 1300, 375);
  tButt[1] = button(this, txtGet(2172, 1), QStringLiteral("tButt(1)"), 1520, 6060, 1300, 375);
  tButt[0]->onClick = [this] { NewTimer(); };
  tButt[1]->onClick = [this] { DeleteTimer(); };
  tPic = new QWidget(this);
  tPic->setObjectName(QStringLiteral("tPic"));
  SetTwipsGeometry(tPic, 3000, 120, 5880, 5820);
  label(tPic, txtGet(2172, 2), "tSepPic(0)", 0, 0, 5800, 255)->setStyleSheet(QStringLiteral("font-weight: bold;"));
  tLab[0] = label(tPic, txtGet(2174, 0), "tLab(0)", 0, 330, 1200, 285);
  tNameText = new ui::TextBox(tPic);
  tNameText->setObjectName(QStringLiteral("tNameText"));
  SetTwipsGeometry(tNameText, 1260, 300, 2700, 330);
  EnabledCheck = new ui::CheckBox(txtGet(2178, 0), tPic);
  EnabledCheck->setObjectName(QStringLiteral("EnabledCheck"));
  SetTwipsGeometry(EnabledCheck, 4080, 315, 1700, 300);
  label(tPic, txtGet(2174, 1), "tSepPic(1)", 0, 780, 5800, 255)->setStyleSheet(QStringLiteral("font-weight: bold;"));
  const int kOptionTops[] = {1080, 1440, 1800, 2490};
  // The options with nothing beside them take the page's width; the others end where their
  // number box begins.
  const int kOptionWidths[] = {5600, 2600, 5600, 2600};
  for (int k = 0; k < 4; ++k) {
    tPeriod[static_cast<size_t>(k)] = new ui::OptionButton(txtGet(2176, k), tPic);
    tPeriod[static_cast<size_t>(k)]->setObjectName(QStringLiteral("tPeriod(%1)").arg(k));
    SetTwipsGeometry(tPeriod[static_cast<size_t>(k)], 120, kOptionTops[k], kOptionWidths[k], 300);
    tPeriod[static_cast<size_t>(k)]->onClick = [this, k] {
      // Choosing one option also switches another off. Only the option that is now on goes
      // further, so "per" receives the number of the new choice.
      if (!tPeriod[static_cast<size_t>(k)]->Value()) return;
      if (!Filling && Current()) ParSet(Current()->props, "per", std::to_string(k));
      // Stands outside the Filling test on purpose: which fields are enabled must follow the
      // option while a timer is being loaded too, though nothing may be written then.
      ApplyPeriodEnabling(k);
    };
  }
  tSecsText = new ui::TextBox(tPic);
  tSecsText->setObjectName(QStringLiteral("tSecsText"));
  SetTwipsGeometry(tSecsText, 2800, 1425, 900, 315);
  tLab[1] = label(tPic, txtGet(2174, 3), "tLab(1)", 3780, 1440, 1200, 285);
  const char* days[] = {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};
  // The position in this array is also the position of the day's character in per_week, so the
  // order must stay Monday first. The boxes step by 780 twips: the last starts at 360 + 6 * 780 =
  // 5040 and ends at 5800, just inside the page width of 5880.
  for (int i = 0; i < 7; ++i) {
    tWeekCheck[static_cast<size_t>(i)] = new ui::CheckBox(QString::fromLatin1(days[i]), tPic);
    tWeekCheck[static_cast<size_t>(i)]->setObjectName(QStringLiteral("tWeekCheck(%1)").arg(i));
    SetTwipsGeometry(tWeekCheck[static_cast<size_t>(i)], 360 + i * 780, 2130, 760, 300);
    tWeekCheck[static_cast<size_t>(i)]->onClick = [this, i] {
      if (Filling || !Current()) return;
      ParSet(Current()->props, "per_week",
             TimerWeekText(ParGet(Current()->props, "per_week"), i, tWeekCheck[static_cast<size_t>(i)]->Value() == 1));
    };
  }
  tDayCombo = new ui::ComboBox(tPic);
  tDayCombo->setObjectName(QStringLiteral("tDayCombo"));
  for (int d = 1; d <= 31; ++d) tDayCombo->AddItem(QString::number(d));
  SetTwipsGeometry(tDayCombo, 2800, 2475, 900, 330);
  // Stores the day as shown, 1 to 31, and not the list index. An index of -1 means that no day is
  // chosen, and then the stored day is left alone.
  tDayCombo->onClick = [this] {
    if (!Filling && Current() && tDayCombo->ListIndex() >= 0)
      ParSet(Current()->props, "per_day", B(tDayCombo->currentText()));
  };
  tLab[5] = label(tPic, txtGet(2174, 2), "tLab(5)", 120, 2895, 2600, 285);
  tTimeText = new ui::TextBox(tPic);
  tTimeText->setObjectName(QStringLiteral("tTimeText"));
  SetTwipsGeometry(tTimeText, 2800, 2865, 1200, 315);
  // Whether the timer also runs while the user works in another window: such a timer
  // runs in the background and leaves the keyboard focus where the user has it.
  DontCheckActiveCheck = new ui::CheckBox(txtGet(2177, 0), tPic);
  DontCheckActiveCheck->setObjectName(QStringLiteral("DontCheckActiveCheck"));
  SetTwipsGeometry(DontCheckActiveCheck, 120, 3255, 5600, 300);
  label(tPic, txtGet(2174, 5), "tSepPic(2)", 0, 3660, 5800, 255)->setStyleSheet(QStringLiteral("font-weight: bold;"));
  tGrCheck = new ui::CheckBox(txtGet(2185, 0), tPic);
  tGrCheck->setObjectName(QStringLiteral("tGrCheck"));
  SetTwipsGeometry(tGrCheck, 120, 3960, 3600, 300);
  tGrButt = button(tPic, txtGet(2185, 1), QStringLiteral("tGrButt"), 3900, 3930, 1800, 360);
  tGrLab = label(tPic, QString(), "tGrLab", 120, 4320, 5600, 285);
  label(tPic, txtGet(2174, 4), "tSepPic(3)", 0, 4740, 5800, 255)->setStyleSheet(QStringLiteral("font-weight: bold;"));
  ActButt = button(tPic, txtGet(2178, 3), QStringLiteral("ActButt"), 120, 5040, 1800, 375);
  ActLab = label(tPic, QString(), "ActLab", 2040, 5070, 3760, 600);
  ActLab->setWordWrap(true);
  ActLab->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // A child of the window and not of tPic, so it stays visible when the table is empty and the
  // settings page is hidden.
  tNoLab = label(this, txtGet(2182, 0), "tNoLab", 3000, 6090, 5880, 285);
  HelpButt = button(this, txtGet(5), QStringLiteral("HelpButt"), 5700, 6480, 1500, 375);
  CancelButt = button(this, txtGet(8), QStringLiteral("CancelButt"), 7380, 6480, 1500, 375);
  HelpButt->onClick = [] { ShowHelpTopic("timers.htm"); };
  // Only closes the window. Edits are already in the table by then, so nothing is undone.
  CancelButt->onClick = [this] { reject(); };

  // Relabels the one row instead of refilling the list, which would reload the name box in the
  // middle of typing.
  tNameText->onChange = [this] {
    if (Filling || !Current()) return;
    Current()->name = B(tNameText->Text());
    RefreshTimerNode(Current()->id);
  };
  EnabledCheck->onClick = [this] {
    if (Filling || !Current()) return;
    Current()->enabled = EnabledCheck->Value() == 1;
    RefreshTimerNode(Current()->id);
  };
  // Runs at every change of the text. Typing 30 stores 5 after the "3" and 30 after the "0"; the
  // box itself is not corrected, since that would disturb the typing.
  tSecsText->onChange = [this] {
    if (!Filling && Current()) ParSet(Current()->props, "per_sec", TimerSecondsText(B(tSecsText->Text())));
  };
  tTimeText->onChange = [this] {
    if (!Filling && Current()) ParSet(Current()->props, "per_time", B(tTimeText->Text()));
  };
  DontCheckActiveCheck->onClick = [this] {
    if (!Filling && Current()) ParSet(Current()->props, "dont_check_active", std::to_string(DontCheckActiveCheck->Value()));
  };
  tGrCheck->onClick = [this] {
    tGrButt->setEnabled(tGrCheck->Value() == 1);
    if (!Filling && Current()) ParSet(Current()->props, "only_for_groups", std::to_string(tGrCheck->Value()));
  };
  tGrButt->onClick = [this] {
    if (!Current()) return;
    const std::string groups = PickGroups(ParGet(Current()->props, "groups"));
    ParSet(Current()->props, "groups", groups);
    tGrLab->setCaption(Q(Eng().neGroupNamesOfIds(groups)));
  };
  // The settings are shown again afterwards so that ActLab describes the action now stored.
  ActButt->onClick = [this] {
    if (!Current()) return;
    std::string filter;
    Current()->action = EditAction(Current()->action, -1, filter, std::string());
    ShowTimerSettings();
  };
}

TimerForm::~TimerForm() = default;

// The entry being edited, or null when nothing is selected or the index lies beyond the table. The
// pointer leads into the table itself, so fetch it anew after anything that may add or remove
// entries instead of keeping it.
TimerEntry* TimerForm::Current() {
  if (CurrentTimerIndex < 0 || CurrentTimerIndex >= timer_form_detail::Count()) return nullptr;
  return &Eng().TimerTable[static_cast<size_t>(CurrentTimerIndex)];
}

void TimerForm::Init() {
  CurrentTimerIndex = -1;
  FillTimerList(0);
}

// Rebuilds the list and selects the timer with this id, or the first timer for an id below 1. With
// no timers the settings page is hidden and the delete button disabled.
void TimerForm::FillTimerList(int32_t id) {
  const int32_t n = timer_form_detail::Count();
  tPic->setVisible(n > 0);
  tButt[1]->setEnabled(n > 0);
  // Clearing the list and setting the current row both change the selection. Without the flag each
  // change would load a timer while the list is only partly built.
  QScopedValueRollback<bool> filling(fillingList_, true);
  tList->clear();
  const Engine& e = Eng();
  const QIcon icon(EditorNodeIcon("timer"));
  QTreeWidgetItem* select = nullptr;
  for (int32_t i = 0; i < n; ++i) {
    const TimerEntry& t = e.TimerTable[static_cast<size_t>(i)];
    auto* item = new QTreeWidgetItem(tList, {Q(t.name)});
    item->setIcon(0, icon);
    item->setData(0, Qt::UserRole, timer_form_detail::NodeKey(t.id));
    if ((id < 1 && i == 0) || (id >= 1 && t.id == id)) select = item;
  }
  if (select != nullptr) tList->setCurrentItem(select);
  fillingList_ = false;
  // The selection signal was held back above, so the chosen row is taken over by an explicit call.
  tList_Click();
  ShowTimerSettings();
}

void TimerForm::tList_Click() {
  if (timer_form_detail::Count() == 0 || tList->currentItem() == nullptr) return;
  const std::string key = B(tList->currentItem()->data(0, Qt::UserRole).toString());
  // The index is looked up from the id each time, because removing a timer shifts those behind it.
  // An id no longer in the table gives -1, for which Current() answers null and the settings stay
  // as they were.
  CurrentTimerIndex = static_cast<int16_t>(FindTimerIndex(NumberAfterPrefix(key)));
  ShowTimerSettings();
}

void TimerForm::RefreshTimerNode(int32_t id) {
  const int32_t index = FindTimerIndex(id);
  if (index < 0) return;
  for (int i = 0; i < tList->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = tList->topLevelItem(i);
    if (item->data(0, Qt::UserRole).toString() == timer_form_detail::NodeKey(id))
      item->setText(0, Q(Eng().TimerTable[static_cast<size_t>(index)].name));
  }
}

// Kind 1 uses the seconds, 2 the weekdays and 3 the day of the month; the time of day goes with
// both 2 and 3. Kind 0 needs none of them, so all are disabled.
void TimerForm::ApplyPeriodEnabling(int kind) {
  tSecsText->setEnabled(kind == 1);
  tLab[1]->setEnabled(kind == 1);
  for (ui::CheckBox* c : tWeekCheck) c->setEnabled(kind == 2);
  tDayCombo->setEnabled(kind == 3);
  tTimeText->setEnabled(kind >= 2);
  tLab[5]->setEnabled(kind >= 2);
}

void TimerForm::ShowTimerSettings() {
  using timer_form_detail::Num;
  TimerEntry* t = Current();
  if (t == nullptr) return;
  // Setting a control can run its change handler, which would write into the entry while it is
  // being read; p below refers to that same live string. The rollback restores the flag however
  // the method is left.
  QScopedValueRollback<bool> filling(Filling, true);
  const std::string& p = t->props;
  DontCheckActiveCheck->setValue(Num(ParGet(p, "dont_check_active")) == 1 ? 1 : 0);
  tNameText->setText(Q(t->name));
  const int per = Num(ParGet(p, "per"));
  for (int k = 0; k < 4; ++k) tPeriod[static_cast<size_t>(k)]->setValue(k == per);
  ApplyPeriodEnabling(per);
  tSecsText->setText(Q(ParGet(p, "per_sec")));
  const std::string day = ParGet(p, "per_day");
  // The list begins with day 1 at index 0, so a stored "15" selects index 14. Without a stored day
  // nothing is selected.
  tDayCombo->setListIndex(day.empty() ? -1 : Num(day) - 1);
  const std::string week = ParGet(p, "per_week");
  for (int i = 0; i < 7; ++i)
    tWeekCheck[static_cast<size_t>(i)]->setValue(static_cast<size_t>(i) < week.size() && week[static_cast<size_t>(i)] == '1' ? 1 : 0);
  tTimeText->setText(Q(ParGet(p, "per_time")));
  EnabledCheck->setValue(t->enabled ? 1 : 0);
  tGrLab->setCaption(Q(Eng().neGroupNamesOfIds(ParGet(p, "groups"))));
  tGrCheck->setValue(ParGetNum(p, "only_for_groups") == 1 ? 1 : 0);
  tGrButt->setEnabled(tGrCheck->Value() == 1);
  ActLab->setCaption(t->action.empty() ? QString() : Q(DescribeAction(t->action, true)));
}

// Asks for the name and the action before touching the table, so cancelling either question leaves
// no half-made timer. The suggested name counts on from the present number: with two timers it is
// "Timer 3".
void TimerForm::NewTimer() {
  const std::string name = AskText(txtGetBytes(2180, 0), "Timer " + std::to_string(timer_form_detail::Count() + 1));
  if (Dialogs().gInputCancel == "1" || name.empty()) return;
  std::string filter;
  const std::string action = EditAction(std::string(), -1, filter, std::string());
  // A cancelled action editor answers the empty action it was given (as an empty script):
  // no timer is made then.
  if (action.empty() || ActionEditCancel() == "1") return;
  const int32_t id = AddTimer();
  const int32_t index = FindTimerIndex(id);
  if (index < 0) return;
  // This reference is taken only after AddTimer, since adding an entry can move the others in
  // memory.
  TimerEntry& t = Eng().TimerTable[static_cast<size_t>(index)];
  t.action = action;
  t.enabled = true;
  t.name = name;
  FillTimerList(id);
}

// Removes the selected timer only on a clear Yes; No and Cancel both leave it.
void TimerForm::DeleteTimer() {
  TimerEntry* t = Current();
  if (t == nullptr) return;
  if (ShowMessageBox(FillPlaceholder(txtGetBytes(2180, 1), t->name), kMbYesNoCancel | kMbQuestion) != kIdYes) return;
  Engine& e = Eng();
  e.TimerTable.erase(e.TimerTable.begin() + CurrentTimerIndex);
  // The counter is kept beside the table and has to shrink with it. The index is then reset,
  // because the old position now belongs to the next timer or to none.
  --e.timerCount;
  CurrentTimerIndex = -1;
  FillTimerList(0);
}

void ShowTimersDialog() {
  auto* form = new TimerForm();
  form->Init();
  CenterOnMainWindow(form);
  // Becomes null if the dialog is destroyed while it runs. The delete below then does nothing
  // instead of freeing it twice.
  QPointer<TimerForm> alive(form);
  platform::dialogs::RunModal(*form);
  delete alive.data();
}

}  // namespace qen

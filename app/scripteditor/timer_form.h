// The timers editor (TimerForm): the database's timers with their schedule, groups and
// action. Every change is written into the timer table at once; the window has no OK.
#pragma once

#include <QDialog>

#include <array>
#include <cstdint>
#include <string>

class QTreeWidget;
class QWidget;

namespace qen {

namespace ui {
class CheckBox;
class ComboBox;
class CommandButton;
class Label;
class OptionButton;
class TextBox;
}  // namespace ui

// The index of the timer with that id; -1 when none.
int32_t FindTimerIndex(int32_t id);
// per_sec as stored for a typed text: the number, at least 5.
std::string TimerSecondsText(const std::string& typed);
// per_week after ticking or clearing day i (0 = Monday).
std::string TimerWeekText(const std::string& stored, int day, bool ticked);

class TimerForm : public QDialog {
  Q_OBJECT

 public:
  explicit TimerForm(QWidget* parent = nullptr);
  ~TimerForm() override;

  int16_t CurrentTimerIndex = -1;
  bool Filling = false;
  bool fillingList_ = false;  // the list is being refilled: its selection changes are not the user's

  QTreeWidget* tList = nullptr;
  std::array<ui::CommandButton*, 2> tButt{};
  QWidget* tPic = nullptr;
  ui::TextBox* tNameText = nullptr;
  ui::CheckBox* EnabledCheck = nullptr;
  std::array<ui::OptionButton*, 4> tPeriod{};
  ui::TextBox* tSecsText = nullptr;
  std::array<ui::CheckBox*, 7> tWeekCheck{};
  ui::ComboBox* tDayCombo = nullptr;
  ui::TextBox* tTimeText = nullptr;
  std::array<ui::Label*, 6> tLab{};
  ui::CheckBox* DontCheckActiveCheck = nullptr;
  ui::CheckBox* tGrCheck = nullptr;
  ui::CommandButton* tGrButt = nullptr;
  ui::Label* tGrLab = nullptr;
  ui::CommandButton* ActButt = nullptr;
  ui::Label* ActLab = nullptr;
  ui::Label* tNoLab = nullptr;
  ui::CommandButton* HelpButt = nullptr;
  ui::CommandButton* CancelButt = nullptr;

  void Init();
  void FillTimerList(int32_t id);
  void ShowTimerSettings();
  void NewTimer();
  void DeleteTimer();
  void tList_Click();

 private:
  void RefreshTimerNode(int32_t id);
  void ApplyPeriodEnabling(int kind);
  struct TimerEntry* Current();
};

void ShowTimersDialog();

}  // namespace qen

// The tip of the day: one tip of the current language's tips, a button for the next one
// and the switch whether tips show at start.
#pragma once

#include <cstdint>

#include "app/commands/dialog_protocol.h"

namespace qen {

namespace ui {
class CheckBox;
class CommandButton;
class Label;
}  // namespace ui

class TipForm : public ProtocolDialog {
  Q_OBJECT

 public:
  explicit TipForm(QWidget* parent = nullptr);
  ~TipForm() override;

  ui::Label* TipPic = nullptr;
  ui::Label* TipLab = nullptr;
  ui::CheckBox* ShowTipsButt = nullptr;
  ui::CommandButton* NextButt = nullptr;
  ui::CommandButton* OkButt = nullptr;

  void NextClick();
  void OkClick() override;

 protected:
  void Init() override;
  void changeEvent(QEvent* event) override;

 private:
  void ShowTip();
};

// The index a stored tip index is used as: one outside 0 .. 64 (an edited settings file)
// is brought to the nearest tip.
int16_t ClampTipIndex(int32_t index, int32_t tipCount);

// Shows the window modally at the tip index; Next moves the program's tip index on, OK
// stores whether tips show at start.
void ShowTipWindow(int32_t tipIndex);

}  // namespace qen

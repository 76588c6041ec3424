// The login dialog: a user name (offered from the active users unless the database hides
// the list) and a masked password. It decides nothing: the engine's login compares what
// was typed with the users table. Used at database open, by a client of a shared database
// and as the preview of the database properties' login page.
#pragma once

#include <string>

#include "app/commands/dialog_protocol.h"

namespace qen {

namespace ui {
class CommandButton;
class ComboBox;
class Label;
class TextBox;
}  // namespace ui

class LoginForm : public ProtocolDialog {
  Q_OBJECT

 public:
  explicit LoginForm(QWidget* parent = nullptr);
  ~LoginForm() override;

  ui::Label* lLab[3] = {nullptr, nullptr, nullptr};
  ui::ComboBox* UserCombo = nullptr;
  ui::TextBox* PassText = nullptr;
  ui::CommandButton* OkButt = nullptr;
  ui::CommandButton* CancelButt = nullptr;
  // The painted band down the left side and the padlock on it.
  QWidget* LogPic = nullptr;
  QWidget* LogIcoPic = nullptr;

  void OkClick() override;

 protected:
  // Greeting and user list from the open database's head, empty password, cancel mark set.
  void Init() override;
};

// The dialog routine: shows the dialog with the proposed name and password. True when
// confirmed: both then hold the typed texts without surrounding blanks. False when
// cancelled (they stay as given).
bool RunLoginDialog(std::string& name, std::string& password);

}  // namespace qen

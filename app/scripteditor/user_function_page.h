// The page of a user function's result and parameters (name, whether it answers a value
// and what, and up to three named parameters with their descriptions).
#pragma once

#include <QDialog>

#include <array>

namespace qen {

namespace ui {
class CheckBox;
class CommandButton;
class TextBox;
}  // namespace ui
struct UserFunctionPage;

class UserFunctionPageForm : public QDialog {
  Q_OBJECT

 public:
  explicit UserFunctionPageForm(QWidget* parent = nullptr);
  ui::TextBox* NameText = nullptr;
  ui::CheckBox* RetCheck = nullptr;
  ui::TextBox* RetDescText = nullptr;
  std::array<ui::TextBox*, 3> ParName{};
  std::array<ui::TextBox*, 3> ParDesc{};
  ui::CommandButton* OkButt = nullptr;
  ui::CommandButton* CancelButt = nullptr;
  bool Confirmed = false;

  void Load(const UserFunctionPage& page);
  void Store(UserFunctionPage& page) const;
};

// Shows the page; true when confirmed (the page then holds the edited values).
bool RunUserFunctionPage(UserFunctionPage& page);

}  // namespace qen

// The generic input dialog: a line of text (also masked, with a file browse button, or
// several lines), a variable name, or a choice between two or three options. Callers use
// the Ask* functions; each builds a fresh InputForm, shows it modally and reads it back.
// A cancel (button, Esc, close box) leaves gInputCancel "1" and answers the start text
// (AskText, AskTextWithVars) or -1 (AskChoice2/3). Texts are bytes in the current code
// page, as stored data holds them.
#pragma once

#include <memory>
#include <string>

#include "app/commands/dialog_protocol.h"

class QPlainTextEdit;
class QWidget;

namespace qen {

namespace ui {
class CheckBox;
class CommandButton;
class Label;
class OptionButton;
class TextBox;
}  // namespace ui

class InputForm : public ProtocolDialog {
  Q_OBJECT

 public:
  explicit InputForm(QWidget* parent = nullptr);
  ~InputForm() override;

  // "text", "textformula", "tval" or "3val".
  void SetInputMode(const QString& kind);
  // Asking for a variable name: the global-variable box under the answer's field, the
  // window one line taller, the insert-variable button on the buttons' row.
  void ShowVariableBox();

  QString Tag;  // the start text in, the answer out
  ui::Label* Label1 = nullptr;
  ui::TextBox* Text1 = nullptr;
  QPlainTextEdit* MText = nullptr;
  ui::CheckBox* GlobVarCheck = nullptr;
  QWidget* TValFrame = nullptr;
  ui::OptionButton* TValOpt[3] = {nullptr, nullptr, nullptr};
  ui::CommandButton* VarButt = nullptr;
  ui::CommandButton* BrowseButt = nullptr;
  ui::CommandButton* FieldButt = nullptr;
  ui::CommandButton* OkButt = nullptr;
  ui::CommandButton* CancelButt = nullptr;

  // The index of the chosen option (0..2).
  int ChosenOption() const;

  void OkClick() override;
  void CancelClick() override;
  void BrowseClick();
  // The resize rule: the buttons' row (OK, Cancel, Browse and Insert a variable) stands
  // 100 twips above the bottom edge.
  void ArrangeButtons();

 protected:
  void Init() override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void Activated();
  bool settingUp_ = false;
};

std::string AskText(const std::string& prompt, const std::string& defaultText);
// With a file filter longer than one character a browse button fills the line; the
// three-argument form that answers nullopt for a cancel is in engine_commands.h.
std::string AskText(const std::string& prompt, const std::string& defaultText, bool password,
                    const std::string& fileFilter, bool multiLine = false);
std::string AskTextWithVars(const std::string& text, const std::string& prompt);
int16_t AskChoice2(const std::string& prompt, const std::string& caption1, const std::string& caption2);
int16_t AskChoice3(const std::string& prompt, const std::string& caption1, const std::string& caption2,
                   const std::string& caption3);

// Adds a name to a CR LF list of global variable names: trimmed and lower-cased, unless
// it is empty, "cancel" or already listed. True when it was added.
bool AddGlobalVarName(std::string& names, const std::string& typed);

// The open InputForm instances (for the cascade and for tests).
int OpenInputDialogs();

}  // namespace qen

// SpellForm: asks what to do with a word the spell checker did not find. It shows the
// word, a replacement field and the suggestions, and answers with a SpellDialogResult:
// the action word ("skip", "skip_all", "replace", "replace_all", "add", "cancel"),
// CR LF, and for replace, replace_all and add the replacement text as typed. The window
// lives for one question.
#pragma once

#include <QDialog>
#include <QString>

#include "controls/inputdialogs/cancel_on_close_dialog.h"
#include "controls/inputdialogs/input_namespace.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace qen::QEN_INPUT_NS {

class SpellForm : public CancelOnCloseDialog {
 public:
  explicit SpellForm(QWidget* parent = nullptr);

  // Applies the spelling caption list: lines 0 to 2 the labels, 3 to 8 the buttons
  // Skip, Skip All, Replace, Replace All, Add Word, Cancel, 9 the window title. Lines
  // beyond those are ignored; a missing line keeps the built-in caption.
  void Init(const QString& TextSS);

  // Fills the dialog with the word and the suggestions (CR LF between them; empty for
  // none, which disables the list).
  void Fill(const QString& WordSS, const QString& Suggestions);

  // Shows the dialog modally and returns the result text of the choice made.
  QString Run();

  // Chooses as button i does (0 Skip … 5 Cancel).
  void choose(int i);
  QString resultText() const { return resultText_; }

  QLabel* SpellLab[3] = {nullptr, nullptr, nullptr};
  QLineEdit* FindText = nullptr;
  QLineEdit* RepText = nullptr;
  QListWidget* SugList = nullptr;
  QPushButton* SpellButt[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

 protected:
  void CancelPressed() override { choose(5); }
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void replacementChanged();

  QString resultText_;
};

}  // namespace qen::QEN_INPUT_NS

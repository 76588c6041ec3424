// The text-formula editor (TFForm): edits a text with bracketed references to fields,
// variables and formulas, and serves other windows' text boxes as the source of such
// references (variable and field menus, formula, format).
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

#include "app/scripts/text_formula.h"
#include "app/scripts/variables.h"

class QAction;
class QMenu;

namespace qen {

namespace ui {
class CommandButton;
class Label;
}  // namespace ui
namespace quillet {
class TextFormulaEdit;
}  // namespace quillet

// The bare name a reference gives in single-reference mode.
std::string BareReferenceName(const std::string& reference);

class TFForm : public QDialog {
  Q_OBJECT

 public:
  explicit TFForm(QWidget* parent = nullptr);
  ~TFForm() override;

  int32_t EditorFormIndex = -1;
  VarNameLists EditorVarLists;
  QWidget* InsertTarget = nullptr;
  bool SingleReferenceMode = false;
  QString ResultText;  // the window's tag
  bool Confirmed = false;

  quillet::TextFormulaEdit* CodeText = nullptr;
  ui::Label* CommentLab = nullptr;
  ui::Label* Label1 = nullptr;
  ui::CommandButton *InsVarButt = nullptr, *InsFieldButt = nullptr, *InsMathButt = nullptr, *FormatButt = nullptr,
                    *InsHTMLAct = nullptr, *OkButt = nullptr, *CancelButt = nullptr, *HelpButt = nullptr;
  QMenu *mnuInsField = nullptr, *mnuInsVar = nullptr, *mnuInsVarD = nullptr, *mnuInsVarL = nullptr,
        *mnuInsVarG = nullptr, *mnuInsVarS = nullptr;

  void Init(const std::string& text, int32_t formId, const std::string& comment);
  void SetTextOutObj(QWidget* target, bool singleReference);
  void SetFormat();
  void InsMath();
  void PopupVars();
  void PopupFields();
  void InsVar(const std::string& name);
  void InsText(const std::string& reference);
  void InsHTMLAct_Click();
  void OkClick();
  void CancelClick();
  bool Cancelled() const;
  int RunModal();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FillMenu(QMenu* menu, const std::vector<std::string>& names, bool system);
  void Layout();
};

TFForm& SharedTFForm();
// The dialog on a text: true when confirmed (the text then edited).
bool RunTextFormulaEditor(std::string& text, int32_t formId, const std::string& comment);

}  // namespace qen

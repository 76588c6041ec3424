// The action chooser (SelectActForm): one action of the catalogue with its parameter
// rows and, for an action that answers a value, the variable that receives it. It edits
// CurrentActionRecord through a working copy; OK writes the copy back.
#pragma once

#include <QDialog>

#include <array>
#include <cstdint>
#include <string>

#include "app/scripts/action_text.h"

class QLabel;
class QWidget;

namespace qen {

namespace ui {
class CommandButton;
class ComboBox;
class Label;
class TextBox;
}  // namespace ui
namespace quillet {
class TextFormulaEdit;
}  // namespace quillet

// The display name of a three-letter action group code ("" for another code).
std::string GetBeutyActType(const std::string& code);

// Which catalogue actions the chooser offers for the edited action's name and a filter.
bool ChooserOffers(const std::string& entryName, bool hidden, const std::string& editedName,
                   const std::string& filter);

// The dialog's height and the bottom frame's top (twips) for a parameter count and a
// result row, from the designed ones.
struct ChooserHeight {
  int formHeight = 0, bottomTop = 0;
};
ChooserHeight ComputeChooserHeight(int paramCount, bool resultRow, int baseHeight, int baseBottomTop);

class SelectActForm : public QDialog {
  Q_OBJECT

 public:
  explicit SelectActForm(QWidget* parent = nullptr);
  ~SelectActForm() override;

  ActionRecord WorkAction;
  int16_t CatalogIndex = 0;
  std::string PickFilter;
  bool VarMode = false, ForMode = false, OnlyOnSomeRec = false, Loading = false;
  int32_t ContextFormId = 0;
  int BaseFormHeight = 0, BaseBottomTop = 0;
  int16_t ShownParamCount = 0;
  bool Confirmed = false;  // OK ran since the last opening

  ui::ComboBox* ActionCombo = nullptr;
  ui::CommandButton* ShowActList = nullptr;
  std::array<QWidget*, 5> ParPic{};
  std::array<ui::Label*, 5> ParCaption{};
  std::array<ui::Label*, 5> ParLab{};
  std::array<ui::Label*, 5> ParLab2{};
  // The form's and the element's icons of an element-reference row.
  std::array<QLabel*, 5> ParIco{};
  std::array<QLabel*, 5> ParIco2{};
  std::array<ui::TextBox*, 5> ParText{};
  std::array<quillet::TextFormulaEdit*, 5> ParTextM{};
  std::array<ui::CommandButton*, 5> parButt{};
  std::array<ui::CommandButton*, 5> parButtX{};
  ui::Label* NoParLab = nullptr;
  QWidget* VarPic = nullptr;
  ui::Label* VarLab = nullptr;
  ui::TextBox* VarText = nullptr;
  ui::CommandButton* VarButt = nullptr;
  ui::CommandButton* VarButtD = nullptr;
  QWidget* DownFramePic = nullptr;
  ui::CommandButton* OkButt = nullptr;
  ui::CommandButton* CancelButt = nullptr;
  ui::CommandButton* HelpButt = nullptr;

  void Init(std::string& filter);
  void ShowParams();
  void ActionCombo_Click();
  void ShowActList_Click();
  void parButt_Click(int k);
  void parButtX_Click(int k);
  void ParLab2_Click(int k);
  void VarButt_Click();
  void OkClick();
  void CancelClick();
  bool Cancelled() const;
  int RunModal();
  bool ModalRunning() const { return modalRunning_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void PlaceRows();
  bool modalRunning_ = false;
  bool allowClose_ = false;
};

SelectActForm& SharedSelectActForm();
bool SharedSelectActFormShown();
// The opener's run: the chooser on `edited` for a form; answers the cancel mark.
std::string RunActionChooser(int32_t formId, std::string& filter, std::string& edited);

}  // namespace qen

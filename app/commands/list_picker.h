// SelectFieldForm, the program-wide list picker: a list with icons (one choice or
// several), a check list, or a text to edit. Callers fill it, start it through the
// dialog protocol with the mode in actText's Tag and read the result text (the window's
// Tag), the cancel mark and ListText's text afterwards. OK and Cancel only hide it.
#pragma once

#include <QString>

#include <string>
#include <vector>

#include "app/commands/dialog_protocol.h"

class QPlainTextEdit;

namespace qen {

namespace ui {
class CheckBox;
class CommandButton;
class Label;
class ListView;
class Menu;
class MenuArray;
class RecordGrid;
class Timer;
}  // namespace ui

// Where the list picker's controls stand for a client size (twips).
struct ListPickerLayout {
  QRect label, list, ok, cancel, sort;
};
ListPickerLayout ArrangeListPicker(int width, int height, int labelHeight, int listTop);

class SelectFieldForm : public ProtocolDialog {
  Q_OBJECT

 public:
  explicit SelectFieldForm(QWidget* parent = nullptr);
  ~SelectFieldForm() override;

  QString Tag;  // the result text
  ui::Label* Label1 = nullptr;
  ui::ListView* lv1 = nullptr;
  ui::RecordGrid* ListGrid = nullptr;
  QPlainTextEdit* ListText = nullptr;
  ui::CheckBox* SortCheck = nullptr;
  ui::CommandButton* OkButt = nullptr;
  ui::CommandButton* CancelButt = nullptr;
  ui::Timer* DblClickTimer = nullptr;

  // Check-list rows: check (0/1), text, key, index.
  struct CheckRow {
    int check = 0;
    QString text, key;
    int index = 0;
  };
  void SetCheckRows(std::vector<CheckRow> rows);
  std::vector<CheckRow> CheckRows() const;
  void ToggleCheck(int position);

  void OkClick() override;
  void CancelClick() override;
  void SortCheck_Click();
  // A double click on the list at a point (pixels of its viewport): OK two timer ticks
  // later when an item is there.
  void lv1_DblClick(const QPoint& at);
  void DblClickTimer_Timer();
  void ArrangeControls();

  // ---- Field matching (mode "formtoform"): the target menu, item 0 "none" and one item
  // per value field of the target form (Tag: its id).
  ui::Menu* mnuF = nullptr;
  ui::MenuArray* mnuF2 = nullptr;
  // The list rebuilt from the match table.
  void FillFieldMatchList();
  // Opens the target menu beside the selected item (the current match as its default).
  void ShowTargetFieldMenu();
  // Marks the target menu's item of the match of the clicked source field.
  void FieldMatchItemClick(const QString& key);
  // Matches the selected source field to the target of menu item j (0: no match); a
  // target matched elsewhere is taken from there.
  void ChooseTargetField(int item);
  // The menu item marked for the selected source field.
  int MarkedTargetItem() const { return markedTarget_; }

 protected:
  void Init() override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FillGrid();
  void InitFieldMatching();
  // OK's check of the matches: false keeps the window open.
  bool FieldMatchOk();
  bool FieldMatching() const;
  std::vector<CheckRow> rows_;
  int markedTarget_ = 0;
};

// The shared window (made on first use). While it is on screen a nested pick gets a
// window of its own.
SelectFieldForm& ListPicker();

// The cancel mark of the last pick: "1" cancelled, "0" confirmed; pickers that decide
// without the window set it themselves ("" or "1" or "2").
const std::string& ListPickerCancel();
void SetListPickerCancel(const std::string& mark);

}  // namespace qen

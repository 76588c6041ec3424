// The icon and picture picker: chooses one icon of the open database's icon library or
// one picture of its picture library, and maintains both libraries on the way (icons
// added and deleted; pictures added, renamed, replaced and deleted). Library changes are
// made at once and stay after Cancel; the opener saves the head afterwards.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <string>

#include "app/commands/dialog_protocol.h"

class QComboBox;
class QLabel;
class QScrollBar;

namespace qen {

namespace ui {
class CommandButton;
}

// Grid geometry: 19 cells a row; with the no-icon cell in front, cell 0 is "no icon".
inline constexpr int kIconGridColumns = 19;

// The icon index under a press at (x, y) cell units from the grid's corner; -1 is the
// no-icon cell (when there is one); the result may lie past the last icon.
int32_t IconIndexAt(double cellX, double cellY, int32_t firstRow, int16_t noIconCell);
// The selection after a press on index p.
int32_t IconPressSelection(int32_t p, int32_t selected, int32_t lastIndex, int16_t noIconCell);
// The selection after an arrow key (Qt::Key_Left/Right/Up/Down).
int32_t IconKeyMove(int32_t selected, int key, int32_t lastIndex, int16_t noIconCell);
// The scroll bar's maximum for a library whose last index is given; -1 without a bar.
int32_t IconScrollMaximum(int32_t lastIndex);

class InputIcoForm : public ProtocolDialog {
  Q_OBJECT

 public:
  explicit InputIcoForm(QWidget* parent = nullptr);
  ~InputIcoForm() override;

  int16_t NoIconAllowed = 0;
  int16_t NoIconCell = 0;
  int32_t SelIndex = -1;
  int32_t LastIndex = -1;
  int32_t FirstRow = 0;

  bool PictureMode() const;
  void SetPictureMode(bool on);

  void DrawIconGrid();
  void ShowIconSelection();
  void LoadLibraryIcons();
  void FillPictureList();
  void ShowPicture();

  // A press on the grid in cell units; a double click is a press followed by OK.
  void GridPress(double cellX, double cellY);
  void GridDoubleClick(double cellX, double cellY);
  void GridKey(int key);

  void AddClick();
  void DelIconClick();
  void RenameClick();
  void ReplaceClick();
  void DeletePictureClick();
  void MoveClick(int index);

  QComboBox* PicCombo() const { return picCombo_; }
  QScrollBar* Scroll() const { return scroll_; }
  QWidget* Grid() const { return grid_; }
  QWidget* PicturePage() const { return picPic_; }
  ui::CommandButton* Command(int index) const;

  void OkClick() override;

 protected:
  void Init() override;

 private:
  void ApplyTexts();
  bool ConfirmDelete();

  QWidget* grid_ = nullptr;
  QScrollBar* scroll_ = nullptr;
  QLabel* noIconPic_ = nullptr;
  QLabel* preview_ = nullptr;
  QWidget* picPic_ = nullptr;
  QLabel* pictureView_ = nullptr;
  QComboBox* picCombo_ = nullptr;
  ui::CommandButton* addButt_ = nullptr;
  ui::CommandButton* delButt_ = nullptr;
  ui::CommandButton* okButt_ = nullptr;
  ui::CommandButton* cancelButt_ = nullptr;
  ui::CommandButton* commands_[3] = {};
  ui::CommandButton* moveButts_[2] = {};
  bool matched_ = false;
};

// The picker's way in: the chosen key, or the current one after Cancel.
std::string RunIconPicker(const std::string& key, int16_t noIconFlag, bool pictures);

}  // namespace qen

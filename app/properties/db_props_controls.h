// The controls of the database properties dialog, by their names (array members as
// Name(i)); private to the dialog and its tests.
#pragma once

#include <QImage>
#include <QWidget>

class QPlainTextEdit;

namespace qen {

namespace ui {
class CheckBox;
class ComboBox;
class CommandButton;
class Label;
class Menu;
class TabStrip;
class ListView;
class TextBox;
class TreeView;
}  // namespace ui

struct DBPropsControls {
  ui::TabStrip* MainTab = nullptr;
  QWidget* UsersFrame = nullptr;
  QWidget* LoginFrame = nullptr;
  QWidget* StatFrame = nullptr;
  QWidget* CodeFrame = nullptr;
  QWidget* AdvFrame = nullptr;
  QWidget* ubFrame = nullptr;
  ui::CommandButton* OkButt = nullptr;
  ui::CommandButton* ApplyButt = nullptr;
  ui::CommandButton* HelpButt = nullptr;

  // Users and groups.
  ui::TreeView* ugList = nullptr;
  ui::CommandButton* uButt[2] = {nullptr, nullptr};
  ui::Menu* uNewMenu = nullptr;
  QWidget* uPic = nullptr;
  QWidget* gPic = nullptr;
  ui::Label* uHead = nullptr;
  ui::Label* gHead = nullptr;
  ui::Label* uLab[4] = {nullptr, nullptr, nullptr, nullptr};
  ui::TextBox* uLogText = nullptr;
  ui::TextBox* uPassText = nullptr;
  ui::CommandButton* uButt2 = nullptr;
  ui::ComboBox* uGroupCombo = nullptr;
  ui::CheckBox* uActiveCheck = nullptr;
  ui::TextBox* uDescText = nullptr;
  ui::Label* gLab[4] = {nullptr, nullptr, nullptr, nullptr};
  ui::TextBox* gNameText = nullptr;
  ui::TextBox* gDescText = nullptr;
  ui::ComboBox* gAccessCombo = nullptr;
  ui::CheckBox* gOwnerCheck = nullptr;

  // Login options.
  ui::CheckBox* lCheck[2] = {nullptr, nullptr};
  ui::Label* lLab = nullptr;
  ui::TextBox* lText = nullptr;
  ui::CommandButton* lPreviewButt = nullptr;

  // Statistics and defragmentation. StatInfo shows statMap: the layout map, or the
  // defragmentation's progress bar.
  ui::CommandButton* StatButt1 = nullptr;
  ui::CommandButton* StatButt2 = nullptr;
  ui::Label* StatInfo = nullptr;
  QImage statMap;
  QPlainTextEdit* StatText = nullptr;
  ui::Label* StatLab2 = nullptr;
  ui::Label* StatL[3] = {nullptr, nullptr, nullptr};

  // Security, advanced, button bar.
  ui::CheckBox* BackCheck1 = nullptr;
  ui::Label* BackLab1 = nullptr;
  ui::ComboBox* BackCombo1 = nullptr;
  ui::CheckBox* NoAutoUpdateCheck = nullptr;
  ui::CheckBox* NoMessagesCheck = nullptr;
  ui::CommandButton* CheckButt = nullptr;
  ui::CommandButton* RestoreButt = nullptr;
  // Button bar.
  ui::ListView* ubbList = nullptr;
  ui::CommandButton* ubButt[2] = {nullptr, nullptr};
  ui::Menu* ubNewMenu = nullptr;
  ui::CommandButton* ubUp = nullptr;
  ui::CommandButton* ubDown = nullptr;
  // The section headings ubSep(0) button, ubSep(1) action, ubSep(3) who sees the button.
  ui::Label* ubSep[3] = {nullptr, nullptr, nullptr};
  ui::Label* ubbLabel[7] = {};  // 1 caption, 3 popup, 4 hot key, 5 type, 6 icon, 8 action (by slot below)
  ui::TextBox* ubbCapText = nullptr;
  ui::TextBox* ubbPopUpText = nullptr;
  ui::ComboBox* ubbTypeCombo = nullptr;
  ui::Label* ubIcoPic = nullptr;
  ui::TextBox* ubbHotKeyText = nullptr;
  ui::CommandButton* ubbActButt = nullptr;
  ui::Label* ubbActLab = nullptr;
  ui::CheckBox* ubbGrCheck = nullptr;
  ui::CommandButton* ubbGrButt = nullptr;
  ui::Label* ubbGrLab = nullptr;
};

}  // namespace qen

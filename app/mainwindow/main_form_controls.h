// The controls of MainForm, built from one table of names and kinds. Private to the main
// window's files (and its tests, which find controls by these names too).
#pragma once

#include <QPointer>
#include <QString>

#include <array>
#include <map>
#include <memory>

#include "platform/ui/control_array.h"

class QProgressBar;
class QScrollBar;
class QWidget;

namespace qen::ui {
class PictureBox;
class TreeView;
class HtmlView;
class RecordGrid;
class Label;
class CommandButton;
class CheckBox;
class Frame;
class Timer;
class Menu;
class MenuEntry;
class MenuArray;
class ImageList;
}  // namespace qen::ui

namespace qen::runforms {
class FormHost;
}

namespace qen {

enum class ControlKind { Tree, Html, Grid, Picture, Label, Scroll, HScroll, Button, Progress, Frame, Check };

// One row of the window's control table: a control by its name, its kind and the name of
// its container (empty: the window's client area).
struct ControlRow {
  const char* name;
  ControlKind kind;
  const char* parent;
};

struct MainFormControls {
  QWidget* client = nullptr;  // the client area under the menu bar
  // Every control by its name ("ubPic(1)" for array members).
  std::map<QString, QWidget*> byName;

  ui::TreeView* MainList = nullptr;
  ui::HtmlView* TreeWB = nullptr;
  ui::HtmlView* RootWB = nullptr;
  ui::RecordGrid* MainGrid = nullptr;
  ui::RecordGrid* ReportList = nullptr;
  ui::RecordGrid* MReportList = nullptr;
  ui::PictureBox* ReportPic = nullptr;
  ui::PictureBox* MReportPic = nullptr;
  ui::Label* RecRefreshLab = nullptr;
  ui::PictureBox* FormTreePic = nullptr;
  ui::PictureBox* FormListPic = nullptr;
  ui::PictureBox* ListListPic = nullptr;
  ui::PictureBox* RootInfPic = nullptr;
  ui::Label* RecNLab = nullptr;
  ui::PictureBox* RecordBarPic = nullptr;
  ui::PictureBox* RecBarBkPic = nullptr;
  ui::Label* RecInfoLab = nullptr;
  ui::PictureBox* RecLinkPic = nullptr;
  ui::PictureBox* FormsSwitch = nullptr;
  std::array<ui::PictureBox*, 3> ubPic{};
  std::array<ui::PictureBox*, 3> ubBackPic{};
  ui::PictureBox* BackPic = nullptr;
  ui::PictureBox* MainPic = nullptr;
  // The shown record in its designed form; fills MainPic.
  runforms::FormHost* FormArea = nullptr;
  QScrollBar* HScroll1 = nullptr;
  QScrollBar* VScroll1 = nullptr;
  ui::PictureBox* MainStatus = nullptr;
  ui::PictureBox* ccErrPic = nullptr;
  std::array<ui::CommandButton*, 2> ccErrButt{};
  ui::PictureBox* PleaseWaitPic = nullptr;
  QProgressBar* PleaseWaitBar = nullptr;
  ui::Label* PleaseWaitText = nullptr;
  ui::Frame* DebugFrame = nullptr;
  std::array<ui::Label*, 2> DebugLab{};
  ui::Label* DebugDragLab = nullptr;
  std::array<ui::CheckBox*, 2> DebugCheck{};
  ui::CommandButton* DebugCloseButt = nullptr;
  ui::PictureBox* RootsPic = nullptr;
  ui::PictureBox* UpLogo = nullptr;
  ui::PictureBox* CornerPic = nullptr;

  std::unique_ptr<ui::ImageList> MenuIm;

  // Timers.
  ui::Timer* animTimer = nullptr;
  ui::Timer* SecTimer = nullptr;
  ui::Timer* NetTimer = nullptr;
  ui::Timer* PopupClickTimer = nullptr;
  ui::Timer* TimersTimer = nullptr;
  ui::Timer* RootHTMLTimer = nullptr;
  ui::Timer* vzTimer = nullptr;

  // Menus by name ("mnuFile") and entries by name ("mnuQuit", "mnuFile2(3)").
  std::map<QString, ui::Menu*> menus;
  std::map<QString, ui::MenuEntry*> entries;
  std::map<QString, ui::MenuArray*> arrays;

  ui::Menu* menu(const QString& name) const {
    auto it = menus.find(name);
    return it == menus.end() ? nullptr : it->second;
  }
  ui::MenuEntry* entry(const QString& name) const {
    auto it = entries.find(name);
    return it == entries.end() ? nullptr : it->second;
  }
  ui::MenuArray* array(const QString& name) const {
    auto it = arrays.find(name);
    return it == arrays.end() ? nullptr : it->second;
  }
  QWidget* control(const QString& name) const {
    auto it = byName.find(name);
    return it == byName.end() ? nullptr : it->second;
  }
};

// The control table of the window, in creation (and stacking) order.
const ControlRow* MainFormControlTable(int* count);

}  // namespace qen

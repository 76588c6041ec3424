// The controls of MainForm, built from one table of names and kinds. Private to the main
// window's files (and its tests, which find controls by these names too).
#pragma once

#include <QPointer>
#include <QString>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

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

// A control of the window made the first time it is used rather than with the window: the
// record grids and the HTML views, which cost much to make and which a start without a
// database never shows. Any use through it makes the control (hidden, as the view without
// a database leaves it); what the window connects to it is given to whenBuilt and is done
// as soon as the control is there.
template <typename W>
class LazyControl {
 public:
  LazyControl() = default;
  LazyControl(const LazyControl&) = delete;  // one control: a copy would make a second
  LazyControl& operator=(const LazyControl&) = delete;

  void setMaker(std::function<W*()> make) { make_ = std::move(make); }
  void whenBuilt(std::function<void(W*)> wire) {
    if (w_ != nullptr) {
      wire(w_);
    } else {
      wiring_.push_back(std::move(wire));
    }
  }
  // Where the control goes: done at once when it is made, else kept (the last place only)
  // and done right after the wiring when it is made, as a place given to it then would be.
  void whenBuiltPlace(std::function<void(W*)> place) {
    if (w_ != nullptr) {
      place(w_);
    } else {
      place_ = std::move(place);
    }
  }
  W* get() const {
    if (w_ == nullptr && make_) {
      w_ = make_();
      // Set before the wiring runs, so that wiring which uses the control finds it made.
      std::vector<std::function<void(W*)>> wiring = std::move(wiring_);
      wiring_.clear();
      for (const auto& wire : wiring) wire(w_);
      if (place_) std::exchange(place_, nullptr)(w_);
    }
    return w_;
  }
  // The control when it has been made; nullptr before (nothing of it to show or change).
  W* ifBuilt() const { return w_; }
  bool built() const { return w_ != nullptr; }
  W* operator->() const { return get(); }
  W& operator*() const { return *get(); }
  operator W*() const { return get(); }  // NOLINT: used wherever the control's pointer is

 private:
  std::function<W*()> make_;
  mutable std::vector<std::function<void(W*)>> wiring_;
  mutable std::function<void(W*)> place_;
  mutable W* w_ = nullptr;
};

// One row of the window's control table: a control by its name, its kind and the name of
// its container (empty: the window's client area).
struct ControlRow {
  const char* name;
  ControlKind kind;
  const char* parent;
};

struct MainFormControls {
  QWidget* client = nullptr;  // the client area under the menu bar
  // Every control by its name ("ubPic(1)" for array members); the ones made on first use
  // from when they are made.
  std::map<QString, QWidget*> byName;

  ui::TreeView* MainList = nullptr;
  LazyControl<ui::HtmlView> TreeWB;
  LazyControl<ui::HtmlView> RootWB;
  LazyControl<ui::RecordGrid> MainGrid;
  LazyControl<ui::RecordGrid> ReportList;
  LazyControl<ui::RecordGrid> MReportList;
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
  // The font the window's look gives the record grid, kept for a grid made after it.
  std::function<void(ui::RecordGrid*)> mainGridLook;

  // Timers.
  ui::Timer* animTimer = nullptr;
  ui::Timer* SecTimer = nullptr;
  ui::Timer* NetTimer = nullptr;
  ui::Timer* PopupClickTimer = nullptr;
  ui::Timer* TimersTimer = nullptr;
  ui::Timer* BackupTimer = nullptr;  // one tick a minute of the database's backup interval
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

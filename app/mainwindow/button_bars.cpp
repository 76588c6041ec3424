// The user button bars of the main window: layout and painting into the three-row sheet,
// hover and press looks copied from it, clicks, drop-downs run on the next bar-timer tick,
// hot keys, right clicks that open the button editor, and the bar timer's tick with its
// other deferred jobs. The bar timer and the lamp timer run only while they have work.
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScreen>

#include <algorithm>
#include <cmath>

#include "app/commands/progress.h"
#include "app/core/colour_units.h"
#include "app/core/fonts.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/core/status_bar.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/core/conversions/number_text.h"
#include "app/mainwindow/caption_bars.h"
#include "app/mainwindow/main_form.h"
#include "app/mainwindow/main_form_controls.h"
#include "app/mainwindow/user_timers.h"
#include "app/mainwindow/main_window_hosts.h"
#include "app/runforms/form_host.h"
#include "app/runforms/part_tabs.h"
#include "app/scripts/action_runner.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/colour.h"
#include "platform/ui/image_list.h"
#include "platform/ui/keys.h"
#include "platform/ui/menus.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/timer.h"
#include "platform/ui/units.h"

namespace qen {

namespace button_bars_detail {

// Button geometry and pointer positions are in twips, widget sizes in pixels; kPx and kPy are one
// pixel in twips.
constexpr int32_t kPx = ui::kTwipsPerPixelX;
constexpr int32_t kPy = ui::kTwipsPerPixelY;
// A row's pass ends at a button whose right edge lies beyond this (far beyond any screen).
constexpr int32_t kBarLengthLimit = 70000;

// Sees the key events of the main window (whatever control has the focus) for the hot-key
// scan, and the window's activation, which starts and stops the bar timer.
class KeyWatch : public QObject {
 public:
  explicit KeyWatch(MainForm* window) : QObject(window), window_(window) {}

 protected:
  // The result is false for every event, so keys still reach the control that has the focus. Qt
  // passes an ignored key press on to the parent widgets, so one press can come through here
  // several times; NoteKeyEvent only sets flags, and setting them again changes nothing.
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
      auto* widget = qobject_cast<QWidget*>(watched);
      if (widget != nullptr && widget->window() == window_) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const int vk = ui::virtualKeyFromEvent(*key);
        if (vk > 0 && vk < 256) window_->NoteKeyEvent(vk, type == QEvent::KeyPress, key->modifiers());
      }
    } else if ((type == QEvent::WindowActivate || type == QEvent::WindowDeactivate) && watched == window_) {
      // The keys are cleared before the timers are looked at, because BarTimerHasWork counts a
      // noted press as work.
      if (type == QEvent::WindowDeactivate) window_->NoteKeyEvent(0, false, Qt::NoModifier);
      window_->UpdateIdleTimers();
    }
    return false;
  }

 private:
  MainForm* window_;
};

QPixmap DownArrow() {
  QPixmap pm(9, 9);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(60, 60, 60));
  const QPointF points[] = {{1.5, 3}, {7.5, 3}, {4.5, 6.5}};
  p.drawPolygon(points, 3);
  return pm;
}

// The bars are as wide as the screen, and never narrower than the window.
int ScreenWidthPixels(const QWidget* w) {
  const QScreen* screen = w->screen() != nullptr ? w->screen() : QGuiApplication::primaryScreen();
  return std::max(screen != nullptr ? screen->geometry().width() : 1920, w->width());
}

QString Text(const std::string& bytes) { return platform::codepage::Current().ToQString(bytes); }

bool Busy() { return Progress().ProgressBusy || Progress().ProgressShown; }

}  // namespace button_bars_detail

// ---- Wiring

void MainForm::WireButtonBars() {
  using namespace button_bars_detail;
  MainFormControls& c = *c_;
  // DrawUserButton fetches this picture by its name for the buttons that open a list.
  c.MenuIm->add(QStringLiteral("down"), DownArrow());
  auto* dropDown = new ui::Menu(QStringLiteral("ubDropDown"), this);
  dropDown->qmenu()->setObjectName(QStringLiteral("ubDropDown"));
  c.menus[QStringLiteral("ubDropDown")] = dropDown;
  // Item 0 exists from here on; ClickUserButton reuses it for the first entry and loads the others
  // after it.
  auto* items = new ui::MenuArray(dropDown, QStringLiteral("-"));
  items->item(0)->action()->setObjectName(QStringLiteral("ubMenuItem(0)"));
  items->onClick = [this](int index) { ubMenuItem_Click(index); };
  c.arrays[QStringLiteral("ubMenuItem")] = items;
  for (int bar = 0; bar < 3; ++bar) {
    ui::PictureBox* pic = c.ubPic[static_cast<size_t>(bar)];
    // Without tracking, Qt reports moves only while a button is held, and the hover look would not
    // appear.
    pic->setMouseTracking(true);
    connect(pic, &ui::PictureBox::mouseDown, this, [this, bar](int button, int, double x, double y) {
      ButtonBarMouse(bar, x, y, button);
    });
    connect(pic, &ui::PictureBox::mouseMove, this, [this, bar](int buttons, int, double x, double y) {
      ButtonBarMouse(bar, x, y, buttons);
    });
    connect(pic, &ui::PictureBox::mouseUp, this,
            [this, bar](int button, int, double x, double y) { ubPic_MouseUp(bar, button, x, y); });
  }
  c.vzTimer->onTimer = [this] { vzTimer_Timer(); };
  // Installed on the application, the filter sees the keys of whichever child has the focus; the
  // window owns it as its parent.
  qApp->installEventFilter(new KeyWatch(this));
}

// ---- Layout and painting

bool MainForm::SlotAllowed(int bar, int slot) const {
  const BarButton& b = UserButtonBars[static_cast<size_t>(bar)].buttons[static_cast<size_t>(slot)];
  // Layout, drop-down lists and hot keys all ask here, so a button withheld from the user can't be
  // started by its key either.
  return Eng().neIsAllowedForUser(b.props, false);
}

void MainForm::RedrawButtonBars() {
  for (int bar = 0; bar < 3; ++bar) RedrawButtonBar(bar);
}

// Lays out one bar and paints it three times into its back sheet, a row for each look: 0 at rest,
// 1 under the pointer, 2 pressed. The positions found on the way go into UserButtonGeometry, which
// the hit test and ShowButtonState rely on, so the bar must be redrawn after a change to its
// buttons, its font or the user's rights.
void MainForm::RedrawButtonBar(int bar) {
  using namespace button_bars_detail;
  if (bar < 0 || bar > 2) return;
  MainFormControls& c = *c_;
  const UserButtonBar& record = UserButtonBars[static_cast<size_t>(bar)];
  ui::PictureBox& sheet = *c.ubBackPic[static_cast<size_t>(bar)];
  ui::PictureBox& pic = *c.ubPic[static_cast<size_t>(bar)];
  ButtonBarHeight = 27 * kPy;
  ApplyFontSpec(Settings().ButtonBarFont, &sheet);
  const int screenWidth = ScreenWidthPixels(this);
  sheet.resize(screenWidth, 3 * 27);
  const double width = static_cast<double>(screenWidth) * kPx;

  // The back colour as the screen shows it (a system colour read back as RGB).
  int32_t back = Rgb(240, 240, 240);
  if (bar == 0) back = ui::systemColourValue(ui::kSysButtonFace);
  if (bar == 1) back = Eng().RootNow.color;
  sheet.setBackColor(back);
  sheet.Cls();
  const int32_t base = sheet.Point(0, 5 * kPy);
  // The first fill only served to read the colour back; now bar 0 is filled in a shade shifted by
  // 5, the other bars in the colour as read.
  sheet.setBackColor(bar == 0 ? ShiftColor(base, 5) : base);
  sheet.Cls();
  const int32_t fill = sheet.Point(0, 5 * kPy);

  int shown = 0;
  const int count = std::clamp<int>(record.count, 0, kBarSlots);
  for (int row = 0; row < 3; ++row) {
    // p is the slot of the last button placed, gap the room taken by separators since then. Both
    // start afresh in each row, so that the three looks of a button lie exactly below each other.
    int p = 0;
    int32_t gap = 0;
    for (int k = 0; k < count; ++k) {
      ButtonGeometry& g = UserButtonGeometry(bar, k);
      // Width 0 means the slot has no place on the bar. Menu entries, separators and withheld
      // buttons keep it, and the hit test can't match them.
      g.width = 0;
      if (!SlotAllowed(bar, k)) continue;
      const int16_t type = record.buttons[static_cast<size_t>(k)].type;
      // Looking one slot ahead tells two cases apart: a button before a menu entry (type 1) heads
      // a drop-down, and a separator before one belongs inside that list and is not drawn on the
      // bar.
      const bool menuEntryNext = k + 1 < count && record.buttons[static_cast<size_t>(k) + 1].type == 1;
      if (type == 0) {
        g.dropDown = menuEntryNext;
        const ButtonGeometry& before = UserButtonGeometry(bar, p);
        // Slot 0 starts one pixel in, which keeps column 0 in the back colour that DrawUserButton
        // samples there.
        g.left = k == 0 ? kPx : before.left + before.width + gap;
        DrawUserButton(bar, row, k);
        // The width is known only after drawing, so a button that ends too far out is taken off
        // the bar again here.
        if (g.left + g.width > kBarLengthLimit) {
          g.width = 0;
          break;
        }
        p = k;
        ButtonBarRightEdge = g.left + g.width;
        gap = 0;
        // Counted in the first row only, since each button is drawn once in every row.
        if (row == 0) ++shown;
      } else if (type == 2 && !menuEntryNext) {
        const ButtonGeometry& before = UserButtonGeometry(bar, p);
        // In pixels: after a button at 1 with width 40 the lines stand at 1 + 40 + 3 = 44 and at
        // 45. The gap grows by 7, so the next button starts at 48, and a second separator in
        // succession would stand 7 further on.
        const double x = before.left + before.width + 3 * kPx + gap;
        const double y0 = row * ButtonBarHeight + 3 * kPy;
        const double y1 = y0 + ButtonBarHeight - 8 * kPy;
        sheet.Line(x, y0, x, y1, ShiftColor(fill, -20));
        sheet.Line(x + kPx, y0, x + kPx, y1, ShiftColor(fill, 20));
        gap += 7 * kPx;
      }
    }
  }
  if (bar == 0) {
    // Bar 0 gets edge lines in every row, at pixels 0 and 1 and at 24, 25 and 26 of its 27. The
    // button boxes start at pixel 2 and are 21 high, so they fit between.
    const int32_t c0 = sheet.Point(0, 5 * kPy);
    for (int row = 0; row < 3; ++row) {
      const double top = row * ButtonBarHeight;
      const double bottom = (row + 1) * ButtonBarHeight - 3 * kPy;
      const auto line = [&](double y, int32_t colour) { sheet.Line(0, y, width, y, colour); };
      line(top, ShiftColor(c0, -50));
      line(top + kPy, ShiftColor(c0, -25));
      line(bottom, ShiftColor(c0, -25));
      line(bottom + kPy, ShiftColor(c0, -50));
      line(bottom + 2 * kPy, ShiftColor(c0, 50));
    }
  }

  // Taken before the resize: the window is laid out again only when the bar's height really
  // changes, as when its first button appears or its last one goes.
  const int heightBefore = pic.height();
  const int heightPixels = shown > 0 ? ButtonBarHeight / kPy : 0;
  if (bar == 0) {
    pic.setGeometry(0, 0, screenWidth, heightPixels);
  } else {
    pic.resize(screenWidth, heightPixels);
  }
  pic.Cls();
  pic.PaintPicture(sheet, 0, 0, 0, 0, width, ButtonBarHeight);
  pic.update();
  // The resting row has just covered the whole bar, so no button looks hovered; the next pointer
  // move then counts as a change and paints the look again.
  BarMouse[static_cast<size_t>(bar)].hovered = -1;
  if (bar == 1) FitFolderBar();
  if (bar == 0 && heightBefore != heightPixels && !Eng().NoDatabaseOpen) Form_OnSize(false);
}

int MainForm::FolderBarUsedWidth() {
  int32_t right = 0;
  for (int k = 0; k < kBarSlots; ++k) {
    const ButtonGeometry& g = UserButtonGeometry(1, k);
    if (g.width > 0) right = std::max(right, g.left + g.width);
  }
  return right > 0 ? static_cast<int>(std::ceil(right / static_cast<double>(button_bars_detail::kPx))) + 2 : 0;
}

// Only ever narrows the bar; RedrawButtonBar sets it back to the full width before calling this,
// so it can grow again when buttons are added.
void MainForm::FitFolderBar() {
  ui::PictureBox& pic = *c_->ubPic[1];
  const int used = FolderBarUsedWidth();
  if (used > 0 && pic.width() > used) pic.resize(used, pic.height());
}

// Draws one look of a button and measures it. The caller must have set g.left and g.dropDown;
// g.width is the result. With an icon, a caption 30 pixels wide and an arrow, the box is 21 + 30 +
// 5 + 9 = 65 pixels wide, and g.width is 66 with the pixel that parts it from the next button.
void MainForm::DrawUserButton(int bar, int row, int slot) {
  using namespace button_bars_detail;
  MainFormControls& c = *c_;
  ui::PictureBox& sheet = *c.ubBackPic[static_cast<size_t>(bar)];
  const BarButton& b = UserButtonBars[static_cast<size_t>(bar)].buttons[static_cast<size_t>(slot)];
  ButtonGeometry& g = UserButtonGeometry(bar, slot);
  const double x = g.left;
  const double top = row * ButtonBarHeight + 2 * kPy;
  const double h = ButtonBarHeight - 6 * kPy;
  // In the pressed row the contents move one pixel right and down while the box stays in place.
  const double shiftX = row == 2 ? kPx : 0;
  const double shiftY = row == 2 ? kPy : 0;

  double width = 0;
  double captionStart = 0;
  QPixmap icon;
  if (!b.iconKey.empty()) {
    icon = BarIcon(Text(b.iconKey));
    // The key alone reserves this room; if BarIcon gives no picture, the space stays empty and the
    // caption does not move.
    width = 21 * kPx;
    captionStart = 21 * kPx;
  }
  const QString caption = Text(b.caption);
  if (!caption.isEmpty()) {
    captionStart += 2 * kPx;
    width += sheet.TextWidth(caption) + 5 * kPx;
  }
  if (g.dropDown) width += 9 * kPx;

  const int32_t colour = sheet.Point(0, 5 * kPy);
  DrawBevelBox(sheet, colour, x, top, width, h, row);
  if (!icon.isNull()) sheet.DrawPixmap(icon, x + 3 * kPx + shiftX, top + 3 * kPy + shiftY);
  if (!caption.isEmpty()) sheet.PrintTextAt(x + captionStart + shiftX, top + 4 * kPy + shiftY, caption, ContrastColor(colour));
  if (g.dropDown) sheet.DrawPixmap(c.MenuIm->pixmap(QStringLiteral("down")), x + width - 9 * kPx + shiftX, top + 5 * kPy + shiftY);
  g.width = static_cast<int32_t>(width) + kPx;
}

// Copies one button's rectangle from the sheet row numbered `state` onto the visible bar. A slot
// of -1, meaning no button, is ignored, so callers can pass a hit or the hovered slot unchecked.
void MainForm::ShowButtonState(int bar, int slot, int state) {
  if (slot < 0 || slot >= kBarSlots) return;
  MainFormControls& c = *c_;
  const ButtonGeometry& g = UserButtonGeometry(bar, slot);
  ui::PictureBox& pic = *c.ubPic[static_cast<size_t>(bar)];
  pic.PaintPicture(*c.ubBackPic[static_cast<size_t>(bar)], g.left, 0, g.left, state * ButtonBarHeight, g.width,
                   ButtonBarHeight);
  pic.update();
}

// ---- The pointer

int MainForm::HitTestButtonBar(int bar, double x, double y) {
  const int count = std::clamp<int>(UserButtonBars[static_cast<size_t>(bar)].count, 0, kBarSlots);
  if (y < 0 || y >= ButtonBarHeight) return -1;
  for (int k = 0; k < count; ++k) {
    const ButtonGeometry& g = UserButtonGeometry(bar, k);
    // Both edges are excluded: left 100 and width 50 match from just above 100 to just below 150.
    if (g.left < x && x < g.left + g.width) return k;
  }
  return -1;
}

// Serves presses and moves alike. Nothing is repainted while the slot and the mouse buttons stay
// the same; on a change the old button goes back to rest before the new one gets its look, so the
// order also holds when both are the same slot.
void MainForm::ButtonBarMouse(int bar, double x, double y, int buttons) {
  BarMouseState& m = BarMouse[static_cast<size_t>(bar)];
  const bool wasInside = m.inside;
  m.inside = true;
  m.lastX = x;
  m.lastY = y;
  const int hit = HitTestButtonBar(bar, x, y);
  if (hit != m.hovered || buttons != m.lastButtons) {
    ShowButtonState(bar, m.hovered, 0);
    m.hovered = static_cast<int16_t>(hit);
    m.lastButtons = buttons;
    ShowButtonState(bar, hit, buttons == 0 ? 1 : 2);
    QString tip;
    if (hit >= 0) {
      const BarButton& b = UserButtonBars[static_cast<size_t>(bar)].buttons[static_cast<size_t>(hit)];
      tip = button_bars_detail::Text(b.tip);
      const QString keys = HotKeyText(b.hotKey);
      if (!keys.isEmpty()) tip += QStringLiteral("  (") + keys + QLatin1Char(')');
    }
    c_->ubPic[static_cast<size_t>(bar)]->setToolTip(tip);
  }
  // No event reports the pointer leaving; the bar timer looks for that, so entering must start it.
  // `inside` is already set, which is what BarTimerHasWork reads.
  if (!wasInside) UpdateIdleTimers();
}

void MainForm::ButtonBarMouseUp(int bar, int buttons) {
  BarMouseState& m = BarMouse[static_cast<size_t>(bar)];
  // Tests the last position again with the buttons now released, which turns the pressed look back
  // into the hover look before the action runs.
  ButtonBarMouse(bar, m.lastX, m.lastY, buttons);
  if (m.hovered >= 0) ClickUserButton(bar, m.hovered);
}

void MainForm::ubPic_MouseUp(int bar, int button, double x, double y) {
  Engine& e = Eng();
  if (button == 1) {
    // Stores the release point first, because ButtonBarMouseUp works from it. The button under the
    // pointer at release is the one that runs, wherever the press began.
    ButtonBarMouse(bar, x, y, button);
    ButtonBarMouseUp(bar, 0);
    return;
  }
  if (button != 2) return;
  if (bar == 0) {
    ShowUserButtonsEditor(0);
  } else if (bar == 1) {
    // With 2 the bar on show belongs to a folder further up, and saving it below would copy it
    // into this one. Only a folder's own bar can be edited here.
    if (ParGetNum(e.RootNow.props, "root_toolbar_show") != 1) {
      ++BeepCount;
      QApplication::beep();
      return;
    }
    // An editor that did not open changed nothing, so nothing is written.
    if (!ShowUserButtonsEditor(1)) return;
    ParSet(e.RootNow.props, "root_toolbar", SerializeButtonBar(UserButtonBars[1]));
    frSetRoot(e.RootNow.id, 0, false);
  } else {
    // The third bar belongs to a query, whose id its picture carries as text in Tag; without a
    // valid id or a matching query there is nowhere to store the changes.
    const int32_t queryId = static_cast<int32_t>(ccTextToNumber(c_->ubPic[2]->Tag.toStdString()));
    const int16_t index = FindQueryIndex(queryId, true);
    if (queryId <= 0 || index < 0) return;
    if (!ShowUserButtonsEditor(2)) return;
    ParSet(e.HeadData.queries[static_cast<size_t>(index)].props, "rep_toolbar", SerializeButtonBar(UserButtonBars[2]));
    RunQuery(queryId, e.RecordNow.id, nullptr, false);
  }
}

void MainForm::LeaveButtonBar(int bar) {
  BarMouseState& m = BarMouse[static_cast<size_t>(bar)];
  if (!m.inside) return;
  // The repaint needs the old slot, so it comes before `hovered` is cleared.
  ShowButtonState(bar, m.hovered, 0);
  m.inside = false;
  m.hovered = -1;
  m.lastX = -1;
  m.lastY = -1;
  c_->ubPic[static_cast<size_t>(bar)]->setToolTip(QString());
}

void MainForm::TrackButtonBarLeave(const QWidget* underPointer) {
  MainFormControls& c = *c_;
  for (int bar = 0; bar < 3; ++bar) {
    const ui::PictureBox* pic = c.ubPic[static_cast<size_t>(bar)];
    if (pic->isVisible() && pic != underPointer) LeaveButtonBar(bar);
  }
  // The record links have no leave event here either; a point far to their left stands for a
  // pointer that has gone.
  if (underPointer != c.RecLinkPic && RecLinkHotCell >= 0) RecordLinksMouse(-1000 * 15.0, 0, -1);
}

// ---- Clicks and the drop-down

void MainForm::RunBarAction(const std::string& action) {
  // Edits in the form are committed before RecordNow is handed to the action. Clicks, menu picks
  // and hot keys all end here, and each caller has checked Busy() itself.
  CommitFormEdits();
  RunActionString(action, Eng().RecordNow, static_cast<void*>(c_->FormArea));
}

void MainForm::ClickUserButton(int bar, int slot) {
  using namespace button_bars_detail;
  MainFormControls& c = *c_;
  const UserButtonBar& record = UserButtonBars[static_cast<size_t>(bar)];
  const int count = std::clamp<int>(record.count, 0, kBarSlots);
  if (slot < 0 || slot >= count) return;
  if (!UserButtonGeometry(bar, slot).dropDown) {
    if (!Busy()) RunBarAction(record.buttons[static_cast<size_t>(slot)].action);
    return;
  }
  ui::MenuArray& items = *c.array(QStringLiteral("ubMenuItem"));
  // Entries of the last list are unloaded from the top down; item 0 stays because it is filled
  // anew below.
  for (int i = items.UBound(); i > 0; --i) {
    if (items.exists(i)) items.Unload(i);
  }
  int m = 0;
  for (int k = slot + 1; k < count; ++k) {
    const BarButton& b = record.buttons[static_cast<size_t>(k)];
    const bool entry = b.type == 1;
    const bool separator = b.type == 2 && k + 1 < count && record.buttons[static_cast<size_t>(k) + 1].type == 1;
    // The list runs from the slot after the clicked button to the first slot that is neither an
    // entry nor a separator with an entry behind it.
    if (k > slot + 1 && !entry && !separator) break;
    if (!SlotAllowed(bar, k)) continue;
    ui::MenuEntry* item = m == 0 ? items.item(0) : items.Load(m);
    item->action()->setObjectName(QStringLiteral("ubMenuItem(%1)").arg(m));
    item->setCaption(b.type == 2 ? QStringLiteral("-") : Text(b.caption) + QLatin1Char('\t') + HotKeyText(b.hotKey));
    // Withheld entries are skipped, so menu index and slot can differ: for a button in slot 2 with
    // entries in 3, 4 and 5, of which 4 is withheld, items 0 and 1 carry the tags 3 and 5.
    item->Tag = QString::number(k);
    item->setVisible(true);
    ++m;
  }
  // Nothing on the list is open to this user: no menu at all.
  if (m == 0) return;
  // The menu's click handler gets only an index, so the bar is noted before the menu opens.
  ButtonMenuPendingBar = static_cast<int16_t>(bar);
  const ui::PictureBox* pic = c.ubPic[static_cast<size_t>(bar)];
  const QPoint at = pic->mapToGlobal(
      QPoint(ui::twipsToPixelsX(UserButtonGeometry(bar, slot).left), ui::twipsToPixelsY(ButtonBarHeight)));
  ui::popupMenu(*c.menu(QStringLiteral("ubDropDown")), &at);
}

void MainForm::ubMenuItem_Click(int index) {
  MainFormControls& c = *c_;
  ui::MenuEntry* item = c.array(QStringLiteral("ubMenuItem"))->item(index);
  if (item == nullptr) return;
  // Entries with this tag belong to another use of the same menu: the index is left in the menu's
  // Tag and no button is put down to run.
  if (item->Tag == QLatin1String("vzEnterVarList")) {
    c.menu(QStringLiteral("ubDropDown"))->Tag = QString::number(index);
    return;
  }
  // The action is not run inside the menu's click but on the next timer tick. Slot 0 can serve as
  // "nothing pending", since an entry comes after its head button and so has slot 1 or higher.
  ButtonMenuPendingSlot = static_cast<int16_t>(ccTextToNumber(item->Tag.toStdString()));
  UpdateIdleTimers();
}

void MainForm::RunPendingMenuButton(int bar, int slot) {
  // The timer has already cleared the pending slot, so a pick that meets a busy program is
  // dropped, not kept for later.
  if (slot < 0 || slot >= kBarSlots || bar < 0 || bar > 2 || button_bars_detail::Busy()) return;
  RunBarAction(UserButtonBars[static_cast<size_t>(bar)].buttons[static_cast<size_t>(slot)].action);
}

// ---- The editor

bool MainForm::ShowUserButtonsEditor(int bar) {
  Engine& e = Eng();
  if (!e.neCurrentUserIsFullRights(true)) return false;
  if (DatabasePropsShown) {
    ++BeepCount;
    QApplication::beep();
    return false;
  }
  {
    // The flag holds while the editor call lasts and returns to false on leaving the block. It
    // turns away a second editor and makes vzTimer_Timer pass over its jobs meanwhile.
    QScopedValueRollback<bool> shown(DatabasePropsShown, true);
    ButtonsEditorBar = static_cast<int16_t>(bar);
    if (WindowHosts().showDatabaseProps) WindowHosts().showDatabaseProps(3);
  }
  // Bar 0 goes into the head whichever bar was edited; storing bars 1 and 2 is left to
  // ubPic_MouseUp. The true result says that the editor was not refused, not that something
  // changed.
  BarToHead(UserButtonBars[0], e.HeadData);
  if (bar == 0) RedrawButtonBar(0);
  return true;
}

// ---- Hot keys

void MainForm::NoteKeyEvent(int virtualKey, bool down, Qt::KeyboardModifiers modifiers) {
  if (virtualKey == 0) {
    // The window lost the keyboard: no key counts as held any more.
    keyDown_.fill(false);
    keyPressed_.fill(false);
    return;
  }
  if (virtualKey < 0 || virtualKey > 255) return;
  const size_t k = static_cast<size_t>(virtualKey);
  if (!down) {
    // A release is taken even when the window is not active, so that no key stays marked as held.
    // The pressed mark remains for ReadHotKey to clear.
    keyDown_[k] = false;
    return;
  }
  if (!MainWindowActive()) return;
  keyDown_[k] = true;
  keyPressed_[k] = true;
  // The modifiers are kept as they were at the press, since Shift or Ctrl may be up again by the
  // time the timer reads the key.
  keyModifiers_[k] = modifiers;
  if (!c_->vzTimer->isActive()) UpdateIdleTimers();
}

// Returns the next hot key in the form HotKeyText reads: the key code plus 256 for Shift and 2048
// for Ctrl, so code 65 with Ctrl gives 2113. One call gives one key; a press with a higher code
// waits for the next tick. With no such key it returns the held modifiers alone, or 0.
int MainForm::ReadHotKey() {
  const std::array<QString, 257>& names = KeyNames();
  for (size_t k = 1; k < 256; ++k) {
    // Keys without a name in the table can't be hot keys, so with an empty table only the
    // modifiers are left.
    if (names[k].isEmpty()) continue;
    // A key counts if it was pressed since the last scan and is still down. The mark is cleared
    // either way, so a held key counts again only when another press event, such as auto-repeat,
    // arrives.
    const bool hit = keyDown_[k] && keyPressed_[k];
    keyPressed_[k] = false;
    if (!hit) continue;
    int value = static_cast<int>(k);
    if (keyModifiers_[k] & Qt::ShiftModifier) value += 256;
    if (keyModifiers_[k] & Qt::ControlModifier) value += 2048;
    return value;
  }
  int value = 0;
  if (keyDown_[ui::kVkShift] || keyDown_[160] || keyDown_[161]) value += 256;
  if (keyDown_[ui::kVkControl] || keyDown_[162] || keyDown_[163]) value += 2048;
  return value;
}

bool MainForm::RunHotKey(int value) {
  const Engine& e = Eng();
  // A button without a hot key stores 0, so 0 must not go on to the comparison below.
  if (value == 0 || button_bars_detail::Busy()) return false;
  for (int bar = 0; bar < 3; ++bar) {
    if (bar == 1 && ParGetNum(e.RootNow.props, "root_toolbar_show") < 1) return false;
    if (bar == 2 && !UserButtonBars[2].shown) return false;
    const UserButtonBar& record = UserButtonBars[static_cast<size_t>(bar)];
    const int count = std::clamp<int>(record.count, 0, kBarSlots);
    for (int k = 0; k < count; ++k) {
      const BarButton& b = record.buttons[static_cast<size_t>(k)];
      // Menu entries match as well as buttons, so a command inside a closed drop-down can be
      // reached by its key. The first match in bar and slot order wins.
      if (b.type == 2 || b.hotKey != value || !SlotAllowed(bar, k)) continue;
      RunBarAction(b.action);
      return true;
    }
  }
  return false;
}

// ---- The bar timer

bool MainForm::MainWindowActive() const {
  return TimersIgnoreActiveWindow || QApplication::activeWindow() == this;
}

void MainForm::vzTimer_Timer() {
  Engine& e = Eng();
  // While one of these holds, pending jobs are not lost; they keep their marks for a later tick.
  if (!(DatabasePropsShown || e.NoDatabaseOpen || e.ImportSourceOpen)) {
    if (PendingRecordCommand == 1) {
      // Cleared before the command runs, so a tick that comes in while it is still working can't
      // start it a second time; the pending slot below follows the same rule.
      PendingRecordCommand = 0;
      ChangeSelectedRecordsForm();
      c_->menu(QStringLiteral("mnuRecord"))->Tag.clear();
    }
    if (ButtonMenuPendingSlot != 0) {
      const int slot = ButtonMenuPendingSlot;
      ButtonMenuPendingSlot = 0;
      RunPendingMenuButton(ButtonMenuPendingBar, slot);
    }
    if (MainWindowActive() && !button_bars_detail::Busy()) {
      const int value = ReadHotKey();
      if (value != 0) RunHotKey(value);
    }
    const QWidget* under = QApplication::widgetAt(QCursor::pos());
    MainFormControls& c = *c_;
    if (under != c.FormsSwitch && c.FormsSwitch->Tag.toInt() >= 0 && !c.FormsSwitch->Tag.isEmpty()) {
      runforms::FormPartTabsMouse(*c.FormsSwitch, FormFormI, FormFormPart, -10, -10, false);
    }
    TrackButtonBarLeave(under);
  }
  // With the jobs done, this stops the timer if nothing is left for it.
  UpdateIdleTimers();
}

bool MainForm::BarTimerHasWork() const {
  const Engine& e = Eng();
  if (e.NoDatabaseOpen) return false;
  // Pending jobs come before the test for the active window, because the tick runs them even when
  // the window is inactive; the pointer and key checks below need it active.
  if (ButtonMenuPendingSlot != 0 || PendingRecordCommand != 0) return true;
  if (!MainWindowActive()) return false;
  for (const BarMouseState& m : BarMouse)
    if (m.inside) return true;
  if (RecLinkHotCell >= 0) return true;
  if (!c_->FormsSwitch->Tag.isEmpty() && c_->FormsSwitch->Tag.toInt() >= 0) return true;
  for (size_t k = 1; k < 256; ++k)
    if (keyPressed_[k]) return true;
  return false;
}

bool MainForm::AnimTimerHasWork() const {
  const StatusBarState& s = StatusBar();
  return TreeClickDelay > 0 || !s.StatusText.isEmpty() || s.IdleTicks < 11;
}

// Sets each timer from the state at the moment of the call. Code that gives a timer new work must
// change the state first and then call this, as a stopped timer can't notice the work itself.
void MainForm::UpdateIdleTimers() {
  MainFormControls& c = *c_;
  const Engine& e = Eng();
  const auto follow = [](ui::Timer* timer, bool on) {
    // Calls come often, so a timer is touched only when its state really changes.
    if (timer->Enabled() != on) timer->setEnabled(on);
  };
  follow(c.vzTimer, BarTimerHasWork());
  follow(c.PopupClickTimer, !PendingPopupCommand.isEmpty());
  follow(c.animTimer, AnimTimerHasWork());
  follow(c.TimersTimer, !e.NoDatabaseOpen && e.timerCount > 0);
  follow(c.NetTimer, e.NetMode != 0 && static_cast<bool>(WindowHosts().netKeepAlive));
  follow(c.SecTimer, !e.NoDatabaseOpen);
  // The interval's copies are of a file of one's own (a connected copy's file is served).
  follow(c.BackupTimer, !e.NoDatabaseOpen && e.NetMode != 2 && e.HeadData.backupInterval > 0);
  if (c.BackupTimer->Interval() != IntervalBackupMinuteMs()) c.BackupTimer->setInterval(IntervalBackupMinuteMs());
}

}  // namespace qen

// What the form display offers the main window beyond the form itself: the query items
// of the report menu, the field menu of the shown form, the height taken above the form
// by the record bar and the part tabs, a few measurements of the main window, and the
// placing of the form area's scroll bars. The main window hands in its controls; nothing
// here keeps state apart from the main window's client width.
#pragma once

#include <QPointF>
#include <QRectF>

#include <cstdint>

class QWidget;

namespace qen::ui {
class MenuArray;
}  // namespace qen::ui

namespace qen::runforms {

// The width of the main window's client area in twips (read by the status bar drawing).
int32_t& MainClientWidth();

// The report menu's query items (mnuRep2), one per query of the database: caption the
// query's name, tag its id; hidden when its "nomenu" is a number other than 0. Surplus
// items are hidden, never removed. The separator mnuRepM(0) shows when any item shows.
void frSetQueryMenu(ui::MenuArray& mnuRep2, ui::MenuArray& mnuRepM);

// The field menu (mnuMainField2) of the form at the index: every element that holds a
// value, caption its name, tag its id, checked for the form's main field. Members other
// than 0 are removed first; with no such element member 0 keeps what it had. Returns the
// number of entries filled.
int frFillFieldMenu(ui::MenuArray& mnuMainField2, int32_t formIndex);

// The height in twips taken above the form: the record bar's height (the main window
// only, when the bar is shown) and 25 pixels for the part tabs when they are shown.
// Controls that are absent count as hidden.
int16_t frGetPartTabsHeight(bool mainWindow, const QWidget* recordBar, const QWidget* formsSwitch);

// The height in twips of the main window's frame (title bar, menu bar and borders);
// writes MainClientWidth.
double frGetMainClientArea(const QWidget& mainForm);
// The height in twips taken at the top by the user button bar (when shown) and the logo.
double frGetContentTop(bool toolbarShown, const QWidget* buttonBar, const QWidget* logo);
// The status bar's height in twips, 0 when hidden or absent.
double frGetStatusBarHeight(const QWidget* statusBar);

// The form area and its scroll bars, in twips in the main window's client coordinates.
struct FormAreaFrame {
  QRectF back;               // BackPic
  double vWidth = 0;         // VScroll1's own width
  bool vVisible = false;
  double hHeight = 0;        // HScroll1's own height
  bool hVisible = false;
  double tabsHeight = 0;     // frGetPartTabsHeight
};
// Where frPlaceMainScrollBars puts the bars; a bar with no room is moved out of sight
// (20,000 twips beyond the area's left or top edge).
struct ScrollBarPlaces {
  QRectF vBar;
  bool vOutOfSight = false;
  QRectF hBar;
  bool hOutOfSight = false;
  bool cornerShown = false;
  QPointF corner;  // inside BackPic
};
ScrollBarPlaces frPlaceMainScrollBars(const FormAreaFrame& frame);

}  // namespace qen::runforms

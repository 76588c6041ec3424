/*
 * Fills two menus of the main window from the open database's head and form table, and computes
 * the heights and scroll bar places its layout needs. Each menu filler reads the engine afresh and
 * reuses entries that already exist. The geometry functions work in twips and move no widget
 * themselves; they return numbers or rectangles. The one state kept here is the client width,
 * which frGetMainClientArea stores for later readers.
 */
#include "app/runforms/main_window_helpers.h"

#include <QWidget>

#include <algorithm>
#include <string>

#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/engine/engine_utils.h"
#include "app/core/conversions/number_text.h"
#include "platform/ui/menus.h"
#include "platform/ui/units.h"
#include "platform/codepage/codepage.h"

namespace qen::runforms {

namespace main_window_helpers_detail {

constexpr double kPx = ui::kTwipsPerPixelX;
constexpr double kPy = ui::kTwipsPerPixelY;
constexpr double kOutOfSight = 20000;

// Tests isHidden() rather than isVisible(), so a child not explicitly hidden counts as shown even
// before its window appears.
bool Shown(const QWidget* w) { return w != nullptr && !w->isHidden(); }
double HeightTwips(const QWidget* w) { return w ? ui::pixelsToTwipsY(w->height()) : 0; }

}  // namespace main_window_helpers_detail

using namespace main_window_helpers_detail;

int32_t& MainClientWidth() {
  static int32_t width = 0;
  return width;
}

void frSetQueryMenu(ui::MenuArray& mnuRep2, ui::MenuArray& mnuRepM) {
  const DatabaseHead& head = Eng().HeadData;
  // The stored count is held to the queries really present: a count of 5 with 3 queries gives 3.
  const int count = std::clamp<int>(head.queryCount, 0, static_cast<int>(head.queries.size()));
  bool anyShown = false;
  for (int i = 0; i < count; ++i) {
    const QueryDef& q = head.queries[static_cast<size_t>(i)];
    ui::MenuEntry* item = mnuRep2.exists(i) ? mnuRep2(i) : mnuRep2.Load(i);
    if (!item) continue;
    item->setCaption(platform::codepage::Current().ToQString(q.name));
    item->Tag = QString::number(q.id);
    const bool visible = ccTextToNumber(ParGet(q.props, "nomenu")) == 0;
    item->setVisible(visible);
    anyShown = anyShown || visible;
  }
  // Entries left from a longer query list are hidden, not unloaded, so a later call can reuse
  // them.
  for (int i = count; i <= mnuRep2.UBound(); ++i)
    if (ui::MenuEntry* item = mnuRep2(i)) item->setVisible(false);
  if (ui::MenuEntry* separator = mnuRepM(0)) separator->setVisible(anyShown);
}

int frFillFieldMenu(ui::MenuArray& mnuMainField2, int32_t formIndex) {
  // Entry 0 stays loaded because the first field reuses it; the others are unloaded from the top
  // down.
  for (int i = mnuMainField2.UBound(); i >= 1; --i)
    if (mnuMainField2.exists(i)) mnuMainField2.Unload(i);
  const Engine& e = Eng();
  // Form indexes start at 0 but their table slots at 1, so form 0 needs a table of at least two
  // entries.
  if (formIndex < 0 || formIndex >= e.HeadData.formCount || formIndex + 1 >= static_cast<int32_t>(e.FormTable.size()))
    return 0;
  const UserForm& form = e.FormTable[static_cast<size_t>(formIndex) + 1];
  int j = 0;
  for (const FormElement& el : ElementsInUse(form)) {
    if (!neElementHoldsValue(el, false)) continue;
    ui::MenuEntry* item = j > 0 ? mnuMainField2.Load(j) : mnuMainField2(0);
    if (item) {
      item->setCaption(platform::codepage::Current().ToQString(el.name));
      item->Tag = QString::number(el.id);
      item->setChecked(el.id == form.mainFieldId);
    }
    ++j;
  }
  return j;
}

int16_t frGetPartTabsHeight(bool mainWindow, const QWidget* recordBar, const QWidget* formsSwitch) {
  double h = mainWindow && Shown(recordBar) ? HeightTwips(recordBar) : 0;
  if (Shown(formsSwitch)) h += 25 * kPy;
  return static_cast<int16_t>(h);
}

// Returns the height of the title bar and borders, not an area, and stores the client width on the
// way.
double frGetMainClientArea(const QWidget& mainForm) {
  MainClientWidth() = ui::pixelsToTwipsX(mainForm.rect().width());
  return (mainForm.frameGeometry().height() - mainForm.rect().height()) * kPy;
}

double frGetContentTop(bool toolbarShown, const QWidget* buttonBar, const QWidget* logo) {
  return (toolbarShown ? HeightTwips(buttonBar) : 0) + (Shown(logo) ? HeightTwips(logo) : 0);
}

double frGetStatusBarHeight(const QWidget* statusBar) { return Shown(statusBar) ? HeightTwips(statusBar) : 0; }

ScrollBarPlaces frPlaceMainScrollBars(const FormAreaFrame& f) {
  ScrollBarPlaces p;
  const double t = f.tabsHeight;
  const QRectF& b = f.back;
  double h = b.height() - 3 * kPy - (f.hVisible ? f.hHeight : 0) - t;
  if (h < 1) {
    h = 1;
    p.vOutOfSight = true;
  }
  // A bar without room is moved 20000 twips to the left and flagged, keeping a valid size.
  const double vLeft = p.vOutOfSight ? b.left() - kOutOfSight + 4 * kPx : b.left() + b.width() - f.vWidth;
  p.vBar = QRectF(vLeft, b.top() + t, f.vWidth, h + 2 * kPy);
  double w = f.vVisible ? b.width() - f.vWidth - 4 * kPx : b.width() > 4 * kPx ? b.width() - 3 * kPx : 0;
  // A height clamped to 1 also fails this test, so whenever the vertical bar is out of sight the
  // horizontal one is too.
  if (w < 1 || h < 10) {
    w = 1;
    p.hOutOfSight = true;
  }
  const double hTop = p.hOutOfSight ? b.top() - kOutOfSight + 3 * kPy : b.top() + b.height() - f.hHeight - 50 + 3 * kPy;
  p.hBar = QRectF(b.left() + kPx, hTop, w + 4 * kPx, f.hHeight);
  p.cornerShown = f.vVisible && f.hVisible;
  if (p.cornerShown) p.corner = QPointF(p.hBar.width(), p.vBar.height() + t);
  return p;
}

}  // namespace qen::runforms

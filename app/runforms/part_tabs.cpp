/*
 * Lays out, paints and hit-tests the tabs of a form's parts. DrawFormPartTabs measures the
 * captions, stores every tab's left edge and width in tables by form and part, and paints the
 * tabs; the caption and mouse routines read those tables back, so a form has to be drawn before
 * its tabs can be hit or printed again. One colour is shared by all forms: captions take the
 * colour of the strip painted last. Which tab is hot is kept in the strip itself, so several
 * strips can be tracked side by side.
 */
#include "app/runforms/part_tabs.h"

#include <QString>

#include <array>
#include <cmath>

#include "app/core/colour_units.h"
#include "app/engine/engine.h"
#include "app/core/conversions/number_text.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/colour.h"
#include "platform/ui/picture_box.h"

namespace qen::runforms {

namespace part_tabs_detail {

// One column more than there are parts, because the layout also writes the left edge that follows
// the last tab. A form not drawn yet has zero widths, which no x can hit.
std::array<std::array<int16_t, kMaxTabParts + 1>, kMaxTabForms> g_left{};
std::array<std::array<int16_t, kMaxTabParts + 1>, kMaxTabForms> g_width{};
int32_t g_colour = 0;

// Form indexes count from 0 and the form's entry in FormTable sits one higher, so index 0 reads
// entry 1. The test against kMaxTabForms also keeps the callers inside the layout tables.
const UserForm* TabForm(int32_t formIndex) {
  const Engine& e = Eng();
  if (formIndex < 0 || formIndex >= kMaxTabForms || formIndex >= kMaxForms || formIndex >= e.HeadData.formCount) {
    return nullptr;
  }
  return &e.FormTable[static_cast<size_t>(formIndex) + 1];
}

// The parts the tables can hold.
int PartCount(const UserForm& form) {
  // The smaller of the stored count and the sheets held, so that PartName cannot index past the
  // vector.
  const int n = std::min<int>(form.sheetCount, static_cast<int>(form.sheets.size()));
  return std::clamp(n, 0, kMaxTabParts);
}

QString PartName(const UserForm& form, int part) {
  return platform::codepage::Current().ToQString(form.sheets[static_cast<size_t>(part)].name);
}

void DrawTab(ui::PictureBox& s, int32_t formIndex, int32_t shownPart, int part, int32_t c) {
  const bool shown = part == shownPart;
  int l = g_left[formIndex][part];
  int w = g_width[formIndex][part];
  int t = 4;
  // The shown tab overlaps its neighbours: with left 50 and width 80 it runs from 49 to 132
  // instead of 50 to 130, and starts one pixel higher.
  if (shown) {
    t = 3;
    l -= 1;
    w += 3;
  }
  // Tabs begin at y 3 or 4, so this pixel still has the strip's background, which is used to blank
  // the tab's corner.
  const int32_t bg = s.Point(0, 0);
  s.Box(l + 1, t + 1, l + w, 25, c, true);
  s.Box(l, t, l + w - 2, 27, ShiftColor(c, 50));
  if (!shown) s.Box(l + 1, t + 1, l + w - 2, 25, ShiftColor(c, 10));
  s.Box(l, t, l + 1, t + 1, bg);
  s.PSet(l + 1, t + 1, ShiftColor(c, 50));
  if (!shown) s.PSet(l + 2, t + 2, ShiftColor(c, 50));
  s.Box(l + w - 3, t + 2, l + w - 2, 25, c);
  if (!shown) s.Line(l + w - 1, t + 2, l + w - 1, 25, ShiftColor(c, -50));
  s.Line(l + w, t + 2, l + w, 25, ShiftColor(c, -100));
  s.PSet(l + w - 1, t + 1, ShiftColor(c, -100));
  if (shown) {
    for (int i = 0; i <= 5; ++i) s.Line(l + 1, t + 1 + i, l + w, t + 1 + i, LightenColor(c, (5 - i) * 20));
  }
  DrawFormTabText(s, formIndex, shownPart, part, false);
}

}  // namespace part_tabs_detail

int16_t FormTabLeft(int32_t formIndex, int32_t part) {
  if (formIndex < 0 || formIndex >= kMaxTabForms || part < 0 || part > kMaxTabParts) return 0;
  return part_tabs_detail::g_left[formIndex][part];
}

int16_t FormTabWidth(int32_t formIndex, int32_t part) {
  if (formIndex < 0 || formIndex >= kMaxTabForms || part < 0 || part > kMaxTabParts) return 0;
  return part_tabs_detail::g_width[formIndex][part];
}

int32_t FormTabsColour() { return part_tabs_detail::g_colour; }

void DrawFormPartTabs(ui::PictureBox& strip, int32_t formIndex, int32_t shownPart) {
  using namespace part_tabs_detail;
  const UserForm* form = TabForm(formIndex);
  if (form == nullptr) return;
  const int n = PartCount(*form);
  if (n == 0) return;
  strip.setScaleMode(ui::PictureBox::Scale::Pixels);
  strip.setAutoRedraw(true);
  strip.setBackColor(ui::systemColourValue(ui::kSysButtonFace));
  strip.Cls();
  // A form that fills its area with its own colour gives the tabs that colour.
  int32_t c = strip.Point(0, 0);
  if (form->layoutMode == 2 && !form->backgroundFlag && form->backColor >= 0) c = form->backColor;
  g_colour = c;
  g_left[formIndex][0] = 0;
  for (int i = 0; i < n; ++i) {
    const double widthPx = strip.TextWidth(PartName(*form, i));
    // Captions 40 and 60 pixels wide give widths 60 and 80, left edges 0 and 61, and 142 as the
    // edge after the last tab.
    g_width[formIndex][i] = static_cast<int16_t>(std::lround(widthPx + 20));
    g_left[formIndex][i + 1] = static_cast<int16_t>(g_left[formIndex][i] + g_width[formIndex][i] + 1);
    if (i != shownPart) DrawTab(strip, formIndex, shownPart, i, ShiftColor(c, -10));
  }
  const int right = std::max(strip.width(), 4000);
  strip.Line(0, 23, right, 23, ShiftColor(c, -30));
  strip.Line(0, 24, right, 24, ShiftColor(c, -60));
  // Painted after the two base lines so that its fill covers them and the tab opens into the form
  // below.
  if (shownPart >= 0 && shownPart < n) DrawTab(strip, formIndex, shownPart, shownPart, c);
  strip.update();
}

void DrawFormTabText(ui::PictureBox& strip, int32_t formIndex, int32_t shownPart, int32_t part, bool hot) {
  using namespace part_tabs_detail;
  const UserForm* form = TabForm(formIndex);
  if (part < 0 || form == nullptr || part >= PartCount(*form)) return;
  const bool shown = part == shownPart;
  double x = g_left[formIndex][part] + 8;
  double y = 4;
  if (shown) {
    x += 1;
    y = 3;
  }
  const QString name = PartName(*form, part);
  const double ty = (25 - strip.TextHeight(name)) / 2.0;
  int32_t f = ContrastColor(g_colour);
  int32_t s = ShiftColor(g_colour, -10);
  // A hot caption swaps the order: grey at the normal place first, then the contrast colour one
  // pixel up and left. Both states print at the same two positions, so one goes over the other
  // without repainting the tab.
  if (!shown && hot) {
    s = f;
    f = ui::rgb(125, 125, 125);
  }
  if (!shown && !hot) strip.PrintTextAt(x - 1, y + ty - 2, name, s);
  strip.PrintTextAt(x, y + ty - 1, name, f);
  if (!shown && hot) strip.PrintTextAt(x - 1, y + ty - 2, name, s);
  strip.update();
}

int32_t FormPartTabsMouse(ui::PictureBox& strip, int32_t formIndex, int32_t shownPart, int x, int y, bool click) {
  using namespace part_tabs_detail;
  const UserForm* form = TabForm(formIndex);
  if (form == nullptr) return -1;
  const int n = PartCount(*form);
  if (n == 0) return -1;
  int tab = -1;
  for (int i = 0; i < n; ++i) {
    // Both side edges are excluded: a tab at 0 with width 60 is hit by x 1 to 59.
    if (y >= 4 && g_left[formIndex][i] < x && x < g_left[formIndex][i] + g_width[formIndex][i]) {
      tab = i;
      break;
    }
  }
  const int hotNow = strip.Tag.isEmpty() ? -1 : static_cast<int>(ccTextToNumber(strip.Tag.toStdString()));
  // Captions are printed again only when the hot tab changes; -1 on either side is skipped by
  // DrawFormTabText.
  if (hotNow != tab) {
    DrawFormTabText(strip, formIndex, shownPart, hotNow, false);
    DrawFormTabText(strip, formIndex, shownPart, tab, true);
    strip.Tag = QString::number(tab);
  }
  if (click && tab >= 0) return tab;
  return -1;
}

}  // namespace qen::runforms

/*
 * Keeps one hint text and its tick counts in a single program-wide state and draws them on a bar
 * borrowed from the registered host. StartStatusHint and outside repaints go through
 * UpdateStatusBar, which lays the background and then calls UpdateStatusPanels(true). A call with
 * false is a timer tick: it also moves the counts, and when a hint runs out it clears the text and
 * repaints the whole bar.
 */
#include "app/core/status_bar.h"

#include <QDate>
#include <QLocale>

#include "app/core/colour_units.h"
#include "app/core/control_helpers.h"
#include "app/core/language_texts.h"
#include "platform/ui/image_list.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/units.h"

namespace qen {

namespace status_bar_detail {

constexpr double kPx = ui::kTwipsPerPixelX;
constexpr double kPy = ui::kTwipsPerPixelY;

StatusBarHost*& host() {
  static StatusBarHost* h = nullptr;
  return h;
}

void drawIcon(ui::PictureBox& bar, const QString& key) {
  if (const ui::ImageList* icons = MenuIcons(); icons && icons->contains(key)) bar.DrawPixmap(icons->pixmap(key), 3 * kPx, 3 * kPy);
}

}  // namespace status_bar_detail

void SetStatusBarHost(StatusBarHost* host) { status_bar_detail::host() = host; }
StatusBarHost* GetStatusBarHost() { return status_bar_detail::host(); }

StatusBarState& StatusBar() {
  static StatusBarState state;
  return state;
}

void StartStatusHint(const QString& text) {
  StatusBarState& s = StatusBar();
  s.StatusText = text;
  s.StatusCountdown = 100;
  s.StatusCountdownStart = 100;
  UpdateStatusBar();
}

void UpdateStatusBar() {
  StatusBarHost* h = GetStatusBarHost();
  ui::PictureBox* bar = h ? h->StatusPicture() : nullptr;
  if (!bar) return;
  h->PaintStatusBackground(*bar);
  UpdateStatusPanels(true);
}

void UpdateStatusPanels(bool full) {
  using namespace status_bar_detail;
  StatusBarHost* h = GetStatusBarHost();
  ui::PictureBox* bar = h ? h->StatusPicture() : nullptr;
  if (!bar) return;
  StatusBarState& s = StatusBar();

  if (!s.StatusText.isEmpty()) {
    if (full) drawIcon(*bar, QStringLiteral("lamp"));
    // A tick leaves the text alone while its colour stays the same: from a start of 100 it prints
    // at 100, skips 99 to 5, and prints again at 4, 3, 2 and 1 in the fading colour.
    const bool alreadyOnBar = !full && s.StatusCountdown >= 5 && s.StatusCountdown != s.StatusCountdownStart;
    if (!alreadyOnBar) {
      // Over the last ticks the text melts into the background colour.
      const int32_t colour = s.StatusCountdown < 5 ? ShiftColor(h->ButtonBarColour(), -51 * s.StatusCountdown) : 0;
      bar->PrintTextAt(20 * kPx, 4 * kPy, s.StatusText, colour);
    }
    if (!full) {
      --s.StatusCountdown;
      if (s.StatusCountdown <= 0) {
        s.StatusText.clear();
        s.IdleTicks = 0;
        // The text is already empty, so this nested call takes the idle branch with 0 ticks and
        // leaves the bare background.
        UpdateStatusBar();
      }
    }
    return;
  }

  // A tick draws only when it brings the count to 10 (a count at 11 stays there).
  if (!full && s.IdleTicks < 11) ++s.IdleTicks;
  // A full repaint has just covered the help hint, so it draws it again at 10 or 11; a tick at 11
  // finds it still on the bar.
  const bool draw = full ? (s.IdleTicks == 10 || s.IdleTicks == 11) : s.IdleTicks == 10;
  if (!draw) return;
  drawIcon(*bar, QStringLiteral("help"));
  bar->PrintTextAt(20 * kPx, 4 * kPy, txtGet(1730), 0);
  const QString today = QLocale().toString(QDate::currentDate(), QLocale::LongFormat);
  bar->PrintTextAt(bar->ScaleWidth() - bar->TextWidth(today) - 5 * kPx, 4 * kPy, today, 0);
}

}  // namespace qen

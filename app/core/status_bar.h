// The main window's status bar: UpdateStatusBar repaints it; UpdateStatusPanels draws its
// content and, on every tick of the animation timer, runs its small state machine: a hint
// with a lamp icon that fades out after 100 ticks and, after 10 quiet ticks, a help hint
// with today's date.
//
// The bar itself and its background belong to the main window, which registers a
// StatusBarHost at set-up; without one both calls do nothing.
#pragma once

#include <QString>

#include <cstdint>

namespace qen::ui {
class PictureBox;
}

namespace qen {

class StatusBarHost {
 public:
  virtual ~StatusBarHost() = default;
  // The bar (MainStatus).
  virtual ui::PictureBox* StatusPicture() = 0;
  // Makes the bar as wide as the screen and paints its background as a caption bar.
  virtual void PaintStatusBackground(ui::PictureBox& bar) = 0;
  // The colour of the first button bar's background at (0, 5 px): what a fading hint fades to.
  virtual int32_t ButtonBarColour() = 0;
};

void SetStatusBarHost(StatusBarHost* host);
StatusBarHost* GetStatusBarHost();

struct StatusBarState {
  QString StatusText;                // the hint now shown; empty when none
  int16_t StatusCountdown = 0;       // ticks left for the hint
  int16_t StatusCountdownStart = 100;
  int16_t IdleTicks = 0;             // ticks since the last hint ended, up to 11
};
StatusBarState& StatusBar();

// Starts a hint: shown for 100 ticks, replacing any hint still fading.
void StartStatusHint(const QString& text);

void UpdateStatusBar();
void UpdateStatusPanels(bool fullRedraw);

}  // namespace qen

#include "app/mainwindow/status_bar_host.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

#include "app/mainwindow/caption_bars.h"
#include "app/mainwindow/main_form.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/units.h"

namespace qen {

void MainStatusBar::PaintStatusBackground(ui::PictureBox& bar) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // As wide as the screen, and never narrower than the window it sits in.
  const int pixels = std::max(screen ? screen->geometry().width() : 1024, bar.window()->width());
  const double screenWidth = pixels * static_cast<double>(ui::kTwipsPerPixelX);
  bar.Move(bar.x() * static_cast<double>(ui::kTwipsPerPixelX), bar.y() * static_cast<double>(ui::kTwipsPerPixelY),
           screenWidth, bar.TwipsHeight());
  frDrawBar(bar, bar.ScaleHeight(), screenWidth, GetSkinBackColor(*backPic_), QString(), QString(), 0,
            QStringLiteral("statusbar"), -1);
  // A new hint (or the idle text still to come) needs the lamp timer's ticks.
  if (MainForm* window = MainForm::Instance(); window != nullptr && window->AnimTimerHasWork()) window->UpdateIdleTimers();
}

int32_t MainStatusBar::ButtonBarColour() {
  return buttonBarSheet_->Point(0, 5 * static_cast<double>(ui::kTwipsPerPixelY));
}

}  // namespace qen

#include "app/mainwindow/status_bar_host.h"

#include <QGuiApplication>
#include <QScreen>

#include "app/mainwindow/caption_bars.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/units.h"

namespace qen {

void MainStatusBar::PaintStatusBackground(ui::PictureBox& bar) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double screenWidth = (screen ? screen->geometry().width() : 1024) * static_cast<double>(ui::kTwipsPerPixelX);
  bar.Move(bar.x() * static_cast<double>(ui::kTwipsPerPixelX), bar.y() * static_cast<double>(ui::kTwipsPerPixelY),
           screenWidth, bar.TwipsHeight());
  frDrawBar(bar, bar.ScaleHeight(), screenWidth, GetSkinBackColor(*backPic_), QString(), QString(), 0,
            QStringLiteral("statusbar"), -1);
}

int32_t MainStatusBar::ButtonBarColour() {
  return buttonBarSheet_->Point(0, 5 * static_cast<double>(ui::kTwipsPerPixelY));
}

}  // namespace qen

// The settings' defaults that depend on the screen: kept apart so that the settings link
// without Qt's GUI module.
#include <QGuiApplication>
#include <QScreen>

#include "app/core/settings.h"

namespace qen {

void LoadINI() {
  int w = 1024, h = 768;
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      w = screen->geometry().width();
      h = screen->geometry().height();
    }
  LoadINI(w * 15, h * 15);
}

}  // namespace qen

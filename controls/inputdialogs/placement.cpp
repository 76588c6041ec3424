/*
 * Works out dialog positions in twips and converts to and from Qt's pixels at the edges. Callers
 * measure cursor, window and screen first, pass the results to one of the two placement
 * calculations, and hand the point to moveToTwips.
 */
#include "controls/inputdialogs/placement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "controls/inputdialogs/date_rules.h"
#include "platform/ui/units.h"

namespace qen::QEN_INPUT_NS {

QPoint cursorPlacement(QPoint cursorTwips, QSize dialogTwips, QSize screenTwips, bool centred) {
  // Kept as doubles so that half an odd width survives until the final rounding: cursor 1000 and
  // width 301 give 849.5, which becomes 850.
  double x = cursorTwips.x();
  double y = cursorTwips.y();
  if (centred) {
    x -= dialogTwips.width() / 2.0;
    y -= 500;
  }
  // With a screen 15360 wide and a dialog 4000 wide, a cursor at 14000 would end at 18000, beyond
  // 15160, so x becomes 11160.
  if (x + dialogTwips.width() > screenTwips.width() - 200) x = screenTwips.width() - dialogTwips.width() - 200;
  if (y + dialogTwips.height() > screenTwips.height() - 500) y = screenTwips.height() - dialogTwips.height() - 500;
  return QPoint(static_cast<int>(roundHalfEven(x)), static_cast<int>(roundHalfEven(y)));
}

QPoint centredPlacement(QSize dialogTwips, QSize screenTwips) {
  return QPoint((screenTwips.width() - dialogTwips.width()) / 2, (screenTwips.height() - dialogTwips.height()) / 2);
}

QPoint cursorTwips() {
  const QPoint p = QCursor::pos();
  return QPoint(ui::pixelsToTwipsX(p.x()), ui::pixelsToTwipsY(p.y()));
}

QSize screenTwips() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // A fixed size stands in when Qt reports no primary screen.
  const QSize s = screen ? screen->geometry().size() : QSize(1024, 768);
  return QSize(ui::pixelsToTwipsX(s.width()), ui::pixelsToTwipsY(s.height()));
}

QSize windowTwips(const QWidget& window) {
  // Before the first show the frame is unknown; the client size stands for it then.
  const QSize s = window.isVisible() ? window.frameGeometry().size() : window.size();
  return QSize(ui::pixelsToTwipsX(s.width()), ui::pixelsToTwipsY(s.height()));
}

void moveToTwips(QWidget& window, QPoint topLeftTwips) {
  window.move(ui::twipsToPixelsX(topLeftTwips.x()), ui::twipsToPixelsY(topLeftTwips.y()));
}

QPoint windowPositionTwips(const QWidget& window) {
  const QPoint p = window.pos();
  return QPoint(ui::pixelsToTwipsX(p.x()), ui::pixelsToTwipsY(p.y()));
}

}  // namespace qen::QEN_INPUT_NS

/*
 * Draws one-pixel lines just inside a rectangle, as a flat box or as two nested rings. Both
 * functions save and restore the painter, so the caller's pen and brush survive.
 */
#include "platform/ui/edges.h"

#include <QPainter>
#include <QPalette>
#include <QRect>

namespace qen::ui {

void drawFlatBox(QPainter& painter, const QRect& outer, const QPalette& palette) {
  painter.save();
  painter.setPen(palette.color(QPalette::WindowText));
  painter.setBrush(Qt::NoBrush);
  // With a one-pixel pen drawRect covers one pixel more than the rectangle's size, so a 10 by 10
  // box is drawn as 9 by 9 to stay inside.
  painter.drawRect(outer.adjusted(0, 0, -1, -1));
  painter.restore();
}

void drawSunkenEdge(QPainter& painter, const QRect& outer, const QPalette& palette) {
  if (outer.width() < 2 || outer.height() < 2) return;
  painter.save();
  painter.setBrush(Qt::NoBrush);
  const auto ring = [&](const QRect& r, QPalette::ColorRole aboveLeft, QPalette::ColorRole belowRight) {
    // Below and to the right first: the corners they share with the other two sides
    // belong to the top and left lines.
    painter.setPen(palette.color(belowRight));
    painter.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    painter.drawLine(r.right(), r.top(), r.right(), r.bottom());
    painter.setPen(palette.color(aboveLeft));
    painter.drawLine(r.left(), r.top(), r.right() - 1, r.top());
    painter.drawLine(r.left(), r.top(), r.left(), r.bottom() - 1);
  };
  ring(outer, QPalette::Dark, QPalette::Light);
  // A side of two pixels is already filled by the outer ring.
  if (outer.width() > 2 && outer.height() > 2) ring(outer.adjusted(1, 1, -1, -1), QPalette::Shadow, QPalette::Midlight);
  painter.restore();
}

}  // namespace qen::ui

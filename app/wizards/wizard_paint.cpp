/*
 * Draws the wizard's artwork with QPainter, so an icon and a side picture exist even without an
 * image file. One house routine, scaled to the rectangle it is given, serves both the cached icon
 * and the painted fallback. The picture widget tries its file once, at construction, and each
 * repaint then chooses between that pixmap and the drawing.
 */
#include "app/wizards/wizard_paint.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "app/core/settings.h"

namespace qen {

namespace wizard_paint_detail {

// A small house under a roof: the edition's sign.
void DrawHouse(QPainter& p, const QRectF& r, const QColor& wall, const QColor& roof) {
  // All parts are fractions of the rectangle, and the order matters: the wall starts at 0.46 of
  // the height and covers the roof's lower edge at 0.48, leaving no gap.
  const double w = r.width(), h = r.height();
  QPainterPath roofPath;
  roofPath.moveTo(r.left() + w * 0.05, r.top() + h * 0.48);
  roofPath.lineTo(r.left() + w * 0.5, r.top() + h * 0.08);
  roofPath.lineTo(r.left() + w * 0.95, r.top() + h * 0.48);
  roofPath.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(roof);
  p.drawPath(roofPath);
  p.setBrush(wall);
  p.drawRect(QRectF(r.left() + w * 0.18, r.top() + h * 0.46, w * 0.64, h * 0.46));
  p.setBrush(roof.darker(140));
  p.drawRect(QRectF(r.left() + w * 0.43, r.top() + h * 0.64, w * 0.14, h * 0.28));
  p.setBrush(QColor(255, 230, 140));
  p.drawRect(QRectF(r.left() + w * 0.24, r.top() + h * 0.56, w * 0.13, h * 0.12));
  p.drawRect(QRectF(r.left() + w * 0.63, r.top() + h * 0.56, w * 0.13, h * 0.12));
}

}  // namespace wizard_paint_detail

QIcon EditionIcon() {
  // Painted on the first call only, which must come after the application object exists because
  // QPixmap needs it.
  static QIcon icon = [] {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    wizard_paint_detail::DrawHouse(p, QRectF(0, 0, 32, 32), QColor(245, 245, 235), QColor(190, 60, 40));
    return QIcon(pixmap);
  }();
  return icon;
}

WizardPicture::WizardPicture(QWidget* parent, const QString& file, const QString& title)
    : QWidget(parent), title_(title) {
  // A failed load leaves the pixmap null, which selects the painted version.
  picture_.load(GetProgramFolder() + QStringLiteral("Quenmain/") + file);
}

void WizardPicture::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  // Qt sends the release to the widget that was pressed, so the position test drops a click
  // dragged off the picture.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick) onClick();
}

void WizardPicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRectF r = rect();
  if (!picture_.isNull()) {
    // Stretched to the widget's size without keeping its proportions.
    p.drawPixmap(rect(), picture_);
    return;
  }
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(r.topLeft(), r.bottomLeft());
  sky.setColorAt(0, QColor(40, 90, 160));
  sky.setColorAt(1, QColor(15, 35, 80));
  p.fillRect(r, sky);
  // The house stays square: at 160 by 400 the side is min(112, 140) = 112, so it starts at x 24, y
  // 40, and the title at y 160.
  const double side = std::min(r.width() * 0.7, r.height() * 0.35);
  wizard_paint_detail::DrawHouse(p, QRectF((r.width() - side) / 2, r.height() * 0.1, side, side),
                                 QColor(245, 245, 235), QColor(200, 70, 45));
  p.setPen(QColor(255, 255, 255, 220));
  QFont f = font();
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRectF(6, r.height() * 0.1 + side + 8, r.width() - 12, 40), Qt::AlignHCenter | Qt::TextWordWrap, title_);
}

}  // namespace qen

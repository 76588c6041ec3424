/*
 * Both widgets paint themselves and look up their panel, frame and groove colours at each paint,
 * so a changed colour shows at the next repaint. SeparatorStrip shares the work with its base
 * label: the constructor sets the font and indent, the paint handler draws arrow and groove, and
 * the label then draws the caption in the room left between them.
 */
#include "app/properties/separator_strip.h"

#include <QPainter>
#include <QPainterPath>

#include "app/core/skin_panels.h"
#include "platform/ui/colour.h"

namespace qen {

SkinPanel::SkinPanel(QWidget* parent) : QWidget(parent) {}

void SkinPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ui::toQColor(PanelBackColor()));
  p.setPen(ui::toQColor(ui::systemColourValue(ui::kSysButtonShadow)));
  // With a one-pixel pen drawRect reaches one pixel past the rectangle's width and height; without
  // the shrink the right and bottom edges would be cut off.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

namespace separator_strip_detail {
constexpr int kArrowWidth = 14;
}

SeparatorStrip::SeparatorStrip(QWidget* parent) : ui::Label(QString(), parent) {
  QFont bold = font();
  bold.setBold(true);
  setFont(bold);
  // The indent is 14 + 2 = 16, which clears the arrow's tip at x = 11. The groove's start in
  // paintEvent counts on the same 16.
  setIndent(separator_strip_detail::kArrowWidth + 2);
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void SeparatorStrip::paintEvent(QPaintEvent* event) {
  using separator_strip_detail::kArrowWidth;
  {
    // The inner block ends this painter before the base class paints, since Qt allows one active
    // painter on a widget at a time.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The arrow: a small filled triangle pointing right.
    const double mid = height() / 2.0;
    QPainterPath arrow;
    arrow.moveTo(3, mid - 5);
    arrow.lineTo(11, mid);
    arrow.lineTo(3, mid + 5);
    arrow.closeSubpath();
    p.fillPath(arrow, QColor(58, 96, 160));
    // The groove after the caption.
    const int start = kArrowWidth + 2 + fontMetrics().horizontalAdvance(text()) + 6;
    const int y = static_cast<int>(mid);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(ui::toQColor(ui::systemColourValue(ui::kSysButtonShadow)));
    // A caption 50 pixels wide starts the groove at 16 + 50 + 6 = 72. The highlight goes one pixel
    // below the shadow, which makes the line look sunken.
    p.drawLine(start, y, width() - 1, y);
    p.setPen(ui::toQColor(ui::systemColourValue(ui::kSysButtonHighlight)));
    p.drawLine(start, y + 1, width() - 1, y + 1);
  }
  ui::Label::paintEvent(event);
}

}  // namespace qen

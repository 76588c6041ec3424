// Painting of the form surface, button elements and shapes.
#include "app/runforms/form_widgets.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "platform/ui/edges.h"
#include "platform/ui/colour.h"

namespace qen::runforms {

void FormSurface::setLook(const Look& look) {
  look_ = look;
  update();
}

void FormSurface::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor back = look_.systemColour ? palette().color(QPalette::Button) : ui::toQColor(look_.backColour);
  p.fillRect(rect(), back);
  if (!look_.systemColour && !look_.picture.isNull()) p.drawTiledPixmap(rect(), QPixmap::fromImage(look_.picture));
  if (!look_.frameAndShadow) return;
  // Far corner of the frame, in pixels; a shadow of 1 makes room for itself.
  int x2 = width() - 1, y2 = height() - 1;
  if (look_.shadow == 1) {
    x2 -= 4;
    y2 -= 4;
  }
  p.setBrush(Qt::NoBrush);
  if (look_.border >= 1) {
    p.setPen(Qt::black);
    p.drawRect(QRect(QPoint(0, 0), QPoint(x2, y2)).adjusted(0, 0, -1, -1));
  }
  if (look_.border >= 2) {
    p.setPen(QColor(128, 128, 128));
    p.drawRect(QRect(QPoint(1, 1), QPoint(x2 - 1, y2 - 1)).adjusted(0, 0, -1, -1));
  }
  if (look_.shadow != 0) {
    const QColor bg = look_.behind.isValid() ? look_.behind : palette().color(QPalette::Window);
    const auto shift = [](QColor c, int d) {
      return QColor(std::clamp(c.red() - d, 0, 255), std::clamp(c.green() - d, 0, 255), std::clamp(c.blue() - d, 0, 255));
    };
    const QColor d1 = shift(bg, 50), d2 = shift(bg, 90);
    const auto box = [&p](int l, int t, int r, int b, const QColor& c) { p.fillRect(QRect(QPoint(l, t), QPoint(r, b)), c); };
    box(x2 + 1, 0, x2 + 5, 4, bg);
    box(0, y2 + 1, x2 + 5, y2 + 5, bg);
    box(x2 + 1, 4, x2 + 4, y2 + 4, d1);
    box(x2 + 1, 5, x2 + 3, y2 + 3, d2);
    // The ends of each strip and the outer corner are softened by a pixel each.
    const auto point = [&p](int x, int y, const QColor& c) { p.fillRect(QRect(x, y, 1, 1), c); };
    point(x2 + 4, 4, bg);
    point(x2 + 3, 5, d1);
    box(4, y2 + 1, x2 + 4, y2 + 4, d1);
    box(5, y2 + 1, x2 + 3, y2 + 3, d2);
    point(4, y2 + 4, bg);
    point(5, y2 + 3, d1);
    point(x2 + 4, y2 + 4, bg);
    point(x2 + 3, y2 + 3, d1);
  }
}

ButtonElement::ButtonElement(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAutoFillBackground(false);
}

void ButtonElement::setCaption(const QString& caption) {
  caption_ = caption;
  update();
}
void ButtonElement::setBorder(int16_t border) {
  border_ = border;
  update();
}
void ButtonElement::setColours(int32_t back, int32_t fore) {
  back_ = back;
  fore_ = fore;
  update();
}
void ButtonElement::setAlignmentCode(int16_t code) {
  alignment_ = code;
  update();
}

// A press on the button is the button's: it never reaches the form surface below, whose
// right press opens the record menu in place of the button's own.
void ButtonElement::mousePressEvent(QMouseEvent* event) { event->accept(); }

void ButtonElement::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}
void ButtonElement::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

void ButtonElement::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  p.fillRect(r, ui::toQColor(back_));
  // A single-line border is one pixel wide; drawn three-dimensional, two.
  const int b = border_ == 1 ? 1 : border_ == 2 ? 2 : 0;
  if (border_ == 1) ui::drawFlatBox(p, r, palette());
  if (border_ == 2) ui::drawSunkenEdge(p, r, palette());
  const QRect inner = r.adjusted(b, b, -b, -b);
  const QColor fore = ui::toQColor(fore_);
  // The caption stands at the top, one pixel in from the side it is aligned to; the focus
  // shows only as the dotted line along the edge of the inner area, never as an underline.
  QFont f = font();
  f.setUnderline(false);
  p.setFont(f);
  p.setPen(fore);
  const Qt::Alignment a = alignment_ == 1 ? Qt::AlignRight : alignment_ == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
  p.drawText(inner.adjusted(1, 0, -1, 0), static_cast<int>(a | Qt::AlignTop | Qt::TextSingleLine), caption_);
  if (hasFocus()) {
    p.setPen(QPen(fore, 1, Qt::DotLine));
    p.drawRect(inner.adjusted(0, 0, -1, -1));
  }
}

ShapeElement::ShapeElement(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ShapeElement::setShape(int shape, int borderWidth, int borderStyle, bool transparent, int32_t back,
                            int32_t border) {
  shape_ = shape;
  width_ = std::clamp(borderWidth, 1, 100);
  style_ = borderStyle;
  transparent_ = transparent;
  back_ = back;
  border_ = border;
  update();
}

void ShapeElement::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  Qt::PenStyle pen = Qt::SolidLine;
  switch (style_) {
    case 0: pen = Qt::NoPen; break;
    case 2: pen = Qt::DashLine; break;
    case 3: pen = Qt::DotLine; break;
    case 4: pen = Qt::DashDotLine; break;
    case 5: pen = Qt::DashDotDotLine; break;
    default: break;
  }
  p.setPen(QPen(ui::toQColor(border_), width_, pen));
  p.setBrush(transparent_ ? Qt::NoBrush : QBrush(ui::toQColor(back_)));
  const int inset = (width_ + 1) / 2;
  QRect r = rect().adjusted(inset, inset, -inset, -inset);
  const bool square = shape_ == 1 || shape_ == 3 || shape_ == 5;
  if (square) {
    const int side = std::min(r.width(), r.height());
    r = QRect(r.x() + (r.width() - side) / 2, r.y() + (r.height() - side) / 2, side, side);
  }
  switch (shape_) {
    case 2:
    case 3:
      p.drawEllipse(r);
      break;
    case 4:
    case 5: {
      const int radius = std::min(r.width(), r.height()) / 6;
      p.drawRoundedRect(r, radius, radius);
      break;
    }
    default:
      p.drawRect(r);
      break;
  }
}

}  // namespace qen::runforms

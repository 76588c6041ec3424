// Painting of the form surface, button elements and shapes.
#include "app/runforms/form_widgets.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "platform/ui/colour.h"

namespace qen::runforms {

void FormSurface::setBackground(int32_t colour) {
  back_ = colour;
  update();
}

void FormSurface::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), back_ == -1 ? palette().color(QPalette::Button) : ui::toQColor(back_));
  // A black frame with a grey inner line.
  p.setPen(Qt::black);
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  p.setPen(QColor(128, 128, 128));
  p.drawRect(rect().adjusted(1, 1, -2, -2));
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
  if (border_ == 1) {
    p.setPen(Qt::black);
    p.drawRect(r.adjusted(0, 0, -1, -1));
  } else if (border_ == 2) {
    p.setPen(Qt::white);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(QColor(64, 64, 64));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
  }
  QFont f = font();
  f.setUnderline(hasFocus());
  p.setFont(f);
  p.setPen(ui::toQColor(fore_));
  const Qt::Alignment a = alignment_ == 1 ? Qt::AlignRight : alignment_ == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
  const QRect text = r.adjusted(5, 0, -5, 0);
  p.drawText(text, static_cast<int>(a | Qt::AlignVCenter | Qt::TextSingleLine), caption_);
  if (hasFocus()) {
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.drawRect(r.adjusted(2, 2, -3, -3));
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

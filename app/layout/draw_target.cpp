/*
 * Turns drawing calls in twips into painter calls in device pixels, and text measurements back
 * into twips. Positions pass through TwipsToDevice and so through RoundEven, which makes equal
 * twips land on the same pixel whichever call draws them. The current font and its lazily built
 * metrics are shared by measuring and printing, so setFont has to come before either. Without a
 * painter the drawing calls return at once, while measuring still works.
 */
#include "app/layout/draw_target.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>

#include <cmath>
#include <limits>

#include "app/layout/layout_tables.h"
#include "platform/ui/colour.h"

namespace qen {

int32_t RoundEven(double value) {
  // Infinities and NaN give 0, and the range is tested before the cast because converting a double
  // outside 32 bits is undefined. 2.5 becomes 2 and 3.5 becomes 4.
  if (!std::isfinite(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(std::nearbyint(value));  // the default rounding mode: halves to even
}

int TwipsToDevice(double twips, double twipsPerPixel) {
  if (twipsPerPixel <= 0) return 0;
  return RoundEven(twips / twipsPerPixel);
}

DrawTarget::DrawTarget(QPainter* painter, QPaintDevice* device, double twipsPerPixelX, double twipsPerPixelY,
                       bool isPrinter)
    : painter_(painter), device_(device), tppX_(twipsPerPixelX > 0 ? twipsPerPixelX : 15),
      tppY_(twipsPerPixelY > 0 ? twipsPerPixelY : 15), isPrinter_(isPrinter) {
  // Without a device the size stays 0 by 0 until setSizeTwips is called.
  if (device_) {
    widthTwips_ = RoundEven(device_->width() * tppX_);
    heightTwips_ = RoundEven(device_->height() * tppY_);
  }
  font_ = LayoutFont(std::string());
}

void DrawTarget::setFont(const QFont& font) {
  // The same font is skipped only once its metrics exist; otherwise it is still handed to the
  // painter.
  if (font == font_ && metrics_) return;
  font_ = font;
  metrics_.reset();
  if (painter_) painter_->setFont(font_);
}

const QFontMetricsF& DrawTarget::metrics() const {
  if (!metrics_) metrics_.emplace(font_, device_);
  return *metrics_;
}

double DrawTarget::textWidth(const QString& text) const { return metrics().horizontalAdvance(text) * tppX_; }

double DrawTarget::textHeight(const QString&) const { return metrics().height() * tppY_; }

void DrawTarget::line(double x1, double y1, double x2, double y2, int32_t colour) {
  if (!painter_) return;
  QPen pen(ui::toQColor(colour));
  pen.setWidth(std::max(1, drawWidth));
  pen.setCapStyle(Qt::FlatCap);
  painter_->setPen(pen);
  painter_->drawLine(devX(x1), devY(y1), devX(x2), devY(y2));
}

void DrawTarget::box(double x1, double y1, double x2, double y2, int32_t colour, bool filled) {
  if (!painter_) return;
  const int l = devX(std::min(x1, x2)), t = devY(std::min(y1, y2));
  const int r = devX(std::max(x1, x2)), b = devY(std::max(y1, y2));
  if (filled) {
    // The fill includes the right and bottom pixel, as an outline does: from 10 to 20 it is 11
    // pixels wide, while drawRect takes 10 for the same edges.
    painter_->fillRect(l, t, r - l + 1, b - t + 1, ui::toQColor(colour));
  } else {
    QPen pen(ui::toQColor(colour));
    pen.setWidth(std::max(1, drawWidth));
    painter_->setPen(pen);
    painter_->setBrush(Qt::NoBrush);
    painter_->drawRect(l, t, r - l, b - t);
  }
}

void DrawTarget::pset(double x, double y, int32_t colour) {
  if (!painter_) return;
  painter_->setPen(ui::toQColor(colour));
  painter_->drawPoint(devX(x), devY(y));
}

void DrawTarget::print(const QString& text) {
  if (!painter_ || text.isEmpty()) return;
  const QFontMetricsF& m = metrics();
  painter_->setFont(font_);
  painter_->setPen(ui::toQColor(foreColor));
  // Qt places text by its baseline, so the ascent is added to the top edge.
  painter_->drawText(QPointF(devX(currentX), devY(currentY) + m.ascent()), text);
  // The advance is kept in unrounded twips, so rounding does not add up over several runs on a
  // line.
  currentX += m.horizontalAdvance(text) * tppX_;
}

QFont LayoutFont(const std::string& fontText) {
  // Elements ask for the same few fonts over and over.
  static std::string lastText = "\x01";
  static QFont lastFont;
  // Only the last font is kept, so alternating between two texts builds a font each time.
  if (fontText == lastText) return lastFont;
  const FontSpec font = LayoutFontFromText(fontText);
  QFont f(font.name.isEmpty() ? QStringLiteral("Arial") : font.name);
  f.setPointSizeF(font.size > 0 ? font.size : 8);
  f.setBold(font.bold);
  f.setItalic(font.italic);
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setStyleStrategy(QFont::PreferOutline);
  lastText = fontText;
  lastFont = f;
  return f;
}

}  // namespace qen

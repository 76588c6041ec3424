// The surface every layout drawing goes through: a QPainter on a page of the printer (or
// a PDF file), on a preview picture or on a window, with the device's twips per pixel.
// Model coordinates are twips; they become device pixels only through TwipsToDevice, so
// screen, preview and paper share one rounding rule (nearest pixel, halves to even).
//
// A target without a painter measures only (the printer while a preview is drawn).
// Fonts are given in points and measured on the target's own device.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QString>

#include <cstdint>
#include <optional>

class QPainter;
class QPaintDevice;

namespace qen {

// A twips length as whole device pixels: round(twips / twipsPerPixel), halves to even.
int TwipsToDevice(double twips, double twipsPerPixel);
// Half-to-even rounding of a computed value to a whole number (32 bits, saturating).
int32_t RoundEven(double value);

class DrawTarget {
 public:
  DrawTarget(QPainter* painter, QPaintDevice* device, double twipsPerPixelX, double twipsPerPixelY, bool isPrinter);

  QPainter* painter() const { return painter_; }
  QPaintDevice* device() const { return device_; }
  bool isPrinter() const { return isPrinter_; }
  double twipsPerPixelX() const { return tppX_; }
  double twipsPerPixelY() const { return tppY_; }
  int devX(double twipsX) const { return TwipsToDevice(twipsX, tppX_); }
  int devY(double twipsY) const { return TwipsToDevice(twipsY, tppY_); }
  // Size of the surface, twips.
  int32_t widthTwips() const { return widthTwips_; }
  int32_t heightTwips() const { return heightTwips_; }
  void setSizeTwips(int32_t width, int32_t height) {
    widthTwips_ = width;
    heightTwips_ = height;
  }

  // Font and text, twips.
  void setFont(const QFont& font);
  const QFont& font() const { return font_; }
  double textWidth(const QString& text) const;
  double textHeight(const QString& text) const;

  // Colours are model colour values (0x00BBGGRR, negative = system colour).
  int32_t foreColor = 0;
  int drawWidth = 1;  // pixels
  double currentX = 0, currentY = 0;

  void line(double x1, double y1, double x2, double y2, int32_t colour);
  void box(double x1, double y1, double x2, double y2, int32_t colour, bool filled);
  void pset(double x, double y, int32_t colour);
  // Prints the text with its top-left corner at the current position, in the fore colour.
  void print(const QString& text);

 private:
  QPainter* painter_;
  QPaintDevice* device_;
  double tppX_, tppY_;
  bool isPrinter_;
  int32_t widthTwips_ = 0, heightTwips_ = 0;
  QFont font_;
  // Metrics of the font on the device, made when first asked after a font change.
  const QFontMetricsF& metrics() const;
  mutable std::optional<QFontMetricsF> metrics_;
};

// The layout font of a font text (bold, CR, italic, CR, name, CR, size): unhinted, so
// that widths scale linearly between the screen and the printer.
QFont LayoutFont(const std::string& fontText);

}  // namespace qen

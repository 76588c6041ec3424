// Text output of the chart: measuring and drawing a possibly rotated text at an anchor
// point with one of eleven anchor types, with its optional box and leader line; template
// expansion of labels and legend entries; colour and font conversion for QPainter.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include "chart/src/chart_model.h"

class QPainter;

namespace plotcore {

inline constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

struct PixelBox {
  int l = 0, t = 0, r = 0, b = 0;
  int Width() const { return r - l; }
  int Height() const { return b - t; }
};

struct TextSize {
  int w = 0, h = 0;
};

QColor ToQColor(int32_t colour);
QFont ToQFont(const ChartFont& font);
// Bytes in the code page of the font's character set.
QString DecodeText(const ChartFont& font, std::string_view bytes);

// Unrotated size of a text in the style's font; an empty text measures 0 × 0.
TextSize MeasureText(const ChartTextStyle& style, std::string_view text);
// The text cut at its end and followed by "..." so that it measures at most maxWidth
// pixels wide; a text that fits comes back whole, one with no room for a character as
// "..." alone (or nothing when even that does not fit).
std::string CutToWidth(const ChartTextStyle& style, std::string_view text, int maxWidth);
// Size of the text rotated by the style's angle.
TextSize RotatedSize(const ChartTextStyle& style, TextSize unrotated);

// The margin box of a text at anchor (x, y): the box of the anchor type grown by the
// margins (which grow by LineW when the style has a background).
PixelBox MarginBox(const ChartTextStyle& style, std::string_view text, int x, int y, int hp, int vp,
                   int type);

// Draws a text in a style at an anchor; the painter's state is restored afterwards.
void ChartDrawText(QPainter& p, const ChartTextStyle& style, std::string_view text, int x, int y, int hp,
                   int vp, int type);

// Expands the placeholders of a template for a series and, when given, one of its points.
// An absent template gives an empty text.
std::string ExpandTemplate(const ChartContext& c, const Text& tmpl, const ChartSeries* series,
                           const ChartPoint* point);

}  // namespace plotcore

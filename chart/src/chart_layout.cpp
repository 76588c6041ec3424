// Layout of line and bar charts: axis ranges, the plot rectangle left after value texts,
// titles, ticks, arrows, depth and legend; backgrounds, grid, axes, value texts, titles.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "chart/src/chart_render.h"

namespace plotcore {

namespace chart_layout {

constexpr double kZeroLimit = 1e-11;

bool EffectivelyZero(double v) { return v > -kZeroLimit && v < kZeroLimit; }

int XValueType(const ChartTextStyle& s) { return s.angle == 0 ? 6 : 9; }
int YValueType(const ChartTextStyle& s) { return s.angle == 90 ? 5 : 10; }
bool Slanted(const ChartTextStyle& s) { return s.angle != 0 && s.angle != 90; }

// The room of the texts beside an axis in the layout: that of upright texts centred under
// the X axis (6) and of texts ending left of the Y axis (5). Texts drawn ending at their
// anchor (types 9 and 10) have no box of their own but keep the margins all the same, so
// measured without them neither the first number nor the last slanted name would stay
// within the chart.
constexpr int kXRoom = 6, kYRoom = 5;

// Width and height of the larger of several texts' margin boxes.
TextSize LargestBox(const ChartContext& c, const ChartTextStyle& style, const std::vector<std::string>& texts,
                    int type) {
  TextSize out;
  for (const auto& t : texts) {
    const PixelBox b = MarginBox(style, t, 0, 0, c.v.hMargin, c.v.vMargin, type);
    out.w = std::max(out.w, b.Width());
    out.h = std::max(out.h, b.Height());
  }
  return out;
}

std::vector<std::string> CategoryTexts(const ChartContext& c, const Text& tmpl) {
  std::vector<std::string> texts;
  if (c.series.empty()) return texts;
  const ChartSeries& s = c.series.front();
  for (const auto& pt : s.points) texts.push_back(ExpandTemplate(c, tmpl, &s, &pt));
  return texts;
}

void Stroke(QPainter& p, int32_t colour, std::initializer_list<QPoint> points) {
  p.setPen(QPen(ToQColor(colour), 0));
  DrawPolyline(p, QPolygon(QList<QPoint>(points)));
}

}  // namespace chart_layout

using namespace chart_layout;

void DrawLineTo(QPainter& p, QPoint from, QPoint to) {
  // In 64 bits: the ends may lie half the int range apart either way.
  const int64_t dx = int64_t{to.x()} - from.x(), dy = int64_t{to.y()} - from.y();
  if (dx == 0 && dy == 0) return;
  // The pixel before the end on the way from `from`: one step along the longer direction.
  const int64_t steps = std::max(std::abs(dx), std::abs(dy));
  const double back = 1.0 / steps;
  const QPoint last(RoundPixel(to.x() - dx * back), RoundPixel(to.y() - dy * back));
  if (last == from)
    p.drawPoint(from);
  else
    p.drawLine(from, last);
}

void DrawPolyline(QPainter& p, const QPolygon& points) {
  if (points.size() < 2) return;
  QPolygon head(points.begin(), points.end() - 1);
  if (head.size() >= 2) p.drawPolyline(head);
  DrawLineTo(p, points[points.size() - 2], points.back());
}

void ComputeRanges(Frame& f) {
  const PictureVars& v = f.c.v;
  bool any = false;
  double loX = 0, hiX = 0, loY = 0, hiY = 0;
  for (const auto& s : f.c.series)
    for (const auto& p : s.points) {
      loX = any ? std::min(loX, p.valX) : p.valX;
      hiX = any ? std::max(hiX, p.valX) : p.valX;
      loY = any ? std::min(loY, p.valY) : p.valY;
      hiY = any ? std::max(hiY, p.valY) : p.valY;
      any = true;
    }
  if (!EffectivelyZero(v.axisXMax) || !EffectivelyZero(v.axisXMin)) {
    f.xmax = v.axisXMax;
    f.xmin = v.axisXMin;
  } else {
    f.xmax = hiX;
    f.xmin = loX;
  }
  if (!EffectivelyZero(v.axisYMax) || !EffectivelyZero(v.axisYMin)) {
    f.ymax = v.axisYMax;
    f.ymin = v.axisYMin;
  } else {
    f.ymax = hiY;
    f.ymin = loY;
  }
}

void ComputePlotRect(Frame& f) {
  ChartContext& c = f.c;
  const PictureVars& v = c.v;
  const bool lineOrH = f.line || f.hbar;
  const bool lineOrV = f.line || f.vbar;

  TextSize xValues, yValues;
  if (v.axisXV) {
    if (lineOrH)
      xValues = LargestBox(c, c.xValue,
                           {FormatNumber(c.xValueFormat, f.xmax), FormatNumber(c.xValueFormat, f.xmin)},
                           kXRoom);
    else
      xValues = LargestBox(c, c.xValue, CategoryTexts(c, v.axisXVCustom), kXRoom);
  }
  if (v.axisYV) {
    if (lineOrV)
      yValues = LargestBox(c, c.yValue,
                           {FormatNumber(c.yValueFormat, f.ymax), FormatNumber(c.yValueFormat, f.ymin)},
                           kYRoom);
    else
      yValues = LargestBox(c, c.yValue, CategoryTexts(c, v.axisYVCustom), kYRoom);
  }
  f.xValueH = xValues.h;
  f.yValueW = yValues.w;

  const ChartSeries* first = c.series.empty() ? nullptr : &c.series.front();
  const ChartPoint* firstPoint = first && !first->points.empty() ? &first->points.front() : nullptr;
  int xTitleH = 0, yTitleW = 0;
  if (v.axisXL) {
    const std::string t = ExpandTemplate(c, v.axisXL, first, firstPoint);
    if (!t.empty()) xTitleH = MarginBox(c.xTitle, t, 0, 0, v.hMargin, v.vMargin, 6).Height();
  }
  if (v.axisYL) {
    const std::string t = ExpandTemplate(c, v.axisYL, first, firstPoint);
    if (!t.empty()) yTitleW = MarginBox(c.yTitle, t, 0, 0, v.hMargin, v.vMargin, 5).Width();
  }

  TextSize legend;
  if (v.leg && !v.legIntegnal) legend = LegendSize(f, false);
  const bool legTop = v.leg && !v.legIntegnal && v.legPos == 0;
  const bool legBottom = v.leg && !v.legIntegnal && v.legPos == 1;
  const bool legLeft = v.leg && !v.legIntegnal && v.legPos >= 2 && v.legPos <= 4;
  const bool legRight = v.leg && !v.legIntegnal && v.legPos >= 5 && v.legPos <= 7;

  f.tickX = (v.axisX && v.axisXEx) ? v.stepWidth : 0;
  f.tickY = (v.axisY && v.axisYEx) ? v.stepWidth : 0;
  const int X = f.X, Y = f.Y, W = f.W, H = f.H, D = f.D;
  const int arrowRoom = v.arrowMargin + v.arrowHeight;

  const int t = xValues.h + xTitleH + (legBottom ? legend.h : 0);
  f.B = t > H / 2 ? Y + H - H / 2 - f.tickX : Y + H - f.tickX - t;

  const int s = yValues.w + yTitleW + (legLeft ? legend.w : 0);
  f.L = s > W / 2 ? X + W / 2 + f.tickY : X + s + f.tickY;

  const int r = D + ((v.axisXArrow && lineOrH) ? arrowRoom : 0);
  int g = 0;
  if (legRight) {
    g = legend.w + RoundPixel(0.02 * W) + D;
    if (v.legPos == 7 && v.axisXArrow && lineOrH) g += arrowRoom;
  }
  // Value numbers are centred on their ticks: the last one at the right end of the
  // axis keeps half its width inside the picture.
  const int lastValue = (v.axisXV && lineOrH) ? (xValues.w + 1) / 2 : 0;
  f.R = g > W / 2 ? X + W - W / 2 - r : X + W - std::max({g, r, lastValue});

  const int a = D + ((v.axisYArrow && lineOrV) ? v.arrowWidth : 0);
  int j = 0;
  if (legTop) {
    j = legend.h + RoundPixel(0.02 * H);
    if (v.axisYArrow && !f.hbar) j += arrowRoom;
  }
  // Likewise the top value number keeps half its height below the top edge.
  const int topValue = (v.axisYV && lineOrV) ? (yValues.h + 1) / 2 : 0;
  f.T = Y + std::max(std::min(H / 2, j) + a, std::min(H / 2, topValue));

  f.sx = (f.R - f.L) / (f.xmax - f.xmin);
  f.sy = (f.B - f.T) / (f.ymax - f.ymin);
}

// A scale is valid when positive and finite: an axis range of zero would give an infinite
// scale and every value the same pixel, so it is refused like a plot without room. The axis
// of a bar chart's categories is the exception: its bars and names are placed by the bar
// geometry, never by its scale, so an empty range there (one category) still draws.
bool ScalesValid(const Frame& f) {
  const auto value = [](double s) { return s > 0 && std::isfinite(s); };
  const auto categories = [](double s) { return s > 0; };  // NaN is refused too
  return (f.vbar ? categories(f.sx) : value(f.sx)) && (f.hbar ? categories(f.sy) : value(f.sy));
}

void DrawPlotBackground(Frame& f) {
  if (!f.c.v.internalBack) return;
  QPainter& p = f.p;
  const QColor col = ToQColor(f.c.v.internalCol);
  if (f.c.v.threeD && f.D != 0) {
    p.setPen(QPen(col, 0));
    p.setBrush(col);
    const int L = f.L, T = f.T, R = f.R, B = f.B, D = f.D;
    const QPoint hexagon[] = {{L, B}, {R, B}, {R + D, B - D}, {R + D, T - D}, {L + D, T - D}, {L, T}};
    p.drawPolygon(hexagon, 6);
  } else {
    p.fillRect(QRect(QPoint(f.L, f.T), QPoint(f.R - 1, f.B - 1)), col);
  }
}

void DrawGrid(Frame& f) {
  const PictureVars& v = f.c.v;
  QPainter& p = f.p;
  const int D = f.D;
  if (v.axisXG && v.axisXStep != 0 && (f.line || f.hbar)) {
    p.setPen(QPen(ToQColor(v.axisXGCol), 0));
    ForEachStep(v.axisXStep, f.sx, f.L, +1, f.R, 1, [&](int, int xk) {
      if (D == 0) {
        DrawLineTo(p, {xk, f.T}, {xk, f.B});
      } else {
        DrawPolyline(p, QPolygon({{xk + D, f.T - D}, {xk + D, f.B - D}, {xk, f.B}}));
      }
    });
  }
  if (v.axisYG && v.axisYStep != 0 && (f.line || f.vbar)) {
    p.setPen(QPen(ToQColor(v.axisYGCol), 0));
    ForEachStep(v.axisYStep, f.sy, f.B, -1, f.T, 1, [&](int, int yk) {
      if (D == 0) {
        DrawLineTo(p, {f.L, yk}, {f.R, yk});
      } else {
        DrawPolyline(p, QPolygon({{f.R + D, yk - D}, {f.L + D, yk - D}, {f.L, yk}}));
      }
    });
  }
}

void DrawAxes(Frame& f, bool again) {
  const PictureVars& v = f.c.v;
  QPainter& p = f.p;
  const int L = f.L, T = f.T, R = f.R, B = f.B, D = f.D;
  const int S = static_cast<int>(f.c.series.size());
  const int P = f.c.series.empty() ? 0 : static_cast<int>(f.First().points.size());
  const bool bar = f.vbar || f.hbar;

  if (v.axisX) {
    Stroke(p, v.axisXCol, {{L, B}, {R, B}});
    if (!again && D != 0) Stroke(p, v.axisXCol, {{R, B}, {R + D, B - D}, {L + D, B - D}, {L, B}});
    if (!again && f.hbar) Stroke(p, v.axisXCol, {{L + D, T - D}, {R + D, T - D}});
  }
  if (!again && v.axisXArrow && (f.line || f.hbar)) {
    const QPoint tip(R + D + v.arrowHeight, B - D);
    Stroke(p, v.axisXCol, {tip, {R + D, B - D}});
    Stroke(p, v.axisXCol, {tip, {R + D, B - D - v.arrowWidth / 2}});
    Stroke(p, v.axisXCol, {tip, {R + D, B - D + v.arrowWidth / 2}});
  }
  if (v.axisXEx) {
    p.setPen(QPen(ToQColor(v.axisXCol), 0));
    if ((f.line || f.hbar) && v.axisXStep != 0) {
      ForEachStep(v.axisXStep, f.sx, L, +1, R, 1, [&](int, int xk) { DrawLineTo(p, {xk, B}, {xk, B + v.stepWidth}); });
    } else if (f.vbar && !again && f.bars.u > 0) {
      for (int i = 0; i < P; ++i) {
        const int x = RoundPixel(L + f.bars.CategoryCentre(i, S));
        DrawLineTo(p, {x, B}, {x, B + v.stepWidth});
      }
    }
  }
  if (bar && !(f.bars.u > 0)) return;

  if (v.axisY) {
    Stroke(p, v.axisYCol, {{L, B}, {L, T}});
    if (!again && D != 0) Stroke(p, v.axisYCol, {{L, T}, {L + D, T - D}, {L + D, B - D}, {L, B}});
    if (!again && f.vbar) Stroke(p, v.axisYCol, {{R + D, B - D}, {R + D, T - D}});
  }
  if (!again && v.axisYArrow && (f.line || f.vbar)) {
    const QPoint tip(L + D, T - D - v.arrowHeight);
    Stroke(p, v.axisYCol, {tip, {L + D, T - D}});
    Stroke(p, v.axisYCol, {tip, {L + D - v.arrowWidth / 2, T - D}});
    Stroke(p, v.axisYCol, {tip, {L + D + v.arrowWidth / 2, T - D}});
  }
  if (v.axisYEx) {
    p.setPen(QPen(ToQColor(v.axisYCol), 0));
    if ((f.line || f.vbar) && v.axisYStep != 0) {
      ForEachStep(v.axisYStep, f.sy, B, -1, T, 1, [&](int, int yk) { DrawLineTo(p, {L - v.stepWidth, yk}, {L, yk}); });
    } else if (f.hbar && !again) {
      for (int i = 0; i < P; ++i) {
        const int y = RoundPixel(B - f.bars.CategoryCentre(i, S));
        DrawLineTo(p, {L - v.stepWidth, y}, {L, y});
      }
    }
  }
}

// Every n-th step is labelled so that neighbouring texts do not overlap; n is kept within
// what the plot can show, so a huge quotient never reaches integer arithmetic.
int LabelEvery(double need, double spacing, int extent, bool slanted) {
  if (slanted) return 1;
  const double n = std::ceil(need / spacing);
  if (!(n >= 1)) return 1;
  return n > extent + 1.0 ? extent + 1 : static_cast<int>(n);
}

void DrawValueTexts(Frame& f) {
  ChartContext& c = f.c;
  const PictureVars& v = c.v;
  if (v.axisXV && v.axisXStep != 0 && (f.line || f.hbar)) {
    const std::string range = FormatNumber(c.xValueFormat, f.xmax - f.xmin);
    const int width = RotatedSize(c.xValue, MeasureText(c.xValue, range)).w;
    const int n = LabelEvery(v.hMargin + width, f.sx * v.axisXStep, f.R - f.L, Slanted(c.xValue));
    ForEachStep(v.axisXStep, f.sx, f.L, +1, f.R, n, [&](int k, int x) {
      if (k < 0) return;
      ChartDrawText(f.p, c.xValue, FormatNumber(c.xValueFormat, f.xmin + k * v.axisXStep), x, f.B + f.tickX,
                    v.hMargin, v.vMargin, XValueType(c.xValue));
    });
  }
  if (v.axisYV && v.axisYStep != 0 && (f.line || f.vbar)) {
    const int type = YValueType(c.yValue);
    const TextSize box = LargestBox(
        c, c.yValue, {FormatNumber(c.yValueFormat, f.ymax - f.ymin), FormatNumber(c.yValueFormat, f.ymin)}, type);
    const int n = LabelEvery(v.vMargin + box.h, f.sy * v.axisYStep, f.B - f.T, Slanted(c.yValue));
    ForEachStep(v.axisYStep, f.sy, f.B, -1, f.T, n, [&](int k, int y) {
      if (k < 0) return;
      ChartDrawText(f.p, c.yValue, FormatNumber(c.yValueFormat, f.ymin + k * v.axisYStep), f.L - f.tickY, y,
                    v.hMargin, v.vMargin, type);
    });
  }
}

void DrawAxisTitles(Frame& f) {
  ChartContext& c = f.c;
  const PictureVars& v = c.v;
  const ChartSeries* first = c.series.empty() ? nullptr : &c.series.front();
  const ChartPoint* firstPoint = first && !first->points.empty() ? &first->points.front() : nullptr;
  if (v.axisXL) {
    const int boxH = MarginBox(c.xTitle, ExpandTemplate(c, v.axisXL, first, firstPoint), 0, 0, v.hMargin,
                               v.vMargin, 6).Height();
    const int below = v.axisXV ? f.xValueH + f.tickX : (v.axisXEx ? v.stepWidth : 0);
    const int y = std::min(f.Y + f.H - boxH, f.B + below);
    ChartDrawText(f.p, c.xTitle, *v.axisXL, (f.L + f.R) / 2, y, v.hMargin, v.vMargin, 6);
  }
  if (v.axisYL) {
    const int boxW = MarginBox(c.yTitle, ExpandTemplate(c, v.axisYL, first, firstPoint), 0, 0, v.hMargin,
                               v.vMargin, 5).Width();
    const int left = v.axisYV ? f.yValueW + f.tickY : (v.axisYEx ? v.stepWidth : 0);
    const int x = std::max(f.X + boxW, f.L - left);
    ChartDrawText(f.p, c.yTitle, *v.axisYL, x, (f.T + f.B) / 2, v.hMargin, v.vMargin, 5);
  }
}

}  // namespace plotcore

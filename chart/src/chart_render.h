// Drawing of a whole chart into a QPainter: layout and axes, series, labels and legend.
// Every step reads the chart context and the frame that the layout fills.
#pragma once

#include <QPainter>
#include <QPolygon>

#include <cmath>
#include <cstdint>

#include "chart/src/chart_model.h"
#include "chart/src/chart_text.h"

namespace plotcore {

// Bar geometry in abstract units; one unit is u pixels.
struct BarGeometry {
  double bw = 2, bg = 1, gg = 3, em = 2;
  double u = 0;
  double GroupWidth(int series) const { return series * bw + (series - 1) * bg; }
  // Centre of category i from the start of the category axis, in pixels.
  double CategoryCentre(int i, int series) const {
    return (em + i * (GroupWidth(series) + gg) + GroupWidth(series) / 2) * u;
  }
};

// The unit for `points` categories of `series` bars in `extent` pixels, the spacing shrunk
// while the unit is below one pixel.
BarGeometry ComputeBarGeometry(double extent, int series, int points);

struct Frame {
  Frame(QPainter& painter, ChartContext& context) : p(painter), c(context) {}
  QPainter& p;
  ChartContext& c;
  int X = 0, Y = 0, W = 0, H = 0;
  int D = 0;
  bool line = false, hbar = false, vbar = false;
  int L = 0, T = 0, R = 0, B = 0;
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  double sx = 0, sy = 0;
  int tickX = 0, tickY = 0;
  int xValueH = 0, yValueW = 0;  // margin measures of the value texts
  BarGeometry bars;              // vertical or horizontal bar charts

  const ChartSeries& First() const { return c.series.front(); }
};

// Lines as the chart has always drawn them: from the first point up to, not including, the
// last one (a polyline leaves out only its final point).
void DrawLineTo(QPainter& p, QPoint from, QPoint to);
void DrawPolyline(QPainter& p, const QPolygon& points);

// Result codes of rendering.
constexpr int32_t kNoSeries = 210;
constexpr int32_t kNoRoom = 211;
constexpr int32_t kPieWithoutPoints = 212;

int32_t RenderChart(QPainter& p, ChartContext& c, int x, int y, int w, int h);

// Layout, axes and scales (line and bar charts).
void ComputeRanges(Frame& f);
void ComputePlotRect(Frame& f);
bool ScalesValid(const Frame& f);
void DrawPlotBackground(Frame& f);
void DrawGrid(Frame& f);
void DrawAxes(Frame& f, bool again);
void DrawValueTexts(Frame& f);
void DrawAxisTitles(Frame& f);
// Positions origin + dir × k × step × scale (rounded) for k = 0, every, 2 × every, …
// while not beyond `limit` (dir +1: not right of it; dir -1: not above it); calls fn(k, pos).
// Steps under a quarter pixel apart give every pixel once with k = -1 (or, for every > 1,
// the first step only).
// Nothing for a step that is not a positive finite number of pixels.
template <class Fn>
void ForEachStep(double step, double scale, int origin, int dir, int limit, int every, Fn fn);

// Series drawing.
int32_t RenderLine(Frame& f);
int32_t RenderBar(Frame& f);
int32_t RenderPie(Frame& f);
void DrawMarker(QPainter& p, const ChartContext& c, int shape, int x, int y, int32_t fill, bool filled,
                int32_t outline);
QPen SeriesPen(const ChartContext& c, const ChartSeries& s, int32_t colour);

// Labels and legend.
void DrawLineLabels(Frame& f, const ChartSeries& s, int dx, int dy);
void DrawBarLabels(Frame& f);
TextSize PieLabelRoom(Frame& f);
void DrawPieLabels(Frame& f, int cx, int cy, int rx, int ry);
TextSize LegendSize(Frame& f, bool pie);
void DrawLegend(Frame& f, bool pie, const PixelBox& pieArea);
// Entries of the legend: Line and Bar one per series, Pie one per point of the first series.
std::vector<std::string> LegendEntries(const ChartContext& c, bool pie);

// Anchor type of a pie label by the mid-angle of its sector (degrees, not reduced).
int PieLabelType(double midAngle);
// How many steps apart value or category texts go: every step when the texts are slanted,
// else enough steps for `need` pixels; never more than the extent can show.
int LabelEvery(double need, double spacing, int extent, bool slanted);

// Shows the message about bar series of different lengths.
void ReportUnequalSeries();

template <class Fn>
void ForEachStep(double step, double scale, int origin, int dir, int limit, int every, Fn fn) {
  const double spacing = step * scale;
  if (!(spacing > 0) || !std::isfinite(spacing) || every < 1) return;
  // Steps much closer than a pixel land on every pixel between origin and limit; walking
  // them one by one could take forever for a tiny step.
  if (spacing * every < 0.25) {
    if (every == 1) {
      for (int pos = origin; dir > 0 ? pos <= limit : pos >= limit; pos += dir) fn(-1, pos);
    } else {
      fn(0, origin);  // texts this dense would all overlap the first
    }
    return;
  }
  for (int64_t k = 0;; k += every) {
    const int pos = RoundPixel(origin + dir * (static_cast<double>(k) * spacing));
    if (dir > 0 ? pos > limit : pos < limit) break;
    fn(static_cast<int>(k), pos);
    if (k > INT32_MAX - every) break;
  }
}

}  // namespace plotcore

namespace plotcore {
using MessageReceiver = void (*)(const char* textUtf8, const char* captionUtf8);
void SetMessageReceiver(MessageReceiver receiver);
}  // namespace plotcore

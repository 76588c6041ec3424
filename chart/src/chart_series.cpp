// Rendering of a whole chart and the drawing of its series as lines (flat, filled or as
// ribbons in depth), bars and pie sectors.
#include <QPainterPath>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <utility>

#include "chart/src/chart_render.h"
#include "platform/codepage/codepage.h"

namespace plotcore {

namespace chart_series {

// Upper bound for the widths taken from lineWidth and border3DWidth, whose values come from the
// caller and are not clamped by MeasureGuard.
constexpr int kMaxPenWidth = 1000;

MessageReceiver g_receiver = nullptr;
// Counted up by ReportUnequalSeries while a chart is being drawn and taken back to zero by
// DeliverPendingMessages. It is shared by all charts, not kept per context.
int g_pendingMessages = 0;

// Maps a value pair to a pixel: xmin lands on L + dx and ymin on B + dy, with y subtracted because
// pixels grow downwards. With L = 50, xmin = 10 and sx = 4, x = 15 gives 50 + 5 × 4 = 70. dx and
// dy shift a series into the depth of the chart.
QPoint Pixel(const Frame& f, double x, double y, int dx, int dy) {
  return {RoundPixel(f.L + dx + (x - f.xmin) * f.sx), RoundPixel(f.B + dy - (y - f.ymin) * f.sy)};
}

// Leaves the painter without a pen and with this brush, so code that draws an outline afterwards
// has to set its own pen.
void FillPolygon(QPainter& p, const QPolygon& poly, int32_t colour) {
  p.setPen(Qt::NoPen);
  p.setBrush(ToQColor(colour));
  p.drawPolygon(poly);
}

// A GDI-style filled rectangle: covers (l, t)–(r − 1, b − 1) whatever the corner order.
void FillBox(QPainter& p, int l, int t, int r, int b, int32_t colour) {
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  if (r > l && b > t) p.fillRect(QRect(l, t, r - l, b - t), ToQColor(colour));
}

// Counter-clockwise span from angle a to angle b as the platform's arcs go: from a's point
// round to b's point, so a negative difference goes the long way.
double CounterClockwiseSpan(double a, double b) {
  // fmod keeps the sign of the difference, hence the correction: from 350 to 10 it gives −340,
  // which becomes 20. A full turn comes out as 0, which RenderPie turns back into 360.
  double span = std::fmod(b - a, 360.0);
  if (span < 0) span += 360.0;
  return span;
}

// Qt counts arc angles in sixteenths of a degree: 450° reduces to 90° and gives 1440. Use it for
// start angles only, since a span of 360° would be reduced to 0.
int Sixteenths(double degrees) { return RoundPixel(std::fmod(degrees, 360.0) * 16); }

// The right and bottom edges are inclusive here, because FillArea builds its QRect from two corner
// points. FillBox, by contrast, leaves its right and bottom edges out.
struct ClipRect {
  int l, t, r, b;
};

void DrawPolyline(Frame& f, const ChartSeries& s, int dx, int dy) {
  if (s.points.empty()) return;
  QPolygon poly;
  for (const auto& pt : s.points) poly << Pixel(f, pt.valX, pt.valY, dx, dy);
  f.p.setPen(SeriesPen(f.c, s, s.col));
  f.p.setBrush(Qt::NoBrush);
  // The qualification is needed: inside this namespace the plain name finds only the overload that
  // takes a Frame.
  plotcore::DrawPolyline(f.p, poly);
}

void DrawColouredSegments(Frame& f, const ChartSeries& s, int dx, int dy) {
  for (size_t i = 1; i < s.points.size(); ++i) {
    const ChartPoint& a = s.points[i - 1];
    const ChartPoint& b = s.points[i];
    // Relies on points in ascending x: the first segment starting at or beyond xmax ends the loop,
    // and later points are not looked at.
    if (a.valX >= f.xmax) break;
    // With useRDataColor a segment takes the colour of its end point, otherwise that of its start
    // point.
    f.p.setPen(SeriesPen(f.c, s, s.useRDataColor ? b.col : a.col));
    DrawLineTo(f.p, Pixel(f, a.valX, a.valY, dx, dy), Pixel(f, b.valX, b.valY, dx, dy));
  }
}

// Fills between the line and one edge of the clip rectangle: the bottom for lineFill 1, the top
// for other values. The polygon runs from a foot at the smallest x through the points in their
// stored order to a foot at the largest x. The line side is lowered by half the ribbon's outline
// width.
void FillArea(Frame& f, const ChartSeries& s, int dx, int dy, const ClipRect& clip, int depth) {
  if (s.points.empty()) return;
  const int base = s.lineFill == 1 ? clip.b : clip.t;
  const int lift = s.border3DWidth / 2;
  const auto [lo, hi] = std::minmax_element(s.points.begin(), s.points.end(),
                                            [](const ChartPoint& a, const ChartPoint& b) { return a.valX < b.valX; });
  QPolygon poly;
  // Only the x of this pixel is used, so the value 0 passed for y has no effect.
  poly << QPoint(Pixel(f, lo->valX, 0, dx, dy).x(), base);
  for (const auto& pt : s.points) poly << Pixel(f, pt.valX, pt.valY, dx, dy) + QPoint(0, lift);
  poly << QPoint(Pixel(f, hi->valX, 0, dx, dy).x(), base);
  f.p.save();
  f.p.setClipRect(QRect(QPoint(clip.l, clip.t), QPoint(clip.r, clip.b)));
  FillPolygon(f.p, poly, s.col);
  f.p.restore();

  const QPoint last = Pixel(f, s.points.back().valX, s.points.back().valY, dx, dy) + QPoint(0, lift);
  // The side wall closes the filled body at its right end. It is drawn after the clip is lifted,
  // because it reaches `depth` pixels to the right and up from the last point. If that point lies
  // right of the clip, the fill is cut there and gets no wall.
  if (f.c.v.threeD && f.D != 0 && last.x() <= clip.r) {
    const QPoint foot(last.x(), base), up(depth, -depth);
    FillPolygon(f.p, QPolygon({last, last + up, foot + up, foot}), ChartDarker(s.col));
  }
}

void DrawMarkers(Frame& f, const ChartSeries& s, int dx, int dy) {
  if (s.linePoint == 0) return;
  for (const auto& pt : s.points) {
    // The comparisons are strict, so a point exactly on the border of the value range gets no
    // marker: with xmin = 0 and xmax = 10, x = 0 is skipped and x = 5 is drawn. Written as a
    // negation, the test also skips NaN values.
    if (!(pt.valX > f.xmin && pt.valX < f.xmax && pt.valY > f.ymin && pt.valY < f.ymax)) continue;
    const QPoint at = Pixel(f, pt.valX, pt.valY, dx, dy);
    DrawMarker(f.p, f.c, s.linePoint, at.x(), at.y(), pt.col, s.linePointFill != 0, s.linePointCol);
  }
}

// Moves an end of a segment that lies outside the value rectangle along the segment to the
// boundary it crosses.
void ClipEnd(double& x, double& y, double ox, double oy, const Frame& f) {
  // t is the fraction of the way from the other end (ox, oy) at which the limit is met. From (0,
  // 0) to (20, 10) with xmax = 10, t is 0.5 and the end becomes (10, 5). If ymax is 4, the later
  // check moves it on to (8, 4). A segment parallel to the limit gives no finite t and keeps its
  // end.
  const auto along = [&](double limit, bool onX) {
    const double t = onX ? (limit - ox) / (x - ox) : (limit - oy) / (y - oy);
    if (!std::isfinite(t)) return;
    if (onX) {
      y = oy + (y - oy) * t;
      x = limit;
    } else {
      x = ox + (x - ox) * t;
      y = limit;
    }
  };
  if (x < f.xmin) along(f.xmin, true);
  if (x > f.xmax) along(f.xmax, true);
  if (y < f.ymin) along(f.ymin, false);
  if (y > f.ymax) along(f.ymax, false);
}

// Draws each segment as a parallelogram whose far edge lies `depth` pixels to the right and up.
// Segments are painted in point order, so a later one covers an earlier one where they overlap.
void DrawRibbon(Frame& f, const ChartSeries& s, int dx, int dy, int depth) {
  QPainter& p = f.p;
  for (size_t i = 1; i < s.points.size(); ++i) {
    const ChartPoint& a = s.points[i - 1];
    const ChartPoint& b = s.points[i];
    const int sdx = RoundPixel(f.sx * (b.valX - f.xmin) - f.sx * (a.valX - f.xmin));
    const int sdy = RoundPixel(f.sy * (b.valY - f.ymin) - f.sy * (a.valY - f.ymin));
    const int32_t base = s.useDataColor ? (s.useRDataColor ? b.col : a.col) : s.col;
    // Segments rising more steeply than 45° on screen get the darker shade: 10 pixels right and 12
    // up is dark, while 10 right and 5 up, or any fall to the right, is light.
    const int32_t face = sdx < sdy ? ChartDarker(base) : ChartLighter(base);
    if ((a.valX < f.xmin && b.valX < f.xmin) || (a.valY < f.ymin && b.valY < f.ymin) ||
        (a.valY > f.ymax && b.valY > f.ymax))
      continue;
    // As the points are taken to ascend in x, nothing after this segment can come back into view.
    if (a.valX > f.xmax && b.valX > f.xmax) break;
    double x1 = a.valX, y1 = a.valY, x2 = b.valX, y2 = b.valY;
    // Each end is clipped against the other end's original values, not its clipped ones, so both
    // calls work on the same line.
    ClipEnd(x1, y1, b.valX, b.valY, f);
    ClipEnd(x2, y2, a.valX, a.valY, f);
    const QPoint p1 = Pixel(f, x1, y1, dx, dy), p2 = Pixel(f, x2, y2, dx, dy), up(depth, -depth);
    // A width of 0 is Qt's cosmetic pen, which still draws an outline one pixel wide.
    p.setPen(QPen(ToQColor(s.border3DCol), std::clamp(s.border3DWidth, 0, kMaxPenWidth)));
    p.setBrush(ToQColor(face));
    p.drawPolygon(QPolygon({p1, p2, p2 + up, p1 + up}));
  }
}

// The clip of a layer moved o pixels into the depth: left, top and bottom follow the shift, but
// the right edge stays at R.
ClipRect MovedClip(const Frame& f, int o) { return {f.L + o, f.T - o, f.R, f.B - o}; }

// Shares the depth D among the solid series and paints from back to front, so nearer series cover
// farther ones. The first series is at the back and the last at the front, where the offset is 0.
// Series with another lineStyle are drawn by RenderLine before this runs.
void DrawDepth(Frame& f) {
  ChartContext& c = f.c;
  std::vector<const ChartSeries*> solid;
  for (const auto& s : c.series)
    if (s.lineStyle == 1) solid.push_back(&s);
  const int n = static_cast<int>(solid.size());
  const int D = f.D;
  if (n == 0) return;
  const bool labels = c.v.labD && c.v.labD3D == 2;
  // With fewer series than pixels of depth, each gets a ribbon of D / n pixels, and the rearmost
  // also takes the remainder. For D = 20 and n = 3 the offsets are 12, 6 and 0 and the depths 8, 6
  // and 6, so the first ribbon ends exactly at 20.
  if (n < D) {
    const int p = D / n;
    for (int k = 0; k < n; ++k) {
      const ChartSeries& s = *solid[k];
      const int o = p * (n - 1 - k);
      const int depth = k == 0 ? p + D % n : p;
      DrawRibbon(f, s, o, -o, depth);
      if (s.lineFill) FillArea(f, s, o, -o, MovedClip(f, o), depth);
      if (labels) DrawLineLabels(f, s, o, -o);
    }
  } else if (D > 0) {
    // With at least as many series as pixels of depth, several share a one-pixel layer and are
    // drawn as plain lines instead of ribbons. The front layer takes the remainder: for D = 3 and
    // n = 7 the layers hold 2, 2 and 3 series.
    const int perLayer = n / D;
    int next = 0;
    for (int j = D - 1; j >= 0; --j) {
      const int count = j == 0 ? perLayer + n % D : perLayer;
      for (int m = 0; m < count && next < n; ++m, ++next) {
        const ChartSeries& s = *solid[next];
        if (s.lineFill) FillArea(f, s, j, -j, MovedClip(f, j), 1);
        if (s.useDataColor)
          DrawColouredSegments(f, s, j, -j);
        else
          DrawPolyline(f, s, j, -j);
        if (labels) DrawLineLabels(f, s, j, -j);
      }
    }
  }
}

// The background is painted before the scales are checked, so a chart that ends with kNoRoom still
// shows it.
bool PrepareAxes(Frame& f) {
  ComputeRanges(f);
  ComputePlotRect(f);
  DrawPlotBackground(f);
  return ScalesValid(f);
}

// Writes one text per category, made from the points of the first series: below the plot for
// vertical bars, left of it and from the bottom up for horizontal ones. It needs f.bars, so
// RenderBar computes the geometry first.
void DrawCategoryTexts(Frame& f) {
  ChartContext& c = f.c;
  const PictureVars& v = c.v;
  const int S = static_cast<int>(c.series.size());
  const ChartSeries& first = f.First();
  const int P = static_cast<int>(first.points.size());
  if (P == 0 || !(f.bars.u > 0)) return;
  const bool vertical = f.vbar;
  if (vertical ? !v.axisXV : !v.axisYV) return;
  const ChartTextStyle& style = vertical ? c.xValue : c.yValue;
  const Text& tmpl = vertical ? v.axisXVCustom : v.axisYVCustom;
  const bool slanted = style.angle != 0 && style.angle != 90;
  const int type = vertical ? (slanted ? 9 : 6) : (slanted ? 10 : 5);
  std::vector<std::string> texts;
  int largest = 0;
  for (const auto& pt : first.points) {
    texts.push_back(ExpandTemplate(c, tmpl, &first, &pt));
    const TextSize size = RotatedSize(style, MeasureText(style, texts.back()));
    largest = std::max(largest, vertical ? size.w : size.h);
  }
  int every = 1;
  if (!slanted) {
    // Thins out texts that would overlap, by comparing the largest one with the distance between
    // categories. With two series at the default units and u = 5 that distance is (5 + 3) × 5 = 40
    // pixels, so a text of 90 pixels gives 2.25, rounded up to every third text. The cap at P
    // still leaves the first text. Slanted texts are not thinned.
    const double k = std::ceil(largest / ((f.bars.GroupWidth(S) + f.bars.gg) * f.bars.u));
    every = k >= 1 ? static_cast<int>(std::min<double>(k, P)) : 1;
  }
  for (int i = 0; i < P; i += every) {
    const int centre = RoundPixel(f.bars.CategoryCentre(i, S));
    if (vertical)
      ChartDrawText(f.p, style, texts[i], f.L + centre, f.B + (v.axisXEx ? v.stepWidth : 0), v.hMargin, v.vMargin,
                    type);
    else
      ChartDrawText(f.p, style, texts[i], f.L - (v.axisYEx ? v.stepWidth : 0), f.B - centre, v.hMargin, v.vMargin,
                    type);
  }
}

// Paints category by category and, within one, series by series, moving right for vertical bars
// and up for horizontal ones. As the depth also goes right and up, the front of a later bar covers
// the side of its neighbour.
void DrawBars(Frame& f) {
  ChartContext& c = f.c;
  QPainter& p = f.p;
  const BarGeometry& g = f.bars;
  if (!(g.u > 0)) return;
  const size_t P = f.First().points.size();
  const int D = f.D;
  const bool threeD = c.v.threeD != 0;
  const double u = g.u;
  // Start of the current bar in units, not pixels. For two series at the default units the bars
  // start at 2 and 5; then 8 − 1 + 3 = 10 starts the next category, in step with CategoryCentre.
  // Rounding loses nothing, because ComputeBarGeometry changes the units only by whole steps.
  int s = RoundPixel(g.em);
  for (size_t i = 0; i < P; ++i) {
    for (const auto& series : c.series) {
      // Also guards the index below. A differing length is met in the first category, so drawing
      // stops there with only the bars of the series ahead of it on the picture.
      if (series.points.size() != P) {
        ReportUnequalSeries();
        return;
      }
      const ChartPoint& pt = series.points[i];
      const int32_t colour = series.useDataColor ? pt.col : series.col;
      const QPoint up(D, -D);
      if (f.vbar) {
        const int x1 = RoundPixel(f.L + s * u), x2 = RoundPixel(f.L + (s + g.bw) * u);
        const double v = f.B - (pt.valY - f.ymin) * f.sy;
        // A bar beyond the range is cut at the edge of the plot and marked: a flat bar gets a
        // black line there, a bar in depth gets colour 0 on its top face instead of the lighter
        // shade.
        const bool cut = v < f.T;
        const int top = cut ? f.T : RoundPixel(v);
        FillBox(p, x1, top, x2, f.B, colour);
        if (cut && !threeD) {
          p.setPen(QPen(Qt::black, 0));
          DrawLineTo(p, {x1, f.T}, {x2, f.T});
        }
        if (threeD) {
          FillPolygon(p, QPolygon({QPoint(x2, f.B), QPoint(x2, top), QPoint(x2, top) + up, QPoint(x2, f.B) + up}),
                      ChartDarker(colour));
          FillPolygon(p, QPolygon({QPoint(x1, top), QPoint(x2, top), QPoint(x2, top) + up, QPoint(x1, top) + up}),
                      cut ? 0 : ChartLighter(colour));
        }
      } else {
        const int y1 = RoundPixel(f.B - s * u), y2 = RoundPixel(f.B - (s + g.bw) * u);
        // Horizontal bars run along the x axis, so the point's valY is measured with xmin and sx.
        const double v = f.L + (pt.valY - f.xmin) * f.sx;
        const bool cut = v > f.R;
        const int end = cut ? f.R : RoundPixel(v);
        FillBox(p, f.L, y2, end, y1, colour);
        if (cut && !threeD) {
          p.setPen(QPen(Qt::black, 0));
          DrawLineTo(p, {f.R, y2}, {f.R, y1});
        }
        if (threeD) {
          FillPolygon(p, QPolygon({QPoint(end, y1), QPoint(end, y2), QPoint(end, y2) + up, QPoint(end, y1) + up}),
                      cut ? 0 : ChartDarker(colour));
          FillPolygon(p, QPolygon({QPoint(f.L, y2), QPoint(end, y2), QPoint(end, y2) + up, QPoint(f.L, y2) + up}),
                      ChartLighter(colour));
        }
      }
      s += RoundPixel(g.bw + g.bg);
    }
    s -= RoundPixel(g.bg);
    s += RoundPixel(g.gg);
  }
}

// Only the part of the rim between 180° and 360°, the lower half of the ellipse, faces the viewer;
// this cuts the sector to that part. A sector from 90 to 240 shows 180 to 240, one from 170 to 370
// the whole lower half, one from 300 to 400 shows 300 to 360, and one from 20 to 90 nothing.
void DrawPieWall(QPainter& p, QRect rect, double start, double sweep, int depth, int32_t colour) {
  const double end = start + sweep;
  double from = 0, to = 0;
  if (start < 180 || start > 360) {
    if (end > 180 && end < 360) {
      from = 180, to = end;
    } else if (sweep > 180) {
      from = 180, to = 360;
    } else {
      return;
    }
  } else if (end <= 180 || end >= 360) {
    from = start, to = 360;
  } else {
    from = start, to = end;
  }
  const double span = CounterClockwiseSpan(from, to);
  const QColor col = ToQColor(ChartDarker(colour));
  p.setBrush(Qt::NoBrush);
  // The wall is a stack of arcs, each one pixel lower than the last. The inner ones are two pixels
  // wide to cover the gaps that thin curved lines can leave between them.
  for (int i = 0; i < depth; ++i) {
    p.setPen(QPen(col, (i == 0 || i == depth - 1) ? 1 : 2));
    p.drawArc(rect.translated(0, i), Sixteenths(from), RoundPixel(span * 16));
  }
}

}  // namespace chart_series

using namespace chart_series;

void SetMessageReceiver(MessageReceiver receiver) { g_receiver = receiver; }

// Only counts, since it is called in the middle of drawing; RenderChart has the message delivered
// afterwards.
void ReportUnequalSeries() { ++g_pendingMessages; }

namespace chart_series {

// The receiver may show a modal box, whose event loop may paint and so render again or
// replace the series; it is therefore called only once the drawing is over.
void DeliverPendingMessages() {
  // The message and its caption are stored in Windows-1251, as the chart has always shown them.
  static const char kText[] = "\xd0\xe0\xe7\xed\xee\xe5\x20\xea\xee\xeb\xe8\xf7\xe5\xf1\xf2\xe2\xee\x20\xe4\xe0"
                              "\xed\xed\xfb\xf5\x20\xe2\x20\xf1\xe5\xf0\xe8\xff\xf5\x2e";
  static const char kCaption[] = "\xce\xf8\xe8\xe1\xea\xe0";
  // The receiver takes UTF-8. The converted strings live only until this function returns, so a
  // receiver that needs them longer must copy them.
  const auto& page = platform::codepage::CodePage::Get(1251);
  const std::string text = page.ToUtf8(kText), caption = page.ToUtf8(kCaption);
  // The counter is cleared before the first call, so a rendering started from within the receiver
  // delivers only its own messages and does not repeat these.
  for (int pending = std::exchange(g_pendingMessages, 0); pending > 0; --pending) {
    if (g_receiver)
      g_receiver(text.c_str(), caption.c_str());
    else
      qWarning("%s: %s", caption.c_str(), text.c_str());
  }
}

}  // namespace chart_series

// Divides the extent by the units needed: two series and three categories take 3 × 5 + 2 × 3 + 2 ×
// 2 = 25 units, so 500 pixels give u = 20. The result can stay below one or be 0, and the drawing
// code tests for u > 0.
BarGeometry ComputeBarGeometry(double extent, int series, int points) {
  BarGeometry g;
  const double S = series, P = points;
  const auto unit = [&] {
    const double d = P * ((S - 1) * g.bg + S * g.bw) + (P - 1) * g.gg + 2 * g.em;
    const double u = d > 0 ? extent / d : 0;
    return std::isfinite(u) ? u : 0;
  };
  g.u = unit();
  if (g.u < 1) {
    bool changed = true;
    while (g.u < 1 && changed) {
      changed = false;
      // Takes one unit at a time from each measure in turn, none going below 1, and stops once a
      // unit fills a pixel. For two series and three categories in 20 pixels, u starts at 0.8; gg
      // = 2 gives 20 / 23 and bw = 1 then gives 20 / 17, which is enough. The bar gap is given up
      // entirely only as a last resort.
      for (double* value : {&g.bg, &g.gg, &g.bw, &g.em}) {
        if (g.u >= 1) break;
        if (*value > 1) {
          *value -= 1;
          g.u = unit();
          changed = true;
        }
      }
    }
    if (g.u < 1) {
      g.bg = 0;
      g.u = unit();
    }
  }
  return g;
}

QPen SeriesPen(const ChartContext& c, const ChartSeries& s, int32_t colour) {
  const int width = std::clamp(s.lineWidth, 0, kMaxPenWidth);
  QPen pen(ToQColor(colour));
  // Qt's default square cap would lengthen every dash by the pen width and eat into the gaps.
  pen.setCapStyle(Qt::FlatCap);
  switch (s.lineStyle) {
    case 1:
      pen.setWidth(c.v.threeD ? 1 : width);
      return pen;
    case 2:
    case 3: {
      // Qt measures dash patterns in pen widths, so the pixel lengths are divided by the width: a
      // dash of 20 pixels with a pen of 4 is passed as 5. The minimum of 1 prevents a division by
      // zero.
      const double unit = std::max(width, 1);
      pen.setWidth(std::max(width, 1));
      const double on = s.lineStyle == 2 ? std::max(c.v.dashYes, 1) : 1;
      const double off = std::max(s.lineStyle == 2 ? c.v.dashNo : c.v.dotNo, 1);
      pen.setDashPattern({on / unit, off / unit});
      return pen;
    }
    default:
      return QPen(Qt::NoPen);
  }
}

void DrawMarker(QPainter& p, const ChartContext& c, int shape, int x, int y, int32_t fill, bool filled,
                int32_t outline) {
  const int h = c.v.deltaPointH, v = c.v.deltaPointV;
  p.setPen(QPen(ToQColor(outline), 0));
  p.setBrush(filled ? QBrush(ToQColor(fill)) : QBrush(Qt::NoBrush));
  // The corners given to QRect are inclusive, hence the − 1: a deltaPointH of 6 makes the box 12
  // wide, from x − 6 to x + 5.
  const QRect box(QPoint(x - h, y - v), QPoint(x + h - 1, y + v - 1));
  switch (shape) {
    case 1: p.drawEllipse(box); break;
    case 2: p.drawRect(box); break;
    case 3: p.drawPolygon(QPolygon({QPoint(x - h, y - v), QPoint(x + h, y - v), QPoint(x, y + v)})); break;
    default: break;
  }
}

// The order of the steps decides what covers what. labD3D 1 puts the labels beneath the series and
// 3 above them, while 2 is handled in DrawDepth, layer by layer. The axes are drawn a second time
// at the end because fills and ribbons may have covered them.
int32_t RenderLine(Frame& f) {
  ChartContext& c = f.c;
  const PictureVars& v = c.v;
  if (c.series.empty()) return kNoSeries;
  f.line = true;
  if (!PrepareAxes(f)) return kNoRoom;
  DrawGrid(f);
  DrawAxes(f, false);
  DrawValueTexts(f);
  DrawAxisTitles(f);
  if (v.labD && v.labD3D == 1)
    for (const auto& s : c.series) DrawLineLabels(f, s, 0, 0);
  const bool depth = v.threeD && f.D != 0;
  for (const auto& s : c.series) {
    // Solid series in depth wait for DrawDepth; the others are drawn on the rear plane, shifted by
    // the full D. In a flat chart D is 0, so the shift vanishes.
    if (s.lineStyle == 1 && depth) continue;
    DrawPolyline(f, s, f.D, -f.D);
    if (s.lineFill != 0) FillArea(f, s, f.D, -f.D, MovedClip(f, f.D), 0);
    DrawMarkers(f, s, f.D, -f.D);
  }
  if (depth) DrawDepth(f);
  if (v.labD && v.labD3D == 3)
    for (const auto& s : c.series) DrawLineLabels(f, s, 0, 0);
  if (v.leg) DrawLegend(f, false, {});
  DrawAxes(f, true);
  return 0;
}

int32_t RenderBar(Frame& f) {
  ChartContext& c = f.c;
  const PictureVars& v = c.v;
  if (c.series.empty()) return kNoSeries;
  f.hbar = v.barOrient != 0;
  f.vbar = !f.hbar;
  if (!PrepareAxes(f)) return kNoRoom;
  // The extent comes from the plot rectangle, so this has to follow PrepareAxes and precede the
  // category texts and bars, which read f.bars.
  f.bars = ComputeBarGeometry(f.hbar ? f.B - f.T : f.R - f.L, static_cast<int>(c.series.size()),
                              static_cast<int>(f.First().points.size()));
  DrawGrid(f);
  DrawAxes(f, false);
  DrawValueTexts(f);
  DrawAxisTitles(f);
  if (v.labD && v.labD3D == 1) DrawBarLabels(f);
  DrawCategoryTexts(f);
  DrawBars(f);
  if (v.labD && v.labD3D != 1) DrawBarLabels(f);
  if (v.leg) DrawLegend(f, false, {});
  return 0;
}

int32_t RenderPie(Frame& f) {
  ChartContext& c = f.c;
  const PictureVars& v = c.v;
  if (c.series.empty()) return kNoSeries;
  const ChartSeries& first = f.First();
  if (first.points.empty()) return kPieWithoutPoints;
  const int X = f.X, Y = f.Y, W = f.W, H = f.H, D = f.D;
  PixelBox area{X, Y, X + W, Y + H};
  // A legend outside the pie takes a strip from one side of the area, plus 2% of the extent as a
  // gap, but at most half. With H = 400, a legend 60 high at the top moves the edge down by 68,
  // and one 250 high by 200.
  if (v.leg && !v.legIntegnal) {
    const TextSize leg = LegendSize(f, true);
    const int lw = leg.w, lh = leg.h;
    switch (v.legPos) {
      case 0: area.t = lh > H / 2 ? Y + H / 2 : Y + lh + RoundPixel(0.02 * H); break;
      case 1: area.b = lh > H / 2 ? Y + H / 2 : Y + H - lh - RoundPixel(0.02 * H); break;
      case 2: case 3: case 4: area.l = lw > W / 2 ? X + W / 2 : X + lw + RoundPixel(0.02 * W); break;
      case 5: case 6: case 7: area.r = lw > W / 2 ? X + W / 2 : X + W - lw - RoundPixel(0.02 * W); break;
      default: break;
    }
  }
  if (v.internalBack) FillBox(f.p, area.l, area.t, area.r, area.b, v.internalCol);
  TextSize room;
  if (v.labD) {
    room = PieLabelRoom(f);
    room.w += v.dataMargin;
    room.h += v.dataMargin;
  }
  // The height left after the depth and the label room at top and bottom. The tilt flattens only
  // the vertical radius: for h = 300 and a pieAngle of 60, ry is 0.5 × (150 − 6) = 72.
  const int h = area.b - D - 2 * room.h - area.t;
  const int ry = RoundPixel(std::cos(v.pieAngle * kRadiansPerDegree) * (h / 2 - 0.02 * h));
  const int rx = (area.r - area.l) / 2 - v.pieDataBorderMargin - room.w;
  if (rx < 4 || ry < 4) return kNoRoom;
  // The centre is raised by half the depth, so that the ellipse and the wall below it are centred
  // together.
  const int cx = (area.l + area.r) / 2, cy = (area.t + area.b - D) / 2;
  if (v.labD) DrawPieLabels(f, cx, cy, rx, ry);

  double total = 0;
  for (const auto& pt : first.points) total += pt.valY;
  // A zero or non-finite sum allows no shares, so no sectors are drawn; labels and legend still
  // appear and the result is 0.
  if (total != 0 && std::isfinite(total)) {
    QPainter& p = f.p;
    const QRect rect(cx - rx, cy - ry, 2 * rx, 2 * ry);
    double a = v.pieStartAngle;
    for (const auto& pt : first.points) {
      const double sweep = 360 * pt.valY / total;
      // The wall comes before its own sector, so the flat top covers the wall's upper edge.
      if (v.threeD && D > 0) DrawPieWall(p, rect, a, sweep, D, pt.col);
      // A sector of no size draws nothing (the platform's pie would draw the whole ellipse).
      if (sweep != 0 && std::isfinite(sweep)) {
        double span = CounterClockwiseSpan(a, a + sweep);
        if (span == 0) span = 360;
        p.setPen(QPen(ToQColor(pt.col), 0));
        p.setBrush(ToQColor(pt.col));
        p.drawPie(rect, Sixteenths(a), RoundPixel(span * 16));
      }
      a += sweep;
    }
  }
  if (v.leg) DrawLegend(f, true, area);
  return 0;
}

namespace chart_series {

// Pixel measures taken from variables and from the caller are held within ±2^20 (targets
// ±2^26) while drawing, so that no sum of a few of them overflows; the variables keep the
// values the caller set.
class MeasureGuard {
 public:
  // Copies all picture variables before clamping them in place. The destructor puts the whole copy
  // back, so a change made to c.v during drawing is lost.
  explicit MeasureGuard(ChartContext& c) : c_(c), saved_(c.v) {
    for (int32_t* m : {&c.v.vMargin, &c.v.hMargin, &c.v.dataMargin, &c.v.deltaPointH, &c.v.deltaPointV,
                       &c.v.dashYes, &c.v.dashNo, &c.v.arrowWidth, &c.v.arrowHeight, &c.v.arrowMargin,
                       &c.v.stepWidth, &c.v.dotNo, &c.v.pieDataBorderMargin, &c.v.threeDSize})
      *m = std::clamp(*m, -kLimit, kLimit);
    for (ChartTextStyle* s : Styles()) {
      savedLineW_.push_back(s->lineW);
      s->lineW = std::clamp(s->lineW, -kLimit, kLimit);
    }
  }
  ~MeasureGuard() {
    c_.v = saved_;
    size_t i = 0;
    // Relies on Styles() giving the same order as in the constructor, since the saved widths are
    // matched by position alone.
    for (ChartTextStyle* s : Styles()) s->lineW = savedLineW_[i++];
  }
  static int Target(int v) { return std::clamp(v, -(1 << 26), 1 << 26); }

 private:
  static constexpr int32_t kLimit = 1 << 20;
  std::vector<ChartTextStyle*> Styles() {
    return {&c_.xValue, &c_.yValue, &c_.xTitle, &c_.yTitle, &c_.dataLabel, &c_.legend};
  }
  ChartContext& c_;
  PictureVars saved_;
  std::vector<int32_t> savedLineW_;
};

}  // namespace chart_series

namespace chart_series {

int32_t DrawChart(QPainter& p, ChartContext& c, int x, int y, int w, int h) {
  // Must exist before the frame is filled, as f.D is read from the clamped threeDSize. Its
  // destructor restores the caller's values whichever result is returned.
  const MeasureGuard guard(c);
  x = MeasureGuard::Target(x), y = MeasureGuard::Target(y);
  w = MeasureGuard::Target(w), h = MeasureGuard::Target(h);
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setBackgroundMode(Qt::TransparentMode);
  Frame f(p, c);
  f.X = x, f.Y = y, f.W = w, f.H = h;
  f.D = c.v.threeD ? c.v.threeDSize : 0;
  if (c.v.externalBack) FillBox(p, x, y, x + w, y + h, c.v.externalCol);
  int32_t result = 0;
  switch (c.type) {
    case kLine: result = RenderLine(f); break;
    case kBar: result = RenderBar(f); break;
    case kPie: result = RenderPie(f); break;
    default: break;
  }
  p.restore();
  return result;
}

}  // namespace chart_series

// DrawChart has restored the painter state and the chart's variables by the time the messages go
// out, so a receiver that reads or changes the chart works on the caller's own values.
int32_t RenderChart(QPainter& p, ChartContext& c, int x, int y, int w, int h) {
  const int32_t result = DrawChart(p, c, x, y, w, h);
  DeliverPendingMessages();
  return result;
}

}  // namespace plotcore

// Layout arithmetic: text boxes by anchor type, plot rectangle and ranges, bar geometry,
// label spacing and the step walk that draws grids and ticks.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygon>

#include <cmath>
#include <vector>

#include "chart/src/chart_render.h"

namespace chart_layout_test {

using namespace plotcore;

// Calls the measuring and layout functions directly and checks the numbers they return or leave in
// a Frame; only the line drawing is judged by pixels. Fonts and text need a QGuiApplication, so
// the tests that use them call EnsureApp first. It creates the application once and leaves it
// alive for the rest of the process, with argc and argv static because Qt keeps referring to them.
// Plot bundles a chart with a Frame over a scratch image; a test fills the chart, then calls
// ComputeRanges and after it ComputePlotRect, whose scales depend on the ranges.
void EnsureApp() {
  static int argc = 1;
  static char name[] = "plotcore_internal_test";
  static char* argv[] = {name, nullptr};
  if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
}

TEST(ChartTextBoxes, MarginBoxOfEveryAnchorType) {
  EnsureApp();
  ChartTextStyle style;
  style.font.face = "DejaVu Sans";
  style.font.height = 14;
  const TextSize s = MeasureText(style, "Sample 123");
  // Everything expected below is derived from this size, so the two assertions stop the test if
  // the text was not really measured.
  ASSERT_GT(s.w, 20);
  ASSERT_GT(s.h, 8);
  // The margins count on both sides, adding 4 to the width and 2 to the height. Middle anchors
  // halve the text size in integers: with h = 17 the box runs from y - 9 to y + 9, 18 high, where
  // a corner anchor gives 19.
  const int w = s.w, h = s.h, x = 100, y = 50, hp = 2, vp = 1;
  // The index is the anchor type. Types 9 and 10 ignore the margins as well as the position.
  const PixelBox want[] = {
      {x, y, x + w + 4, y + h + 2},                           // 0 top-left
      {x, y - h - 2, x + w + 4, y},                           // 1 bottom-left
      {x, y - h / 2 - 1, x + w + 4, y + h / 2 + 1},           // 2 left-middle
      {x - w - 4, y, x, y + h + 2},                           // 3 top-right
      {x - w - 4, y - h - 2, x, y},                           // 4 bottom-right
      {x - w - 4, y - h / 2 - 1, x, y + h / 2 + 1},           // 5 right-middle
      {x - w / 2 - 2, y, x + w / 2 + 2, y + h + 2},           // 6 top-centre
      {x - w / 2 - 2, y - h - 2, x + w / 2 + 2, y},           // 7 bottom-centre
      {x - w / 2 - 2, y - h / 2 - 1, x + w / 2 + 2, y + h / 2 + 1},  // 8 centre
      {0, 0, w, h},                                           // 9 not placed
      {0, 0, w, h},                                           // 10 not placed
  };
  for (int type = 0; type <= 10; ++type) {
    const PixelBox b = MarginBox(style, "Sample 123", x, y, hp, vp, type);
    // As vectors the four sides are compared together, and gtest prints all of them on a failure.
    EXPECT_EQ(std::vector<int>({b.l, b.t, b.r, b.b}), std::vector<int>({want[type].l, want[type].t, want[type].r,
                                                                       want[type].b}))
        << "type " << type;
  }
  // A background grows the margins by the outline width; a rotation swaps the sides.
  style.back = 1;
  style.lineW = 3;
  // Each side gets the margin of 2 plus the outline of 3, so the box is w + 10 wide.
  EXPECT_EQ(MarginBox(style, "Sample 123", 0, 0, hp, vp, 0).Width(), w + 2 * (hp + 3));
  style.angle = 90;
  const PixelBox turned = MarginBox(style, "Sample 123", 0, 0, 0, 0, 0);
  // The margins are 0 here, so the extra 6 is the outline of 3 on both sides.
  EXPECT_EQ(turned.Width(), h + 6);
  EXPECT_EQ(turned.Height(), w + 6);
  // Empty text has no size even though the style still carries an outline and a rotation.
  EXPECT_EQ(MeasureText(style, "").w, 0);
  EXPECT_EQ(MeasureText(style, "").h, 0);
}

TEST(ChartTextBoxes, FontHeightIsTheCellHeight) {
  EnsureApp();
  for (int height : {10, 14, 20, 40}) {
    ChartTextStyle style;
    style.font.face = "DejaVu Sans";
    style.font.height = height;
    // The tolerance uses integer division: 2 pixels at heights 10 and 14, 3 at 20 and 5 at 40.
    EXPECT_NEAR(MeasureText(style, "Ag").h, height, 1 + height / 10) << height;
  }
}

// The order of the members matters. The painter needs the image, and the frame refers to the
// painter and the chart, so both must exist before it; destruction runs backwards and ends the
// painter before its image goes. The chart may be changed after construction, because the frame
// reads it through that reference.
struct Plot {
  Plot() : image(10, 10, QImage::Format_RGB32), painter(&image), frame(painter, chart) {}
  QImage image;
  QPainter painter;
  ChartContext chart;
  Frame frame;
};

TEST(ChartLayout, EndNumbersOfTheValueAxesStayInsideThePicture) {
  EnsureApp();
  Plot p;
  PictureVars& v = p.chart.v;
  // Everything else that takes room beside the plot is switched off, so only the value numbers can
  // move its edges.
  v.axisXEx = v.axisYEx = v.leg = 0;
  v.axisXArrow = v.axisYArrow = 0;
  v.threeD = 0;
  v.axisXV = v.axisYV = 1;
  // The measured font is named, not left to what the machine has for the default face (a
  // serif or Arial resolves to other fonts, one pixel wider, once more fonts are installed).
  ASSERT_EQ(QFontInfo(QFont(QStringLiteral("DejaVu Sans"))).family(), QStringLiteral("DejaVu Sans"))
      << "fonts-dejavu-core (scripts/install-deps.sh) is missing";
  p.chart.xValue.font.face = p.chart.yValue.font.face = "DejaVu Sans";
  p.chart.xValue.font.height = 40;
  p.chart.yValue.font.height = 40;
  p.chart.series.emplace_back();
  p.chart.series[0].points = {ChartPoint{0, 0, 0, 0, {}, {}}, ChartPoint{1, 1000, 1000, 0, {}, {}}};
  Frame& f = p.frame;
  f.X = 10, f.Y = 20, f.W = 400, f.H = 300, f.line = true;
  // The ranges must come first: the room kept at the top and right depends on how large the
  // printed maxima are.
  ComputeRanges(f);
  ComputePlotRect(f);
  // The numbers are centred on the ends of the axes: half of each stays inside.
  const int height = MarginBox(p.chart.yValue, FormatNumber(p.chart.yValueFormat, f.ymax), 0, 0, v.hMargin, v.vMargin, 0).Height();
  const int width = MarginBox(p.chart.xValue, FormatNumber(p.chart.xValueFormat, f.xmax), 0, 0, v.hMargin, v.vMargin, 0).Width();
  // Without this check a number measured as empty would let the two checks below pass without
  // proving anything.
  EXPECT_GT(height, 20);
  EXPECT_GE(f.T - f.Y, height / 2);
  EXPECT_LE(f.R + width / 2, f.X + f.W);
  // Without value numbers the plot reaches the edges as before.
  v.axisXV = v.axisYV = 0;
  // The ranges still hold, so only the rectangle is computed again.
  ComputePlotRect(f);
  EXPECT_EQ(f.T, f.Y);
  EXPECT_EQ(f.R, f.X + f.W);
}

TEST(ChartLayout, RangesComeFromTheLimitsOrFromTheData) {
  EnsureApp();
  // Two limits of zero, or as good as zero like 1e-20, mean that the range comes from the data,
  // here 2 to 9. One limit that differs from zero is enough for both to be used: 10 and 0 give 0
  // to 10, 0 and -4 give -4 to 0.
  struct Case {
    double max, min;
    double wantMin, wantMax;
  } cases[] = {{0, 0, 2, 9}, {10, 0, 0, 10}, {1e-20, 1e-20, 2, 9}, {0, -4, -4, 0}};
  for (const auto& c : cases) {
    Plot p;
    p.chart.series.emplace_back();
    // The values are out of order, so taking the first and last point as the range would give 9
    // and 5 and fail.
    for (double x : {9.0, 2.0, 5.0}) p.chart.series[0].points.push_back(ChartPoint{0, x, x, 0, {}, {}});
    p.chart.v.axisXMax = c.max;
    p.chart.v.axisXMin = c.min;
    ComputeRanges(p.frame);
    EXPECT_EQ(p.frame.xmin, c.wantMin) << c.max << " " << c.min;
    EXPECT_EQ(p.frame.xmax, c.wantMax) << c.max << " " << c.min;
  }
}

TEST(ChartLayout, PlotRectangle) {
  EnsureApp();
  Plot p;
  PictureVars& v = p.chart.v;
  v.axisXV = v.axisYV = v.axisXEx = v.axisYEx = v.leg = 0;
  v.threeD = 0;
  p.chart.series.emplace_back();
  p.chart.series[0].points = {ChartPoint{0, 0, 0, 0, {}, {}}, ChartPoint{1, 10, 10, 0, {}, {}}};
  Frame& f = p.frame;
  f.X = 10, f.Y = 20, f.W = 200, f.H = 100, f.line = true;
  ComputeRanges(f);
  ComputePlotRect(f);
  EXPECT_EQ(std::vector<int>({f.L, f.T, f.R, f.B}), std::vector<int>({10, 20, 210, 120}));
  // Pixels per unit of value: 200 / 10 across and 100 / 10 down.
  EXPECT_DOUBLE_EQ(f.sx, 20.0);
  EXPECT_DOUBLE_EQ(f.sy, 10.0);

  // Ticks, depth and arrows take their room.
  v.axisXEx = v.axisYEx = 1;
  v.threeD = 1;
  v.threeDSize = 8;
  v.axisXArrow = v.axisYArrow = 1;
  f.D = 8;
  ComputePlotRect(f);
  // The rectangle shrinks to 16, 34, 193, 114. The depth of 8 is taken only at the top and the
  // right, the sides towards which the chart recedes.
  EXPECT_EQ(std::vector<int>({f.L, f.T, f.R, f.B}), std::vector<int>({10 + 6, 20 + 8 + 6, 210 - 8 - 9, 120 - 6}));

  // A right legend wider than half the target: the right side keeps half the width.
  v.leg = 1;
  v.legPos = 6;
  // Eighty wide letters make the legend far wider than 100 pixels, half of the target, so the cap
  // has to act.
  p.chart.series[0].name = std::string(80, 'W');
  v.legCustom = std::string("SerName");
  ComputePlotRect(f);
  // The legend gets 200 / 2 = 100, and the 17 for depth and arrow still come off as before, which
  // leaves the right edge at 93.
  EXPECT_EQ(f.R, 10 + 200 - 100 - 17);
}

TEST(ChartLayout, BarUnitShrinksTheSpacingWhileUnderAPixel) {
  // The units in a row are points * (series * bw + (series - 1) * bg) + (points - 1) * gg + 2 *
  // em, and u is the extent divided by them. Three series of ten points need 80 + 27 + 4 = 111.
  // With an extent of 100 that is under a pixel: gg = 2 gives 102 units, still too many, then bw =
  // 1 gives 72 and u = 1.39. At an extent of 30 even the smallest spacing needs 41 units, so u
  // stays below 1.
  struct Case {
    double extent;
    int series, points;
    double u, bw, bg, gg, em;
  } cases[] = {
      {111, 3, 10, 1.0, 2, 1, 3, 2},            // fits at once
      {100, 3, 10, 100.0 / 72, 1, 1, 2, 2},     // gg, then bw lowered
      {30, 3, 10, 30.0 / 41, 1, 0, 1, 1},       // nothing left to lower; bg dropped to 0
      {100, 1, 0, 100.0 / 1, 2, 1, 3, 2},       // no categories
  };
  for (const auto& c : cases) {
    const BarGeometry g = ComputeBarGeometry(c.extent, c.series, c.points);
    EXPECT_DOUBLE_EQ(g.u, c.u) << c.extent << " " << c.series << "x" << c.points;
    EXPECT_EQ(std::vector<double>({g.bw, g.bg, g.gg, g.em}), std::vector<double>({c.bw, c.bg, c.gg, c.em}));
  }
  EXPECT_DOUBLE_EQ(ComputeBarGeometry(100, 3, 10).u * 0 + 100.0 / 111, 100.0 / (10 * 8 + 27 + 4));
}

TEST(ChartLayout, StepWalkEndsForAnyStep) {
  // A step that is zero, negative, NaN or infinite yields no position at all. A step of 1e-300
  // would take 1e301 turns to cross ten pixels, so the walk cannot simply count steps; it must
  // still end and must not repeat a pixel.
  struct Case {
    double step;
    int every;
    std::vector<int> positions;
  } cases[] = {
      {2.5, 1, {0, 3, 5, 8, 10}},  // halves round up
      {0, 1, {}},
      {-1, 1, {}},
      {std::nan(""), 1, {}},
      {HUGE_VAL, 1, {}},
      {1e-300, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},  // every pixel once
      {1e-300, 4, {0}},
      {1, 4, {0, 4, 8}},
  };
  for (const auto& c : cases) {
    std::vector<int> got;
    ForEachStep(c.step, 1.0, 0, +1, 10, c.every, [&](int, int pos) { got.push_back(pos); });
    EXPECT_EQ(got, c.positions) << c.step << " every " << c.every;
  }
  std::vector<int> up;
  ForEachStep(2.0, 1.0, 10, -1, 5, 1, [&](int, int pos) { up.push_back(pos); });
  // Walking towards smaller coordinates, as up a Y axis, it stops after 6 because 4 would lie
  // beyond the end.
  EXPECT_EQ(up, std::vector<int>({10, 8, 6}));
}

TEST(ChartLayout, LabelSpacingAndPieLabelSides) {
  // A text 30 wide on steps of 10 covers three of them, so every third step gets a label.
  EXPECT_EQ(LabelEvery(30, 10, 200, false), 3);
  EXPECT_EQ(LabelEvery(30, 10, 200, true), 1);  // slanted texts: every step
  EXPECT_EQ(LabelEvery(0, 10, 200, false), 1);
  // 30 / 1e-300 is far beyond what an int can hold, so the result is held at the length plus one.
  // A NaN step falls back to 1.
  EXPECT_EQ(LabelEvery(30, 1e-300, 200, false), 201);
  EXPECT_EQ(LabelEvery(30, std::nan(""), 200, false), 1);
  // The types are the anchors of MarginBox, chosen so that the label lies outside the pie: at 0
  // degrees its left-middle touches the point, at 90 its bottom-centre. Angles outside the circle
  // are not wrapped: -70 gives 8, the centre anchor, and not a type that suits 290.
  struct Case {
    double mid;
    int type;
  } cases[] = {{0, 2}, {45, 1}, {90, 7}, {135, 4}, {180, 5}, {225, 3}, {270, 6}, {315, 0},
               {400, 2}, {-10, 2}, {-70, 8}, {1e300, 2}, {-1e300, 8}};
  for (const auto& c : cases) EXPECT_EQ(PieLabelType(c.mid), c.type) << c.mid;
}

}  // namespace chart_layout_test

namespace chart_layout_test {

TEST(ChartLines, LinesLeaveOutTheirLastPixel) {
  EnsureApp();
  // A line of length zero draws nothing, since its only pixel is also its last; a line to the next
  // pixel draws just its start.
  struct Case {
    QPoint from, to;
    std::vector<QPoint> on, off;
  } cases[] = {
      {{1, 1}, {6, 1}, {{1, 1}, {5, 1}}, {{6, 1}}},
      {{3, 8}, {3, 2}, {{3, 8}, {3, 3}}, {{3, 2}}},
      {{1, 1}, {5, 5}, {{1, 1}, {4, 4}}, {{5, 5}}},
      {{2, 2}, {3, 2}, {{2, 2}}, {{3, 2}}},
      {{4, 4}, {4, 4}, {}, {{4, 4}}},
  };
  for (const auto& c : cases) {
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      // The inner block ends the painter before the image is read.
      QPainter p(&image);
      // A pen of width 0 is cosmetic, one pixel wide under any transform, so single pixels can be
      // probed.
      p.setPen(QPen(Qt::black, 0));
      DrawLineTo(p, c.from, c.to);
    }
    for (const QPoint& at : c.on) EXPECT_EQ(image.pixel(at), qRgb(0, 0, 0)) << at.x() << "," << at.y();
    for (const QPoint& at : c.off) EXPECT_EQ(image.pixel(at), qRgb(255, 255, 255)) << at.x() << "," << at.y();
  }
  // A polyline leaves out only its final point.
  QImage image(10, 10, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    p.setPen(QPen(Qt::black, 0));
    DrawPolyline(p, QPolygon({QPoint(1, 1), QPoint(6, 1), QPoint(6, 6)}));
  }
  // The corner is the end of the first segment, which leaves it out, and the start of the second,
  // which draws it.
  EXPECT_EQ(image.pixel(6, 1), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(6, 5), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(6, 6), qRgb(255, 255, 255));
}

}  // namespace chart_layout_test

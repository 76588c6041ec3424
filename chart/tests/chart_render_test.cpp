// Charts rendered into images through QPainter: positions and colours probed where the
// layout fixes them, and a picture of each kind saved for people to look at.
#include <gtest/gtest.h>

#include <QProcess>

#include <cmath>
#include <string>

#include "chart_test_util.h"

namespace chart_render_test {

using namespace chart_test;

constexpr int32_t kRed = 255, kGreen = 65280, kBlue = 16711680, kYellow = 65535, kCyan = 16776960;

int32_t Darker(int32_t c) {
  int32_t out = 0;
  for (int s = 0; s < 24; s += 8) out |= std::max(((c >> s) & 0xFF) - 48, 0) << s;
  return out;
}
int32_t Lighter(int32_t c) {
  int32_t out = 0;
  for (int s = 0; s < 24; s += 8) out |= std::min(((c >> s) & 0xFF) + 48, 255) << s;
  return out;
}

class ChartRender : public ::testing::Test {
 protected:
  void SetUp() override { ResetChart(); }

  // A chart whose plot is the target less the depth: no value texts, ticks, titles or legend.
  static void Bare() {
    for (const char* flag : {"AxisX_V", "AxisY_V", "AxisX_Ex", "AxisY_Ex", "Leg"}) Set(flag, "0");
  }
};

TEST_F(ChartRender, FreshChartDrawsOnlyTheWhiteBackgroundAndReportsNoSeries) {
  QImage image = Canvas(200, 100);
  EXPECT_EQ(Render(image, 0, 0, 200, 100), 210);
  EXPECT_EQ(CountPixels(image, qRgb(255, 255, 255)), 200 * 100);
  SavePicture(image, "chart_empty");
}

TEST_F(ChartRender, PlotAreaIsTheTargetWithoutTextsTicksArrowsLegendOrDepth) {
  Bare();
  Set("3D", "0");
  Set("AxisX", "0");
  Set("AxisY", "0");
  Set("AxisX_G", "0");
  Set("AxisY_G", "0");
  Set("InternalCol", std::to_string(kGreen));
  AddSeries("s", kRed);
  SetSeries(0, "Line_style", "0");
  SetSeries(0, "Line_fill", "0");
  AddPoint(0, 0, 0, "a", kRed);
  AddPoint(0, 10, 10, "b", kRed);
  QImage image = Canvas(240, 120);
  ASSERT_EQ(Render(image, 20, 10, 200, 100), 0);
  EXPECT_EQ(CountPixels(image, Rgb(kGreen), QRect(20, 10, 200, 100)), 200 * 100);
  EXPECT_EQ(CountPixels(image, qRgb(255, 0, 255)), 240 * 120 - 200 * 100);
}

TEST_F(ChartRender, EmptyOrInvertedAxisRangesReport211AfterTheBackgrounds) {
  struct Case {
    const char* what;
    const char* yMax;
    const char* yMin;
    int points;
  } cases[] = {
      {"max equal to min", "5", "5", 2},
      {"max below min", "1", "9", 2},
      {"one point, no limits", "1E-20", "1E-20", 1},
  };
  for (const auto& c : cases) {
    ResetChart();
    Set("InternalCol", std::to_string(kGreen));
    Set("ExternalCol", std::to_string(kBlue));
    Set("AxisY_Max", c.yMax);
    Set("AxisY_Min", c.yMin);
    AddSeries("s", kRed);
    for (int i = 0; i < c.points; ++i) AddPoint(0, i, 3, "p", kRed);
    QImage image = Canvas(200, 100);
    EXPECT_EQ(Render(image, 0, 0, 200, 100), 211) << c.what;
    EXPECT_EQ(image.pixel(0, 0), Rgb(kBlue)) << c.what;
    EXPECT_GT(CountPixels(image, Rgb(kGreen)), 0) << c.what;
    EXPECT_EQ(CountPixels(image, Rgb(kRed)), 0) << c.what;
  }
}

TEST_F(ChartRender, BottomMarginIsCappedAtHalfTheHeight) {
  Bare();
  Set("3D", "0");
  Set("AxisX_Ex", "1");
  Set("AxisX_Col", std::to_string(kRed));
  Set("AxisX_L", "Tall title");
  Set("AxisX_LFont", "Name*DejaVu Sans*Size*150");
  AddSeries("s", kBlue);
  AddPoint(0, 0, 0, "a", kBlue);
  AddPoint(0, 10, 10, "b", kBlue);
  QImage image = Canvas(300, 200);
  ASSERT_EQ(Render(image, 0, 0, 300, 200), 0);
  SavePicture(image, "chart_tall_title");
  const int B = 200 - 200 / 2 - 6;  // half the height, less the tick length
  EXPECT_EQ(image.pixel(150, B), Rgb(kRed));
  EXPECT_NE(image.pixel(150, B - 1), Rgb(kRed));
}

// Numbers and category names beside the axes keep their margins inside the chart: rendered
// into a larger picture, no text pixel falls outside the target, whether the texts stand
// upright, lie slanted or name the categories of bars.
TEST_F(ChartRender, AxisTextsStayInsideTheTarget) {
  struct Case {
    const char* name;
    const char* type;
    const char* orient;
    const char* xAngle;
    const char* yAngle;
  } cases[] = {
      {"line_upright", "line", "0", "0", "0"},    {"line_slanted", "line", "0", "45", "45"},
      {"line_y_turned", "line", "0", "0", "90"},  {"bar_slanted", "bar", "0", "45", "0"},
      {"hbar_upright", "bar", "1", "0", "0"},
  };
  const QRect target(30, 30, 300, 200);
  for (const Case& k : cases) {
    ResetChart();
    Set("Type", k.type);
    Set("Bar_orient", k.orient);
    Set("3D", "0");
    Set("Leg", "0");
    Set("ExternalBack", "0");
    Set("InternalBack", "0");
    Set("HMARGIN", "6");
    Set("VMARGIN", "6");
    Set("AxisX_Step", "250");
    Set("AxisY_Step", "250");
    Set("AxisX_VAngle", k.xAngle);
    Set("AxisY_VAngle", k.yAngle);
    Set("AxisX_VCol", std::to_string(kBlue));
    Set("AxisY_VCol", std::to_string(kBlue));
    Set("AxisX_VCustom", "DataName");
    Set("AxisY_VCustom", "DataName");
    AddSeries("s", kRed);
    SetSeries(0, "Line_fill", "0");
    AddPoint(0, 0, 0, "First", kRed);
    AddPoint(0, 1000, 1000, "Last", kRed);
    QImage image = Canvas(360, 260, qRgb(255, 255, 255));
    ASSERT_EQ(Render(image, target.x(), target.y(), target.width(), target.height()), 0) << k.name;
    SavePicture(image, std::string("chart_axis_texts_") + k.name);
    int inside = 0, outside = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c(image.pixel(x, y));
        if (c.blue() < 128 || c.red() > 200) continue;  // not a (smoothed) text pixel
        ++(target.contains(x, y) ? inside : outside);
      }
    EXPECT_GT(inside, 0) << k.name;
    EXPECT_EQ(outside, 0) << k.name;
  }
}

TEST_F(ChartRender, GridTicksAndValueTextsNeedAStep) {
  for (const char* step : {"2", "-2", "1E-300", "1E300"}) {
    ResetChart();
    Set("3D", "0");
    Set("Leg", "0");
    Set("AxisX_GCol", std::to_string(kCyan));
    Set("AxisX_Step", step);
    AddSeries("s", kBlue);
    SetSeries(0, "Line_fill", "0");
    AddPoint(0, 0, 0, "a", kBlue);
    AddPoint(0, 10, 10, "b", kBlue);
    QImage image = Canvas(300, 200);
    ASSERT_EQ(Render(image, 0, 0, 300, 200), 0) << step;
    const int grid = CountPixels(image, Rgb(kCyan));
    const std::string s = step;
    if (s == "2")
      EXPECT_GT(grid, 5 * 100) << step;  // six vertical lines over the plot height
    else if (s == "1E-300")
      EXPECT_GT(grid, 200 * 100) << step;  // closer than a pixel: every column, and the render ends
    else if (s == "1E300")
      EXPECT_LT(grid, 200) << step;  // one line at the minimum, under the Y axis
    else
      EXPECT_EQ(grid, 0) << step;  // a negative step never reaches the end of the axis
  }
}

TEST_F(ChartRender, ValueTextsCloserThanTheirWidthAreThinnedUnlessSlanted) {
  int darkUpright = 0;
  for (const int angle : {0, 45}) {
    ResetChart();
    Set("3D", "0");
    Set("Leg", "0");
    Set("AxisY_V", "0");
    Set("AxisX_Step", "1");
    Set("AxisX_VAngle", std::to_string(angle));
    Set("AxisX_VFormat", "DecLen*0");
    AddSeries("s", kRed);
    SetSeries(0, "Line_fill", "0");
    AddPoint(0, 0, 0, "a", kRed);
    AddPoint(0, 100, 10, "b", kRed);
    QImage image = Canvas(300, 200);
    ASSERT_EQ(Render(image, 0, 0, 300, 200), 0);
    SavePicture(image, "chart_value_texts_" + std::to_string(angle));
    // The band of value texts: the rows under the tick marks.
    int axis = 0, longest = 0;
    for (int y = 100; y < 200; ++y) {
      const int n = CountPixels(image, qRgb(0, 0, 0), QRect(0, y, 300, 1));
      if (n > longest) longest = n, axis = y;
    }
    const int bandTop = axis + 7;  // below the tick marks
    int groups = 0, dark = 0;
    bool inGroup = false;
    for (int x = 0; x < 300; ++x) {
      bool any = false;
      for (int y = bandTop; y < 200; ++y)
        if (qGray(image.pixel(x, y)) < 160) any = true, ++dark;
      if (any && !inGroup) ++groups;
      inGroup = any;
    }
    if (angle == 0) {
      darkUpright = dark;
      EXPECT_GE(groups, 3);  // every n-th step, each text standing apart
      EXPECT_LE(groups, 30);
    } else {
      EXPECT_GT(dark, 3 * darkUpright);  // all 101 steps labelled
    }
  }
}

TEST_F(ChartRender, LabelsWithEachSeriesComeOnlyWithTheDepthDrawing) {
  struct Case {
    const char* threeD;
    const char* style;
    bool labels;
  } cases[] = {{"0", "1", false}, {"1", "2", false}, {"1", "1", true}};
  for (const auto& c : cases) {
    ResetChart();
    Bare();
    Set("3D", c.threeD);
    Set("3D_Size", "10");
    Set("LabD", "1");
    Set("LabD_3D", "2");
    Set("LabD_BackCol", std::to_string(kCyan));
    Set("LabD_Custom", "ValY");
    Set("AxisY_Max", "10");
    AddSeries("s", kRed);
    SetSeries(0, "Line_style", c.style);
    SetSeries(0, "Line_fill", "0");
    AddPoint(0, 0, 3, "a", kRed);
    AddPoint(0, 10, 6, "b", kRed);
    AddPoint(0, 5, 4, "c", kRed);
    QImage image = Canvas(300, 200);
    ASSERT_EQ(Render(image, 0, 0, 300, 200), 0);
    EXPECT_EQ(CountPixels(image, Rgb(kCyan)) > 0, c.labels) << "3D " << c.threeD << " style " << c.style;
  }
}

TEST(ChartFresh, StepsNeverSetDrawNoGridTicksOrValueTexts) {
  EnsureApp();
  char step[32] = "";
  XqgPicGetVar("AxisX_Step", step);
  if (std::string(step) != "0.000000") {
    // A step once set cannot be set back to 0 through text, and the chart lives as long as
    // the process: an earlier test of this run has set one, so a fresh process draws it.
    QProcess fresh;
    fresh.setProcessChannelMode(QProcess::MergedChannels);
    fresh.start(QStringLiteral("/proc/self/exe"),
                {QStringLiteral("--gtest_filter=ChartFresh.StepsNeverSetDrawNoGridTicksOrValueTexts")});
    ASSERT_TRUE(fresh.waitForFinished(-1));
    const QByteArray output = fresh.readAll();
    EXPECT_EQ(fresh.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    return;
  }
  XqgPicSetVar("3D", "0");
  XqgPicSetVar("Leg", "0");
  XqgPicSetVar("AxisX_GCol", std::to_string(kCyan).c_str());
  XqgPicSetVar("AxisY_GCol", std::to_string(kCyan).c_str());
  XqgPicClear();
  AddSeries("s", kRed);
  SetSeries(0, "Line_fill", "0");
  AddPoint(0, 0, 0, "a", kRed);
  AddPoint(0, 10, 10, "b", kRed);
  QImage image = Canvas(300, 200);
  ASSERT_EQ(Render(image, 0, 0, 300, 200), 0);
  EXPECT_EQ(CountPixels(image, Rgb(kCyan)), 0);
  // Below the X axis nothing but the background: no ticks, no value texts.
  int axis = 0, longest = 0;
  for (int y = 100; y < 200; ++y) {
    const int n = CountPixels(image, qRgb(0, 0, 0), QRect(20, y, 280, 1));
    if (n > longest) longest = n, axis = y;
  }
  EXPECT_EQ(CountPixels(image, qRgb(255, 255, 255), QRect(20, axis + 1, 280, 199 - axis)), 280 * (199 - axis));
}

TEST_F(ChartRender, BarSeriesOfDifferentLengthsShowTheMessageAndStopTheBars) {
  static int calls = 0;
  static std::string text, caption;
  XqgSetMessageCallback([](const char* t, const char* c) {
    ++calls;
    text = t;
    caption = c;
  });
  Set("Type", "bar");
  Set("Leg", "0");
  Set("3D", "0");
  Set("AxisY_Max", "10");
  AddSeries("three", kRed);
  AddSeries("four", kBlue);
  for (int16_t s = 0; s < 2; ++s) {
    SetSeries(s, "UseDataColor", "0");
    for (int i = 0; i < 3 + s; ++i) AddPoint(s, i, 5, "c", s ? kBlue : kRed);
  }
  QImage image = Canvas(300, 200);
  EXPECT_EQ(Render(image, 0, 0, 300, 200), 0);
  XqgSetMessageCallback(nullptr);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(text, "Разное количество данных в сериях.");
  EXPECT_EQ(caption, "Ошибка");
  EXPECT_GT(CountPixels(image, Rgb(kRed)), 0);  // the first bar
  EXPECT_EQ(CountPixels(image, Rgb(kBlue)), 0);
  SavePicture(image, "chart_bar_unequal");
}

TEST_F(ChartRender, MessageReceiverMayReplaceTheChart) {
  // A receiver that shows a box lets events run; a repaint may clear and refill the chart.
  static int calls = 0;
  calls = 0;
  XqgSetMessageCallback([](const char*, const char*) {
    ++calls;
    XqgPicClear();
    int32_t x = 0, w = 50;
    XqgPicRender(nullptr, &x, &x, &w, &w);
  });
  Set("Type", "bar");
  Set("AxisY_Max", "10");
  Set("LabD", "1");
  Set("LabD_3D", "3");
  AddSeries("three", kRed);
  AddSeries("four", kBlue);
  for (int16_t s = 0; s < 2; ++s)
    for (int i = 0; i < 3 + s; ++i) AddPoint(s, i, 5, "c", kRed);
  QImage image = Canvas(300, 200);
  EXPECT_EQ(Render(image, 0, 0, 300, 200), 0);
  XqgSetMessageCallback(nullptr);
  EXPECT_EQ(calls, 2);  // once for the bars, once for their labels
  int16_t s0 = 0;
  char buf[8];
  EXPECT_EQ(XqgSerGetVar(&s0, "Name", buf), 600);
}

// The axis of the categories places its bars by the bar geometry, not by its range: one
// category, whose range is empty when the limits come from the data, still gets its bar.
TEST_F(ChartRender, ABarChartOfOneCategoryDrawsItsBar) {
  struct Case {
    const char* orient;
    const char* valueMax;  // the value axis: Y of vertical bars, X of horizontal ones
  } cases[] = {{"0", "AxisY_Max"}, {"1", "AxisX_Max"}};
  for (const Case& k : cases) {
    ResetChart();
    Set("Type", "bar");
    Bare();
    Set("3D", "0");
    Set("Bar_orient", k.orient);
    Set(k.valueMax, "10");
    AddSeries("s", kRed);
    SetSeries(0, "UseDataColor", "0");
    AddPoint(0, 0, 5, "only", kRed);
    QImage image = Canvas(300, 200);
    ASSERT_EQ(Render(image, 0, 0, 300, 200), 0) << "orient " << k.orient;
    SavePicture(image, std::string("chart_bar_one_category_") + k.orient);
    // The bar reaches half the value axis: half the plot's height, or half its width.
    const int bar = CountPixels(image, Rgb(kRed));
    const int along = k.orient[0] == '0' ? CountPixels(image, Rgb(kRed), QRect(0, 100, 300, 100))
                                         : CountPixels(image, Rgb(kRed), QRect(0, 0, 150, 200));
    EXPECT_GT(bar, 1000) << "orient " << k.orient;
    EXPECT_EQ(along, bar) << "orient " << k.orient;
  }
}

TEST_F(ChartRender, BarAboveTheAxisMaximumIsCutAtTheTop) {
  for (const bool threeD : {false, true}) {
    ResetChart();
    Set("Type", "bar");
    Bare();
    Set("AxisX", "0");
    Set("AxisY", "0");
    Set("3D", threeD ? "1" : "0");
    Set("3D_Size", "8");
    Set("AxisY_Max", "10");
    AddSeries("s", kRed);
    SetSeries(0, "UseDataColor", "0");
    AddPoint(0, 0, 20, "over", kRed);
    AddPoint(0, 1, 5, "under", kRed);
    QImage image = Canvas(300, 200);
    ASSERT_EQ(Render(image, 0, 0, 300, 200), 0);
    SavePicture(image, threeD ? "chart_bar_cut_3d" : "chart_bar_cut");
    const int T = threeD ? 8 : 0;  // the depth takes room above the plot
    const int black = CountPixels(image, qRgb(0, 0, 0), QRect(0, 0, 150, T + 1));
    const int blackElsewhere = CountPixels(image, qRgb(0, 0, 0), QRect(150, 0, 150, 200));
    EXPECT_GT(black, threeD ? 30 : 10) << threeD;  // a line across, or the whole top face
    EXPECT_EQ(blackElsewhere, 0) << threeD;
    if (threeD) {
      EXPECT_GT(CountPixels(image, Rgb(Lighter(kRed))), 10);  // the top face of the other bar
    }
  }
}

TEST_F(ChartRender, PieSectorsFollowTheValuesCounterClockwise) {
  for (const bool threeD : {false, true}) {
    ResetChart();
    Set("Type", "pie");
    Set("Leg", "0");
    Set("3D", threeD ? "1" : "0");
    Set("3D_Size", "10");
    AddSeries("pie", 0);
    AddPoint(0, 0, 1, "a", kRed);
    AddPoint(0, 1, 1, "b", kGreen);
    AddPoint(0, 2, 2, "c", kBlue);
    QImage image = Canvas(200, 200);
    ASSERT_EQ(Render(image, 0, 0, 200, 200), 0);
    SavePicture(image, threeD ? "chart_pie_sectors_3d" : "chart_pie_sectors");
    const int D = threeD ? 10 : 0;
    const int h = 200 - D;
    const int ry = static_cast<int>(std::floor(h / 2 - 0.02 * h + 0.5)), rx = 100;
    const int cx = 100, cy = (200 - D) / 2;
    const auto at = [&](double degrees) {
      const double a = degrees * 3.14159265358979 / 180;
      return image.pixel(static_cast<int>(cx + rx / 2 * std::cos(a)), static_cast<int>(cy - ry / 2 * std::sin(a)));
    };
    EXPECT_EQ(at(45), Rgb(kRed));
    EXPECT_EQ(at(135), Rgb(kGreen));
    EXPECT_EQ(at(200), Rgb(kBlue));
    EXPECT_EQ(at(340), Rgb(kBlue));
    // The wall under the third sector spans the whole lower half.
    if (threeD) {
      EXPECT_EQ(image.pixel(cx, cy + ry + D / 2), Rgb(Darker(kBlue)));
      const int rimY = static_cast<int>(std::floor(cy + ry * std::sin(60 * 3.14159265358979 / 180) + 0.5));
      EXPECT_EQ(image.pixel(cx + rx / 2, rimY + D / 2), Rgb(Darker(kBlue)));
      EXPECT_EQ(CountPixels(image, Rgb(Darker(kRed))) + CountPixels(image, Rgb(Darker(kGreen))), 0);
    }
  }
  Set("Pie_Angle", "90");  // the tilt leaves no height
  QImage image = Canvas(200, 200);
  EXPECT_EQ(Render(image, 0, 0, 200, 200), 211);
}

TEST_F(ChartRender, PieWithoutPointsOrWithZeroSumDrawsNoSectors) {
  Set("Type", "pie");
  Set("Leg", "0");
  AddSeries("pie", 0);
  QImage image = Canvas(200, 200);
  EXPECT_EQ(Render(image, 0, 0, 200, 200), 212);
  AddPoint(0, 0, 0, "zero", kRed);
  AddPoint(0, 1, 0, "zero", kBlue);
  Set("LabD", "1");
  Set("LabD_Custom", "ValYPercS");  // a percentage of a zero sum must not crash the labels
  EXPECT_EQ(Render(image, 0, 0, 200, 200), 0);
  EXPECT_EQ(CountPixels(image, Rgb(kRed)) + CountPixels(image, Rgb(kBlue)), 0);
}

TEST_F(ChartRender, LegendAtLeftMiddleIsCentredOnThePlot) {
  Bare();
  Set("3D", "0");
  Set("Leg", "1");
  Set("Leg_Pos", "3");
  Set("Leg_BackCol", std::to_string(kYellow));
  Set("Leg_Custom", "SerName");
  Set("InternalCol", std::to_string(kGreen));
  for (const char* n : {"first", "second"}) AddSeries(n, kRed);
  AddPoint(0, 0, 0, "a", kRed);
  AddPoint(0, 10, 10, "b", kRed);
  QImage image = Canvas(300, 200);
  ASSERT_EQ(Render(image, 0, 0, 300, 200), 0);
  SavePicture(image, "chart_legend_left");
  int top = -1, bottom = -1, right = -1;
  for (int y = 0; y < 200; ++y) {
    if (image.pixel(1, y) != Rgb(kYellow)) continue;
    if (top < 0) top = y;
    bottom = y;
  }
  ASSERT_GE(top, 0);
  for (int x = 0; x < 300; ++x)
    if (image.pixel(x, top + 1) == Rgb(kYellow)) right = x;
  EXPECT_NEAR((top + bottom) / 2.0, 100, 1.0);  // plot top 0, bottom 200
  EXPECT_GT(bottom - top, 20);
  // The plot starts beside the legend: the Y axis on its first column, then the plot fill.
  EXPECT_EQ(image.pixel(right + 1, 100), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(right + 2, 100), Rgb(kGreen));
  EXPECT_LT(right, 150);
}

// A legend larger than its room is fitted into it: its texts are cut and the entries that
// find no room give way to "...". Nothing of it is drawn outside the chart's rectangle, and
// beside the plot it takes at most half of the width.
TEST_F(ChartRender, ALegendTooLargeForItsRoomStaysInsideTheChart) {
  const std::string longName = "A series name far longer than any chart of this size could show";
  struct Case {
    const char* name;
    const char* type;
    int pos;
    int series, points;
    std::string seriesName;
  } cases[] = {
      {"pie_many_points", "pie", 5, 1, 14, "pie"},
      {"pie_bottom_left_many_points", "pie", 4, 1, 14, "pie"},
      {"line_long_names", "line", 5, 2, 3, longName},
      {"line_long_names_left", "line", 3, 2, 3, longName},
      {"bar_long_names_row", "bar", 1, 4, 3, longName},
      {"line_many_series_bottom_right", "line", 7, 12, 3, "Series"},
  };
  const QRect target(100, 80, 300, 200);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetChart();
    Bare();
    Set("Leg", "1");
    Set("3D", "0");
    Set("Type", c.type);
    Set("Leg_Pos", std::to_string(c.pos));
    Set("Leg_BackCol", std::to_string(kYellow));
    Set("Leg_Custom", std::string(c.type) == "pie" ? "DataName" : "SerName");
    Set("InternalCol", std::to_string(kCyan));
    Set("ExternalCol", "16777215");
    for (int s = 0; s < c.series; ++s) {
      AddSeries((c.seriesName + " " + std::to_string(s + 1)).c_str(), kRed);
      for (int i = 0; i < c.points; ++i)
        AddPoint(static_cast<int16_t>(s), i, 1 + i + s, ("Point number " + std::to_string(i + 1)).c_str(), kRed);
    }
    QImage image = Canvas(500, 360);
    ASSERT_EQ(Render(image, target.x(), target.y(), target.width(), target.height()), 0);
    SavePicture(image, std::string("chart_legend_fitted_") + c.name);
    // The axis and the pie's rim may touch the row or column just past the target (the
    // plot's last line is drawn there); a legend that overflows reaches further.
    const QRgb canvas = qRgb(255, 0, 255);
    const QRect band = target.adjusted(-1, -1, 1, 1);
    int outside = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (!band.contains(x, y) && image.pixel(x, y) != canvas) ++outside;
    EXPECT_EQ(outside, 0) << "drawn outside the chart";
    // The legend's box: every yellow pixel.
    QRect legend;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) == Rgb(kYellow)) legend |= QRect(x, y, 1, 1);
    ASSERT_FALSE(legend.isEmpty());
    EXPECT_TRUE(target.contains(legend));
    if (c.pos >= 2) {
      EXPECT_LE(legend.width(), target.width() / 2);
    }
    // Nothing but the legend's box and texts to the right of a right legend's left edge.
    if (c.pos >= 5) {
      const QRect right(legend.left(), target.top(), target.right() - legend.left() + 1, target.height());
      EXPECT_EQ(CountPixels(image, Rgb(kCyan), right), 0) << "the plot runs under the legend";
    }
  }
}

TEST_F(ChartRender, PieLegendTakesItsPlaceInTheTargetAndTheSectorsKeepClear) {
  struct Case {
    int pos;
    bool left, right, top, bottom, hCentre, vCentre;
  } cases[] = {
      {0, false, false, true, false, true, false},  {1, false, false, false, true, true, false},
      {2, true, false, true, false, false, false},  {3, true, false, false, false, false, true},
      {4, true, false, false, true, false, false},  {5, false, true, true, false, false, false},
      {6, false, true, false, false, false, true},  {7, false, true, false, true, false, false},
  };
  for (const auto& c : cases) {
    ResetChart();
    Set("Type", "pie");
    Set("3D", "0");
    Set("Leg_Pos", std::to_string(c.pos));
    Set("Leg_BackCol", std::to_string(kYellow));
    Set("Leg_Custom", "DataName");
    Set("InternalCol", std::to_string(kCyan));
    AddSeries("pie", 0);
    AddPoint(0, 0, 1, "one", kRed);
    AddPoint(0, 1, 2, "two", kRed);
    QImage image = Canvas(300, 200);
    ASSERT_EQ(Render(image, 0, 0, 300, 200), 0) << c.pos;
    SavePicture(image, "chart_pie_legend_" + std::to_string(c.pos));
    QRect legend;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 300; ++x)
        if (image.pixel(x, y) == Rgb(kYellow)) legend |= QRect(x, y, 1, 1);
    ASSERT_FALSE(legend.isNull()) << c.pos;
    EXPECT_TRUE(!c.left || legend.left() == 0) << c.pos;
    EXPECT_TRUE(!c.right || legend.right() == 299) << c.pos;
    EXPECT_TRUE(!c.top || legend.top() == 0) << c.pos;
    EXPECT_TRUE(!c.bottom || legend.bottom() == 199) << c.pos;
    EXPECT_TRUE(!c.hCentre || std::abs(legend.center().x() - 150) <= 1) << c.pos;
    EXPECT_TRUE(!c.vCentre || std::abs(legend.center().y() - 100) <= 1) << c.pos;
    // The pie's area (its background) leaves the legend's side free.
    EXPECT_EQ(CountPixels(image, Rgb(kRed), legend), 0) << c.pos;
    EXPECT_EQ(CountPixels(image, Rgb(kCyan), legend), 0) << c.pos;
  }
}

TEST_F(ChartRender, DataLabelsStayInsideThePlot) {
  Bare();
  Set("3D", "0");
  Set("LabD", "1");
  Set("LabD_Line", "0");
  Set("LabD_BackCol", std::to_string(kCyan));
  Set("LabD_Custom", "ValY");
  Set("Format_ValY", "DecLen*0");
  AddSeries("s", kRed);
  SetSeries(0, "Line_fill", "0");
  AddPoint(0, 0, 0, "a", kRed);
  AddPoint(0, 10, 10, "b", kRed);
  QImage image = Canvas(300, 200);
  ASSERT_EQ(Render(image, 0, 0, 300, 200), 0);
  SavePicture(image, "chart_line_labels");
  // The last point is the top-right corner: its label goes left of it and below it.
  // The first point is the bottom-left corner: its label goes right of it and above it.
  const int inTopRight = CountPixels(image, Rgb(kCyan), QRect(150, 0, 150, 100));
  const int inBottomLeft = CountPixels(image, Rgb(kCyan), QRect(0, 100, 150, 100));
  EXPECT_GT(inTopRight, 20);
  EXPECT_GT(inBottomLeft, 20);
  EXPECT_EQ(inTopRight + inBottomLeft, CountPixels(image, Rgb(kCyan)));
  EXPECT_EQ(CountPixels(image, Rgb(kCyan), QRect(0, 0, 300, 5)), 0);  // the top label went below
}

TEST_F(ChartRender, ThreeDLineDrawsSolidSeriesAsRibbonsAndOthersOnTheBackWall) {
  Bare();
  Set("3D_Size", "10");
  Set("AxisY_Max", "10");
  AddSeries("back", kRed);
  AddSeries("front", kGreen);
  AddSeries("dashed", kBlue);
  const double ys[] = {3, 6, 8};
  for (int16_t s = 0; s < 3; ++s) {
    SetSeries(s, "UseDataColor", "0");
    SetSeries(s, "Line_fill", "0");
    AddPoint(s, 0, ys[s], "a", 0);
    AddPoint(s, 10, ys[s], "b", 0);
  }
  SetSeries(2, "Line_style", "2");
  QImage image = Canvas(300, 200);
  ASSERT_EQ(Render(image, 0, 0, 300, 200), 0);
  SavePicture(image, "chart_line_ribbons");
  const int L = 0, B = 200, T = 10, R = 290;
  const double sy = (B - T) / 10.0;
  const auto row = [&](double y) { return static_cast<int>(std::floor(B - y * sy + 0.5)); };
  // Two solid series share the depth of 10: each ribbon 5 deep, the first one behind.
  EXPECT_EQ(image.pixel(L + 100 + 5, row(3) - 5 - 2), Rgb(Lighter(kRed)));
  EXPECT_EQ(image.pixel(L + 100, row(6) - 2), Rgb(Lighter(kGreen)));
  EXPECT_NE(image.pixel(L + 100, row(3) - 2), Rgb(Lighter(kRed)));
  // The dashed series lies flat on the back wall.
  EXPECT_GT(CountPixels(image, Rgb(kBlue), QRect(L, row(8) - 10, R - L, 1)), 40);
  EXPECT_EQ(CountPixels(image, Rgb(kBlue), QRect(L, row(8), R - L, 1)), 0);
}

TEST_F(ChartRender, ManySolidSeriesShareTheDepthInLayers) {
  Bare();
  Set("3D_Size", "2");
  Set("AxisY_Max", "10");
  const int32_t colours[] = {kRed, kGreen, kBlue};
  const double ys[] = {2, 5, 8};
  for (int16_t s = 0; s < 3; ++s) {
    AddSeries("s", colours[s]);
    SetSeries(s, "UseDataColor", "0");
    SetSeries(s, "Line_fill", "0");
    AddPoint(s, 0, ys[s], "a", 0);
    AddPoint(s, 10, ys[s], "b", 0);
  }
  QImage image = Canvas(300, 200);
  ASSERT_EQ(Render(image, 0, 0, 300, 200), 0);
  const int B = 200, T = 2;
  const double sy = (B - T) / 10.0;
  const auto row = [&](double y) { return static_cast<int>(std::floor(B - y * sy + 0.5)); };
  EXPECT_EQ(image.pixel(150, row(2) - 1), Rgb(kRed));  // layer 1: moved by one pixel
  EXPECT_EQ(image.pixel(150, row(5)), Rgb(kGreen));    // layer 0
  EXPECT_EQ(image.pixel(150, row(8)), Rgb(kBlue));
}

TEST_F(ChartRender, MarkersOnAnAxisLimitAreNotDrawn) {
  Bare();
  Set("3D", "0");
  Set("AxisY_Max", "10");
  AddSeries("s", kRed);
  SetSeries(0, "Line_style", "0");
  SetSeries(0, "Line_fill", "0");
  SetSeries(0, "Line_Point", "2");
  for (double x : {0.0, 5.0, 10.0}) AddPoint(0, x, 5, "p", kGreen);
  QImage image = Canvas(300, 200);
  ASSERT_EQ(Render(image, 0, 0, 300, 200), 0);
  EXPECT_GT(CountPixels(image, Rgb(kGreen), QRect(140, 90, 20, 20)), 50);
  EXPECT_EQ(CountPixels(image, Rgb(kGreen), QRect(0, 0, 100, 200)), 0);
  EXPECT_EQ(CountPixels(image, Rgb(kGreen), QRect(200, 0, 100, 200)), 0);
}

TEST_F(ChartRender, RenderLeavesThePainterAsFound) {
  AddSeries("s", kRed);
  AddPoint(0, 0, 0, "a", kRed);
  AddPoint(0, 1, 1, "b", kRed);
  QImage image = Canvas(200, 100);
  QPainter painter(&image);
  painter.setPen(QColor(1, 2, 3));
  painter.setBrush(QColor(4, 5, 6));
  painter.translate(3, 4);
  int32_t x = 0, w = 150;
  EXPECT_EQ(XqgPicRender(&painter, &x, &x, &w, &w), 0);
  EXPECT_EQ(painter.pen().color(), QColor(1, 2, 3));
  EXPECT_EQ(painter.brush().color(), QColor(4, 5, 6));
  EXPECT_EQ(painter.transform().dx(), 3);
}

TEST_F(ChartRender, HugeMeasuresAndTargetsStillEndTheRender) {
  AddSeries("s", kRed);
  AddPoint(0, 0, 0, "a", kRed);
  AddPoint(0, 10, 10, "b", kRed);
  Set("LabD", "1");
  for (const char* name : {"3D_Size", "STEP_WIDTH", "HMARGIN", "DATA_MARGIN", "LabD_LineW", "ARROW_HEIGHT"})
    Set(name, "2000000000");
  QImage image = Canvas(200, 100);
  EXPECT_EQ(Render(image, 0, 0, 200, 100), 211);
  char buf[32];
  XqgPicGetVar("STEP_WIDTH", buf);
  EXPECT_STREQ(buf, "2000000000");  // the variables keep what was set
  ResetChart();
  AddSeries("s", kRed);
  AddPoint(0, 0, 0, "a", kRed);
  AddPoint(0, 10, 10, "b", kRed);
  EXPECT_EQ(Render(image, 2000000000, 2000000000, 2000000000, 2000000000), 0);
  EXPECT_EQ(Render(image, 0, 0, -50, -50), 211);
}

TEST_F(ChartRender, SlantedLabelBackgroundsTurnWithTheText) {
  for (const int angle : {45, 90}) {
    ResetChart();
    Bare();
    Set("3D", "0");
    Set("LabD", "1");
    Set("LabD_Line", "0");
    Set("LabD_Angle", std::to_string(angle));
    Set("LabD_BackCol", std::to_string(kYellow));
    Set("LabD_Custom", "A longer label");
    Set("AxisY_Max", "10");
    AddSeries("s", kRed);
    SetSeries(0, "Line_style", "0");
    SetSeries(0, "Line_fill", "0");
    AddPoint(0, 0, 2, "a", kRed);
    AddPoint(0, 10, 2, "b", kRed);
    AddPoint(0, 5, 2, "middle", kRed);
    QImage image = Canvas(300, 200);
    ASSERT_EQ(Render(image, 0, 0, 300, 200), 0);
    SavePicture(image, "chart_label_angle_" + std::to_string(angle));
    QRect box;
    int count = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 100; x < 200; ++x)
        if (image.pixel(x, y) == Rgb(kYellow)) box |= QRect(x, y, 1, 1), ++count;
    ASSERT_FALSE(box.isNull()) << angle;
    const double filled = double(count) / (box.width() * box.height());
    if (angle == 90) {
      EXPECT_GT(filled, 0.6) << "an upright box fills its bounds, less the text";
      EXPECT_GT(box.height(), box.width() * 3);
    } else {
      EXPECT_LT(filled, 0.45) << "a slanted box leaves the corners of its bounds empty";
    }
  }
}

// Slanted texts with backgrounds, a legend in a row below, and texts in another code page.
TEST_F(ChartRender, RotatedTextsAndOtherCodePages) {
  Set("3D", "0");
  Set("AxisX_Step", "1");
  Set("AxisY_Step", "2");
  Set("AxisY_Max", "10");
  Set("AxisX_VAngle", "45");
  Set("AxisX_VFormat", "Start*x = *DecLen*1*DecSymb*.");
  Set("AxisY_VFormat", "DecLen*0*GroupLen*3*GroupSymb*.");
  Set("LabD", "1");
  Set("LabD_Angle", "30");
  Set("LabD_Border", "1");
  Set("LabD_LineCol", std::to_string(kBlue));
  Set("LabD_BackCol", std::to_string(kYellow));
  Set("LabD_Custom", "DataName: ValY");
  Set("Format_ValY", "DecLen*0");
  Set("Leg_Pos", "1");
  Set("Leg_Border", "1");
  Set("Leg_LineW", "2");
  Set("Leg_LineCol", std::to_string(kBlue));
  Set("Leg_Symbol", "1");
  Set("Leg_Custom", "SerName");
  // "Выручка" (takings) in Windows-1251, drawn with a font of character set 204.
  Set("AxisY_L", "\xc2\xfb\xf0\xf3\xf7\xea\xe0");
  Set("AxisY_LFont", "Name*DejaVu Sans*Size*16*Bold*true*Italic*false*Charset*204");
  Set("AxisX_L", "Caf\xe9 \x80");
  AddSeries("Rooms", kRed);
  AddSeries("Suites", kBlue);
  for (int16_t s = 0; s < 2; ++s) {
    SetSeries(s, "Line_fill", "0");
    SetSeries(s, "Line_Point", "1");
    SetSeries(s, "Line_width", "2");
    for (int i = 0; i <= 5; ++i) AddPoint(s, i, 2 + (i * (s + 3)) % 7, s ? "S" : "R", s ? kBlue : kRed);
  }
  QImage image = Canvas(480, 320);
  ASSERT_EQ(Render(image, 0, 0, 480, 320), 0);
  SavePicture(image, "chart_line_rotated");
  // Label boxes are slanted polygons: a yellow row of a box is shorter than the box's extent.
  EXPECT_GT(CountPixels(image, Rgb(kYellow)), 200);
  // The legend sits in a row at the bottom, framed in blue.
  EXPECT_GT(CountPixels(image, Rgb(kBlue), QRect(0, 300, 480, 20)), 100);
}

// One picture of each kind, with most of what can be shown switched on.
TEST_F(ChartRender, Gallery) {
  struct Kind {
    const char* file;
    const char* type;
    bool threeD;
    bool horizontal;
  } kinds[] = {
      {"chart_line", "line", false, false}, {"chart_line_3d", "line", true, false},
      {"chart_bar", "bar", false, false},   {"chart_bar_3d", "bar", true, false},
      {"chart_hbar", "bar", false, true},   {"chart_pie", "pie", false, false},
      {"chart_pie_3d", "pie", true, false},
  };
  const int32_t colours[] = {kRed, 0x2E8B57, 0xCC7722, 0x8040C0};
  const double values[][6] = {{3, 7, 4, 9, 6, 8}, {5, 2, 6, 3, 7, 4}, {1, 4, 2, 5, 3, 6}};
  const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun"};
  for (const auto& k : kinds) {
    ResetChart();
    Set("Type", k.type);
    Set("3D", k.threeD ? "1" : "0");
    Set("3D_Size", "12");
    Set("Bar_orient", k.horizontal ? "1" : "0");
    Set("AxisX_Step", "1");
    Set("AxisY_Step", "2");
    Set("AxisY_Max", "10");
    Set("AxisX_Max", k.horizontal ? "10" : "5");
    Set("AxisX_Arrow", "1");
    Set("AxisY_Arrow", "1");
    Set("AxisX_L", k.horizontal ? "Value" : "Month");
    Set("AxisY_L", k.horizontal ? "Month" : "Value");
    Set("AxisX_VCustom", "DataName");
    Set("AxisY_VCustom", "DataName");
    Set("AxisX_VFormat", "DecLen*0");
    Set("AxisY_VFormat", "DecLen*0");
    Set("Format_ValY", "DecLen*0");
    Set("Format_Perc", "DecLen*1*DecSymb*.");
    Set("Leg_Custom", std::string(k.type) == "pie" ? "DataName" : "SerName");
    Set("Leg_Symbol", "2");
    Set("LabD", "1");
    Set("LabD_Custom", std::string(k.type) == "pie" ? "ValY (ValYPercS%)" : "ValY");
    Set("LabD_3D", std::string(k.type) == "line" ? "3" : "1");
    Set("InternalCol", "15790320");
    Set("Pie_Angle", k.threeD ? "40" : "0");
    Set("Pie_StartAngle", "30");
    Set("DATA_MARGIN", "12");
    const int series = std::string(k.type) == "pie" ? 1 : 3;
    for (int16_t s = 0; s < series; ++s) {
      const std::string name = "Series " + std::to_string(s + 1);
      AddSeries(name.c_str(), colours[s]);
      SetSeries(s, "UseDataColor", "0");
      SetSeries(s, "Line_fill", s == 0 ? "1" : "0");
      SetSeries(s, "Line_Point", std::to_string(s + 1));
      SetSeries(s, "Line_width", "2");
      for (int i = 0; i < 6; ++i) AddPoint(s, i, values[s][i], names[i], series == 1 ? colours[i % 4] + i * 40 : colours[s]);
    }
    QImage image = Canvas(480, 320);
    EXPECT_EQ(Render(image, 0, 0, 480, 320), 0) << k.file;
    SavePicture(image, k.file);
  }
}

}  // namespace chart_render_test

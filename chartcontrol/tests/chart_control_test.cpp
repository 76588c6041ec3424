// The control: settings to the engine, data path, rendering.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "../src/chart_settings.h"
#include "chart_test_support.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/tests/ui_test_support.h"
#include "plotvane/chart_control.h"
#include "plotvane/chart_props.h"

namespace qen::plotvane {
namespace {

using test::PicVar;
using test::PointNum;
using test::PointVar;

// The application object must exist before the control is built.
struct AppFirst {
  AppFirst() { ui::test::app(); }
};

class ChartControl : public ::testing::Test, AppFirst {
 protected:
  void Set(const char* key, const char* value) {
    QString s = ctl.GetProperties();
    PicParSet(s, key, value);
    ctl.SetProperties(s);
  }
  QString Get(const char* key) { return PicParGet(ctl.GetProperties(), key); }
  // What the settings give for one engine variable.
  QString Var(const char* name) {
    for (const auto& [n, v] : ChartVariables(ctl.GetProperties(), ctl.CharsetI()))
      if (n == QLatin1String(name)) return v;
    return "<none>";
  }
  static double PicNum(const char* name) { return std::stod(PicVar(name)); }
  Xq_ChartCtl ctl;
};

TEST_F(ChartControl, DefaultsAndSetProperties) {
  const QString def = ctl.GetProperties();
  // The 71 engine keys, then 29 keys of the data path (limits, autoscale, four series,
  // sixteen pie sectors).
  EXPECT_EQ(def.split(kChartSep).size(), 200);
  EXPECT_TRUE(def.startsWith(QString("type") + kChartSep + "line"));
  EXPECT_EQ(Get("internalcol"), QString::number(200 + 256 * 200 + 65536 * 200));
  ctl.SetProperties("");
  EXPECT_EQ(ctl.GetProperties(), def);
}

TEST_F(ChartControl, ANewChartReadsWell) {
  // Numbers with two decimals after a point, whole labels and series names, coloured
  // series and sectors, axes scaled to the data.
  ctl.WkqSerSetN(2, 3);
  const char* names[] = {"Double room", "Single room", "A suite with a view"};
  for (int i = 0; i < 3; ++i) ctl.WkqValAdd(names[i], QString::number(i), {10.0 * (i + 1), 5.0});
  ctl.WkqDataToDll(-1);
  EXPECT_EQ(PointVar(0, 0, "Name"), "Double room");
  EXPECT_EQ(PointVar(0, 2, "Name"), "A suite with a ...");
  char name[64];
  int32_t size = sizeof name;
  const int16_t first = 0;
  ASSERT_EQ(XqgSerGetVarN(&first, "Name", name, &size), 0);
  EXPECT_STREQ(name, "Series 1");
  EXPECT_NE(Get("ser0_col"), Get("ser1_col"));
  EXPECT_NE(Get("pie_sector_col0"), "0");
  EXPECT_GE(PicNum("AxisY_Max"), 30);  // autoscaled above the largest value
  QImage image(480, 320, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    ctl.Render(&p, 0, 0, 480, 320);
  }
  image.save(ui::test::outputFolder() + "/chartcontrol_defaults.png");
  int32_t code = 0;
  XqgGetLastError(&code);
  EXPECT_EQ(code, 0);
  // A stored chart of older making keeps its lower-case number format; a new one names its
  // keys as the engine reads them.
  EXPECT_TRUE(Get("axisy_vformat").contains("DecLen*2*DecSymb*."));
  EXPECT_EQ(Get("axisx_vcustom"), "DataName");  // bars are named by their categories
}

TEST_F(ChartControl, GetRightScaleTable) {
  struct Case {
    double b, max, step;
  } cases[] = {{37, 50, 5}, {10, 12.5, 1.25}, {0.3, 0.5, 0.05}, {0, 1, 0.1}, {100, 125, 12.5}, {1, 1.25, 0.125}};
  for (const Case& c : cases) {
    std::array<double, 3> out{};
    Xq_ChartCtl::GetRightScale(0, c.b, out);
    EXPECT_DOUBLE_EQ(out[0], 0);
    EXPECT_DOUBLE_EQ(out[1], c.max) << c.b;
    EXPECT_DOUBLE_EQ(out[2], c.step) << c.b;
  }
  std::array<double, 3> out{};
  try {
    Xq_ChartCtl::GetRightScale(0, -1, out);
    FAIL();
  } catch (const ChartError& e) {
    EXPECT_EQ(e.number(), 5);
  }
}

TEST_F(ChartControl, SettingsReachTheEngineAdjusted) {
  Set("axisx_autoscale", "0");
  Set("axisy_autoscale", "0");
  Set("type", "bar");
  Set("bar_orient", "1");
  Set("axisx_max", "50");
  Set("axisx_vangle", "30");
  ctl.WkqSerSetN(1, 1);
  ctl.WkqDataToDll(-1);
  EXPECT_EQ(Var("axisy_max"), "50");
  EXPECT_EQ(Var("axisx_max"), "10");
  EXPECT_EQ(Var("axisy_vangle"), "60");
  EXPECT_EQ(PicNum("AxisY_Max"), 50);  // and the engine took them
  EXPECT_EQ(PicNum("AxisY_VAngle"), 60);

  Set("bar_orient", "0");
  Set("axisy_min", "0");
  Set("axisy_max", "10");
  for (auto [step, want] : {std::pair{"0.05", "20"}, {"0", "20"}, {"1", "1"}}) {
    Set("axisy_step", step);
    ctl.WkqDataToDll(-1);
    EXPECT_EQ(Var("axisy_step"), want) << step;
    EXPECT_EQ(PicNum("AxisY_Step"), std::stod(want));
  }
  EXPECT_EQ(Var("axisy_min"), "1E-20");
  // Labels go with the ribbons of a chart in depth, after the series of a flat one.
  EXPECT_EQ(Var("LabD_3D"), "3");
  Set("3d", "1");
  EXPECT_EQ(Var("LabD_3D"), "2");
  Set("3d_size", "0");
  EXPECT_EQ(Var("LabD_3D"), "3");
  EXPECT_EQ(Var("DATA_MARGIN"), "5");
}

TEST_F(ChartControl, ScaleFactorsAreSharedAndFontsGetTheCharset) {
  Xq_ChartCtl other;
  other.SetScale(2, 2);
  ctl.SetCharset(0);
  ctl.WkqSerSetN(1, 1);
  ctl.WkqDataToDll(-1);
  EXPECT_EQ(PicVar("AxisX_VFont"), "Name*Arial*Size*40*Bold*false*Italic*false*Charset*0");
  EXPECT_EQ(PicNum("3D_Size"), 20);
  EXPECT_EQ(PicNum("STEP_WIDTH"), 12);
  Xq_ChartCtl third;  // a new instance resets the shared factors
  EXPECT_EQ(Xq_ChartCtl::PixelK(), 1);
}

TEST_F(ChartControl, GroupingByKey) {
  Set("text_limit", "20");
  ctl.WkqSerSetN(1, 3);
  ctl.WkqValAdd("b1", "b", {1});
  ctl.WkqValAdd("a1", "a", {2});
  ctl.WkqValAdd("b2", "b", {3});
  Set("data_limit_n", "10");
  ctl.WkqDataToDll(-1);
  EXPECT_EQ(PointVar(0, 0, "Name"), "a1");
  EXPECT_EQ(PointNum(0, 0, "ValY"), 2);
  EXPECT_EQ(PointVar(0, 1, "Name"), "b1");
  EXPECT_EQ(PointNum(0, 1, "ValY"), 4);
  EXPECT_EQ(PointNum(0, 1, "ValX"), 1);
  EXPECT_EQ(PointVar(0, 2, "Name"), "<none>");
}

TEST_F(ChartControl, OrderCaseUnfilledSlotsAndValueSort) {
  Set("text_limit", "20");
  Set("data_limit_n", "10");
  ctl.WkqSerSetN(1, 5);
  ctl.WkqValAdd("lower", "b", {5});
  ctl.WkqValAdd("upper", "B", {1});
  ctl.WkqValAdd("c", "c", {5});
  ctl.WkqDataToDll(-1);  // key order: "" (unfilled), "B", "b", "c"
  EXPECT_EQ(PointVar(0, 0, "Name"), "");
  EXPECT_EQ(PointVar(0, 1, "Name"), "upper");
  EXPECT_EQ(PointVar(0, 2, "Name"), "lower");
  ctl.WkqDataToDll(0);  // ascending values, ties in key order
  EXPECT_EQ(PointVar(0, 0, "Name"), "");
  EXPECT_EQ(PointVar(0, 1, "Name"), "upper");
  EXPECT_EQ(PointVar(0, 2, "Name"), "lower");
  EXPECT_EQ(PointVar(0, 3, "Name"), "c");
  ctl.WkqDataToDll(0, true);  // descending
  EXPECT_EQ(PointVar(0, 0, "Name"), "lower");
  EXPECT_EQ(PointVar(0, 1, "Name"), "c");
  EXPECT_EQ(PointVar(0, 3, "Name"), "");
}

TEST_F(ChartControl, DataLimitFoldsTheRestPerSeries) {
  Set("text_limit", "20");
  Set("data_limit_n", "3");
  Set("data_limit_text", "Other");
  ctl.WkqSerSetN(2, 5);
  for (int i = 0; i < 5; ++i)
    ctl.WkqValAdd(QString("k%1").arg(i), QString("k%1").arg(i), {double(i + 1), double(10 * (i + 1))});
  ctl.WkqDataToDll(-1);
  for (int s = 0; s < 2; ++s) {
    EXPECT_EQ(PointNum(s, 2, "ValX"), 2);
    EXPECT_EQ(PointNum(s, 3, "ValX"), 5);
    EXPECT_EQ(PointVar(s, 3, "Name"), "Other (2)");
  }
  EXPECT_EQ(PointNum(0, 3, "ValY"), 9);
  EXPECT_EQ(PointNum(1, 3, "ValY"), 90);
}

TEST_F(ChartControl, AutoscaleWritesLimits) {
  Set("axisy_autoscale", "1");
  Set("axisx_autoscale", "1");
  Set("data_limit_n", "20");
  ctl.WkqSerSetN(1, 7);
  for (int i = 0; i < 7; ++i) ctl.WkqValAdd("x", QString::number(i), {double(i == 3 ? 37 : 1)});
  ctl.WkqDataToDll(-1);
  EXPECT_EQ(Get("axisy_min"), "0");
  EXPECT_EQ(Get("axisy_max"), "50");
  EXPECT_EQ(Get("axisy_step"), "5");
  EXPECT_EQ(Get("axisx_max"), "10");
  EXPECT_EQ(Get("axisx_step"), "1");
  EXPECT_EQ(PicNum("AxisY_Max"), 50);
}

TEST_F(ChartControl, NegativeAutoscaleStillFinishesTheTransfer) {
  Set("data_limit_n", "0");
  Set("axisy_autoscale", "1");
  Set("axisx_autoscale", "1");
  ctl.WkqSerSetN(1, 2);
  ctl.WkqValAdd("a", "a", {-3});
  ctl.WkqValAdd("b", "b", {-4});
  try {
    ctl.WkqDataToDll(-1);
    FAIL();
  } catch (const ChartError& e) {
    EXPECT_EQ(e.number(), 5);
  }
  EXPECT_EQ(Get("axisx_max"), "1.25");  // the category axis was still scaled and sent
  EXPECT_EQ(PicNum("AxisX_Max"), 1.25);
}

TEST_F(ChartControl, PieColoursRepeatAndLabelsNeedALimit) {
  Set("type", "pie");
  Set("data_limit_n", "30");
  Set("pie_sector_col0", "111");
  Set("pie_sector_col1", "222");
  Set("text_limit", "");  // as in charts stored without one
  ctl.WkqSerSetN(1, 17);
  for (int i = 0; i < 17; ++i) ctl.WkqValAdd("label", QString("%1").arg(i, 2, 10, QChar('0')), {1});
  ctl.WkqDataToDll(-1);
  EXPECT_EQ(PointVar(0, 0, "Col"), "111");
  EXPECT_EQ(PointVar(0, 16, "Col"), "111");
  EXPECT_EQ(PointVar(0, 17, "Col"), "<none>");
  EXPECT_EQ(PointVar(0, 1, "Col"), "222");
  EXPECT_EQ(PointVar(0, 0, "Name"), "...");  // no text_limit: every label is cut to nothing
}

TEST_F(ChartControl, ErrorsOfTheDataMethods) {
  struct Case {
    std::function<void()> call;
    int number;
  } cases[] = {
      {[&] { ctl.WkqSerSetN(200, 200); }, 6},
      {[&] {
         ctl.WkqSerSetN(1, 1);
         ctl.WkqValAdd("a", "a", {1});
         ctl.WkqValAdd("b", "b", {1});  // beyond the reserved categories
       }, 9},
      {[&] {
         ctl.WkqSerSetN(2, 1);
         ctl.WkqValAdd("a", "a", {1});  // one value for two series
       }, 9},
      {[&] {
         ctl.WkqSerSetN(34, 1);
         ctl.WkqDataToDll(-1);
       }, 9},
  };
  for (auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << "no error, wanted " << c.number;
    } catch (const ChartError& e) {
      EXPECT_EQ(e.number(), c.number);
    }
  }
}

TEST_F(ChartControl, ShowInfo) {
  platform::dialogs::ScriptedAnswers answers;
  answers.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
  ctl.WkqSerSetN(2, 10);
  ctl.WkqShowInfo();
  ASSERT_EQ(answers.Log().size(), 1u);
  EXPECT_EQ(answers.Log()[0].text, "2 - 10");
}

QImage Draw(const std::function<void(QPainter&)>& f) {
  QImage image(480, 320, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  f(p);
  return image;
}

TEST_F(ChartControl, RendersChartsAndTheErrorText) {
  const QString out = ui::test::outputFolder();
  Set("text_limit", "12");
  Set("data_limit_n", "10");
  Set("ser0_text", "Sales");
  Set("ser0_col", "255");
  Set("ser1_text", "Costs");
  Set("ser1_col", QString::number(200 * 256).toLatin1().constData());
  Set("ser2_text", "Margin");
  Set("ser2_col", QString::number(200 * 65536).toLatin1().constData());
  auto feed = [&] {
    ctl.WkqSerSetN(3, 6);
    const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun"};
    for (int i = 0; i < 6; ++i) ctl.WkqValAdd(names[i], QString::number(i), {2.0 + i, 7.0 - i, 1.0 + (i % 3)});
  };
  for (auto [type, file] : {std::pair{"bar", "chartcontrol_bar.png"}, {"line", "chartcontrol_line.png"}}) {
    Set("type", type);
    feed();
    const QImage image = Draw([&](QPainter& p) {
      ctl.WkqDataToDll(-1);
      ctl.Render(&p, 0, 0, 480, 320);
    });
    image.save(out + "/" + file);
    int coloured = 0;
    for (int y = 0; y < image.height(); y += 2)
      for (int x = 0; x < image.width(); x += 2) coloured += image.pixel(x, y) == qRgb(255, 0, 0) ? 1 : 0;
    EXPECT_GT(coloured, 0) << type;
  }
  Set("type", "pie");
  for (int i = 0; i < 6; ++i) Set(QString("pie_sector_col%1").arg(i).toLatin1().constData(), QString::number(40 * i + 30 * 256 * (6 - i) + 65536 * 150).toLatin1().constData());
  feed();
  Draw([&](QPainter& p) {
    ctl.WkqDataToDll(-1);
    ctl.Render(&p, 0, 0, 480, 320);
  }).save(out + "/chartcontrol_pie.png");
  Draw([&](QPainter& p) { ctl.TestRender(DefaultChartProperties(), &p, 0, 0, 480, 320, 3, 5, 0); })
      .save(out + "/chartcontrol_sample.png");

  XqgPicClear();
  const QImage error = Draw([&](QPainter& p) {
    p.setPen(Qt::black);
    ctl.Render(&p, 10, 10, 200, 100);
  });
  error.save(out + "/chartcontrol_error.png");
  int dark = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 200; ++x) dark += qGray(error.pixel(x, y)) < 128 ? 1 : 0;
  EXPECT_GT(dark, 20);
  int32_t code = 0;
  XqgGetLastError(&code);
  EXPECT_EQ(code, 210);
}

// Data labels the user asked for show on every kind of chart, flat or in depth.
TEST_F(ChartControl, DataLabelsShowFlatAndInDepth) {
  struct Case {
    const char* type;
    const char* threeD;
  };
  const Case cases[] = {{"line", "0"}, {"line", "1"}, {"bar", "0"}, {"bar", "1"}};
  const QRgb magenta = qRgb(255, 0, 255);
  for (const Case& k : cases) {
    Set("type", k.type);
    Set("3d", k.threeD);
    Set("3d_size", "10");
    Set("labd", "1");
    Set("labd_backcol", QString::number(255 + 65536 * 255).toLatin1().constData());
    ctl.WkqSerSetN(1, 4);
    for (int i = 0; i < 4; ++i) ctl.WkqValAdd(QString("P%1").arg(i), QString::number(i), {2.0 + i});
    const QImage image = Draw([&](QPainter& p) {
      ctl.WkqDataToDll(-1);
      ctl.Render(&p, 0, 0, 480, 320);
    });
    image.save(ui::test::outputFolder() + QString("/chartcontrol_labels_%1_%2.png").arg(k.type, k.threeD));
    int labelled = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) labelled += image.pixel(x, y) == magenta ? 1 : 0;
    EXPECT_GT(labelled, 0) << k.type << " 3d " << k.threeD;
  }
}

// A number format reaches the engine with the names it reads, whatever their letter case
// in the stored chart: the axes then show what the number format dialog shows.
TEST_F(ChartControl, NumberFormatsReachTheEngineAsTheDialogReadsThem) {
  const struct {
    const char* stored;
    const char* sent;
  } cases[] = {
      {"start**end**grouplen*0*declen*2*decsymb*.", "Start**End**GroupLen*0*DecLen*2*DecSymb*."},
      {"Start*$*End* USD*GroupLen*3*GroupSymb*,*DecLen*2*DecSymb*.",
       "Start*$*End* USD*GroupLen*3*GroupSymb*,*DecLen*2*DecSymb*."},
      {"DECSYMB*;*declen*1*START*~", "Start*~*DecLen*1*DecSymb*;"},
      {"declen*0*decsymb", "DecLen*0"},  // a last name without a value is skipped
      {"nothing*known", "nothing*known"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    for (const char* key : {"axisx_vformat", "axisy_vformat", "format_valx", "format_valy", "format_perc"}) {
      Set(key, c.stored);
      EXPECT_EQ(Var(key), c.sent) << key;
    }
  }
  // Drawn: a chart stored with lower-case names looks as one the dialog wrote, not as the
  // engine's own six decimals after a comma.
  Set("type", "line");
  auto draw = [&](const char* format) {
    Set("axisx_vformat", format);
    Set("axisy_vformat", format);
    ctl.WkqSerSetN(1, 3);
    for (int i = 0; i < 3; ++i) ctl.WkqValAdd(QString::number(i), QString::number(i), {2.0 + i});
    return Draw([&](QPainter& p) {
      ctl.WkqDataToDll(-1);
      ctl.Render(&p, 0, 0, 480, 320);
    });
  };
  // The engine keeps a format's fields that a text does not name: six decimals after a
  // comma first, so that a lower-case text that reached it as nothing would show them.
  const QImage sixAfterAComma = draw("Start**End**GroupLen*0*DecLen*6*DecSymb*,");
  const QImage lower = draw("start**end**grouplen*0*declen*2*decsymb*.");
  lower.save(ui::test::outputFolder() + "/chartcontrol_lower_case_formats.png");
  EXPECT_NE(lower, sixAfterAComma);
  EXPECT_EQ(lower, draw("Start**End**GroupLen*0*DecLen*2*DecSymb*."));
}

TEST_F(ChartControl, PieSampleDrawsOneSeries) {
  QString props = DefaultChartProperties();
  PicParSet(props, "type", "pie");
  Draw([&](QPainter& p) { ctl.TestRender(props, &p, 0, 0, 200, 200, 3, 5, 0); });
  EXPECT_NE(PointVar(0, 0, "ValY"), "<none>");
  char buf[64];
  int32_t size = sizeof buf;
  const int16_t s1 = 1;
  EXPECT_NE(XqgSerGetVarN(&s1, "Name", buf, &size), 0);
}

}  // namespace
}  // namespace qen::plotvane

// The exported functions: result codes, identifiers, variables read and written as text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "chart_test_util.h"

namespace chart_api_test {

using namespace chart_test;

class ChartApi : public ::testing::Test {
 protected:
  void SetUp() override { ResetChart(); }

  static std::string Pic(const char* name) {
    char buf[512] = "untouched";
    XqgPicGetVar(name, buf);
    return buf;
  }
  static std::string Ser(int16_t id, const char* name) {
    char buf[512] = "";
    XqgSerGetVar(&id, name, buf);
    return buf;
  }
  static int32_t Last() {
    int32_t r = -1;
    XqgGetLastError(&r);
    return r;
  }
};

TEST_F(ChartApi, SeriesIdsCountBeforeAddingAndFirstMatchWinsAfterDeletion) {
  for (const char* n : {"a", "b", "c"}) EXPECT_EQ(AddSeries(n, 1), 0);
  int16_t id0 = 0, id1 = 1, id2 = 2;
  EXPECT_EQ(XqgSerDelete(&id1), 0);
  EXPECT_EQ(XqgSerDelete(&id1), 800);
  EXPECT_EQ(Last(), 800);
  // Two series remain, so the next one gets id 2 as "c" still does; lookups find "c" first.
  EXPECT_EQ(AddSeries("d", 2), 0);
  EXPECT_EQ(Ser(2, "Name"), "c");
  EXPECT_EQ(XqgSerDelete(&id0), 1);  // the head of the list: removed all the same
  EXPECT_EQ(Ser(0, "Name"), "");
  EXPECT_EQ(XqgSerDelete(&id2), 1);  // "c" is now the head
  EXPECT_EQ(Ser(2, "Name"), "d");
}

TEST_F(ChartApi, PieHoldsOneSeriesAndChangingTheTypeClearsTheSeries) {
  for (const char* spelling : {"PIE", "Pie", "pie"}) {
    XqgPicSetVar("Type", "line");
    EXPECT_EQ(XqgPicSetVar("type", spelling), 0) << spelling;
    char buf[16] = "";
    EXPECT_EQ(XqgPicGetVar("TYPE", buf), 3);
    EXPECT_STREQ(buf, "Pie");
    EXPECT_EQ(Last(), 3);
    EXPECT_EQ(Last(), 3);  // reading the last result does not change it
  }
  EXPECT_EQ(AddSeries("one", 1), 0);
  EXPECT_EQ(AddSeries("two", 2), 222);
  EXPECT_EQ(XqgPicSetVar("Type", "pie"), 0);  // same type: the series stays
  EXPECT_EQ(Ser(0, "Name"), "one");
  EXPECT_EQ(XqgPicSetVar("Type", "Line"), 0);  // another type: series deleted
  EXPECT_EQ(Ser(0, "Name"), "");
  int16_t id0 = 0;
  char buf[8];
  EXPECT_EQ(XqgSerGetVar(&id0, "Name", buf), 600);
  EXPECT_EQ(AddSeries("x", 1), 0);
  EXPECT_EQ(AddSeries("y", 1), 0);
  EXPECT_EQ(XqgPicSetVar("Type", "donut"), 400);
  EXPECT_EQ(Pic("Type"), "Line");
  EXPECT_EQ(Last(), 0);
}

TEST_F(ChartApi, ResultCodesOfEveryExport) {
  ASSERT_EQ(AddSeries("s", 5), 0);
  int16_t s0 = 0, s9 = 9, p0 = 0, p5 = 5;
  AddPoint(0, 1, 2, "first", 7);
  AddPoint(9, 1, 2, "nowhere", 7);  // no such series: 0, nothing added
  EXPECT_EQ(Last(), 0);
  char buf[64];
  struct Case {
    const char* what;
    int32_t got, want;
  } cases[] = {
      {"DataGetVar no series", XqgDataGetVar(&s9, &p0, "ValX", buf), 100},
      {"DataGetVar no point", XqgDataGetVar(&s0, &p5, "ValX", buf), 10},
      {"DataGetVar no variable", XqgDataGetVar(&s0, &p0, "Nope", buf), 1},
      {"DataSetVar no series", XqgDataSetVar(&s9, &p0, "ValX", "1"), 200},
      {"DataSetVar no point", XqgDataSetVar(&s0, &p5, "ValX", "1"), 20},
      {"DataSetVar no variable", XqgDataSetVar(&s0, &p0, "Nope", "1"), 3},
      {"SerGetVar no series", XqgSerGetVar(&s9, "Col", buf), 600},
      {"SerGetVar no variable", XqgSerGetVar(&s0, "Nope", buf), 30},
      {"SerSetVar no series", XqgSerSetVar(&s9, "Col", "1"), 700},
      {"SerSetVar no variable", XqgSerSetVar(&s0, "Nope", "1"), 50},
      {"PicGetVar no variable", XqgPicGetVar("Nope", buf), 300},
      {"PicSetVar no variable", XqgPicSetVar("Nope", "1"), 500},
      {"DataDelete no series", XqgDataDelete(&s9, &p0), 900},
      {"DataDelete no point", XqgDataDelete(&s0, &p5), 70},
      {"DataClear no series", XqgDataClear(&s9), 1000},
      {"SerDelete no series", XqgSerDelete(&s9), 800},
      {"DataDelete", XqgDataDelete(&s0, &p0), 0},
      {"DataGetVar after delete", XqgDataGetVar(&s0, &p0, "ValX", buf), 10},
      {"PicClear", XqgPicClear(), 0},
      {"SerClear", XqgSerClear(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST_F(ChartApi, PointVariablesAndLabels) {
  AddSeries("s", 5);
  AddPoint(0, 1.5, -2, "label", 123);
  AddPoint(0, 3, 4, nullptr, 9);
  int16_t s0 = 0, p0 = 0, p1 = 1;
  char buf[64];
  const auto get = [&](int16_t* p, const char* name) {
    XqgDataGetVar(&s0, p, name, buf);
    return std::string(buf);
  };
  EXPECT_EQ(get(&p0, "ValX"), "1.500000");
  EXPECT_EQ(get(&p0, "valy"), "-2.000000");
  EXPECT_EQ(get(&p0, "COL"), "123");
  EXPECT_EQ(get(&p0, "Name"), "label");
  EXPECT_EQ(get(&p0, "Desc"), "");
  EXPECT_EQ(get(&p1, "Name"), "");
  EXPECT_EQ(XqgDataSetVar(&s0, &p1, "Desc", "about"), 0);
  EXPECT_EQ(get(&p1, "Desc"), "about");
  // Point ids count before adding and are never renumbered.
  XqgDataDelete(&s0, &p0);
  AddPoint(0, 7, 7, "new", 1);
  EXPECT_EQ(get(&p1, "Name"), "");  // the older point with id 1 is found first
  EXPECT_EQ(get(&p1, "ValX"), "3.000000");
  EXPECT_EQ(XqgDataClear(&s0), 0);
  EXPECT_EQ(XqgDataGetVar(&s0, &p1, "ValX", buf), 10);
}

TEST_F(ChartApi, VariableTextsByKind) {
  struct Case {
    const char* name;
    const char* value;
    const char* readBack;
  } cases[] = {
      {"axisx_max", "12", "12.000000"},   {"AXISX_MAX", "0", "12.000000"},  // a real never becomes 0
      {"AxisX_Max", "abc", "12.000000"},  {"AxisX_Max", "  -1.5e2xyz", "-150.000000"},
      {"3D", "2", "1"},                   {"3d", "0", "0"},
      {"3D", "1x", "1"},                  {"Leg_Pos", "abc", "0"},
      {"Leg_Pos", " +7", "7"},            {"ExternalCol", "99999999999", "2147483647"},
      {"AxisX_L", "Title", "Title"},      {"AxisX_L", "", ""},
      // Names agree over at most their first 20 characters.
      {"PIE_DATA_BORDER_MARGIN_AND_MORE", "4", "4"}, {"pie_data_border_marg", "5", "5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(XqgPicSetVar(c.name, c.value), 0) << c.name;
    EXPECT_EQ(Pic(c.name), c.readBack) << c.name << " = " << c.value;
  }
  EXPECT_EQ(XqgPicSetVar("AxisX_Ma", "1"), 500);  // a shorter name is another name
  EXPECT_EQ(Pic("LabD_Custom"), "");             // never set: reads empty
}

TEST_F(ChartApi, NumberFormatReadsNothingAndSucceeds) {
  char buf[32] = "keep me";
  EXPECT_EQ(XqgPicGetVar("Format_ValY", buf), 0);
  EXPECT_STREQ(buf, "keep me");
}

TEST_F(ChartApi, FontSpecsRoundTrip) {
  Set("AxisX_VFont", "Name*Arial*Size*20*Bold*true*Italic*false*Charset*204");
  EXPECT_EQ(Pic("AxisX_VFont"), "Name*Arial*Size*20*Bold*true*Italic*false*Charset*204");
  Set("AxisX_VFont", "Name*Arial*Size*20*Bold*false*Italic*false*Charset*204");
  EXPECT_EQ(Pic("AxisX_VFont"), "Name*Arial*Size*20*Bold*false*Italic*false*Charset*204");
  // Without a Bold key the reading stops after Size: italic and character set stay.
  Set("Leg_TFont", "Name*Courier*Size*9*Bold*true*Italic*true*Charset*238");
  Set("Leg_TFont", "Name*Serif*Size*12");
  EXPECT_EQ(Pic("Leg_TFont"), "Name*Serif*Size*12*Bold*true*Italic*true*Charset*238");
  // Keys are case-sensitive; a key at the very end of the text reads an empty value.
  Set("Leg_TFont", "name*Other*size*30*Size");
  EXPECT_EQ(Pic("Leg_TFont"), "Name*Serif*Size*0*Bold*true*Italic*true*Charset*238");
  // Face names are cut to 31 characters.
  Set("Leg_TFont", "Name*ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789*Size*5");
  EXPECT_EQ(Pic("Leg_TFont"), "Name*ABCDEFGHIJKLMNOPQRSTUVWXYZ01234*Size*5*Bold*true*Italic*true*Charset*238");
}

TEST_F(ChartApi, BoundedGettersNeverWritePastTheRoom) {
  const std::string title(300, 'T');
  Set("AxisY_L", title);
  char buf[16];
  std::memset(buf, 'x', sizeof buf);
  int32_t size = 8;
  EXPECT_EQ(XqgPicGetVarN("AxisY_L", buf, &size), 0);
  EXPECT_EQ(size, 300);
  EXPECT_EQ(std::string(buf), std::string(7, 'T'));
  EXPECT_EQ(buf[8], 'x');
  AddSeries("a long series name", 1);
  int16_t s0 = 0;
  size = 5;
  EXPECT_EQ(XqgSerGetVarN(&s0, "Name", buf, &size), 0);
  EXPECT_STREQ(buf, "a lo");
  size = 4;
  EXPECT_EQ(XqgPicGetVarN("Type", buf, &size), 0);
  EXPECT_STREQ(buf, "Lin");
  EXPECT_EQ(XqgSerGetVarN(&s0, "Nope", buf, &size), 30);
}

TEST_F(ChartApi, NullArgumentsAreRefusedOrReadAsZero) {
  EXPECT_EQ(XqgSerAdd(nullptr, nullptr), 0);
  EXPECT_EQ(XqgDataAdd(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(XqgPicSetVar(nullptr, "1"), 500);
  EXPECT_EQ(XqgPicSetVar("AxisX_L", nullptr), 0);
  EXPECT_EQ(XqgPicGetVar("AxisX_L", nullptr), 0);
  XqgGetLastError(nullptr);
  int32_t x = 0, w = 100;
  // No device: laid out on a scrap image, the result still says whether it fits. The one
  // point at (0, 0) gives both axes an empty range.
  EXPECT_EQ(XqgPicRender(nullptr, &x, &x, &w, &w), 211);
  AddPoint(0, 5, 5, "b", 1);
  EXPECT_EQ(XqgPicRender(nullptr, &x, &x, &w, &w), 0);
}

}  // namespace chart_api_test

// Helpers of the chart engine tests: a GUI application for painting, the chart reset to
// its defaults, rendering into an image, and pictures saved for people to look at.
#pragma once

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "plotcore.h"

namespace chart_test {

inline void EnsureApp() {
  static int argc = 1;
  static char name[] = "plotcore_test";
  static char* argv[] = {name, nullptr};
  if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
}

// Every picture variable at its default. Reals cannot be set to 0 through text: axis limits
// get 1E-20, which the engine treats as 0, and steps get one step wider than any axis, as
// the chart control sends for "no step" (lines and texts at the axis minimum only).
inline const std::vector<std::pair<const char*, const char*>>& Defaults() {
  static const std::vector<std::pair<const char*, const char*>> kDefaults = {
      {"ExternalCol", "16777215"}, {"InternalCol", "16777215"}, {"ExternalBack", "1"}, {"InternalBack", "1"},
      {"AxisX", "1"}, {"AxisY", "1"}, {"AxisX_Max", "1E-20"}, {"AxisX_Min", "1E-20"}, {"AxisY_Max", "1E-20"},
      {"AxisY_Min", "1E-20"}, {"AxisX_Step", "1E300"}, {"AxisY_Step", "1E300"}, {"Pie_Angle", "0"},
      {"Bar_orient", "0"}, {"AxisX_Col", "0"}, {"AxisY_Col", "0"}, {"AxisX_Ex", "1"}, {"AxisY_Ex", "1"},
      {"AxisX_Arrow", "0"}, {"AxisY_Arrow", "0"}, {"AxisX_V", "1"}, {"AxisY_V", "1"}, {"AxisX_VCol", "0"},
      {"AxisX_VAngle", "0"}, {"AxisY_VCol", "0"}, {"AxisY_VAngle", "0"}, {"AxisX_LCol", "255"},
      {"AxisY_LCol", "255"}, {"AxisX_G", "1"}, {"AxisY_G", "1"}, {"AxisX_GCol", "11184810"},
      {"AxisY_GCol", "11184810"}, {"3D", "1"}, {"3D_Size", "0"}, {"LabD", "0"}, {"LabD_Back", "1"},
      {"LabD_BackCol", "13421772"}, {"LabD_Line", "1"}, {"LabD_Border", "0"}, {"LabD_LineW", "1"},
      {"LabD_LineCol", "0"}, {"LabD_TCol", "0"}, {"LabD_Angle", "0"}, {"LabD_3D", "1"}, {"Leg", "1"},
      {"Leg_Back", "1"}, {"Leg_BackCol", "13421772"}, {"Leg_Border", "0"}, {"Leg_LineW", "1"},
      {"Leg_LineCol", "0"}, {"Leg_TCol", "0"}, {"Leg_Symbol", "5"}, {"Leg_Integnal", "0"}, {"Leg_Pos", "5"},
      {"Pie_StartAngle", "0"}, {"VMARGIN", "1"}, {"HMARGIN", "2"}, {"DATA_MARGIN", "30"},
      {"DELTA_POINTH", "6"}, {"DELTA_POINTV", "6"}, {"DASH_YES", "20"}, {"DASH_NO", "15"},
      {"ARROW_WIDTH", "6"}, {"ARROW_HEIGHT", "6"}, {"ARROW_MARGIN", "3"}, {"STEP_WIDTH", "6"}, {"DOT_NO", "15"},
      {"PIE_DATA_BORDER_MARGIN", "0"}, {"AxisX_VCustom", ""}, {"AxisY_VCustom", ""}, {"AxisX_L", ""},
      {"AxisY_L", ""}, {"LabD_Custom", ""}, {"Leg_Custom", ""}};
  return kDefaults;
}

constexpr const char* kDefaultFont = "Name*DejaVu Sans*Size*14*Bold*false*Italic*false*Charset*0";
constexpr const char* kDefaultFormat = "Start**End**DecSymb*,*GroupSymb* *DecLen*103*GroupLen*0";

// The chart with no series, line type and default variables; fonts set to one that is
// installed everywhere the tests run.
inline void ResetChart() {
  EnsureApp();
  XqgPicSetVar("Type", "line");
  XqgPicClear();
  for (const auto& [name, value] : Defaults()) XqgPicSetVar(name, value);
  for (const char* font : {"AxisX_VFont", "AxisY_VFont", "AxisX_LFont", "AxisY_LFont", "LabD_TFont", "Leg_TFont"})
    XqgPicSetVar(font, kDefaultFont);
  for (const char* fmt : {"AxisX_VFormat", "AxisY_VFormat", "Format_ValX", "Format_ValY", "Format_Perc"})
    XqgPicSetVar(fmt, kDefaultFormat);
}

inline void Set(const char* name, const std::string& value) { XqgPicSetVar(name, value.c_str()); }

inline int32_t AddSeries(const char* name, int32_t colour) { return XqgSerAdd(name, &colour); }

inline void AddPoint(int16_t series, double x, double y, const char* label, int32_t colour) {
  XqgDataAdd(&series, &x, &y, label, &colour);
}

inline void SetSeries(int16_t series, const char* name, const std::string& value) {
  XqgSerSetVar(&series, name, value.c_str());
}

// Renders the chart into (x, y, w, h) of an image first filled with `fill`.
inline int32_t Render(QImage& image, int x, int y, int w, int h) {
  QPainter painter(&image);
  return XqgPicRender(&painter, &x, &y, &w, &h);
}

inline QImage Canvas(int w, int h, QRgb fill = qRgb(255, 0, 255)) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(fill);
  return image;
}

// Windows colour value (red + 256 × green + 65536 × blue) as an image pixel.
inline QRgb Rgb(int32_t colour) { return qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

inline std::string OutDir() {
  const char* env = std::getenv("QEN_TEST_OUT");
  std::string dir = env && *env ? env : QEN_TEST_OUT_DIR;
  std::filesystem::create_directories(dir);
  return dir;
}

inline void SavePicture(const QImage& image, const std::string& name) {
  image.save(QString::fromStdString(OutDir() + "/" + name + ".png"));
}

inline int CountPixels(const QImage& image, QRgb colour, QRect area = QRect()) {
  if (area.isNull()) area = image.rect();
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (image.rect().contains(x, y) && image.pixel(x, y) == colour) ++n;
  return n;
}

}  // namespace chart_test

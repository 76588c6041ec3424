// The chart held by the engine: type, picture variables, text styles, number formatters,
// series and points, and the named cells through which callers read and write them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plotcore {

enum ChartType : int32_t { kLine = 1, kBar = 2, kPie = 3 };

enum class ChartVarKind : int32_t {
  Flag = 1, Colour = 2, Real = 3, Font = 4, NumberFormat = 5, Integer = 6, Text = 7
};

using Text = std::optional<std::string>;  // absent differs from empty in templates

// A font as the drawing code describes it: heights in pixels (positive: cell height,
// negative: character height), weights 1…1000.
struct ChartFont {
  int32_t height = 10;
  int32_t width = 0;
  int32_t weight = 100;
  uint8_t italic = 1;
  uint8_t underline = 0;
  uint8_t strikeOut = 0;
  uint8_t charset = 0;
  std::string face = "Times New Roman";
  bool operator==(const ChartFont&) const = default;
};

struct ChartTextStyle {
  uint8_t back = 0;
  int32_t backCol = 0xFFFFFF;
  uint8_t border = 0;
  int32_t lineW = 1;
  int32_t lineCol = 0;
  ChartFont font;
  int32_t textCol = 0;
  uint8_t line = 0;
  int32_t lineX = 0;
  int32_t lineY = 0;
  int32_t angle = 0;
};

struct ChartNumberFormatter {
  std::string start;
  std::string end;
  int32_t groupLen = 0;
  char groupSymb = ' ';
  int32_t decLen = 103;
  char decSymb = ',';
};

struct ChartVariable {
  const char* name;
  ChartVarKind kind;
  void* storage;
};

struct ChartPoint {
  int32_t id = 0;
  double valX = 0;
  double valY = 0;
  int32_t col = 0;
  Text name;
  Text desc;
};

struct ChartSeries {
  int32_t id = 0;
  uint8_t useDataColor = 1;
  uint8_t useRDataColor = 1;
  int32_t lineStyle = 1;
  int32_t lineWidth = 1;
  int32_t lineFill = 1;
  int32_t linePoint = 0;
  int32_t linePointFill = 1;
  Text name;
  int32_t linePointCol = 0;
  int32_t col = 0;
  int32_t border3DCol = 0;
  int32_t border3DWidth = 0;
  std::vector<ChartPoint> points;

  ChartPoint* FindPoint(int32_t pointId);
  std::vector<ChartVariable> Cells();
};

std::vector<ChartVariable> PointCells(ChartPoint& point);

// The picture variables, in the order of their cells.
struct PictureVars {
  int32_t externalCol = 0xFFFFFF;
  int32_t internalCol = 0xFFFFFF;
  uint8_t externalBack = 1;
  uint8_t internalBack = 1;
  uint8_t axisX = 1;
  uint8_t axisY = 1;
  double axisXMax = 0, axisXMin = 0, axisYMax = 0, axisYMin = 0;
  double axisXStep = 0, axisYStep = 0;
  int32_t pieAngle = 0;
  uint8_t barOrient = 0;
  int32_t axisXCol = 0, axisYCol = 0;
  uint8_t axisXEx = 1, axisYEx = 1;
  uint8_t axisXArrow = 0, axisYArrow = 0;
  uint8_t axisXV = 1, axisYV = 1;
  Text axisXVCustom, axisYVCustom;
  Text axisXL, axisYL;
  uint8_t axisXG = 1, axisYG = 1;
  int32_t axisXGCol = 11184810, axisYGCol = 11184810;
  uint8_t threeD = 1;
  int32_t threeDSize = 0;
  uint8_t labD = 0;
  Text labDCustom;
  int32_t labD3D = 1;
  uint8_t leg = 1;
  Text legCustom;
  int32_t legSymbol = 5;
  uint8_t legIntegnal = 0;
  int32_t legPos = 5;
  int32_t pieStartAngle = 0;
  int32_t vMargin = 1;
  int32_t hMargin = 2;
  int32_t dataMargin = 30;
  int32_t deltaPointH = 6;
  int32_t deltaPointV = 6;
  int32_t dashYes = 20;
  int32_t dashNo = 15;
  int32_t arrowWidth = 6;
  int32_t arrowHeight = 6;
  int32_t arrowMargin = 3;
  int32_t stepWidth = 6;
  int32_t dotNo = 15;
  int32_t pieDataBorderMargin = 0;
};

struct ChartContext {
  ChartContext();
  ChartContext(const ChartContext&) = delete;
  ChartContext& operator=(const ChartContext&) = delete;

  int32_t type = kLine;
  std::vector<ChartSeries> series;  // in order of creation
  PictureVars v;
  ChartTextStyle xValue, yValue, xTitle, yTitle, dataLabel, legend;
  ChartNumberFormatter xValueFormat, yValueFormat, formatValX, formatValY, formatPerc;
  std::vector<ChartVariable> cells;  // the 85 picture cells

  ChartSeries* FindSeries(int32_t id);
  // Removes every series; the variables keep their values.
  void Clear() { series.clear(); }
};

// Name matching of cells: case-insensitive over at most the first 20 characters.
bool VarNameMatches(std::string_view cellName, const char* name);
ChartVariable* FindCell(std::vector<ChartVariable>& cells, const char* name);

// Parsing and printing of values by kind. Values the kind cannot take are ignored.
void SetCellFromText(const ChartVariable& cell, const char* text);
// False for number-format cells, which print nothing.
bool CellToText(const ChartVariable& cell, std::string& out);

// Readers of the setting texts of fonts and number formats.
void ReadFontSpec(ChartFont& font, std::string_view text);
void ReadNumberFormatSpec(ChartNumberFormatter& f, std::string_view text);
std::string FontSpecText(const ChartFont& font);

// Locale-free number reading: what atoi and strtod would read (clamped to 32 bits).
int32_t ReadInteger(std::string_view text);
double ReadReal(std::string_view text);
// v with `decimals` places and "." as point, whatever the locale ("%.*f").
std::string PrintFixed(double v, int decimals);

std::string FormatNumber(const ChartNumberFormatter& f, double v);

// Nearest integer, halves toward +infinity; NaN gives 0 and values are kept within ±2^30,
// so no later integer arithmetic on a pixel overflows.
int32_t RoundPixel(double v);

int32_t ChartDarker(int32_t colour);
int32_t ChartLighter(int32_t colour);

}  // namespace plotcore

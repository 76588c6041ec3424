// Named cells of the chart, series and points; reading and printing values by kind;
// the font and number-format setting-text readers; the number formatter.
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#include "chart/src/chart_model.h"

namespace plotcore {

namespace chart_variables {

// Folds only A to Z, so name matching does not depend on the locale and bytes of a national code
// page must be equal to match.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The value of `key` in a setting text: it starts one character after the key (the "*")
// and ends before the next "*" or at the end. nullopt when the key is not in the text.
std::optional<std::string_view> SpecValue(std::string_view text, std::string_view key) {
  // In "Name*Arial*Size*-12" the key "Size" is found at 11, so its value starts at 11 + 4 + 1 = 16
  // and runs to the end as "-12". The search is case-sensitive and takes the first occurrence,
  // wherever it stands in the text.
  const size_t at = text.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  const size_t start = at + key.size() + 1;
  // Must come before the substr below, which throws when its start lies past the end. A start
  // equal to the size is allowed and gives an empty value.
  if (start > text.size()) return std::string_view();  // the key ends the text
  const size_t stop = text.find('*', start);
  return text.substr(start, stop == std::string_view::npos ? std::string_view::npos : stop - start);
}

}  // namespace chart_variables

using namespace chart_variables;

// Compares without regard to ASCII case and looks at the first 20 characters at most. Names that
// agree that far count as equal: "PIE_DATA_BORDER_MARG" finds the cell "PIE_DATA_BORDER_MARGIN". A
// null name matches nothing.
bool VarNameMatches(std::string_view cellName, const char* name) {
  if (name == nullptr) return false;
  for (size_t i = 0; i < 20; ++i) {
    // The end of the cell name is treated as a NUL, so a shorter name differs from a longer one.
    // The loop leaves at the first NUL on either side, so `name` is not read past its terminator.
    const char a = i < cellName.size() ? cellName[i] : '\0';
    const char b = name[i];
    if (AsciiLower(a) != AsciiLower(b)) return false;
    if (a == '\0') return true;
  }
  return true;
}

// The first match wins, so a later cell with the same first 20 characters could not be reached.
// The result points into the vector and holds only until its elements move.
ChartVariable* FindCell(std::vector<ChartVariable>& cells, const char* name) {
  for (auto& cell : cells)
    if (VarNameMatches(cell.name, name)) return &cell;
  return nullptr;
}

// Reads a leading number and ignores what follows it: "12abc" gives 12. Text without digits gives
// 0, and values outside the 32-bit range stop at its ends.
int32_t ReadInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Holding the value at 2147483648 in each round keeps a long run of digits from overflowing 64
    // bits. The one above INT32_MAX is needed so that "-2147483648" can still be reached; without
    // a minus the final clamp takes it back to 2147483647.
    if (value > static_cast<int64_t>(INT32_MAX) + 1) value = static_cast<int64_t>(INT32_MAX) + 1;
  }
  if (negative) value = -value;
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Finds the extent of the number by hand and leaves only the conversion to from_chars, which
// accepts neither leading blanks nor a plus sign. The result does not depend on the locale: the
// decimal symbol is a point.
double ReadReal(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const size_t begin = i;
  size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  // At least one digit is required, before or after the point, so "inf", "nan" and "." give 0 and
  // do not reach from_chars.
  if (digits == 0) return 0;
  bool tinyExponent = false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    bool minus = false;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) minus = text[j++] == '-';
    // The exponent belongs to the number only when a digit follows it; in "2e" or "2e+" the number
    // ends before the letter and reads as 2.
    if (j < text.size() && text[j] >= '0' && text[j] <= '9') {
      while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
      tinyExponent = minus;
      i = j;
    }
  }
  double value = 0;
  const auto r = std::from_chars(text.data() + begin, text.data() + i, value, std::chars_format::general);
  // from_chars leaves the value unset both for too large and too small a number, so the sign of
  // the exponent decides: "1e-400" becomes 0 and "1e400" becomes infinity.
  if (r.ec == std::errc::result_out_of_range) value = tinyExponent ? 0.0 : HUGE_VAL;
  return negative ? -value : value;
}

std::string PrintFixed(double v, int decimals) {
  // %f of 1e308 has 309 integer digits; the room below covers any double at 400 places.
  char buf[800];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, std::clamp(decimals, 0, 400));
  if (r.ec != std::errc()) return std::string();
  return std::string(buf, r.ptr);
}

// Prints the value, replaces the decimal point, groups the integer digits and last puts the start
// and end texts around it. Grouping comes after the symbol is replaced because it looks for that
// symbol to find the end of the integer part.
std::string FormatNumber(const ChartNumberFormatter& f, double v) {
  std::string text = PrintFixed(v, 6);
  size_t k = 0;
  while (k < text.size() && text[k] >= '0' && text[k] <= '9') ++k;
  const size_t n = k < text.size() ? text.size() - k - 1 : 0;
  // For 1234.5 the first print is "1234.500000" and n is 6, so a decLen of 2 prints again as
  // "1234.50". Printing from the value rounds instead of cutting digits. A negative decLen turns
  // into a huge unsigned number and so keeps the first print.
  if (static_cast<uint32_t>(f.decLen) < static_cast<uint64_t>(n)) text = PrintFixed(v, f.decLen);
  for (char& c : text)
    if (!(c >= '0' && c <= '9') && c != '-') c = f.decSymb;
  // A format whose decimal symbol is the NUL character ends the number there.
  if (const size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);

  // Zero turns grouping off and also keeps the divisions below from dividing by zero.
  if (f.groupLen != 0) {
    const size_t intStart = (!text.empty() && text[0] == '-') ? 1 : 0;
    size_t intEnd = text.find(f.decSymb, intStart);
    if (intEnd == std::string::npos) intEnd = text.size();
    const int64_t digits = static_cast<int64_t>(intEnd - intStart);
    int64_t separators = digits / f.groupLen;
    // With a length of 3, seven digits need 7 / 3 = 2 separators, but six digits need 1, not 2, or
    // the number would begin with a separator.
    if (digits % f.groupLen == 0) --separators;
    if (separators > 0 && f.groupLen > 0) {
      std::string grouped = text.substr(0, intStart);
      const std::string whole = text.substr(intStart, intEnd - intStart);
      // The first group takes what the full groups leave over: for "1234567" that is 7 - 2 * 3 = 1
      // digit, giving "1", "234", "567".
      const size_t first = whole.size() - static_cast<size_t>(separators) * static_cast<size_t>(f.groupLen);
      grouped += whole.substr(0, first);
      for (size_t at = first; at < whole.size(); at += static_cast<size_t>(f.groupLen)) {
        // An empty separator (read as NUL) joins the groups with nothing: a NUL inside the
        // text would be drawn as a box.
        if (f.groupSymb != '\0') grouped += f.groupSymb;
        grouped += whole.substr(at, static_cast<size_t>(f.groupLen));
      }
      grouped += text.substr(intEnd);
      text = std::move(grouped);
    }
  }
  return f.start + text + f.end;
}

// A key that is absent leaves its field as it was, so a partial text changes only part of the
// font. The name is cut to 31 bytes.
void ReadFontSpec(ChartFont& font, std::string_view text) {
  if (auto name = SpecValue(text, "Name")) font.face = std::string(name->substr(0, 31));
  if (auto size = SpecValue(text, "Size")) font.height = ReadInteger(*size);
  const auto flag = [&](std::string_view key) -> int {  // 1 true, 0 false, -1 stop
    auto value = SpecValue(text, key);
    if (!value || value->empty()) return -1;
    const char c = (*value)[0];
    if (c == 'T' || c == 't') return 1;
    if (c == 'F' || c == 'f') return 0;
    return -1;
  };
  const int bold = flag("Bold");
  // A missing or unreadable Bold ends the reading: Italic and Charset are then ignored even if
  // present, while the name and size already read stay. Italic stops Charset in the same way.
  if (bold < 0) return;
  // ToQFont draws every weight below 400 as normal, so the 100 does not come out thin.
  font.weight = bold ? 700 : 100;
  const int italic = flag("Italic");
  if (italic < 0) return;
  font.italic = static_cast<uint8_t>(italic);
  // Only the low eight bits are kept: 204 stays 204, 256 becomes 0.
  if (auto charset = SpecValue(text, "Charset")) font.charset = static_cast<uint8_t>(ReadInteger(*charset));
}

// Writes the keys in the form ReadFontSpec takes, such as
// "Name*Arial*Size*-12*Bold*false*Italic*false*Charset*204". Only a weight of exactly 700 counts
// as bold; underline and strikeout are not part of the text.
std::string FontSpecText(const ChartFont& font) {
  return "Name*" + font.face + "*Size*" + std::to_string(font.height) + "*Bold*" +
         (font.weight == 700 ? "true" : "false") + "*Italic*" + (font.italic ? "true" : "false") +
         "*Charset*" + std::to_string(static_cast<unsigned>(font.charset));
}

// Keys may come in any order and an absent one keeps its field. "DecSymb*,*GroupSymb*
// *DecLen*2*GroupLen*3" makes FormatNumber print 1234567.891 as "1 234 567,89", given empty start
// and end texts. No value can contain "*", since SpecValue ends there.
void ReadNumberFormatSpec(ChartNumberFormatter& f, std::string_view text) {
  if (auto v = SpecValue(text, "Start")) f.start = std::string(*v);
  if (auto v = SpecValue(text, "End")) f.end = std::string(*v);
  // A symbol key at the very end of the text reads the terminator: NUL.
  if (auto v = SpecValue(text, "DecSymb")) f.decSymb = v->empty() ? '\0' : (*v)[0];
  if (auto v = SpecValue(text, "GroupSymb")) f.groupSymb = v->empty() ? '\0' : (*v)[0];
  if (auto v = SpecValue(text, "DecLen")) f.decLen = ReadInteger(*v);
  if (auto v = SpecValue(text, "GroupLen")) f.groupLen = ReadInteger(*v);
}

// The kind alone decides how the storage is cast, so it must name the real type of the field
// behind it. A null text is handled as an empty one.
void SetCellFromText(const ChartVariable& cell, const char* text) {
  const std::string_view t = text ? std::string_view(text) : std::string_view();
  switch (cell.kind) {
    case ChartVarKind::Flag: {
      const int32_t v = ReadInteger(t);
      // Numbers other than 0 and 1 leave the flag alone, but text without digits reads as 0 and
      // clears it.
      if (v == 0 || v == 1) *static_cast<uint8_t*>(cell.storage) = static_cast<uint8_t>(v);
      break;
    }
    case ChartVarKind::Colour:
    case ChartVarKind::Integer:
      *static_cast<int32_t*>(cell.storage) = ReadInteger(t);
      break;
    case ChartVarKind::Real: {
      const double v = ReadReal(t);
      // ReadReal gives 0 for "0" as well as for unreadable text; in both cases the stored value
      // stays.
      if (v != 0) *static_cast<double*>(cell.storage) = v;
      break;
    }
    case ChartVarKind::Font:
      ReadFontSpec(*static_cast<ChartFont*>(cell.storage), t);
      break;
    case ChartVarKind::NumberFormat:
      ReadNumberFormatSpec(*static_cast<ChartNumberFormatter*>(cell.storage), t);
      break;
    case ChartVarKind::Text:
      *static_cast<Text*>(cell.storage) = std::string(t);
      break;
  }
}

// Returns false and leaves `out` untouched for number formats, which have no text form here. An
// absent text comes out as an empty one, so the caller cannot tell the two apart.
bool CellToText(const ChartVariable& cell, std::string& out) {
  switch (cell.kind) {
    case ChartVarKind::Flag:
      out = *static_cast<uint8_t*>(cell.storage) ? "1" : "0";
      return true;
    case ChartVarKind::Colour:
    case ChartVarKind::Integer:
      out = std::to_string(*static_cast<int32_t*>(cell.storage));
      return true;
    case ChartVarKind::Real:
      out = PrintFixed(*static_cast<double*>(cell.storage), 6);
      return true;
    case ChartVarKind::Font:
      out = FontSpecText(*static_cast<ChartFont*>(cell.storage));
      return true;
    case ChartVarKind::NumberFormat:
      return false;
    case ChartVarKind::Text: {
      const Text& t = *static_cast<Text*>(cell.storage);
      out = t ? *t : std::string();
      return true;
    }
  }
  return false;
}

int32_t RoundPixel(double v) {
  // NaN would pass through the clamp, and converting it to an integer is undefined.
  if (std::isnan(v)) return 0;
  constexpr double kLimit = 1073741824.0;
  // Clamping to 2^30 either side before the cast keeps the conversion defined. Halves round
  // upwards: 2.5 gives 3 and -2.5 gives -2.
  return static_cast<int32_t>(std::floor(std::clamp(v, -kLimit, kLimit) + 0.5));
}

// Lowers each of the three colour bytes by 48 and stops at 0, so no byte borrows from its
// neighbour: 0xCCCCCC becomes 0x9C9C9C. The top byte is dropped.
int32_t ChartDarker(int32_t colour) {
  int32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int byte = (colour >> shift) & 0xFF;
    out |= std::max(byte - 48, 0) << shift;
  }
  return out;
}

int32_t ChartLighter(int32_t colour) {
  int32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int byte = (colour >> shift) & 0xFF;
    // The cap at 255 keeps a bright byte from carrying into the next one: 204 becomes 252, while
    // 240 would pass the limit and becomes 255.
    out |= std::min(byte + 48, 255) << shift;
  }
  return out;
}

// Returns the first point with the id, or null. The pointer goes stale when `points` is changed in
// a way that moves its elements.
ChartPoint* ChartSeries::FindPoint(int32_t pointId) {
  for (auto& p : points)
    if (p.id == pointId) return &p;
  return nullptr;
}

// Builds a new table on each call, with pointers to this series' own fields. Writing through a
// cell changes the series at once, and the table must not be used after the series is moved or
// destroyed.
std::vector<ChartVariable> ChartSeries::Cells() {
  using K = ChartVarKind;
  return {{"UseDataColor", K::Flag, &useDataColor},      {"UseRDataColor", K::Flag, &useRDataColor},
          {"Line_style", K::Integer, &lineStyle},        {"Line_width", K::Integer, &lineWidth},
          {"Line_fill", K::Integer, &lineFill},          {"Line_Point", K::Integer, &linePoint},
          {"Line_PointFill", K::Integer, &linePointFill}, {"Name", K::Text, &name},
          {"Line_PointCol", K::Colour, &linePointCol},   {"Col", K::Colour, &col},
          {"line_3DBorderCol", K::Colour, &border3DCol}, {"line_3DBorderWidth", K::Integer, &border3DWidth}};
}

std::vector<ChartVariable> PointCells(ChartPoint& p) {
  using K = ChartVarKind;
  return {{"ValX", K::Real, &p.valX},
          {"ValY", K::Real, &p.valY},
          {"Col", K::Colour, &p.col},
          {"Name", K::Text, &p.name},
          {"Desc", K::Text, &p.desc}};
}

ChartSeries* ChartContext::FindSeries(int32_t id) {
  for (auto& s : series)
    if (s.id == id) return &s;
  return nullptr;
}

// Sets the defaults first, then builds the table through which they can be overwritten by name.
// The title angles have no cell, so the 0 and 90 set here cannot be changed through it.
ChartContext::ChartContext() {
  xTitle.angle = 0;
  yTitle.angle = 90;
  // ToQColor takes red from the lowest byte, so 255 is pure red.
  xTitle.textCol = 255;
  yTitle.textCol = 255;
  for (ChartTextStyle* s : {&dataLabel, &legend}) {
    s->back = 1;
    // 13421772 is 0xCCCCCC, a light grey.
    s->backCol = 13421772;
  }
  dataLabel.line = 1;

  using K = ChartVarKind;
  PictureVars& p = v;
  // The cells point at members of this very object, so the context must stay at its address while
  // they are in use. Each kind must match its field's type, because SetCellFromText and CellToText
  // cast by it unchecked. A new name must differ from the others within its first 20 characters.
  cells = {
      {"ExternalCol", K::Colour, &p.externalCol},
      {"InternalCol", K::Colour, &p.internalCol},
      {"ExternalBack", K::Flag, &p.externalBack},
      {"InternalBack", K::Flag, &p.internalBack},
      {"AxisX", K::Flag, &p.axisX},
      {"AxisY", K::Flag, &p.axisY},
      {"AxisX_Max", K::Real, &p.axisXMax},
      {"AxisX_Min", K::Real, &p.axisXMin},
      {"AxisY_Max", K::Real, &p.axisYMax},
      {"AxisY_Min", K::Real, &p.axisYMin},
      {"AxisX_Step", K::Real, &p.axisXStep},
      {"AxisY_Step", K::Real, &p.axisYStep},
      {"Pie_Angle", K::Integer, &p.pieAngle},
      {"Bar_orient", K::Flag, &p.barOrient},
      {"AxisX_Col", K::Colour, &p.axisXCol},
      {"AxisY_Col", K::Colour, &p.axisYCol},
      {"AxisX_Ex", K::Flag, &p.axisXEx},
      {"AxisY_Ex", K::Flag, &p.axisYEx},
      {"AxisX_Arrow", K::Flag, &p.axisXArrow},
      {"AxisY_Arrow", K::Flag, &p.axisYArrow},
      {"AxisX_V", K::Flag, &p.axisXV},
      {"AxisY_V", K::Flag, &p.axisYV},
      {"AxisX_VCol", K::Colour, &xValue.textCol},
      {"AxisX_VFont", K::Font, &xValue.font},
      {"AxisX_VAngle", K::Integer, &xValue.angle},
      {"AxisY_VCol", K::Colour, &yValue.textCol},
      {"AxisY_VFont", K::Font, &yValue.font},
      {"AxisY_VAngle", K::Integer, &yValue.angle},
      {"AxisX_VFormat", K::NumberFormat, &xValueFormat},
      {"AxisY_VFormat", K::NumberFormat, &yValueFormat},
      {"AxisX_VCustom", K::Text, &p.axisXVCustom},
      {"AxisY_VCustom", K::Text, &p.axisYVCustom},
      {"AxisX_L", K::Text, &p.axisXL},
      {"AxisY_L", K::Text, &p.axisYL},
      {"AxisX_LCol", K::Colour, &xTitle.textCol},
      {"AxisX_LFont", K::Font, &xTitle.font},
      {"AxisY_LCol", K::Colour, &yTitle.textCol},
      {"AxisY_LFont", K::Font, &yTitle.font},
      {"AxisX_G", K::Flag, &p.axisXG},
      {"AxisY_G", K::Flag, &p.axisYG},
      {"AxisX_GCol", K::Colour, &p.axisXGCol},
      {"AxisY_GCol", K::Colour, &p.axisYGCol},
      {"3D", K::Flag, &p.threeD},
      {"3D_Size", K::Integer, &p.threeDSize},
      {"LabD", K::Flag, &p.labD},
      {"LabD_Custom", K::Text, &p.labDCustom},
      {"LabD_Back", K::Flag, &dataLabel.back},
      {"LabD_BackCol", K::Colour, &dataLabel.backCol},
      {"LabD_Line", K::Flag, &dataLabel.line},
      {"LabD_Border", K::Flag, &dataLabel.border},
      {"LabD_LineW", K::Integer, &dataLabel.lineW},
      {"LabD_LineCol", K::Colour, &dataLabel.lineCol},
      {"LabD_TFont", K::Font, &dataLabel.font},
      {"LabD_TCol", K::Colour, &dataLabel.textCol},
      {"LabD_Angle", K::Integer, &dataLabel.angle},
      {"LabD_3D", K::Integer, &p.labD3D},
      {"Format_ValX", K::NumberFormat, &formatValX},
      {"Format_ValY", K::NumberFormat, &formatValY},
      {"Format_Perc", K::NumberFormat, &formatPerc},
      {"Leg", K::Flag, &p.leg},
      {"Leg_Custom", K::Text, &p.legCustom},
      {"Leg_Back", K::Flag, &legend.back},
      {"Leg_BackCol", K::Colour, &legend.backCol},
      {"Leg_Border", K::Flag, &legend.border},
      {"Leg_LineW", K::Integer, &legend.lineW},
      {"Leg_LineCol", K::Colour, &legend.lineCol},
      {"Leg_TFont", K::Font, &legend.font},
      {"Leg_TCol", K::Colour, &legend.textCol},
      {"Leg_Symbol", K::Integer, &p.legSymbol},
      {"Leg_Integnal", K::Flag, &p.legIntegnal},
      {"Leg_Pos", K::Integer, &p.legPos},
      {"Pie_StartAngle", K::Integer, &p.pieStartAngle},
      {"VMARGIN", K::Integer, &p.vMargin},
      {"HMARGIN", K::Integer, &p.hMargin},
      {"DATA_MARGIN", K::Integer, &p.dataMargin},
      {"DELTA_POINTH", K::Integer, &p.deltaPointH},
      {"DELTA_POINTV", K::Integer, &p.deltaPointV},
      {"DASH_YES", K::Integer, &p.dashYes},
      {"DASH_NO", K::Integer, &p.dashNo},
      {"ARROW_WIDTH", K::Integer, &p.arrowWidth},
      {"ARROW_HEIGHT", K::Integer, &p.arrowHeight},
      {"ARROW_MARGIN", K::Integer, &p.arrowMargin},
      {"STEP_WIDTH", K::Integer, &p.stepWidth},
      {"DOT_NO", K::Integer, &p.dotNo},
      {"PIE_DATA_BORDER_MARGIN", K::Integer, &p.pieDataBorderMargin},
  };
}

}  // namespace plotcore

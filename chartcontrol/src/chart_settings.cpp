// Settings to the engine, rendering and the sample chart.
#include "chart_settings.h"

#include <QPainter>
#include <QFontMetrics>

#include <cmath>
#include <string>
#include <vector>

#include "plotcore.h"
#include "plotvane/chart_props.h"
#include "platform/codepage/codepage.h"

namespace qen::plotvane {

namespace chart_settings {

QString Rgb(int r, int g, int b) { return QString::number(r + 256 * g + 65536 * b); }

const QString kFont = QStringLiteral("Name*Arial*Size*20*Bold*false*Italic*false*Charset*204");
// Written with the names the chart engine reads (it matches them case-sensitively): two
// decimals after a point. Lower-case names, as older charts stored them, reach the engine
// as nothing, and it then prints six decimals after a comma ("10,000000").
const QString kNumFormat = QStringLiteral("Start**End**GroupLen*0*DecLen*2*DecSymb*.");

// A category axis names its points by their own names ("DataName"); a value axis prints
// numbers whatever its custom text says.
std::vector<ChartKey> BuildKeys() {
  const QString f = kFont, n = kNumFormat;
  return {
      {"type", "line"}, {"internalcol", Rgb(200, 200, 200)}, {"externalcol", Rgb(100, 100, 255)},
      {"internalback", "1"}, {"externalback", "1"}, {"3d", "0"}, {"3d_size", "10"}, {"bar_orient", "0"},
      {"pie_angle", "45"}, {"axisx", "1"}, {"axisx_max", "10"}, {"axisx_min", "0"}, {"axisx_step", "1"},
      {"axisx_col", "0"}, {"axisx_ex", "1"}, {"axisx_arrow", "1"}, {"axisx_v", "1"}, {"axisx_vangle", "0"},
      {"axisx_vcol", "0"}, {"axisx_vfont", f}, {"axisx_vformat", n}, {"axisx_vcustom", "DataName"},
      {"axisx_g", "1"}, {"axisx_gcol", Rgb(128, 128, 128)}, {"axisx_l", "Horizontal"}, {"axisx_lcol", "0"},
      {"axisx_lfont", f}, {"axisy", "1"}, {"axisy_max", "10"}, {"axisy_min", "0"}, {"axisy_step", "1"},
      {"axisy_col", "0"}, {"axisy_ex", "1"}, {"axisy_arrow", "1"}, {"axisy_v", "1"}, {"axisy_vangle", "0"},
      {"axisy_vcol", "0"}, {"axisy_vfont", f}, {"axisy_vformat", n}, {"axisy_vcustom", "DataName"},
      {"axisy_g", "1"}, {"axisy_gcol", Rgb(128, 128, 128)}, {"axisy_l", "Vertical"}, {"axisy_lcol", "0"},
      {"axisy_lfont", f}, {"labd", "0"}, {"labd_custom", "ValX"}, {"labd_angle", "0"}, {"labd_back", "1"},
      {"labd_backcol", Rgb(255, 255, 0)}, {"labd_line", "1"}, {"labd_border", "1"}, {"labd_linew", "1"},
      {"labd_linecol", "0"}, {"labd_tfont", f}, {"labd_tcol", "0"}, {"leg", "1"}, {"leg_custom", "SerName"},
      {"leg_back", "1"}, {"leg_backcol", Rgb(255, 255, 0)}, {"leg_border", "1"}, {"leg_linew", "1"},
      {"leg_linecol", "0"}, {"leg_tfont", f}, {"leg_tcol", "0"}, {"leg_symbol", "1"}, {"leg_integnal", "0"},
      {"leg_pos", "5"}, {"format_valx", n}, {"format_valy", n}, {"format_perc", n},
  };
}

const std::vector<ChartKey>& Keys() {
  static const std::vector<ChartKey> keys = BuildKeys();
  return keys;
}

struct EngineConstant {
  const char* name;
  int value;
};

// DATA_MARGIN is sent as 5, narrower than the engine's own default. Texts in boxes (legend,
// data labels) get two pixels above and below and four at the sides, so that no letter
// touches its frame.
constexpr EngineConstant kConstants[] = {
    {"VMARGIN", 2},      {"HMARGIN", 4},     {"DATA_MARGIN", 5}, {"DELTA_POINTH", 6}, {"DELTA_POINTV", 6},
    {"DASH_YES", 20},    {"DASH_NO", 15},    {"ARROW_WIDTH", 6}, {"ARROW_HEIGHT", 6}, {"ARROW_MARGIN", 3},
    {"STEP_WIDTH", 6},   {"DOT_NO", 15},     {"PIE_DATA_BORDER_MARGIN", 0},
};

double pixelK = 1;
double fontK = 1;

// Texts cross to the engine as bytes of the code page the engine will draw them in: the
// one of the character set that the font specs carry (204 in the defaults).
std::string ToEngine(const QString& text, int16_t CharsetI) {
  const int page = platform::codepage::CodePageForCharset(CharsetI >= 0 ? CharsetI : 204);
  return platform::codepage::CodePage::Get(page).FromQString(text);
}

void SetVar(const QString& name, const QString& value, int16_t CharsetI) {
  const std::string n = ToEngine(name, CharsetI), v = ToEngine(value, CharsetI);
  XqgPicSetVar(n.c_str(), v.c_str());
}

// Replaces the text after `marker` (found in any letter case) up to the next '*' (or to
// the end when toEnd) by `with`.
QString ReplaceAfter(const QString& settingText, const QString& marker, const QString& with, bool toEnd) {
  const qsizetype at = settingText.indexOf(marker, 0, Qt::CaseInsensitive);
  if (at < 0) return settingText;
  const qsizetype from = at + marker.size();
  qsizetype to = toEnd ? settingText.size() : settingText.indexOf(QLatin1Char('*'), from);
  if (to < 0) to = settingText.size();
  return settingText.left(from) + with + settingText.mid(to);
}

QString ScaledFont(const QString& settingText, int16_t CharsetI) {
  QString out = settingText;
  const qsizetype at = out.indexOf(QLatin1String("size*"), 0, Qt::CaseInsensitive);
  if (at >= 0) {
    const qsizetype from = at + 5;
    qsizetype to = out.indexOf(QLatin1Char('*'), from);
    if (to < 0) to = out.size();
    const double size = std::trunc(NumVal(out.mid(from, to - from)) * fontK);
    out = out.left(from) + RealText(size) + out.mid(to);
  }
  if (CharsetI >= 0) out = ReplaceAfter(out, QStringLiteral("Charset*"), QString::number(CharsetI), true);
  return out;
}

// A number format as the engine reads it. The number format dialog reads the names in any
// letter case, the engine only as the dialog writes them; a chart stored with lower-case
// names ("declen*2*decsymb*.") would show two decimals after a point in its dialog and six
// after a comma on its axes. The pairs are written again with the dialog's names, in its
// order; a text without a known name goes as it stands.
QString EngineNumberFormat(const QString& format) {
  static const char* const kNames[] = {"Start", "End", "GroupLen", "GroupSymb", "DecLen", "DecSymb"};
  QString values[6];
  bool found[6] = {};
  bool any = false;
  const QStringList fields = format.split(QLatin1Char('*'));
  for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
    for (int k = 0; k < 6; ++k) {
      if (fields[i].compare(QLatin1String(kNames[k]), Qt::CaseInsensitive) != 0) continue;
      values[k] = fields[i + 1];
      found[k] = any = true;
    }
  }
  if (!any) return format;
  QStringList out;
  for (int k = 0; k < 6; ++k)
    if (found[k]) out << QLatin1String(kNames[k]) << values[k];
  return out.join(QLatin1Char('*'));
}

const char* const kDemoWords[5] = {"North", "South", "East", "West", "Centre"};

}  // namespace chart_settings

std::vector<std::pair<QString, QString>> DataPathDefaults() {
  using chart_settings::Rgb;
  std::vector<std::pair<QString, QString>> keys = {
      {QStringLiteral("text_limit"), QStringLiteral("15")},     {QStringLiteral("data_limit_n"), QStringLiteral("20")},
      {QStringLiteral("data_limit_text"), QStringLiteral("Others")}, {QStringLiteral("axisx_autoscale"), QStringLiteral("1")},
      {QStringLiteral("axisy_autoscale"), QStringLiteral("1")}};
  // The four series the options dialog names, and the sixteen pie sectors.
  static const int kColours[16][3] = {
      {70, 110, 200}, {230, 120, 40}, {60, 160, 80},  {200, 60, 70},   {140, 90, 180},  {150, 100, 70},
      {220, 120, 180}, {120, 120, 120}, {180, 180, 50}, {40, 170, 180}, {130, 170, 230}, {250, 180, 120},
      {150, 210, 140}, {240, 150, 150}, {190, 170, 220}, {200, 170, 150}};
  for (int i = 0; i < 4; ++i) {
    keys.emplace_back(QStringLiteral("ser%1_text").arg(i), QStringLiteral("Series %1").arg(i + 1));
    keys.emplace_back(QStringLiteral("ser%1_col").arg(i), Rgb(kColours[i][0], kColours[i][1], kColours[i][2]));
  }
  for (int k = 0; k < 16; ++k)
    keys.emplace_back(QStringLiteral("pie_sector_col%1").arg(k), Rgb(kColours[k][0], kColours[k][1], kColours[k][2]));
  return keys;
}

const ChartKey* ChartKeys(int* count) {
  *count = static_cast<int>(chart_settings::Keys().size());
  return chart_settings::Keys().data();
}

double& ModulePixelK() { return chart_settings::pixelK; }
double& ModuleFontK() { return chart_settings::fontK; }

QString LimitText(const QString& props, const QString& text) {
  const int n = NumInt(PicParGet(props, QStringLiteral("text_limit")));
  if (n < text.size()) return text.left(std::max(n, 0)) + QStringLiteral("...");
  return text;
}

int32_t PointColour(const QString& props, int k, int c) {
  if (PicParGet(props, QStringLiteral("type")) != QLatin1String("pie"))
    return NumInt(PicParGet(props, QStringLiteral("ser%1_col").arg(k)));
  return NumInt(PicParGet(props, QStringLiteral("pie_sector_col%1").arg(((c % 16) + 16) % 16)));
}

std::vector<std::pair<QString, QString>> ChartVariables(const QString& props, int16_t CharsetI) {
  using namespace chart_settings;
  std::vector<std::pair<QString, QString>> vars;
  const bool barOrient = PicParGet(props, QStringLiteral("bar_orient")) == QLatin1String("1");
  for (const ChartKey& k : Keys()) {
    const QString key = QLatin1String(k.key);
    QString value = PicParGet(props, key);
    QString name = key;
    // Horizontal bars: the X settings feed the engine's Y axis and the other way round.
    if (barOrient && name.startsWith(QLatin1String("axis")) && name.size() >= 5)
      name[4] = name[4] == QLatin1Char('x') ? QLatin1Char('y') : QLatin1Char('x');
    if (name.contains(QLatin1String("_max")) || name.contains(QLatin1String("_min"))) {
      value = NormalizeNumText(value);
      // The engine ignores a limit set to 0.
      if (NumVal(value) == 0) value = QStringLiteral("1E-20");
    }
    if (name.contains(QLatin1String("_step"))) {
      const QString axis = name.left(5);
      const double mn = NumVal(PicParGet(props, axis + QStringLiteral("_min")));
      const double mx = NumVal(PicParGet(props, axis + QStringLiteral("_max")));
      const double range = mx - mn;
      const double step = NumVal(value);
      // A step of 0 or one giving over 100 ticks becomes one step over the whole axis.
      if (step == 0 || range / step > 100) value = RealText(range * 2);
      value = NormalizeNumText(value);
    }
    if (barOrient && name.indexOf(QLatin1String("vangle")) == 6) value = RealText(90 - NumVal(value));
    if (name == QLatin1String("3d_size")) value = NormalizeNumText(RealText(NumVal(value) * pixelK));
    if (name.contains(QLatin1String("font"))) value = ScaledFont(value, CharsetI);
    if (name.contains(QLatin1String("format"))) value = EngineNumberFormat(value);
    vars.emplace_back(name, value);
  }
  // Data labels go with each ribbon of a line chart drawn in depth; without depth there are
  // no ribbons, and the labels are drawn after all series so that they show at all.
  const bool depth = NumVal(PicParGet(props, QStringLiteral("3d"))) == 1 &&
                     std::trunc(NumVal(PicParGet(props, QStringLiteral("3d_size"))) * pixelK) != 0;
  vars.emplace_back(QStringLiteral("LabD_3D"), depth ? QStringLiteral("2") : QStringLiteral("3"));
  for (const EngineConstant& c : kConstants)
    vars.emplace_back(QLatin1String(c.name), NormalizeNumText(RealText(c.value * pixelK)));
  return vars;
}

void SendChartSettings(const QString& props, bool keepSeries, int16_t CharsetI) {
  if (!keepSeries) XqgPicClear();
  for (const auto& [name, value] : ChartVariables(props, CharsetI)) chart_settings::SetVar(name, value, CharsetI);
}

void RenderChart(QPainter* hdc, int32_t x, int32_t y, int32_t w, int32_t h) {
  XqgPicRender(hdc, &x, &y, &w, &h);
  int32_t code = 0;
  XqgGetLastError(&code);
  if (code != 0 && hdc) {
    const QFontMetrics fm(hdc->font());
    hdc->drawText(x, y + fm.ascent(), QStringLiteral("Not enough space for chart (%1)").arg(code));
  }
}

void RenderSample(const QString& ParSS, QPainter* hdc, int32_t ex, int32_t ey, int32_t ew, int32_t eh,
                  int PicSerN, int PicDataN, int16_t CharsetI) {
  using namespace chart_settings;
  SendChartSettings(ParSS, false, CharsetI);
  const int n = PicParGet(ParSS, QStringLiteral("type")) == QLatin1String("pie") ? 1 : PicSerN;
  const double xMin = NumVal(PicParGet(ParSS, QStringLiteral("axisx_min")));
  const double xMax = NumVal(PicParGet(ParSS, QStringLiteral("axisx_max")));
  const double yMin = NumVal(PicParGet(ParSS, QStringLiteral("axisy_min")));
  const double yMax = NumVal(PicParGet(ParSS, QStringLiteral("axisy_max")));
  const QString restText = PicParGet(ParSS, QStringLiteral("data_limit_text")) + QStringLiteral("(3)");
  QString label;
  for (int s = 0; s < n; ++s) {
    const int32_t colour = NumInt(PicParGet(ParSS, QStringLiteral("ser%1_col").arg(s)));
    const std::string name = ToEngine(PicParGet(ParSS, QStringLiteral("ser%1_text").arg(s)), CharsetI);
    XqgSerAdd(name.c_str(), &colour);
    const int16_t sid = static_cast<int16_t>(s);
    XqgSerSetVar(&sid, "line_fill", "0");
    XqgSerSetVar(&sid, "line_width", "0");
    XqgSerSetVar(&sid, "line_3DBorderWidth", "0");
    XqgSerSetVar(&sid, "line_point", QByteArray::number(s).constData());
    for (int i = 0; i < PicDataN; ++i) {
      if (s <= 1 && i < 5)
        label = QLatin1String(kDemoWords[i]);
      else if (s == 0)
        label = QStringLiteral("Data_%1").arg(i);
      else if (s == 1)
        label = QStringLiteral("State_%1").arg(i);
      else if (s == 2 || s == 3)
        label = QStringLiteral("S%1_%2").arg(s).arg(i);
      QString shown = LimitText(ParSS, label);
      if (i == PicDataN - 1) shown = restText;
      const double x = xMin + (xMax - xMin) * i / PicDataN;
      const double y = yMin + std::fabs(std::cos(static_cast<double>(i + s))) * (yMax - yMin) * 0.6;
      const int32_t pc = PointColour(ParSS, s, i);
      const std::string l = ToEngine(shown, CharsetI);
      XqgDataAdd(&sid, &x, &y, l.c_str(), &pc);
    }
  }
  RenderChart(hdc, ex, ey, ew, eh);
}

}  // namespace qen::plotvane

// Text output and template expansion of the chart.
#include "chart/src/chart_text.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "chart/src/chart_render.h"
#include "platform/codepage/codepage.h"

namespace plotcore {

namespace chart_text {


// Largest font height we hand to the font engine; taller texts cannot fit any target.
constexpr int kMaxFontPixels = 2000;

// Text boxes are worked out in 64 bits and kept within a quarter of the int range either
// side: positions (as RoundPixel keeps them) and margins come from the chart's variables
// without bound, and the callers add, halve and subtract the edges in int.
constexpr int64_t kBoxLimit = (int64_t{1} << 30) - 1;

int BoxEdge(int64_t v) { return static_cast<int>(std::clamp(v, -kBoxLimit, kBoxLimit)); }

struct Origin {
  int x, y;
};

// In doubles throughout: the sums of positions and margins may pass the int range.
Origin TextOrigin(int type, double x, double y, double hp, double vp, double w, double h, double angle) {
  const double s = std::sin(angle * kRadiansPerDegree), c = std::cos(angle * kRadiansPerDegree);
  double ox = x, oy = y;
  switch (type) {
    case 0: ox = x + hp; oy = y + vp + w * s; break;
    case 1: ox = x + hp; oy = y - vp - h * c; break;
    case 2: ox = x + hp; oy = y + (w * s - h * c) / 2; break;
    case 3: ox = x - hp - h * s - w * c; oy = y + vp + w * s; break;
    case 4: ox = x - hp - h * s - w * c; oy = y - vp - h * c; break;
    case 5: ox = x - hp - h * s - w * c; oy = y + (w * s - h * c) / 2; break;
    case 6: ox = x - (w * c + h * s) / 2; oy = y + vp + w * s; break;
    case 7: ox = x - (w * c + h * s) / 2; oy = y - vp - h * c; break;
    case 8: ox = x - (w * c + h * s) / 2; oy = y + (w * s - h * c) / 2; break;
    case 9: ox = x - h * s / 2 - w * c; oy = y + vp + w * s; break;
    case 10: ox = x - hp - h * s - w * c; oy = y + w * s - h * c / 2; break;
    default: break;
  }
  return {RoundPixel(ox), RoundPixel(oy)};
}

// Replaces the first occurrence of `key` in `text`; false when it is not there.
bool ReplaceFirst(std::string& text, std::string_view key, const std::string& value) {
  const size_t at = text.find(key);
  if (at == std::string::npos) return false;
  text.replace(at, key.size(), value);
  return true;
}

}  // namespace chart_text

using namespace chart_text;

QColor ToQColor(int32_t colour) {
  return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

QString DecodeText(const ChartFont& font, std::string_view bytes) {
  // The font's character set names the code page of its texts (0 → 1252, 204 → 1251, …);
  // the chart control writes the database's character set into every font it sends.
  using namespace platform::codepage;
  QString text = CodePage::Get(CodePageForCharset(font.charset)).ToQString(bytes);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

QFont ToQFont(const ChartFont& cf) {
  QFont f(DecodeText(ChartFont{}, cf.face));
  f.setItalic(cf.italic != 0);
  f.setUnderline(cf.underline != 0);
  f.setStrikeOut(cf.strikeOut != 0);
  // "Not bold" is stored as weight 100. Faces without a thin cut were always drawn regular
  // for it; a thin cut of a face that has one would make every chart text faint.
  f.setWeight(cf.weight >= 400 ? static_cast<QFont::Weight>(std::min(cf.weight, 1000)) : QFont::Normal);
  // A positive height is the cell height (ascent + descent), a negative one the character
  // height; 0 asks for the usual size.
  const int64_t h = cf.height;
  if (h < 0) {
    f.setPixelSize(static_cast<int>(std::min<int64_t>(-h, kMaxFontPixels)));
  } else {
    const int cell = h == 0 ? 16 : static_cast<int>(std::min<int64_t>(h, kMaxFontPixels));
    f.setPixelSize(cell);
    const int measured = QFontMetrics(f).height();
    if (measured > 0 && measured != cell)
      f.setPixelSize(std::max(1, static_cast<int>(std::lround(double(cell) * cell / measured))));
  }
  return f;
}

namespace chart_text {

// Labels and value texts come many in one font; building a font and its metrics for each
// text would dominate the drawing. The engine runs on one thread, so one entry will do.
struct FontCache {
  ChartFont key;
  QFont font;
  QFontMetrics metrics{QFont()};
  bool filled = false;
};

const FontCache& CachedFont(const ChartFont& cf) {
  static FontCache cache;
  if (!cache.filled || !(cache.key == cf)) {
    cache.key = cf;
    cache.font = ToQFont(cf);
    cache.metrics = QFontMetrics(cache.font);
    cache.filled = true;
  }
  return cache;
}

}  // namespace chart_text

TextSize MeasureText(const ChartTextStyle& style, std::string_view text) {
  if (text.empty()) return {};
  const QSize s = CachedFont(style.font).metrics.size(0, DecodeText(style.font, text));
  return {s.width(), s.height()};
}

std::string CutToWidth(const ChartTextStyle& style, std::string_view text, int maxWidth) {
  if (MeasureText(style, text).w <= maxWidth) return std::string(text);
  static constexpr std::string_view kMore = "...";
  if (MeasureText(style, kMore).w > maxWidth) return std::string();
  // The longest start that fits with the dots after it (widths grow with the length).
  size_t low = 0, high = text.size();
  while (low < high) {
    const size_t mid = (low + high + 1) / 2;
    const std::string candidate = std::string(text.substr(0, mid)) + std::string(kMore);
    if (MeasureText(style, candidate).w <= maxWidth) low = mid;
    else high = mid - 1;
  }
  std::string cut(text.substr(0, low));
  while (!cut.empty() && cut.back() == ' ') cut.pop_back();
  return cut + std::string(kMore);
}

TextSize RotatedSize(const ChartTextStyle& style, TextSize u) {
  const double a = style.angle * kRadiansPerDegree;
  return {RoundPixel(u.w * std::cos(a) + u.h * std::sin(a)), RoundPixel(u.h * std::cos(a) + u.w * std::sin(a))};
}

PixelBox MarginBox(const ChartTextStyle& style, std::string_view text, int x0, int y0, int hp0, int vp0, int type) {
  const TextSize s = RotatedSize(style, MeasureText(style, text));
  const int64_t x = x0, y = y0, w = s.w, h = s.h;
  const int64_t hp = BoxEdge(int64_t{hp0} + (style.back ? style.lineW : 0));
  const int64_t vp = BoxEdge(int64_t{vp0} + (style.back ? style.lineW : 0));
  int64_t l = 0, t = 0, r = w, b = h;  // 9, 10: not placed
  switch (type) {
    case 0: l = x, t = y, r = x + w + 2 * hp, b = y + h + 2 * vp; break;
    case 1: l = x, t = y - h - 2 * vp, r = x + w + 2 * hp, b = y; break;
    case 2: l = x, t = y - h / 2 - vp, r = x + w + 2 * hp, b = y + h / 2 + vp; break;
    case 3: l = x - w - 2 * hp, t = y, r = x, b = y + h + 2 * vp; break;
    case 4: l = x - w - 2 * hp, t = y - h - 2 * vp, r = x, b = y; break;
    case 5: l = x - w - 2 * hp, t = y - h / 2 - vp, r = x, b = y + h / 2 + vp; break;
    case 6: l = x - w / 2 - hp, t = y, r = x + w / 2 + hp, b = y + h + 2 * vp; break;
    case 7: l = x - w / 2 - hp, t = y - h - 2 * vp, r = x + w / 2 + hp, b = y; break;
    case 8: l = x - w / 2 - hp, t = y - h / 2 - vp, r = x + w / 2 + hp, b = y + h / 2 + vp; break;
    default: break;
  }
  return {BoxEdge(l), BoxEdge(t), BoxEdge(r), BoxEdge(b)};
}

void ChartDrawText(QPainter& p, const ChartTextStyle& style, std::string_view text, int x, int y, int hp, int vp,
                   int type) {
  p.save();
  const TextSize u = MeasureText(style, text);
  const PixelBox box = MarginBox(style, text, x, y, hp, vp, type);
  if (style.back) {
    hp = BoxEdge(int64_t{hp} + style.lineW);
    vp = BoxEdge(int64_t{vp} + style.lineW);
  }
  const Origin o = TextOrigin(type, x, y, hp, vp, u.w, u.h, style.angle);
  const QPen boxPen = style.border ? QPen(ToQColor(style.lineCol), std::max(style.lineW, 0))
                                   : QPen(ToQColor(style.backCol), 1);

  if (style.line) {
    int fx = x, fy = y;
    if (style.back) {
      fx = BoxEdge((int64_t{box.l} + box.r) / 2 + 1);
      fy = BoxEdge((int64_t{box.t} + box.b) / 2 + 1);
    }
    p.setPen(QPen(ToQColor(style.lineCol), std::max(style.lineW, 0)));
    DrawLineTo(p, {fx, fy}, {style.lineX, style.lineY});
  }
  if (style.back) {
    p.setPen(boxPen);
    p.setBrush(ToQColor(style.backCol));
    const int a = style.angle;
    if (a != 0 && a != 90) {
      const double s = std::sin(a * kRadiansPerDegree), c = std::cos(a * kRadiansPerDegree);
      const double cx = hp, dy = vp;
      const double ox = o.x, oy = o.y;
      QPolygon poly;
      poly << QPoint(RoundPixel(ox - cx * c - dy * s), RoundPixel(oy + cx * s - dy * c))
           << QPoint(RoundPixel(ox + (u.w + cx) * c - dy * s), RoundPixel(oy - (u.w + cx) * s - dy * c))
           << QPoint(RoundPixel(ox + (u.w + cx) * c + (u.h + dy) * s), RoundPixel(oy - (u.w + cx) * s + (u.h + dy) * c))
           << QPoint(RoundPixel(ox - cx * c + (u.h + dy) * s), RoundPixel(oy + cx * s + (u.h + dy) * c));
      p.drawPolygon(poly);
    } else if (type <= 8) {
      // Like a GDI rectangle: the outline lies inside (l, t)–(r − 1, b − 1).
      p.drawRect(QRect(box.l, box.t, box.Width() - 1, box.Height() - 1));
    }
  }
  if (!text.empty()) {
    p.setFont(CachedFont(style.font).font);
    p.setPen(ToQColor(style.textCol));
    p.translate(o.x, o.y);
    p.rotate(-style.angle);
    p.drawText(QRect(0, 0, u.w, u.h), Qt::AlignRight | Qt::AlignTop | Qt::TextDontClip,
               DecodeText(style.font, text));
  }
  p.restore();
}

std::string ExpandTemplate(const ChartContext& c, const Text& tmpl, const ChartSeries* series,
                           const ChartPoint* point) {
  if (!tmpl) return std::string();
  std::string text = *tmpl;
  if (series && point) {
    double sumX = 0, sumY = 0, maxX = 0, maxY = 0;
    bool first = true;
    // The sums are a walk over the series for every label; only percentages need them.
    const size_t walk = text.find("Perc") != std::string::npos ? series->points.size() : 0;
    for (size_t i = 0; i < walk; ++i) {
      const ChartPoint& q = series->points[i];
      sumX += q.valX;
      sumY += q.valY;
      maxX = first ? q.valX : std::max(maxX, q.valX);
      maxY = first ? q.valY : std::max(maxY, q.valY);
      first = false;
    }
    ReplaceFirst(text, "ValXPercS", FormatNumber(c.formatPerc, point->valX * 100 / sumX));
    ReplaceFirst(text, "ValYPercS", FormatNumber(c.formatPerc, point->valY * 100 / sumY));
    ReplaceFirst(text, "ValXPerc", FormatNumber(c.formatPerc, point->valX * 100 / maxX));
    ReplaceFirst(text, "ValYPerc", FormatNumber(c.formatPerc, point->valY * 100 / maxY));
    ReplaceFirst(text, "ValX", FormatNumber(c.formatValX, point->valX));
    ReplaceFirst(text, "ValY", FormatNumber(c.formatValY, point->valY));
    if (point->desc) ReplaceFirst(text, "DataDesc", *point->desc);
    if (point->name) ReplaceFirst(text, "DataName", *point->name);
  }
  if (series && series->name) ReplaceFirst(text, "SerName", *series->name);
  return text;
}

}  // namespace plotcore

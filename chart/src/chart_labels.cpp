// Data labels of line, bar and pie charts, and the legend.
#include <algorithm>
#include <cmath>

#include "chart/src/chart_render.h"

namespace plotcore {

namespace chart_labels {

struct Entry {
  std::string text;
  int32_t fill = 0;     // marker fill: the series colour, for pies the point's colour
  int32_t outline = 0;  // the series' marker outline colour
  int textW = 0;        // margin box of the text alone
  int w = 0, h = 0;     // the whole entry, symbol included
  bool more = false;    // stands for the entries that found no room: no marker
};

// Width of the legend frame, which is also the inset of its entries.
int FrameWidth(const ChartTextStyle& legend) { return legend.border ? legend.lineW : 1; }

bool InRow(const PictureVars& v) { return v.legPos == 0 || v.legPos == 1; }

// The room a legend may take in the target: beside the plot half the width (the layout
// keeps the other half for the plot), above or below it the whole width; a legend laid
// over the chart may take all of it.
TextSize LegendRoom(const plotcore::Frame& f) {
  const PictureVars& v = f.c.v;
  if (v.legIntegnal || InRow(v)) return {f.W, f.H};
  return {f.W / 2, f.H};
}

// Cuts an entry's text (with "...") so that its text box is at most boxWidth wide.
void CutEntry(const ChartContext& c, Entry& e, int boxWidth) {
  const PictureVars& v = c.v;
  const int margins = e.textW - MeasureText(c.legend, e.text).w;
  e.text = CutToWidth(c.legend, e.text, boxWidth - margins);
  const PixelBox box = MarginBox(c.legend, e.text, 0, 0, v.hMargin, v.vMargin, 0);
  e.w += box.Width() - e.textW;
  e.textW = box.Width();
}

// Entries that do not fit the room are cut: in a column each text to the column's width
// and, below the last entry that fits, one entry "..." in place of the rest; in a row the
// widest texts first, until the row fits. A legend that fits is left as it is.
void FitEntries(const plotcore::Frame& f, std::vector<Entry>& entries) {
  const ChartContext& c = f.c;
  const PictureVars& v = c.v;
  if (entries.empty() || f.W <= 0 || f.H <= 0) return;
  const TextSize room = LegendRoom(f);
  const int frame = FrameWidth(c.legend);
  if (InRow(v)) {
    // Each entry's width apart from its text box.
    int fixed = 2 * frame;
    int texts = 0;
    for (const Entry& e : entries) {
      fixed += e.w - e.textW + 2 * v.hMargin - (v.legSymbol != 0 ? v.hMargin : 0);
      texts += e.textW;
    }
    int left = room.w - fixed;
    if (texts <= left) return;
    // Narrow texts keep their width; the rest share what is left equally.
    std::vector<size_t> order(entries.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return entries[a].textW < entries[b].textW; });
    for (size_t k = 0; k < order.size(); ++k) {
      Entry& e = entries[order[k]];
      const int share = std::max(0, left) / static_cast<int>(order.size() - k);
      if (e.textW > share) CutEntry(c, e, share);
      left -= e.textW;
    }
    return;
  }
  for (Entry& e : entries)
    if (e.w > room.w - 2 * frame) CutEntry(c, e, e.textW - (e.w - (room.w - 2 * frame)));
  int height = 2 * frame;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (height + entries[i].h <= room.h) {
      height += entries[i].h;
      continue;
    }
    // Entry i does not fit: the entries from the last one that leaves room for the dots
    // onwards give way to one entry "...".
    Entry more;
    more.more = true;
    more.text = "...";
    const PixelBox box = MarginBox(c.legend, more.text, 0, 0, v.hMargin, v.vMargin, 0);
    more.textW = more.w = box.Width();
    more.h = box.Height();
    if (v.legSymbol != 0) more.w += 2 * v.hMargin + 2 * v.deltaPointH;
    size_t keep = i;
    while (keep > 0 && height + more.h > room.h) height -= entries[--keep].h;
    entries.resize(keep);
    if (height + more.h <= room.h) entries.push_back(std::move(more));
    return;
  }
}

std::vector<Entry> MeasureEntries(plotcore::Frame& f, bool pie) {
  ChartContext& c = f.c;
  const PictureVars& v = c.v;
  std::vector<Entry> entries;
  const auto add = [&](const ChartSeries& s, const ChartPoint* pt) {
    Entry e;
    e.text = ExpandTemplate(c, v.legCustom, &s, pt);
    e.fill = pt ? pt->col : s.col;
    e.outline = s.linePointCol;
    const PixelBox box = MarginBox(c.legend, e.text, 0, 0, v.hMargin, v.vMargin, 0);
    e.textW = e.w = box.Width();
    e.h = box.Height();
    if (v.legSymbol != 0) {
      e.w += 2 * v.hMargin + 2 * v.deltaPointH;
      e.h = std::max(e.h, 2 * (v.deltaPointV + v.vMargin));
    }
    entries.push_back(std::move(e));
  };
  if (pie) {
    if (!c.series.empty())
      for (const auto& pt : c.series.front().points) add(c.series.front(), &pt);
  } else {
    for (const auto& s : c.series) add(s, nullptr);
  }
  FitEntries(f, entries);
  return entries;
}

}  // namespace chart_labels

using namespace chart_labels;

std::vector<std::string> LegendEntries(const ChartContext& c, bool pie) {
  std::vector<std::string> out;
  if (pie) {
    if (!c.series.empty())
      for (const auto& pt : c.series.front().points)
        out.push_back(ExpandTemplate(c, c.v.legCustom, &c.series.front(), &pt));
  } else {
    for (const auto& s : c.series) out.push_back(ExpandTemplate(c, c.v.legCustom, &s, nullptr));
  }
  return out;
}

TextSize LegendSize(plotcore::Frame& f, bool pie) {
  const PictureVars& v = f.c.v;
  const std::vector<Entry> entries = MeasureEntries(f, pie);
  TextSize size;
  for (const auto& e : entries) {
    if (InRow(v)) {
      size.h = std::max(size.h, e.h);
      size.w += e.w + 2 * v.hMargin - (v.legSymbol != 0 ? v.hMargin : 0);
    } else {
      size.w = std::max(size.w, e.w);
      size.h += e.h;
    }
  }
  const int frame = FrameWidth(f.c.legend);
  size.w += 2 * frame;
  size.h += 2 * frame;
  return size;
}

void DrawLegend(plotcore::Frame& f, bool pie, const PixelBox&) {
  ChartContext& c = f.c;
  const PictureVars& v = c.v;
  QPainter& p = f.p;
  const TextSize size = LegendSize(f, pie);
  const int lw = size.w, lh = size.h;
  const int X = f.X, Y = f.Y, W = f.W, H = f.H;
  int left = 0, top = 0;
  if (v.legIntegnal) {
    left = X + W - lw;
    top = Y;
    if (!pie && v.axisXArrow) {
      if (!f.vbar) left -= v.arrowMargin + v.arrowHeight;
      if (!f.hbar) top += v.arrowMargin + v.arrowHeight;
    }
  } else if (pie) {
    // Divisions of whole pixels truncate, as everywhere in the layout.
    switch (v.legPos) {
      case 0: left = X + W / 2 - lw / 2, top = Y; break;
      case 1: left = X + W / 2 - lw / 2, top = Y + H - lh; break;
      case 2: left = X, top = Y; break;
      case 3: left = X, top = Y + H / 2 - lh / 2; break;
      case 4: left = X, top = Y + H - lh; break;
      case 6: left = X + W - lw, top = Y + H / 2 - lh / 2; break;
      case 7: left = X + W - lw, top = Y + H - lh; break;
      default: left = X + W - lw, top = Y; break;  // 5, and positions that name no place
    }
  } else {
    const int L = f.L, T = f.T, R = f.R, B = f.B, Dp = f.D;
    switch (v.legPos) {
      case 0: left = (L + R) / 2 - lw / 2 + Dp, top = Y; break;
      case 1: left = (L + R) / 2 - lw / 2, top = Y + H - lh; break;
      case 2: left = X, top = T; break;
      case 3: left = X, top = (T + B) / 2 - lh / 2; break;
      case 4: left = X, top = B - lh; break;
      case 6: left = X + W - lw, top = (T + B) / 2 - lh / 2 - Dp; break;
      case 7: left = X + W - lw, top = B - lh - Dp; break;
      default: left = X + W - lw, top = T - Dp; break;  // 5, and positions that name no place
    }
  }

  // Fitted to its room, the legend also stays inside the target where its place would
  // push it out (a tall legend at the bottom of a low plot).
  left = std::max(X, std::min(left, X + W - lw));
  top = std::max(Y, std::min(top, Y + H - lh));

  const ChartTextStyle& style = c.legend;
  if (style.back) {
    p.fillRect(QRect(left, top, lw, lh), ToQColor(style.backCol));
    const int pw = style.border ? std::max(style.lineW, 1) : 1;
    const QColor pc = ToQColor(style.border ? style.lineCol : style.backCol);
    // Inside frame: the outline stays within the box.
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(pc);
    p.fillRect(QRect(left, top, lw, std::min(pw, lh)), pc);
    p.fillRect(QRect(left, top + lh - std::min(pw, lh), lw, std::min(pw, lh)), pc);
    p.fillRect(QRect(left, top, std::min(pw, lw), lh), pc);
    p.fillRect(QRect(left + lw - std::min(pw, lw), top, std::min(pw, lw), lh), pc);
    p.restore();
  }
  const int frame = FrameWidth(style);
  int x = left + frame, y = top + frame;
  for (const Entry& e : MeasureEntries(f, pie)) {
    int tx = x, hp = v.hMargin;
    if (v.legSymbol != 0) {
      if (!e.more)
        DrawMarker(p, c, v.legSymbol, x + v.hMargin + v.deltaPointH, y + v.deltaPointV + v.vMargin, e.fill, true,
                   e.outline);
      tx += 2 * v.hMargin + 2 * v.deltaPointH;
      hp = 0;
    }
    ChartDrawText(p, style, e.text, tx, y, hp, v.vMargin, 0);
    if (InRow(v))
      x += e.textW + v.hMargin + (v.legSymbol != 0 ? 2 * (v.hMargin + v.deltaPointH) : 0);
    else
      y += e.h;
  }
}

void DrawLineLabels(plotcore::Frame& f, const ChartSeries& s, int dx, int dy) {
  ChartContext& c = f.c;
  const PictureVars& v = c.v;
  ChartTextStyle& style = c.dataLabel;
  const int shift = v.labD3D == 1 ? f.D : 0;
  const int lift = s.linePoint != 0 ? v.deltaPointV : 0;
  const int L = f.L + dx, R = f.R + dx, T = f.T + dy, B = f.B + dy;
  for (const auto& pt : s.points) {
    const std::string text = ExpandTemplate(c, v.labDCustom, &s, &pt);
    int px = RoundPixel(L + (pt.valX - f.xmin) * f.sx);
    int py = RoundPixel(B - (pt.valY - f.ymin) * f.sy - lift);
    const PixelBox box = MarginBox(style, text, px, py, v.hMargin, v.vMargin, 7);
    if (box.l > R) break;
    int type = box.r > R ? 4 : box.l < L ? 1 : 7;
    if (box.t < T) {
      py = RoundPixel(B - (pt.valY - f.ymin) * f.sy + lift);
      type = type == 1 ? 0 : type == 4 ? 3 : 6;
    }
    px += shift;
    py -= shift;
    double e = 0.015 * f.W;
    if (style.line) {
      style.lineX = px;
      style.lineY = py;
      e = 0.02 * f.H;
    }
    if (type == 1 || type == 4 || type == 7)
      py -= RoundPixel(e);
    else
      py += RoundPixel(e);
    ChartDrawText(f.p, style, text, px, py, v.hMargin, v.vMargin, type);
  }
}

void DrawBarLabels(plotcore::Frame& f) {
  ChartContext& c = f.c;
  const PictureVars& v = c.v;
  ChartTextStyle& style = c.dataLabel;
  const BarGeometry& g = f.bars;
  if (!(g.u > 0)) return;
  const int shift = v.labD3D == 1 ? f.D : v.labD3D == 2 ? RoundPixel(f.D * 0.5) : 0;
  const size_t P = f.First().points.size();
  double s = g.em;
  for (size_t i = 0; i < P; ++i) {
    for (const auto& series : c.series) {
      if (series.points.size() != P) {
        ReportUnequalSeries();
        return;
      }
      const ChartPoint& pt = series.points[i];
      const std::string text = ExpandTemplate(c, v.labDCustom, &series, &pt);
      int x = 0, y = 0, type = 0;
      if (f.hbar) {
        x = RoundPixel(shift + f.L + (pt.valY - f.xmin) * f.sx);
        y = RoundPixel(f.B - (s + g.bw / 2) * g.u - shift);
        type = 2;
        double e = 0.015 * f.W;
        if (style.line) style.lineX = x, style.lineY = y, e = 0.02 * f.W;
        x += RoundPixel(e);
      } else {
        x = RoundPixel(f.L + (s + g.bw / 2) * g.u + shift);
        y = RoundPixel(f.B - (pt.valY - f.ymin) * f.sy - shift);
        type = 7;
        double e = 0.015 * f.H;
        if (style.line) style.lineX = x, style.lineY = y, e = 0.02 * f.H;
        y -= RoundPixel(e);
      }
      ChartDrawText(f.p, style, text, x, y, v.hMargin, v.vMargin, type);
      s += g.bw + g.bg;
    }
    s -= g.bg;
    s += g.gg;
  }
}

TextSize PieLabelRoom(plotcore::Frame& f) {
  ChartContext& c = f.c;
  TextSize room;
  if (c.series.empty()) return room;
  const ChartSeries& s = c.series.front();
  for (const auto& pt : s.points) {
    const PixelBox b =
        MarginBox(c.dataLabel, ExpandTemplate(c, c.v.labDCustom, &s, &pt), 0, 0, c.v.hMargin, c.v.vMargin, 0);
    room.w = std::max(room.w, b.Width());
    room.h = std::max(room.h, b.Height());
  }
  return room;
}

// Anchor type of a pie label by the octant of its mid-angle, so the text lies outside the pie.
int PieLabelType(double midAngle) {
  const int o = (RoundPixel(midAngle) + 22) / 45;
  static constexpr int kByOctant[] = {2, 1, 7, 4, 5, 3, 6, 0};
  if (o < 0) return 8;
  if (o >= 8) return 2;
  return kByOctant[o];
}

void DrawPieLabels(plotcore::Frame& f, int cx, int cy, int rx, int ry) {
  ChartContext& c = f.c;
  const PictureVars& v = c.v;
  const ChartSeries& s = c.series.front();
  double total = 0;
  for (const auto& pt : s.points) total += pt.valY;
  if (total == 0 || !std::isfinite(total)) return;
  ChartTextStyle& style = c.dataLabel;
  double a = v.pieStartAngle;
  for (const auto& pt : s.points) {
    const double sweep = 360 * pt.valY / total;
    const double m = a + sweep / 2;
    int x = RoundPixel(cx + std::cos(m * kRadiansPerDegree) * (rx + v.dataMargin));
    int y = RoundPixel(cy - std::sin(m * kRadiansPerDegree) * (ry + v.dataMargin));
    style.lineX = cx;
    style.lineY = (v.threeD && sweep > 180 && sweep < 360) ? cy - f.D : cy;
    const int type = PieLabelType(m);
    if (v.threeD && y > cy && x > cx - rx && x < cx + rx) y += f.D;
    ChartDrawText(f.p, style, ExpandTemplate(c, v.labDCustom, &s, &pt), x, y, v.hMargin, v.vMargin, type);
    a += sweep;
  }
}

}  // namespace plotcore

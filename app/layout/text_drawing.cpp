/*
 * Breaks texts into lines and prints them on a target at twip positions. DrawTextBlock reads
 * margins, spacing and growth from the element's properties, cuts one line after another and hands
 * each to DrawTextLine, which aligns and prints it. The two share the render state: the block
 * resets the extents and sets TextMeasureTarget before its first line, and each printed or
 * measured line then widens TextBlockExtentWidth. Captions take a separate path through
 * PrintTextAt, which neither wraps nor touches that state.
 */
#include "app/layout/text_drawing.h"

#include <QCursor>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/core/property_string.h"
#include "app/core/conversions/number_text.h"
#include "app/layout/draw_target.h"
#include "app/layout/render_state.h"
#include "platform/ui/colour.h"

namespace qen {

namespace text_drawing_detail {

// Its height serves for all lines of a block, so their distance does not depend on the letters
// they hold.
const QString kLineSample = QStringLiteral("aAbBwWjH12{}");
const QString kNarrowSample = QStringLiteral("aaa");

// The result is a reference to one of two targets, so a caller can compare addresses to learn
// whether measuring and drawing are separate.
DrawTarget& MeasureOn(DrawTarget& target) {
  const RenderState& s = Rs();
  if (s.PrintPreviewMode && s.PrinterMeasureTarget) return *s.PrinterMeasureTarget;
  return target;
}

// True for an empty text as well. Tabs do not count as blanks, so they have to be replaced first.
bool AllBlanks(const QString& text) {
  for (QChar c : text)
    if (c != QLatin1Char(' ')) return false;
  return true;
}

}  // namespace text_drawing_detail

using namespace text_drawing_detail;

void MeasureTextTwips(const DrawTarget& target, const QString& text, double& width, double& height) {
  width = target.textWidth(text);
  height = target.textHeight(text);
}

double MeasureTextWidth(const DrawTarget& target, const QString& text) { return target.textWidth(text); }

void GetCursorPosTwips(double& x, double& y) {
  const QPoint p = QCursor::pos();
  x = p.x() * kScreenTpp;
  y = p.y() * kScreenTpp;
}

QString TabsToBlanks(const QString& text) {
  QString t = text;
  t.replace(QLatin1Char('\t'), QLatin1Char(' '));
  return t;
}

void PrintTextAt(DrawTarget& target, double x, double y, const QString& text, const std::string& style,
                 int32_t colour, int alignment) {
  if (text.contains(QStringLiteral("\r\n"))) {
    double runY = y;
    for (const QString& piece : text.split(QStringLiteral("\r\n"))) {
      // An empty piece is measured as one blank, so it still moves the next piece down: in
      // "A\r\n\r\nB" the B stands two heights below A.
      const QString p = piece.isEmpty() ? QStringLiteral(" ") : piece;
      PrintTextAt(target, x, runY, p, style, colour, alignment);
      double w = 0, h = 0;
      MeasureTextTwips(target, p, w, h);
      runY += h;
    }
    return;
  }
  double w = 0, h = 0;
  MeasureTextTwips(target, text, w, h);
  if (style == "comm") {
    const bool muted = Rs().LayoutMutedDraw;
    target.foreColor = muted ? ui::rgb(150, 150, 150) : 0;
    target.box(x, y, x + w, y + h, muted ? ui::rgb(230, 230, 230) : ui::rgb(255, 200, 200), true);
  }
  double px = x;
  // Here x is an offset from the aligned place. On a target 3000 wide, a text of 600 with x = 0
  // starts at 1200 when centred and at 2325 when right-aligned.
  if (alignment == 1 || alignment == 200) px = x + (target.widthTwips() - w) / 2;
  else if (alignment == 100) px = x + target.widthTwips() - w - 5 * 15.0;
  const int32_t kept = target.foreColor;
  if (colour != -1) target.foreColor = colour;
  target.currentX = px;
  target.currentY = y;
  target.print(text);
  target.foreColor = kept;
}

std::pair<int32_t, int32_t> DrawTextBlock(DrawTarget& target, const std::string& elementProps, double x, double y,
                                          double width, double height, const QString& text, int alignment,
                                          int32_t colour, bool measureOnly) {
  RenderState& s = Rs();
  double spacing = elementProps.empty() ? 1 : ccTextToNumber(ParGet(elementProps, "linespace"));
  if (spacing <= 0) spacing = 1;
  // Cleared before the return for an empty text, so that no extent of an earlier block remains.
  s.TextBlockExtentWidth = 0;
  s.TextBlockExtentHeight = 0;
  const bool growX = ParGet(elementProps, "varx") == "1";
  const bool growY = ParGet(elementProps, "vary") == "1";
  const double ix = x + ccTextToNumber(ParGet(elementProps, "margin0"));
  const double iy = y + ccTextToNumber(ParGet(elementProps, "margin2"));
  // Margins 0 and 1 are left and right, 2 and 3 top and bottom: a width of 3000 with margins 100
  // and 200 leaves 2700.
  const double iw = width - ccTextToNumber(ParGet(elementProps, "margin0")) - ccTextToNumber(ParGet(elementProps, "margin1"));
  const double ih = height - ccTextToNumber(ParGet(elementProps, "margin2")) - ccTextToNumber(ParGet(elementProps, "margin3"));
  if (text.isEmpty()) return {0, 0};

  const QFont font = LayoutFont(ParGet(elementProps, "font"));
  target.setFont(font);
  DrawTarget& measure = MeasureOn(target);
  // Both targets need the same font, or the line breaks would be computed for another one.
  if (&measure != &target) measure.setFont(font);
  s.TextMeasureTarget = &measure;
  const QString body = TabsToBlanks(text);
  target.foreColor = s.LayoutMutedDraw ? ui::rgb(150, 150, 150) : colour;
  const double lineH = measure.textHeight(kLineSample);

  int lines = 0;
  bool stop = !growX && iw < measure.textWidth(kNarrowSample);
  if (!stop) {
    const QStringList paragraphs = body.split(QStringLiteral("\r\n"));
    for (const QString& paragraph : paragraphs) {
      // An empty paragraph never enters the loop and adds no line, while one made of blanks counts
      // as a line though nothing is printed.
      QString rest = paragraph;
      while (!rest.isEmpty() && !stop) {
        QString line;
        const double restW = measure.textWidth(rest);
        if (growX || restW <= iw) {
          line = rest;
          rest.clear();
        } else {
          // The average letter width gives a first guess; five more characters are added because
          // the search below only steps down. When ten of 26 equal letters fit, it starts at 15
          // and ends at 10.
          int n = static_cast<int>(std::floor(rest.size() * iw / restW)) + 5;
          n = std::min<int>(n, static_cast<int>(rest.size()));
          while (n > 0 && measure.textWidth(rest.left(n)) > iw) --n;
          // Break at the last blank at or before position n - 1 (1-based); a word is cut
          // when there is none, or only blanks before it.
          int b = -1;
          // With nine characters of "word word word" fitting, the search starts at index 7 and
          // finds the blank at 4: b is 5, the line "word" and the rest "word word".
          for (int k = n - 2; k >= 0; --k)
            if (rest[k] == QLatin1Char(' ')) {
              b = k + 1;
              break;
            }
          if (b <= 0 || AllBlanks(rest.left(b))) b = n - 1;
          if (b < 0) b = 0;
          line = rest.left(b);
          while (line.endsWith(QLatin1Char(' '))) line.chop(1);
          rest = rest.mid(b);
          // Reached when b is 0, where the rest would never get shorter and the loop never end, or
          // when the piece cut off holds only blanks.
          if (line.isEmpty()) {
            // An empty line ends the block: nothing more is drawn.
            s.TextBlockExtentHeight = 0;
            return {0, 0};
          }
        }
        // The last-line flag is per paragraph, so under justification each paragraph ends with a
        // line kept left.
        DrawTextLine(target, line, alignment, ix, RoundEven(iy + spacing * lineH * lines), iw, rest.isEmpty(),
                     measureOnly);
        ++lines;
        // Tested after a line, for the next one, so the first line is laid out whatever the
        // height. With spacing 1 and room for 3 line heights, three lines fit.
        if (!growY && spacing * lineH * lines + lineH > ih) stop = true;
      }
      if (stop) break;
    }
  }
  s.TextBlockExtentHeight = RoundEven(spacing * lineH * lines);
  return {s.TextBlockExtentWidth, s.TextBlockExtentHeight};
}

void DrawTextLine(DrawTarget& target, const QString& line, int alignment, double x, double y, double width,
                  bool lastLine, bool measureOnly) {
  RenderState& s = Rs();
  if (AllBlanks(line)) return;
  DrawTarget& measure = s.TextMeasureTarget ? *s.TextMeasureTarget : target;
  // For a split record, only lines starting inside the band count. With top 1000 and height 5000
  // those are y above 1000 up to 5700; others do not widen the extent either.
  if (s.PageBand.active && s.RecordIsSplit &&
      (y <= s.PageBand.top || y > s.PageBand.top + s.PageBand.height - 300))
    return;
  const double wm = measure.textWidth(line);
  double wt = target.textWidth(line);
  const QFont kept = target.font();
  bool scaled = false;
  // The line was broken by the measuring target's widths but runs too wide here, so its font
  // shrinks: 2000 measured against 2100 drawn turns 10 points into about 9.5. Justifying then
  // makes it fill the width.
  if (wt > wm && wt > width && wm > 0 && wt > 0) {
    QFont f = kept;
    f.setPointSizeF(kept.pointSizeF() * wm / wt);
    target.setFont(f);
    scaled = true;
    alignment = kAlignJustify;
    lastLine = false;
    wt = target.textWidth(line);
  }
  // Rounded up: an element that grows to this width must hold the line again when it is
  // drawn, or its last word wraps onto a line of its own.
  s.TextBlockExtentWidth = std::max<int32_t>(s.TextBlockExtentWidth, static_cast<int32_t>(std::ceil(wm)));
  if (!measureOnly) {
    target.currentY = y;
    if (alignment == kAlignLeft || (alignment == kAlignJustify && lastLine)) {
      target.currentX = x;
      target.print(line);
    } else if (alignment == kAlignCentre) {
      target.currentX = x + width / 2 - wm / 2;
      target.print(line);
    } else if (alignment == kAlignRight) {
      target.currentX = x + width - wt;
      target.print(line);
    } else if (alignment == kAlignJustify) {
      QString trimmed = line;
      int leading = 0;
      while (leading < trimmed.size() && trimmed[leading] == QLatin1Char(' ')) ++leading;
      // Leading blanks are taken off before the split, where they would become empty words with
      // gaps, and put back on the first word as its indent.
      trimmed = trimmed.mid(leading);
      while (trimmed.endsWith(QLatin1Char(' '))) trimmed.chop(1);
      // Every word of the line is kept, however many there are.
      std::vector<QString> words;
      for (const QString& w : trimmed.split(QLatin1Char(' '))) words.push_back(w);
      if (!words.empty()) words[0] = QString(leading, QLatin1Char(' ')) + words[0];
      double sum = 0;
      std::vector<double> widths;
      widths.reserve(words.size());
      for (const QString& w : words) {
        widths.push_back(target.textWidth(w));
        sum += widths.back();
      }
      // Words of 900, 800 and 1000 in a width of 4000 leave gaps of 650 and start at 0, 1550 and
      // 3000. A single word has no gap, which also avoids dividing by zero.
      const double gap = words.size() > 1 ? (width - sum) / static_cast<double>(words.size() - 1) : 0;
      double run = x;
      for (size_t i = 0; i < words.size(); ++i) {
        target.currentX = run;
        target.currentY = y;
        target.print(words[i]);
        run = RoundEven(run + widths[i] + gap);
      }
    } else {
      // An alignment code outside the four known ones prints at the left.
      target.currentX = x;
      target.print(line);
    }
  }
  if (scaled) target.setFont(kept);
}

}  // namespace qen

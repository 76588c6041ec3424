/*
 * Draws the frame common to all elements and sends each kind to the code for its content.
 * DrawLayoutElement clips to the page band, paints the background, lets the content draw or
 * measure itself, and then adds borders and design marks over it. A skip flag suppresses painting
 * but not the work that finds the used size, which is how the same path serves measuring. Text
 * comes from ElementText, which calls SpecialText for page, record and date values taken from the
 * render and print job state. Text extents also come back through the render state, so they have
 * to be read right after the text block is handled.
 */
#include <QDate>
#include <QLocale>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/core/language_texts.h"
#include "app/core/colour_units.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/engine/queries.h"
#include "app/core/conversions/number_text.h"
#include "app/layout/draw_target.h"
#include "app/layout/element_drawing.h"
#include "app/layout/layout_tables.h"
#include "app/layout/print_job.h"
#include "app/layout/render_state.h"
#include "app/layout/text_drawing.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/colour.h"

namespace qen {

namespace element_frame_detail {

// The plain leading-number reading of colours, skip flags and anchors.
int32_t LeadingInt(const std::string& props, const char* key) {
  // Fractions are rounded half to even, and numbers beyond 32 bits are held at the nearest limit.
  return RoundEven(ccTextToNumber(ParGet(props, key)));
}

QString ToQ(const std::string& bytes) { return platform::codepage::Current().ToQString(bytes); }


void DesignMarks(DrawTarget& target, const LayoutArea& area, const LayoutElement& el, int32_t x, int32_t Y,
                 int32_t width, int32_t H, int index) {
  RenderState& s = Rs();
  target.setFont(LayoutFont(LayoutFontText(Settings().DefaultElementFont)));
  if (ParGet(el.props, "varx") == "1") PrintTextAt(target, x + width, Y, QStringLiteral("*w*"), "comm", -1, 0);
  if (ParGet(el.props, "vary") == "1") PrintTextAt(target, x, Y + H, QStringLiteral("*h*"), "comm", -1, 0);
  const int32_t m = s.LayoutMutedDraw ? ui::rgb(150, 150, 150) : ui::rgb(200, 0, 0);
  target.drawWidth = 1;
  // The references as stored: the working copy drawn here has them cleared once the
  // element was placed by them. The arrow runs to where the element followed is drawn; a
  // reference to an element the area no longer has places nothing and shows no arrow.
  const bool stored = &area == &s.RenderWorkArea && index >= 0 && index < ElementsInUse(s.RenderOrigArea);
  const std::string& props = stored ? s.RenderOrigArea.elements[static_cast<size_t>(index)].props : el.props;
  // The reference comes from the stored settings but the element from the area being drawn, so the
  // arrow meets the anchor at its current place. A null result means no arrow.
  const auto anchor = [&](const char* key) -> const LayoutElement* {
    if (ParGet(props, key).empty()) return nullptr;
    const std::optional<int> j = FindAreaElementIndex(area, LeadingInt(props, key));
    return j ? &area.elements[static_cast<size_t>(*j)] : nullptr;
  };
  // The anchor's y is in area coordinates while Y is already a position on the target, so the
  // view's top is subtracted from the anchor's side only.
  const double o = s.ViewTop;
  if (const LayoutElement* a = anchor("alignx")) {
    // The line leaves the anchor's right edge at half height, reaches a point 300 twips left of
    // this element, and a short level piece carries the arrow head to its edge.
    target.line(x - 300, Y + H / 2.0, a->x + a->width, a->y + a->height / 2.0 - o, m);
    target.line(x - 300, Y + H / 2.0, x, Y + H / 2.0, m);
    DrawArrowHead(target, x, Y + H / 2.0, 200, 180, m);
  }
  if (const LayoutElement* a = anchor("aligny")) {
    target.line(x + width / 2.0, Y - 300, a->x + a->width / 2.0, a->y + a->height - o, m);
    target.line(x + width / 2.0, Y - 300, x + width / 2.0, Y, m);
    // Angles follow the target's downward y axis, so 270 sends the head's strokes upwards from the
    // tip, back along the line.
    DrawArrowHead(target, x + width / 2.0, Y, 200, 270, m);
  }
  if (ParGet(el.props, "absolutepos") == "1") {
    // In the user's unit, as the position was typed.
    const QString text = QStringLiteral("ABS POS: ") +
                         TwipsToUnitText(ccTextToNumber(ParGet(el.props, "absoluteposx")), false) +
                         QStringLiteral(", ") + TwipsToUnitText(ccTextToNumber(ParGet(el.props, "absoluteposy")), true);
    PrintTextAt(target, x, Y + H, text, "comm", -1, 0);
  }
  if (!s.LayoutMutedDraw) {
    int32_t c = 0;
    switch (el.kind) {
      case kLayoutText: c = ui::rgb(150, 150, 150); break;
      case kLayoutData:
      case kLayoutFormula: c = ui::rgb(0, 0, 255); break;
      case kLayoutSpecial: c = ui::rgb(255, 0, 0); break;
      default: c = 0; break;
    }
    // The corner marks shrink with small elements so that opposite ones do not meet: a third of
    // the width and a fifth of the height, at most five screen pixels. An element 90 twips wide
    // gets marks of no more than 30.
    const double tx = std::min(width / 3.0, 5 * kScreenTpp), ty = std::min(H / 5.0, 5 * kScreenTpp);
    target.line(x, Y, x + tx, Y, c);
    target.line(x, Y, x, Y + ty, c);
    target.line(x + width, Y, x + width - tx, Y, c);
    target.line(x + width, Y, x + width, Y + ty, c);
    target.line(x, Y + H, x + tx, Y + H, c);
    target.line(x, Y + H, x, Y + H - ty, c);
    target.line(x + width, Y + H, x + width - tx, Y + H, c);
    target.line(x + width, Y + H, x + width, Y + H - ty, c);
  }
  // The selection list may be shorter than the element list, so the index is checked against it
  // separately.
  if (index >= 0 && index < static_cast<int>(s.EditorSelectedElements.size()) &&
      s.EditorSelectedElements[static_cast<size_t>(index)])
    target.box(x, Y, x + width, Y + H, ui::rgb(255, 0, 0), false);
}

}  // namespace element_frame_detail

using namespace element_frame_detail;

void DrawArrowHead(DrawTarget& target, double x, double y, double length, double angleDegrees, int32_t colour) {
  // Both strokes start at the tip and run back 25 degrees to either side of the given angle; for
  // 180 these are 205 and 155.
  for (double a : {angleDegrees + 25, angleDegrees - 25}) {
    const double r = a * 3.1415 / 180;
    target.line(x, y, x + std::cos(r) * length, y + std::sin(r) * length, colour);
  }
}

std::string SpecialText(int which, const LayoutElement& element, const std::string& valueText) {
  const RenderState& s = Rs();
  const PrintJobState& j = Pj();
  // Dates and times follow the system's locale, and the clock is read each time such an element is
  // drawn, so the pages of a long job can show different times.
  const QLocale locale = QLocale::system();
  switch (which) {
    case 0: return ParGet(element.props, "spectext");
    case 1:
      // The page index counts from 0 and the page count does not: index 2 of 10 pages prints 3 and
      // 10 around the text.
      return std::to_string(s.PrintPageIndex + 1) + " " + txtGetBytes(1507, 0) + " " + std::to_string(s.PrintPageCount);
    case 2: return std::to_string(s.PrintPageIndex + 1);
    case 3: return std::to_string(s.PrintPageCount);
    case 4:
      return locale.toString(QDate::currentDate(), QLocale::ShortFormat).toStdString() + " " +
             locale.toString(QTime::currentTime(), QLocale::ShortFormat).toStdString();
    case 5: return locale.toString(QDate::currentDate(), QLocale::ShortFormat).toStdString();
    case 6: return locale.toString(QTime::currentTime(), QLocale::ShortFormat).toStdString();
    case 7: return std::to_string(j.PrintRecordTotal);
    case 8: return std::string();  // the edition's values: none in this edition
    case 9: return std::to_string(s.PrintRecordNumber);
    // Per page, over all of the page's columns.
    case 10: return std::to_string(s.PrintRecordNumber - PageFirstRecordOfPage());
    case 11: return std::to_string(PageRecordCountOfPage());
    // The first-record value is the number of records before the page. With 20 before it and 10 on
    // it, this case gives 21, the next gives 30, and record number 23 is the third on the page.
    case 12: return std::to_string(PageFirstRecordOfPage() + 1);
    case 13: return std::to_string(PageFirstRecordOfPage() + PageRecordCountOfPage());
    case 14: return valueText;
    default: return std::string();
  }
}

QString ElementText(const LayoutArea& area, int index, const std::string& valueText, bool design) {
  const LayoutElement& el = area.elements[static_cast<size_t>(index)];
  // Fixed text and every kind in the design view take their wording from the element's
  // description, so the value text plays no part there.
  if (design || el.kind == kLayoutText) return ToQ(DescribeLayoutElement(index, area, std::string()));
  switch (el.kind) {
    case kLayoutData:
      // A value that refers to a file shows no text.
      if (neHasFileValue(valueText)) return QString();
      return ToQ(valueText);
    case kLayoutFormula: return ToQ(valueText);
    case kLayoutSpecial: return ToQ(SpecialText(ParGetNum(el.props, kSpecialKindKey), el, valueText));
    default: return QString();
  }
}

UsedSize DrawLayoutElement(DrawTarget& target, const LayoutArea& area, int index, int32_t x, int32_t y, int32_t width,
                           int32_t height, const std::string& valueText, bool design, bool measureOnly) {
  UsedSize used;
  if (index < 0 || index >= ElementsInUse(area)) return used;
  RenderState& s = Rs();
  const LayoutElement& el = area.elements[static_cast<size_t>(index)];
  bool skip = measureOnly;
  int32_t Y = y, H = height;
  ClipToPageBand(Y, H, y, height, true);
  // An element wholly outside the band returns a used size of 0 by 0, even when only measuring.
  if (!ClipToPageBand(Y, H, y, height, false)) return used;
  // An element out of sight in the design view is not painted, but its used size is still worked
  // out. The sum is 64-bit so that large stored positions cannot overflow it.
  if (design && !skip && (static_cast<int64_t>(Y) + H < 0 || Y > target.heightTwips())) skip = true;

  if (!skip) {
    // A negative colour means no background. Figures are left out here because DrawFigure gets
    // their settings itself.
    int32_t c = LeadingInt(el.props, "bkcol");
    if (c >= 0 && el.kind != kLayoutFigure) {
      // Muted drawing turns every background but white into one light grey.
      if (s.LayoutMutedDraw && c != ui::rgb(255, 255, 255)) c = ui::rgb(230, 230, 230);
      // Stored geometry may be anything: the right edge is kept within the coordinates.
      const int32_t right = static_cast<int32_t>(std::clamp<int64_t>(int64_t{x} + width, INT32_MIN, INT32_MAX));
      const int32_t bottom = static_cast<int32_t>(std::clamp<int64_t>(int64_t{Y} + H, INT32_MIN, INT32_MAX));
      target.box(x, Y, right, bottom, c, true);
    }
    // The picture is drawn after the fill and before the content, so it covers the one and lies
    // under the other.
    DrawBackgroundPicture(target, el, x, Y, width, H);
  }
  const int lw = RoundEven(ccTextToNumber(ParGet(el.props, "linew")));
  // Line widths are in pixels and the text inset in twips, so this is the twips per pixel to
  // convert with. A preview measured against the printer takes the printer's value, which keeps
  // the text inset as it will be on paper.
  const double k = (s.PrintPreviewMode && s.PrinterMeasureTarget) ? s.PrinterTwipsPerPixelX : kScreenTpp;
  // Y and H are worked out again from the full position and height. Content, borders and marks use
  // the values left by this call, the background those of the call before it.
  ClipToPageBand(Y, H, y, height, true);

  const int16_t drawClass = GetElementDrawClass(area, index);
  QString text;
  switch (el.kind) {
    case kLayoutText:
    case kLayoutFormula:
    case kLayoutSpecial: text = ElementText(area, index, valueText, design); break;
    case kLayoutData:
      if (drawClass == 3) {
        // A table finds its own used size, so the size steps further down leave class 3 alone.
        used = DrawTableElement(target, area, el, valueText, x, Y, width, design, skip);
      } else if (!design && DrawPictureField(target, el, valueText, x, Y, width, H, skip)) {
        text.clear();
      } else if (design && drawClass == 1) {
        if (!skip) DrawPictureFieldMark(target, x, Y, width, H);
      } else {
        text = ElementText(area, index, valueText, design);
      }
      break;
    case kLayoutImage:
      if (!skip) DrawImageElement(target, el, x, Y, width, H);
      break;
    case kLayoutFigure:
      if (!skip) DrawFigure(target, x, Y, width, H, el.props);
      break;
    case kLayoutChart:
      if (!skip) DrawChartElement(target, area, index, x, Y, width, H, design);
      break;
    default: break;
  }

  if (drawClass == 0) {
    const QString kept = text;
    const std::string format = ParGet(el.props, "txtformat");
    // The format hook is optional and works on bytes in the current code page, so the text is
    // converted there and back.
    if (!format.empty() && QHosts().applyTextFormat) {
      const std::string bytes = platform::codepage::Current().FromQString(text);
      text = ToQ(QHosts().applyTextFormat(bytes, format));
    }
    // In the design view a format that yields nothing would leave the element blank, so the
    // unformatted caption is kept.
    if (design && text.isEmpty()) text = kept;
    const int talign = RoundEven(ccTextToNumber(ParGet(el.props, "talign")));
    const int32_t colour = RoundEven(ccTextToNumber(ParGet(el.props, "col")));
    // This also runs when painting is skipped, because it leaves the text extents in the render
    // state. The border width is taken off the top left: 2 pixels at 15 twips move the text by 30
    // and reduce its width and height by 30. The used size below adds the same 30 back.
    DrawTextBlock(target, el.props, x + k * lw, Y + k * lw, width - k * lw, H - k * lw, text, talign, colour, skip);
    used.width = RoundEven(s.TextBlockExtentWidth + k * lw);
    used.height = RoundEven(s.TextBlockExtentHeight + k * lw);
  } else if (drawClass != 3) {
    used.width = width;
    // This is the clipped height, so an element cut by the page band reports only the part within
    // it.
    used.height = H;
  }

  if (design && drawClass == 1 && !skip) {
    const QString caption = ToQ(DescribeLayoutElement(index, area, std::string()));
    target.setFont(LayoutFont(LayoutFontText(Settings().DefaultElementFont)));
    // Centres the caption: 1000 twips of text in a width of 3000 starts at 1000. A caption wider
    // than the element gets a negative offset and sticks out equally on both sides.
    const double dx = (width - target.textWidth(caption)) / 2, dy = (H - target.textHeight(caption)) / 2;
    PrintTextAt(target, x + dx + kScreenTpp, Y + dy + kScreenTpp, caption, "", ui::rgb(200, 200, 200), 0);
    PrintTextAt(target, x + dx, Y + dy, caption, "", s.LayoutMutedDraw ? ui::rgb(150, 150, 150) : 0, 0);
  }

  if (drawClass != 3 && lw > 0 && !skip && el.kind != kLayoutFigure) {
    // On paper the pen is lw printer pixels times the printer's twips per pixel.
    target.drawWidth = target.isPrinter() ? RoundEven(lw * target.twipsPerPixelX()) : lw;
    const int32_t colour = s.LayoutMutedDraw ? ui::rgb(150, 150, 150) : LeadingInt(el.props, "bordercol");
    // Parts 0 to 3 are the top, right, bottom and left sides; any value other than 0 leaves that
    // side out.
    if (LeadingInt(el.props, "border_skip_part0") == 0) target.line(x, Y, x + width, Y, colour);
    if (LeadingInt(el.props, "border_skip_part1") == 0) target.line(x + width, Y, x + width, Y + H, colour);
    if (LeadingInt(el.props, "border_skip_part2") == 0) target.line(x, Y + H, x + width, Y + H, colour);
    if (LeadingInt(el.props, "border_skip_part3") == 0) target.line(x, Y, x, Y + H, colour);
    // The pen width belongs to the target and not to the element, so it goes back to 1 before
    // anything else is drawn.
    target.drawWidth = 1;
  }
  // The marks come last so that content and borders do not cover them.
  if (design && !skip) DesignMarks(target, area, el, x, Y, width, H, index);
  return used;
}

}  // namespace qen

// A data element bound to a related-records grid, drawn as a table of the related
// records: a measuring pass for the row heights and the size used, then a drawing pass
// for backgrounds, grid lines and cell texts. The cells are laid out with a copy of the
// element's settings, so drawing never changes the stored element.
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/object_lists.h"
#include "app/engine/queries.h"
#include "app/core/conversions/number_text.h"
#include "app/layout/draw_target.h"
#include "app/layout/element_drawing.h"
#include "app/layout/render_state.h"
#include "app/layout/text_drawing.h"
#include "platform/codepage/codepage.h"

namespace qen {

namespace element_table_detail {

// The column count sizes several vectors directly, so this limit and the lower bound of 0 keep a
// damaged property from requesting a huge or negative size.
constexpr int kMaxColumns = 1000;
constexpr int32_t kMaxRows = 100000;

int32_t TableLeading(const std::string& props, const std::string& key) { return RoundEven(ccTextToNumber(ParGet(props, key))); }

}  // namespace element_table_detail

using namespace element_table_detail;

// The measuring pass also runs before drawing, because the drawing passes need the finished row
// heights. The returned size is therefore the same in both modes, and it stays at its initial
// value when there is neither a header nor a row.
UsedSize DrawTableElement(DrawTarget& target, const LayoutArea& area, const LayoutElement& element,
                          const std::string& value, int32_t x, int32_t Y, int32_t w, bool design, bool measureOnly) {
  UsedSize used;
  std::string props = element.props;  // the cells' own settings
  const RenderState& s = Rs();
  // Twips for one unit of grid thickness: the printer's pixel when previewing against a printer,
  // otherwise 15.
  const double k = (s.PrintPreviewMode && s.PrinterMeasureTarget) ? s.PrinterTwipsPerPixelX : 15.0;
  const double px = s.PrinterTwipsPerPixelX, py = s.PrinterTwipsPerPixelY;
  const int g = std::clamp(TableLeading(props, "ts_grid"), -32768, 32767);
  const int n = std::clamp(static_cast<int>(ccTextToNumber(ParGet(props, "ts_col_n"))), 0, kMaxColumns);
  std::vector<int32_t> ids(static_cast<size_t>(n));
  std::vector<double> widths(static_cast<size_t>(n));
  double total = 0;
  for (int i = 0; i < n; ++i) {
    ids[static_cast<size_t>(i)] = TableLeading(props, "ts_col_id" + std::to_string(i));
    widths[static_cast<size_t>(i)] = ccTextToNumber(ParGet(props, "ts_col_width" + std::to_string(ids[static_cast<size_t>(i)])));
    total += widths[static_cast<size_t>(i)] + g * k;
  }
  // Columns scale to the element's width unless it follows its content; widths adding up
  // to nothing keep their natural size.
  const double scale = (ParGet(props, "varx") != "1" && total != 0) ? w / total : 1;
  std::vector<double> boxW(static_cast<size_t>(n)), textW(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    // Only the text width is scaled; the grid gap keeps its thickness. Two columns of 1000 with g
    // 1 and k 15 total 2030, so an element 4060 wide gives scale 2, a textW of 2000 and a boxW of
    // 2015.
    textW[static_cast<size_t>(i)] = widths[static_cast<size_t>(i)] * scale;
    boxW[static_cast<size_t>(i)] = textW[static_cast<size_t>(i)] + g * k;
  }
  // Must come after the scale is chosen, which still reads the element's own setting. From here on
  // the cells are laid out with fixed column widths.
  ParSet(props, "varx", "0");

  std::vector<std::string> parts;
  int m = -1;
  int32_t rows = 0;
  if (!value.empty()) {
    size_t start = 0;
    while (true) {
      // Empty parts are kept, since later positions are counted from the marker. The marker search
      // starts at the second part, so the first is never taken for it.
      const size_t end = value.find('\x08', start);
      parts.push_back(value.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    for (size_t i = 1; i < parts.size(); ++i)
      if (parts[i] == "table_data") {
        m = static_cast<int>(i);
        break;
      }
    if (m >= 0 && static_cast<size_t>(m) + 1 < parts.size())
      rows = std::clamp(static_cast<int32_t>(ccTextToNumber(parts[static_cast<size_t>(m) + 1])), 0, kMaxRows);
  }
  // The design view shows one sample row, filled with field names whatever the value holds.
  if (design) rows = 1;
  const int16_t related = GetRelatedFormIndex(element.props, area.formId);
  // The form table is counted from 1, so a form index is moved up by one here. Without a related
  // form the id stays 0.
  const UserForm* relatedForm = related >= 0 && related < kMaxForms ? &Eng().FormTable[static_cast<size_t>(related) + 1] : nullptr;
  const int32_t relatedId = relatedForm ? relatedForm->id : 0;
  // The header is row -1. Heights are stored at r + 1, so its slot exists even when no header is
  // shown.
  const int first = ParGet(props, "ts_header") == "1" ? -1 : 0;

  // Besides returning the text, this sets the colour and writes the cell's font into props, which
  // DrawTextBlock then reads. Call it directly before drawing each cell; the source fonts come
  // from element.props, which stays unchanged.
  const auto cellText = [&](int r, int i, int32_t& colour) -> QString {
    const int32_t id = ids[static_cast<size_t>(i)];
    std::string text;
    if (r == -1) {
      // Headed as the grid's own column is: its title, the field's name or the special field's.
      text = tsGetColumnTitle(Eng(), props, relatedId, id, true);
      colour = TableLeading(props, "ts_header_colf");
      ParSet(props, "font", ParGet(element.props, "ts_header_font"));
      if (id == -3) text = "N";
    } else {
      if (design) {
        const FormElement* fe = relatedForm ? FindFormElement(*relatedForm, id) : nullptr;
        text = fe ? fe->name : std::string();
      } else {
        // Cell data begin four parts after the marker and run column by column, each column taking
        // rows + 1 parts. With m 5, rows 3, column 2 and row 1 the index is 5 + 4 + 2 * 4 + 1 =
        // 18. A position past the end gives an empty cell.
        const size_t at = static_cast<size_t>(m) + 4 + static_cast<size_t>(i) * (static_cast<size_t>(rows) + 1) + static_cast<size_t>(r);
        text = m >= 0 && at < parts.size() ? parts[at] : std::string();
      }
      if (id == -3) text = std::to_string(r + 1);
      colour = TableLeading(props, "ts_col_colf" + std::to_string(id));
      ParSet(props, "font", ParGet(element.props, "ts_col_font" + std::to_string(id)));
    }
    // A positive id is a form field; if the related form no longer has it, its header and cells
    // show a question mark. Special columns have other ids and are not tested.
    if (id > 0 && !Eng().neFormHasElement(relatedId, id)) text = "?";
    return platform::codepage::Current().ToQString(text);
  };

  const int talign = RoundEven(ccTextToNumber(ParGet(props, "talign")));
  const int32_t col = TableLeading(props, "col");
  const double margins = ccTextToNumber(ParGet(props, "margin2")) + ccTextToNumber(ParGet(props, "margin3"));
  std::vector<double> heights(static_cast<size_t>(rows) + 1, 0.0);  // index r + 1
  double cy = Y + g * k;
  double cx = x + g * k;
  for (int r = first; r < rows; ++r) {
    double& h = heights[static_cast<size_t>(r + 1)];
    cx = x + g * k;
    for (int i = 0; i < n; ++i) {
      int32_t colour = 0;
      const QString text = cellText(r, i, colour);
      DrawTextBlock(target, props, cx, cy, textW[static_cast<size_t>(i)] - 4 * px, 10000, text, talign, col, true);
      // DrawTextBlock leaves the measured height in the render state, so it must be read before
      // the next cell overwrites it. The tallest cell sets the row height, with 4 pixels added
      // around the text.
      h = std::max(h, Rs().TextBlockExtentHeight + margins + 4 * py);
      cx += textW[static_cast<size_t>(i)] + g * k;
    }
    cy += h + g * k;
  }
  if (first <= rows - 1) {
    // Both cursors started one grid gap inside the element, and that gap is taken off again. Two
    // columns with a textW of 2000 and a gap of 15 give a width of 4030.
    used.width = RoundEven(cx - x - g * k);
    used.height = RoundEven(cy - Y - g * k);
  }
  if (measureOnly || first > rows - 1) return used;

  const int32_t gridColour = TableLeading(props, "ts_grid_col");
  cy = Y + g * k;
  for (int r = first; r < rows; ++r) {
    // A box starts one grid gap above its text and includes that gap, so boxes of successive rows
    // meet without a space.
    const double rh = heights[static_cast<size_t>(r + 1)] + g * k;
    const int pen = target.isPrinter() ? RoundEven(g * px) : g;
    // The width is kept at 1 or more even for a grid of 0; whether the outline is drawn depends on
    // pen, not on this value.
    target.drawWidth = static_cast<int>(ClampValue(static_cast<double>(pen), 1, 100));
    double bx = x;
    const double top = cy - g * k;
    for (int i = 0; i < n; ++i) {
      const int32_t bg = r == -1 ? TableLeading(props, "ts_header_colb") : TableLeading(props, "ts_col_colb" + std::to_string(ids[static_cast<size_t>(i)]));
      int32_t t = RoundEven(top), hh = RoundEven(rh);
      // Rows that end above coordinate 0 are skipped first. For the others ClipToPageBand may
      // change t and hh, while bx still advances so that later columns keep their place.
      if (top + rh >= 0 && ClipToPageBand(t, hh, RoundEven(top), RoundEven(rh), false)) {
        target.box(bx, t, bx + boxW[static_cast<size_t>(i)], t + hh, bg, true);
        if (pen != 0) target.box(bx, t, bx + boxW[static_cast<size_t>(i)], t + hh, gridColour, false);
      }
      bx += boxW[static_cast<size_t>(i)];
    }
    target.drawWidth = 1;
    cy += rh;
  }
  // Texts come after all the boxes, so the background of a neighbouring cell cannot cover text
  // that was already drawn. The positions repeat those of the measuring pass.
  cy = Y + g * k;
  for (int r = first; r < rows; ++r) {
    cx = x + g * k;
    for (int i = 0; i < n; ++i) {
      int32_t colour = 0;
      const QString text = cellText(r, i, colour);
      const int align = RoundEven(ccTextToNumber(ParGet(props, "ts_col_align" + std::to_string(ids[static_cast<size_t>(i)]))));
      DrawTextBlock(target, props, cx + 2 * px, cy + 2 * py, textW[static_cast<size_t>(i)], 10000, text, align, colour, false);
      cx += textW[static_cast<size_t>(i)] + g * k;
    }
    cy += heights[static_cast<size_t>(r + 1)] + g * k;
  }
  return used;
}

}  // namespace qen

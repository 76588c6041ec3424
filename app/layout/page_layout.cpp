/*
 * Divides the records of a prepared print job into cells and draws one page of the result at a
 * time. PrintTemplatePages has to run first: it measures the areas and leaves heights, offsets,
 * the cell table and the page count in the states behind Pj() and Rs(). LayoutTemplatePage places
 * everything from those numbers, so its page height and template must be the ones the pagination
 * used. Record offsets count from the top of the body, below page header and records header.
 */
#include "app/layout/page_layout.h"

#include <algorithm>
#include <cmath>

#include "app/core/language_texts.h"
#include "app/core/property_string.h"
#include "app/core/conversions/number_text.h"
#include "app/engine/engine_hosts.h"
#include "app/layout/area_render.h"
#include "app/layout/draw_target.h"
#include "app/layout/layout_tables.h"
#include "app/layout/print_job.h"
#include "app/layout/printer_setup.h"
#include "app/layout/render_state.h"

namespace qen {

namespace page_layout_detail {

constexpr int32_t kSliceMargin = 300;

// A stored margin, and a band's height, within what a page can hold (about 17 m): a damaged
// value (down to -2,147,483,648) must not overflow the sums that place the page's bands.
constexpr int32_t kMaxMarginTwips = 1'000'000;
constexpr int32_t kMaxBandTwips = 1 << 26;
int32_t MarginTwips(const std::string& props, const char* name) {
  return std::clamp(ParGetNum(props, name), -kMaxMarginTwips, kMaxMarginTwips);
}
int32_t BandTwips(int32_t height) { return std::clamp(height, 0, kMaxBandTwips); }

int32_t Measure(DrawTarget& target, int slot, const std::vector<std::string>& values, int32_t bandMode) {
  PrintJobState& j = Pj();
  if (!j.SlotUsed[static_cast<size_t>(slot)]) return 0;
  return RenderArea(target, j.PrintAreas[static_cast<size_t>(slot)], 0, 0, values, false, true, bandMode).second;
}

// The property counts the columns beyond the first: 2 gives three columns. The result must stay at
// least 1, as cells and widths are divided by it.
int32_t Columns() {
  const double c = ccTextToNumber(ParGet(Pj().PrintTemplate.props, "col_n")) + 1;
  return std::clamp(RoundEven(c), 1, 100);
}

// Grows both tables together and keeps at least 100 slots from the cell on: cell 150 in tables of
// 200 grows them to 350. Only the first size is tested, so the two must stay equally long.
void EnsureCells(int64_t cell) {
  RenderState& s = Rs();
  if (static_cast<int64_t>(s.PageRecordCount.size()) < cell + 100) {
    s.PageRecordCount.resize(static_cast<size_t>(cell) + 200, 0);
    s.PageFirstRecord.resize(static_cast<size_t>(cell) + 200, 0);
  }
}

}  // namespace page_layout_detail

using namespace page_layout_detail;

void PrintTemplatePages(DrawTarget& target, int32_t pageHeight) {
  PrintJobState& j = Pj();
  RenderState& s = Rs();
  const std::string& props = j.PrintTemplate.props;
  const int32_t C = Columns();
  const int32_t tf = ParGet(props, "title_as_front") == "1" ? 1 : 0;
  s.PageColumns = C;
  s.FrontPageCells = tf;
  j.PrintCellCount = tf;
  int32_t m2 = MarginTwips(props, "margin2"), m3 = MarginTwips(props, "margin3");
  j.FixedAreaHeights[0] = BandTwips(Measure(target, kSlotPageHeader, AreaValueList(kSlotPageHeader), 0));
  j.FixedAreaHeights[1] = BandTwips(Measure(target, kSlotPageFooter, AreaValueList(kSlotPageFooter), 0));
  j.FixedAreaHeights[2] = BandTwips(Measure(target, kSlotRecordsHeader, AreaValueList(kSlotRecordsHeader), 0));
  m2 += j.FixedAreaHeights[0] + j.FixedAreaHeights[2];
  m3 += j.FixedAreaHeights[1];
  // What one cell can hold once margins and bands are off: a page of 16000 with margins of 1000, a
  // page header of 500, a records header of 300 and a footer of 200 leaves 13000.
  const int32_t B = pageHeight - m2 - m3;
  const int32_t total = j.PrintRecordTotal;
  s.PageRecordCount.assign(static_cast<size_t>(total) + 200, 0);
  s.PageFirstRecord.assign(static_cast<size_t>(total) + 200, 0);
  j.RecordHeights.assign(static_cast<size_t>(total) + 1, 0);
  j.RecordOffsets.assign(static_cast<size_t>(total) + 1, 0);
  j.UniformRecordHeights = true;
  const bool onePerPage = ParGet(props, "one_rec_per_page") == "1";
  int64_t cell = j.PrintCellCount;
  int32_t y = 0, cnt = 0, pageBottom = 0, onPage = 0, T = 0;
  s.PageFirstRecord[static_cast<size_t>(cell)] = 0;
  for (int32_t r = 0; r < total; ++r) {
    ++onPage;
    ShowPrintProgress(static_cast<int>(std::floor(static_cast<double>(r) / total * 45 + 50)));
    if (r == 0 && j.SlotUsed[kSlotTitle] && tf == 0) {
      T = Measure(target, kSlotTitle, AreaValueList(kSlotTitle), 0);
      y += T;
    }
    const int32_t h = j.SlotUsed[0] ? RenderArea(target, j.PrintAreas[0], 0, 0, RecordValueList(r), false, true,
                                                 j.RecordGroupBands[static_cast<size_t>(r)]).second
                                    : 0;
    j.RecordHeights[static_cast<size_t>(r)] = h;
    if (r > 0 && h != j.RecordHeights[static_cast<size_t>(r) - 1]) j.UniformRecordHeights = false;
    // Only a cell that already holds a record is closed for lack of room; a record too tall for an
    // empty cell stays, or it would leave that cell empty behind it. The one_rec_per_page setting
    // starts a new cell, so three columns still show three records on a page.
    if ((static_cast<int64_t>(y) + h > B && cnt > 0) || (onePerPage && r > 0)) {
      s.PageRecordCount[static_cast<size_t>(cell)] = cnt;
      ++cell;
      if ((cell - tf) % C == 0) {
        pageBottom = 0;
        onPage = 0;
      }
      cnt = 0;
      // The cells below C are the columns of the first page and start beneath the title; with a
      // front page T is 0.
      y = cell < C ? T : 0;
    }
    EnsureCells(cell);
    j.RecordOffsets[static_cast<size_t>(r)] = y;
    pageBottom = std::max(pageBottom, y + h);
    // Cuts a record taller than the body into slices, one per cell. The bound on B keeps the
    // divisor B - kSliceMargin positive.
    if (h > B && B > 1000) {
      j.UniformRecordHeights = false;
      const int32_t room = B - y - kSliceMargin;
      if (cnt == 0) s.PageFirstRecord[static_cast<size_t>(cell)] = r;
      s.PageRecordCount[static_cast<size_t>(cell)] = cnt + 1;
      // With B 10300 and y 0 the first slice takes 10000. A record of 25000 leaves 15000, and
      // floor(1.5) + 1 gives two more cells, for 10000 and 5000.
      const int64_t extra = static_cast<int64_t>(std::floor(static_cast<double>(h - room) / (B - kSliceMargin))) + 1;
      for (int64_t k = 0; k < extra && k < 100000; ++k) {
        ++cell;
        EnsureCells(cell);
        s.PageFirstRecord[static_cast<size_t>(cell)] = r;
        s.PageRecordCount[static_cast<size_t>(cell)] = 1;
        // A slice that opens a page sets the lowest point to what is left of the record, so that a
        // summary can follow the last slice.
        if ((cell - tf) % C == 0) pageBottom = static_cast<int32_t>(std::max<int64_t>(0, h - room - k * (B - kSliceMargin)));
      }
      cnt = 1;
      y = B;
      continue;
    }
    if (cnt == 0) s.PageFirstRecord[static_cast<size_t>(cell)] = r;
    ++cnt;
    y += h;
  }
  // Row order needs equal heights; without them LayoutTemplatePage fills column by column. A yes
  // opens the help page, and the pagination goes on unchanged either way.
  if (ParGet(props, "col_order") == "1" && !j.UniformRecordHeights && C > 1 && total > 1 && LHosts().askYesNo &&
      LHosts().askYesNo(txtGetBytes(1571, 0)) && LHosts().showHelp)
    LHosts().showHelp("rs_options.htm");
  EnsureCells(cell);
  s.PageRecordCount[static_cast<size_t>(cell)] = cnt;
  j.PrintCellCount = static_cast<int32_t>(cell + 1);
  // With a front page, two columns and a last cell of 4, cells 1-2 and 3-4 make 1 + 3 / 2 + 1 = 3
  // pages. A job without records still gets one page besides the front page.
  s.PrintPageCount = static_cast<int32_t>(tf + (cell - tf) / C + 1);
  int32_t offset = pageBottom;
  if (j.SlotUsed[kSlotSummary]) {
    const int32_t h4 = Measure(target, kSlotSummary, AreaValueList(kSlotSummary), 0);
    const bool rowOrder = ParGet(props, "col_order") == "1";
    // Row order reaches less far down than the cells measured here. Six records of 1000 in two
    // columns with B 5000 put five into the first cell, so pageBottom is 5000; the row test counts
    // 6 / 2 + 1 = 4 rows, and 4000 plus a summary of 1000 still fits.
    if (static_cast<int64_t>(offset) + h4 > B && cnt > 0 &&
        (!rowOrder || !j.UniformRecordHeights ||
         (static_cast<int64_t>(onPage / C) + 1) * (total > 0 ? j.RecordHeights[0] : 0) + h4 > B)) {
      ++cell;
      EnsureCells(cell);
      s.PageRecordCount[static_cast<size_t>(cell)] = 0;
      s.PageFirstRecord[static_cast<size_t>(cell)] = total;
      j.PrintCellCount = static_cast<int32_t>(cell + 1);
      // The summary's cell starts a page of its own.
      s.PrintPageCount += 1;
      offset = 0;
    }
  }
  j.SummaryOffset = offset;
}

void LayoutTemplatePage(DrawTarget& target, int32_t pageIndex, bool printing, int32_t pageHeight) {
  PrintJobState& j = Pj();
  RenderState& s = Rs();
  const std::string& props = j.PrintTemplate.props;
  const int32_t tf = ParGet(props, "title_as_front") == "1" ? 1 : 0;
  const int32_t C = Columns();
  const int32_t m2 = MarginTwips(props, "margin2"), m3 = MarginTwips(props, "margin3");
  int32_t m0 = MarginTwips(props, "margin0");
  if (!printing && target.isPrinter()) m0 += PrinterOffsetXTwips();
  const int32_t hh = j.FixedAreaHeights[0], hf = j.FixedAreaHeights[1], hr = j.FixedAreaHeights[2];
  const int32_t bodyTop = m2 + hh + hr;
  s.PageBand.top = bodyTop;
  s.PageBand.bottom = pageHeight - m3 - hf;
  s.PageBand.height = pageHeight - m2 - m3 - hh - hf - hr;
  // Switched on once the title is drawn and off again before page header, records header and
  // footer, which lie outside the body.
  s.PageBand.active = false;
  s.PrintPageIndex = pageIndex;
  if (tf == 1 && pageIndex <= 0) {
    if (j.SlotUsed[kSlotTitle]) RenderArea(target, j.PrintAreas[kSlotTitle], m0, m2, AreaValueList(kSlotTitle), false, false, 0);
    return;
  }
  int32_t titleHeight = 0;
  // The title takes the place of the records header and pushes it down. With m2 1000, hh 500, hr
  // 300 and a title of 2000, the title starts at 1500, the records header at 3500 and the first
  // record at 3800.
  if (pageIndex == 0 && tf == 0 && j.SlotUsed[kSlotTitle])
    titleHeight = RenderArea(target, j.PrintAreas[kSlotTitle], m0, m2 + hh, AreaValueList(kSlotTitle), false, false, 0).second;
  s.PageBand.active = true;
  // With a front page and three columns, page 2 starts at cell (2 - 1) * 3 + 1 = 4 and ends at
  // cell 6 at the latest.
  const int64_t firstCell = static_cast<int64_t>(pageIndex - tf) * C + tf;
  const int64_t lastCell = std::min<int64_t>(firstCell + C - 1, j.PrintCellCount - 1);
  const int32_t W = ParGetNum(props, "width") / C;
  const bool lastPage = pageIndex == s.PrintPageCount - 1;
  const auto cellFirst = [&](int64_t c) { return c >= 0 && c < static_cast<int64_t>(s.PageFirstRecord.size()) ? s.PageFirstRecord[static_cast<size_t>(c)] : 0; };
  const auto cellCount = [&](int64_t c) { return c >= 0 && c < static_cast<int64_t>(s.PageRecordCount.size()) ? s.PageRecordCount[static_cast<size_t>(c)] : 0; };
  if (j.SlotUsed[0] && firstCell <= lastCell) {
    // Row order takes the records of all the page's cells as one run and deals them out left to
    // right. One row height serves all, which is why equal heights are required.
    if (ParGet(props, "col_order") == "1" && j.UniformRecordHeights) {
      const int32_t from = cellFirst(firstCell);
      int32_t to = from - 1;
      for (int64_t c = firstCell; c <= lastCell; ++c)
        if (cellCount(c) > 0) to = cellFirst(c) + cellCount(c) - 1;
      const int32_t rowHeight = j.PrintRecordTotal > 0 ? j.RecordHeights[0] : 0;
      int32_t column = 0, row = 0;
      const int32_t base = from < j.PrintRecordTotal && from >= 0 ? j.RecordOffsets[static_cast<size_t>(from)] : 0;
      for (int32_t r = from; r <= to && r < j.PrintRecordTotal; ++r) {
        s.PrintRecordNumber = r + 1;
        s.RecordSliceIndex = 0;
        s.RecordIsSplit = false;
        RenderArea(target, j.PrintAreas[0], m0 + column * W, bodyTop + base + row * rowHeight, RecordValueList(r), false,
                   false, 0);
        if (++column >= C) {
          column = 0;
          ++row;
        }
      }
      if (lastPage && j.SlotUsed[kSlotSummary]) {
        // A row begun but not filled still takes its height: seven records in two columns put the
        // summary at row 4, counted from 0.
        if (column != 0) ++row;
        s.PageBand.active = false;
        RenderArea(target, j.PrintAreas[kSlotSummary], m0, bodyTop + base + row * rowHeight, AreaValueList(kSlotSummary),
                   false, false, 0);
      }
    } else {
      for (int64_t c = firstCell; c <= lastCell; ++c) {
        const int32_t columnIndex = static_cast<int32_t>(c - firstCell);
        for (int32_t r = cellFirst(c); r < cellFirst(c) + cellCount(c) && r < j.PrintRecordTotal; ++r) {
          int32_t slice = 0;
          // Earlier cells that start with the same record are its earlier slices: if cells 3, 4
          // and 5 all start with record 7, cell 5 draws slice 2. Every slice is passed the same
          // top, so only the slice index tells them apart.
          for (int64_t p = c - 1; p >= tf && cellCount(p) > 0 && cellFirst(p) == r; --p) ++slice;
          s.RecordSliceIndex = slice;
          s.RecordIsSplit = slice > 0 || (c + 1 < j.PrintCellCount && cellCount(c + 1) > 0 && cellFirst(c + 1) == r);
          s.PrintRecordNumber = r + 1;
          RenderArea(target, j.PrintAreas[0], m0 + columnIndex * W, bodyTop + j.RecordOffsets[static_cast<size_t>(r)],
                     RecordValueList(r), false, false, j.RecordGroupBands[static_cast<size_t>(r)]);
        }
      }
    }
  }
  // The row order branch places the summary below its own last row; this one serves column order
  // and templates without a record area, at the offset found by the pagination.
  if (lastPage && j.SlotUsed[kSlotSummary] && !(ParGet(props, "col_order") == "1" && j.UniformRecordHeights && j.SlotUsed[0])) {
    s.RecordSliceIndex = 0;
    s.RecordIsSplit = false;
    RenderArea(target, j.PrintAreas[kSlotSummary], m0, bodyTop + j.SummaryOffset, AreaValueList(kSlotSummary), false,
               false, 0);
  }
  s.PageBand.active = false;
  s.RecordSliceIndex = 0;
  s.RecordIsSplit = false;
  if (j.SlotUsed[kSlotPageHeader])
    RenderArea(target, j.PrintAreas[kSlotPageHeader], m0, m2, AreaValueList(kSlotPageHeader), false, false, 0);
  if (j.SlotUsed[kSlotRecordsHeader])
    RenderArea(target, j.PrintAreas[kSlotRecordsHeader], m0, m2 + hh + (pageIndex == 0 && tf == 0 ? titleHeight : 0),
               AreaValueList(kSlotRecordsHeader), false, false, 0);
  if (j.SlotUsed[kSlotPageFooter])
    RenderArea(target, j.PrintAreas[kSlotPageFooter], m0, pageHeight - m3 - hf, AreaValueList(kSlotPageFooter), false,
               false, 0);
}

void ShowPrintProgress(int percent) {
  // A result window may measure its pages before the print dialog was ever made.
  if (LHosts().showProgress) LHosts().showProgress(percent);
  else ShowPrintProgressInWaitBar(percent);
}

void ShowPrintProgressInWaitBar(int percent) {
  if (Hosts().setProgress) Hosts().setProgress(percent, txtGetBytes(2701));
}

}  // namespace qen

// Pagination by a table of cases, and the placing of elements in an area (group bands,
// the groups-only switch, alignment to other elements, absolute positions).
#include <gtest/gtest.h>

#include <QPainter>

#include "app/layout/area_render.h"
#include "app/layout/draw_target.h"
#include "app/layout/page_layout.h"
#include "app/layout/tests/layout_fixture.h"

namespace qen::test {
namespace {

// A job of n records whose record area measures h twips, without a database.
struct JobCase {
  // Also the trace text, so a failed check names its case.
  const char* name;
  int records;
  int32_t recordHeight;
  int32_t pageHeight;
  // Set after Load's own keys, so a case may replace a margin or the width.
  std::vector<std::pair<std::string, std::string>> templateKeys;
  int32_t summaryHeight;  // 0: no summary area
  int32_t headerHeight;   // page header, 0: none
  // The expected results start here; Load reads none of them.
  int pages;
  std::vector<std::pair<int32_t, int32_t>> cells;  // first record and count of each cell
  // Where the summary starts, in twips below the top of the body. It is compared only in cases
  // that have a summary area and give 0 or more here.
  int32_t summaryOffset;
};

class PageLayoutTest : public LayoutTest {
 protected:
  // Writes the job straight into the shared print state, in place of the steps that collect, sort
  // and total records. One test loads case after case, so areas, keys and record lists are all set
  // afresh each time.
  void Load(const JobCase& c) {
    PrintJobState& j = Pj();
    j.PrintTemplate = LayoutTemplate{};
    j.PrintTemplate.id = 50;
    ParSet(j.PrintTemplate.props, "margin0", "1000");
    ParSet(j.PrintTemplate.props, "margin2", "1000");
    ParSet(j.PrintTemplate.props, "margin3", "1000");
    ParSet(j.PrintTemplate.props, "width", "8000");
    for (const auto& [k, v] : c.templateKeys) ParSet(j.PrintTemplate.props, k, v);
    // Without this a summary, header or title area from the case before would still take up room
    // in the next one.
    for (int s = 0; s < kAreaSlots; ++s) {
      j.PrintAreas[static_cast<size_t>(s)] = LayoutArea{};
      j.SlotUsed[static_cast<size_t>(s)] = false;
    }
    // Enters an area in the three places that make up a used slot: the area itself, its id in the
    // template and the slot's mark. One figure from the top edge down gives the area its height.
    const auto area = [&](int slot, int32_t h) {
      LayoutArea& a = j.PrintAreas[static_cast<size_t>(slot)];
      a.id = 60 + slot;
      j.PrintTemplate.areaIds[static_cast<size_t>(slot)] = a.id;
      Add(a, kLayoutFigure, 0, 0, 1000, h);  // measures h high
      j.SlotUsed[static_cast<size_t>(slot)] = true;
    };
    area(0, c.recordHeight);
    if (c.summaryHeight) area(kSlotSummary, c.summaryHeight);
    if (c.headerHeight) area(kSlotPageHeader, c.headerHeight);
    if (ParGet(j.PrintTemplate.props, "title_as_front") == "1") area(kSlotTitle, 500);
    // The ids are all 0 because no record is read: the figure shows no value, so only the number
    // of records counts.
    j.PrintRecordIds.assign(static_cast<size_t>(c.records), 0);
    j.PrintRecordTotal = c.records;
    // Band 0 stands for a record outside any grouping, so no part of its area is hidden.
    j.RecordGroupBands.assign(static_cast<size_t>(c.records), 0);
    j.RecordValues.assign(static_cast<size_t>(c.records), {});
  }
};

// col_n counts the columns beyond the first: with "1", six records of 1000 twips fill two cells of
// three on one page. A negative number acts as one column. A header of 500 leaves a body of 2500,
// so two records fit, not two and a half. A record of 7500 runs over three cells, each naming
// record 0 with a count of 1. The front page is a single cell without records, even with two
// columns.
TEST_F(PageLayoutTest, PagesAndCellsForPageSizesColumnsAndHeights) {
  // Margins 1000 at top and bottom: a 5000-twip page has a body of 3000.
  const std::vector<JobCase> cases = {
      {"one column", 6, 1000, 5000, {}, 0, 0, 2, {{0, 3}, {3, 3}}, 3000},
      {"two columns", 6, 1000, 5000, {{"col_n", "1"}}, 0, 0, 1, {{0, 3}, {3, 3}}, 3000},
      {"page header shrinks the body", 6, 1000, 5000, {}, 0, 500, 3, {{0, 2}, {2, 2}, {4, 2}}, 2000},
      {"one record per cell", 3, 1000, 5000, {{"one_rec_per_page", "1"}, {"col_n", "1"}}, 0, 0, 2,
       {{0, 1}, {1, 1}, {2, 1}}, 1000},
      {"front page", 9, 1000, 5000, {{"title_as_front", "1"}, {"col_n", "1"}}, 0, 0, 3,
       {{0, 0}, {0, 3}, {3, 3}, {6, 3}}, 3000},
      {"record 2.5 bodies high", 1, 7500, 5000, {}, 0, 0, 3, {{0, 1}, {0, 1}, {0, 1}}, -1},
      {"summary fits", 2, 1000, 5000, {}, 500, 0, 1, {{0, 2}}, 2000},
      {"summary on a page of its own", 3, 1000, 5000, {}, 500, 0, 2, {{0, 3}, {3, 0}}, 0},
      {"no records", 0, 1000, 5000, {}, 500, 0, 1, {{0, 0}}, 0},
      {"negative columns", 4, 1000, 5000, {{"col_n", "-5"}}, 0, 0, 2, {{0, 3}, {3, 1}}, 1000},
  };
  QImage image(10, 10, QImage::Format_RGB32);
  // No painter is given, since pages are only measured here. The scale is 15 twips a pixel.
  DrawTarget measure(nullptr, &image, 15, 15, false);
  for (const JobCase& c : cases) {
    SCOPED_TRACE(c.name);
    Load(c);
    PrintTemplatePages(measure, c.pageHeight);
    EXPECT_EQ(Rs().PrintPageCount, c.pages);
    // Stops before the loop below reads cells that were not made.
    ASSERT_EQ(Pj().PrintCellCount, static_cast<int32_t>(c.cells.size()));
    for (size_t k = 0; k < c.cells.size(); ++k) {
      EXPECT_EQ(Rs().PageRecordCount[k], c.cells[k].second) << "cell " << k;
      // A cell without records, such as a front page or a summary's own page, has no first record
      // worth comparing.
      if (c.cells[k].second > 0) {
        EXPECT_EQ(Rs().PageFirstRecord[k], c.cells[k].first) << "cell " << k;
      }
    }
    // Two records of 1000 put the summary at 2000, where its 500 still fit into 3000. Three
    // records fill the body, so the summary opens a new cell at offset 0.
    if (c.summaryOffset >= 0 && c.summaryHeight) {
      EXPECT_EQ(Pj().SummaryOffset, c.summaryOffset);
    }
  }
}

// Cells hold three records and a page has two of them, so the first page takes records 0 to 5. The
// second takes 6 to 8 and then 9 alone, which makes 4.
TEST_F(PageLayoutTest, PageRecordNumbersCoverEveryColumnOfThePage) {
  Load({"", 10, 1000, 5000, {{"col_n", "1"}}, 0, 0, 0, {}, 0});
  QImage image(10, 10, QImage::Format_RGB32);
  DrawTarget measure(nullptr, &image, 15, 15, false);
  PrintTemplatePages(measure, 5000);
  ASSERT_EQ(Rs().PrintPageCount, 2);
  // Both functions answer for the page set here, counted from 0.
  Rs().PrintPageIndex = 0;
  EXPECT_EQ(PageFirstRecordOfPage(), 0);
  EXPECT_EQ(PageRecordCountOfPage(), 6);
  Rs().PrintPageIndex = 1;
  EXPECT_EQ(PageFirstRecordOfPage(), 6);
  EXPECT_EQ(PageRecordCountOfPage(), 4);
}

// Renders an area into a picture and reports the working positions and the extent.
struct Rendered {
  // The second number is the bottom edge of the lowest element shown, as the band test below uses
  // it.
  std::pair<int32_t, int32_t> extent;
  // A copy of the shared work area, so that a later render does not change it.
  LayoutArea work;
};
// Passes no value texts, and by default draws as record output. The 800 pixels cover 12000 twips
// each way.
Rendered Render(LayoutArea& area, int32_t x, int32_t y, int32_t band, bool design = false) {
  QImage image(800, 800, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  DrawTarget target(&painter, &image, 15, 15, false);
  Rendered r;
  r.extent = RenderArea(target, area, x, y, {}, design, false, band);
  r.work = Rs().RenderWorkArea;
  return r;
}

// Bit 2 shows the header band and bit 4 the footer band; 0 shows everything, and 1 neither of the
// two. With the header hidden, the footer figure ends at 1700 + 100 - 500 = 1300. With both
// hidden, the record figure ends at 800 + 100 - 500 = 400.
TEST_F(PageLayoutTest, GroupBandsHideAndShiftElements) {
  LayoutArea area;
  area.id = 61;
  Add(area, kLayoutFigure, 0, 300, 100, 100);  // header band
  Add(area, kLayoutFigure, 0, 800, 100, 100);  // record band
  Add(area, kLayoutFigure, 0, 1700, 100, 100);  // footer band
  Pj().PrintTemplate = LayoutTemplate{};
  // The area stands as the template's record area, slot 0, which the two group lines divide at 500
  // and 1500.
  Pj().PrintTemplate.areaIds[0] = 61;
  ParSet(Pj().PrintTemplate.props, "group_line0", "500");
  ParSet(Pj().PrintTemplate.props, "group_line1", "1500");
  EXPECT_EQ(Render(area, 0, 0, 0).extent.second, 1800);
  EXPECT_EQ(Render(area, 0, 0, 2).extent.second, 900);   // footer hidden
  EXPECT_EQ(Render(area, 0, 0, 4).extent.second, 1300);  // header hidden, all moved up 500
  EXPECT_EQ(Render(area, 0, 0, 1).extent.second, 400);   // record band only, moved up 500
  // The record band is 1500 - 500 = 1000 twips high, and the footer moves up by just that much.
  Rs().PrintGroupsOnly = true;
  // Groups only: the record band is left out and the footer follows the header.
  EXPECT_EQ(Render(area, 0, 0, 6).extent.second, 1800 - 1000);
  EXPECT_EQ(Render(area, 0, 0, 6, true).extent.second, 1800);  // not in the design view
}

TEST_F(PageLayoutTest, AlignedElementsKeepTheirGapAndLoopsEnd) {
  LayoutArea area;
  area.id = 70;
  // varx lets the element widen to fit its text.
  LayoutElement& a = Add(area, kLayoutText, 100, 100, 500, 300, {{"text", "A wide text that grows"}, {"varx", "1"}});
  const int32_t aId = a.id;
  LayoutElement& b = Add(area, kLayoutFigure, 800, 100, 300, 300);
  // The first element ends at 100 + 500 = 600 and this one starts at 800, so the gap to keep is
  // 200.
  ParSet(b.props, "alignx", std::to_string(aId));
  Rendered r = Render(area, 0, 0, 0);
  const LayoutElement& grown = r.work.elements[0];
  // The grown width depends on the font, so the test asks only that it grew and works out the
  // neighbour's place from it.
  EXPECT_GT(grown.width, 500);
  EXPECT_EQ(r.work.elements[1].x, 100 + grown.width + 200);

  // Two elements anchored to each other, and an anchor that no longer exists: both end,
  // and the elements stay where they are.
  LayoutArea loop;
  loop.id = 71;
  LayoutElement& p = Add(loop, kLayoutFigure, 100, 100, 300, 300);
  LayoutElement& q = Add(loop, kLayoutFigure, 900, 700, 300, 300);
  // The two figures name each other across, and the first one also names itself downwards.
  // Following anchors without an end would keep the render from returning.
  ParSet(p.props, "alignx", std::to_string(q.id));
  ParSet(q.props, "alignx", std::to_string(p.id));
  ParSet(p.props, "aligny", std::to_string(p.id));
  LayoutElement& lost = Add(loop, kLayoutFigure, 2000, 2000, 100, 100, {{"alignx", "999"}, {"aligny", "999"}});
  (void)lost;
  r = Render(loop, 0, 0, 0);
  EXPECT_EQ(r.work.elements[2].x, 2000);
  EXPECT_EQ(r.work.elements[2].y, 2000);
  EXPECT_EQ(r.work.elements[0].y, 100);
}

// The area is drawn at 1500, 1500. In record output the figure ignores that origin and lies at
// 5000, 3000; in the design view it lies at 1500 + 100 = 1600, where it can be edited with its
// area.
TEST_F(PageLayoutTest, AbsolutePositionsOnlyInRecordOutput) {
  LayoutArea area;
  area.id = 72;
  Add(area, kLayoutFigure, 100, 100, 300, 300,
      {{"absolutepos", "1"}, {"absoluteposx", "5000"}, {"absoluteposy", "3000"}, {"fig_i", "1"}, {"bkcol", "255"}});
  QImage image(800, 800, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    // The painter must be gone before the pixels are read and before the picture is filled again.
    QPainter painter(&image);
    DrawTarget target(&painter, &image, 15, 15, false);
    RenderArea(target, area, 1500, 1500, {}, false, false, 0);
  }
  // The middle of the 300-twip figure at its absolute place. The value 255 in bkcol is red, as red
  // is the lowest byte.
  EXPECT_EQ(QColor(image.pixel(5150 / 15, 3150 / 15)), QColor(Qt::red));
  // This point lies inside 1600 to 1900, where the figure would be if it followed its area.
  EXPECT_EQ(QColor(image.pixel(1650 / 15, 1650 / 15)), QColor(Qt::white));
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    DrawTarget target(&painter, &image, 15, 15, false);
    RenderArea(target, area, 1500, 1500, {}, true, false, 0);
  }
  EXPECT_EQ(QColor(image.pixel(1750 / 15, 1750 / 15)), QColor(Qt::red));
}

}  // namespace
}  // namespace qen::test

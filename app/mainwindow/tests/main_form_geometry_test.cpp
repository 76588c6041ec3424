// The main window's layout rules as arithmetic: one table of window sizes and settings,
// each row with what the rules give.
#include <gtest/gtest.h>

#include "app/mainwindow/main_form_geometry.h"

namespace qen::mainwindow {
namespace {

// Checks the layout functions as pure arithmetic, with no window created. Base gives an open
// database with a 3000-wide tree, a 3000-high record pane and no toolbar; a test changes single
// fields of it and compares the rectangles that FormOnSize returns. Because the toolbar is 0 and
// the status bar 330, the band is the client height less 330, and most expected numbers start from
// there. Later tests cover the resize and drag helpers, then the placing of a saved window, which
// works in pixels, whereas the layout counts 15 units to a pixel.
LayoutInput Base(int32_t width, int32_t height) {
  LayoutInput in;
  in.clientWidth = width;
  in.clientHeight = height;
  in.screenWidth = 30000;
  in.toolbarHeight = 0;
  in.statusBarHeight = 330;
  in.databaseOpen = true;
  in.treePanelWidth = 3000;
  in.recordPaneHeight = 3000;
  in.infoStripHeight = 660;
  in.recNLabWidth = 1200;
  return in;
}

TEST(MainFormGeometry, PartsAtThreeWindowSizes) {
  struct Case {
    const char* what;
    int32_t width, height;
    // The grid height of 2985 is the 3000 record pane less 15 units, one pixel. The content width
    // is the window width less the 3000 tree and the 105 splitter, so 9000 gives 5895.
    int32_t band, gridTop, gridHeight, formTop, formHeight, contentWidth;
  };
  // band = height - status bar; grid under the 660-twip strip; the form area under the
  // grid pane and the 105-twip splitter.
  const Case cases[] = {
      {"small", 9000, 6000, 5670, 660, 2985, 3765, 5670 - 3765, 5895},
      {"medium", 15000, 9000, 8670, 660, 2985, 3000 + 105 + 660, 8670 - 3765, 11895},
      {"large", 28800, 16200, 15870, 660, 2985, 3765, 15870 - 3765, 25695},
  };
  // Grid top, grid height and form top are the same in all three rows: a taller window gives its
  // extra height to the form area alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LayoutResult r = FormOnSize(Base(c.width, c.height));
    EXPECT_EQ(r.panelHeight, c.band);
    // The grid rectangle is optional, so it has to be asserted before the lines below dereference
    // it.
    ASSERT_TRUE(r.mainGrid.has_value());
    EXPECT_EQ(r.mainGrid->top, c.gridTop);
    EXPECT_EQ(r.mainList.width, 3000);
    EXPECT_EQ(r.backPic.left, 3000 + 105);
    EXPECT_EQ(r.backPic.width, c.contentWidth);
    EXPECT_EQ(r.backPic.top + r.backPic.height, c.band) << "the form area reaches the bottom of the band";
    EXPECT_EQ(r.mainStatus.top, c.band);
    EXPECT_EQ(r.formTreePic.left, 3000);
    EXPECT_EQ(r.formTreePic.width, 105);
    EXPECT_EQ(r.mainGrid->height, c.gridHeight);
    EXPECT_EQ(r.backPic.top, c.formTop);
    EXPECT_EQ(r.backPic.height, c.formHeight);
  }
}

TEST(MainFormGeometry, MinimumsAndEdgeCases) {
  {
    SCOPED_TRACE("a tree narrower than 200 twips collapses to 0 at -50");
    LayoutInput in = Base(15000, 9000);
    in.treePanelWidth = 199;
    const LayoutResult r = FormOnSize(in);
    // The result reports the collapsed width, not the 199 passed in, and the content then starts
    // right after the 105 splitter.
    EXPECT_EQ(r.treePanelWidth, 0);
    EXPECT_EQ(r.mainList.left, -50);
    EXPECT_EQ(r.mainList.width, 0);
    EXPECT_EQ(r.backPic.left, 105);
  }
  {
    SCOPED_TRACE("query results: band 5000, split 4800 gives tree 4250 and results 300");
    LayoutInput in = Base(15000, 5330);
    in.queryResultsShown = true;
    // A split at 4800 would leave only 200 of the 5000 band below it, so the tree is cut back to
    // 4250 and the results list still gets 300.
    in.treeSplitHeight = 4800;
    const LayoutResult r = FormOnSize(in);
    EXPECT_EQ(r.panelHeight, 5000);
    EXPECT_EQ(r.mainList.height, 4250);
    EXPECT_EQ(r.reportList.height, 300);
  }
  {
    SCOPED_TRACE("a split not known yet halves the column between tree and results");
    LayoutInput in = Base(15000, 9000);
    in.queryResultsShown = true;
    in.treeSplitHeight = 0;
    const LayoutResult r = FormOnSize(in);
    // The band is 8670 here, so the tree gets 4335.
    EXPECT_EQ(r.mainList.height, r.panelHeight / 2);
  }
  {
    SCOPED_TRACE("the tree never gets less than 500 twips; a results list under 100 goes far up");
    // The band is only 800, and half of it, 400, would fall below the tree's minimum of 500.
    LayoutInput in = Base(15000, 1130);
    in.queryResultsShown = true;
    const LayoutResult r = FormOnSize(in);
    EXPECT_EQ(r.mainList.height, 500);
    // Only a bound is checked, since what matters is that the list and its caption lie far outside
    // the window, not the exact spot.
    EXPECT_LT(r.reportList.top, -9000);
    EXPECT_LT(r.reportPic.top, -9000);
  }
  {
    SCOPED_TRACE("folders and results hidden: content from 1 px, record pane over the client width");
    LayoutInput in = Base(15000, 9000);
    in.foldersShown = false;
    const LayoutResult r = FormOnSize(in);
    EXPECT_EQ(r.backPic.left, 15);
    // With the tree hidden its splitter takes no width either, so just the one pixel at the left
    // is lost.
    EXPECT_EQ(r.backPic.width, 15000 - 15);
    EXPECT_FALSE(r.mainListVisible);
    EXPECT_EQ(r.mainGrid->width, 15000);
  }
  {
    SCOPED_TRACE("normal order: grid pane at least 567, form area at least 1234 while the band holds it");
    LayoutInput in = Base(15000, 4330);  // band 4000
    in.recordPaneHeight = 5000;
    const LayoutResult r = FormOnSize(in);
    EXPECT_EQ(r.backPic.height, 1234);
    // The pane of 5000 asked for does not fit the 4000 band. Strip, splitter and the form's 1234
    // come off first, leaving 2001 for the pane and 1986 for the grid.
    EXPECT_EQ(r.mainGrid->height, 4000 - 660 - 105 - 1234 - 15);
    in.clientHeight = 1830;  // band 1500: the grid keeps 567
    const LayoutResult low = FormOnSize(in);
    // In a band of 1500 the same sum gives -499, so the grid's minimum wins over the form area's
    // 1234.
    EXPECT_EQ(low.mainGrid->height, 567 - 15);
  }
  {
    SCOPED_TRACE("swapped: a grid share under 200 gives the form area the whole band");
    LayoutInput in = Base(15000, 9000);
    in.swapViews = true;
    in.recordPaneHeight = 150;
    const LayoutResult r = FormOnSize(in);
    EXPECT_EQ(r.backPic.top, 0);
    EXPECT_EQ(r.backPic.height, 8670 - 105 - 660);
    // The grid still gets a rectangle in this case, but one placed above the visible area.
    EXPECT_EQ(r.mainGrid->top, -1000);
  }
  {
    SCOPED_TRACE("records hidden: the form area fills the band, no grid is placed");
    LayoutInput in = Base(15000, 9000);
    in.recordsShown = false;
    const LayoutResult r = FormOnSize(in);
    EXPECT_EQ(r.backPic.top, 0);
    EXPECT_EQ(r.backPic.height, 8670);
    // Neither strip nor splitter is deducted here, and the empty optional means a caller must test
    // it before placing the grid.
    EXPECT_FALSE(r.mainGrid.has_value());
    EXPECT_FALSE(r.mainGridVisible);
  }
  {
    SCOPED_TRACE("a folder bar shows inside the info strip, 22 px in and 19 px down");
    LayoutInput in = Base(15000, 9000);
    in.rootToolbarShow = 2;
    const LayoutResult r = FormOnSize(in);
    EXPECT_TRUE(r.ubPic1Visible);
    EXPECT_EQ(r.ubPic1.left, r.rootInfPic.left + 330);
    EXPECT_EQ(r.ubPic1.top, r.rootInfPic.top + 285);
  }
  {
    SCOPED_TRACE("wide screens do not overflow");
    LayoutInput in = Base(7680 * 15, 4320 * 15);
    // Base's screen width of 30000 would be narrower than this 115200-wide window, so it is raised
    // to match.
    in.screenWidth = 7680 * 15;
    const LayoutResult r = FormOnSize(in);
    EXPECT_EQ(r.backPic.width, 7680 * 15 - 3105);
    // The band is 64470, well past what a signed 16-bit value can hold.
    EXPECT_GT(r.panelHeight, 60000);
  }
}

TEST(MainFormGeometry, ResizeAndDragRules) {
  // Half of the height change goes to the pane: 3000 + (11000 - 9000) / 2 = 4000.
  EXPECT_EQ(AdjustRecordPaneHeight(3000, 9000, 11000), 4000);   // +2000 moves the pane +1000
  EXPECT_EQ(AdjustRecordPaneHeight(100, 9000, 8000), -50);      // never below -50
  // 9250 is above the old height of 9000, which shows that the upper limit is the new height.
  EXPECT_EQ(AdjustRecordPaneHeight(9000, 9000, 9500), 9250);
  EXPECT_EQ(AdjustRecordPaneHeight(9400, 9500, 9500), 9400);
  EXPECT_EQ(AdjustRecordPaneHeight(20000, 9000, 9000), 9000);   // never above the height
  // The new width is the starting width plus the pointer's travel: 3000 + (300 - 100) = 3200.
  EXPECT_EQ(DragTreeWidth(100, 3000, 300, 15000), 3200);
  EXPECT_EQ(DragTreeWidth(100, 3000, -2900, 15000), 0);         // below 200 collapses
  // The width would be 14850, leaving 150 of 15000. The result is then no width at all, not one
  // clamped to the limit, so callers must handle the empty case.
  EXPECT_EQ(DragTreeWidth(100, 3000, 11950, 15000), std::nullopt);  // leaves less than 1000
}

}  // namespace
}  // namespace qen::mainwindow

namespace qen::mainwindow {
namespace {

// The window's saved rectangle on a 2560 x 1600 screen at scale factors 1, 1.5 and 2 (the
// available area in logical pixels, a 40-pixel panel at the top): it always opens inside
// what the screen offers, keeps what fits and shrinks only what does not.
TEST(MainFormGeometry, TheRestoredWindowStaysInsideTheScreenAtEveryScale) {
  struct Case {
    const char* name;
    PixelRect saved;
    PixelRect available;
    PixelRect expected;
  };
  const PixelRect at1{0, 40, 2560, 1560};
  const PixelRect at15{0, 27, 1707, 1040};
  const PixelRect at2{0, 20, 1280, 780};
  // At 1.5 the area ends at 27 + 1040 = 1067, so a height of 1000 moves the top from 120 to 67.
  // With nothing saved at scale 2, 80 % of 1280 x 780 is 1024 x 624, and centring gives left 128
  // and top 20 + 78 = 98.
  const Case cases[] = {
      {"fits at scale 1", {100, 120, 1600, 1000}, at1, {100, 120, 1600, 1000}},
      {"too low at 1.5: moved up", {100, 120, 1600, 1000}, at15, {100, 67, 1600, 1000}},
      {"larger than the screen at 2", {100, 120, 1600, 1000}, at2, {0, 20, 1280, 780}},
      {"nothing saved: 80 % centred", {0, 0, 0, 0}, at2, {128, 98, 1024, 624}},
      {"placed beyond the right edge", {3000, 200, 800, 600}, at1, {1760, 200, 800, 600}},
      {"above the panel", {10, 0, 800, 600}, at1, {10, 40, 800, 600}},
      {"left of the screen", {-500, 300, 800, 600}, at15, {0, 300, 800, 600}},
  };
  // With a title bar of 30 pixels above the client rectangle, the title bar stays on the
  // screen as well: at scale 2 a window saved at scale 1 no longer opens with it above the top.
  const PixelRect titled = RestoredWindowRect({100, 120, 1600, 1000}, at2, 30);
  // The title bar's 30 pixels come off the area first: the top goes from 20 to 50 and the height
  // from 780 to 750. The parentheses around the braces keep the macro from splitting at their
  // commas.
  EXPECT_EQ(titled, (PixelRect{0, 50, 1280, 750})) << titled.left << "," << titled.top << " " << titled.width << "x" << titled.height;
  EXPECT_EQ(RestoredWindowRect({10, 0, 800, 600}, at1, 30), (PixelRect{10, 70, 800, 600}));
  for (const Case& c : cases) {
    const PixelRect r = RestoredWindowRect(c.saved, c.available);
    EXPECT_EQ(r, c.expected) << c.name << ": " << r.left << "," << r.top << " " << r.width << "x" << r.height;
    // These bounds hold independently of the expected column, so a mistyped row that lies outside
    // the screen fails as well.
    EXPECT_GE(r.left, c.available.left) << c.name;
    EXPECT_GE(r.top, c.available.top) << c.name;
    EXPECT_LE(r.left + r.width, c.available.left + c.available.width) << c.name;
    EXPECT_LE(r.top + r.height, c.available.top + c.available.height) << c.name;
  }
}

}  // namespace
}  // namespace qen::mainwindow

/*
 * Turns the window's size, view flags and splitter values into rectangles, in three passes over
 * one shared result. ArrangeTreePanel settles the tree width and the band height,
 * ArrangeContentArea reads both, and ArrangeFolderBars also needs the left edge of backPic and the
 * width of mainList, so the order is fixed; FormOnSize runs all three. The second and third pass
 * work out the same split separately, so their limits of 200, 567 and 1234 twips have to stay
 * equal. Parts without room get no size or a place far above the window. Separate functions limit
 * tree drags, share out height changes and fit the opening window to the screen.
 */
#include "app/mainwindow/main_form_geometry.h"

#include <algorithm>

#include <cstdlib>

namespace qen::mainwindow {

int32_t Max0(int32_t v) { return v < 0 ? 0 : v; }
int32_t Clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : (v > high ? high : v); }

namespace main_form_geometry_detail {

int32_t ContentTop(const LayoutInput& in) {
  int32_t top = 0;
  if (in.toolbarShown) top += in.toolbarHeight;
  if (in.upLogoVisible) top += in.upLogoHeight;
  return top;
}

bool LeftColumnShown(const LayoutInput& in) { return in.queryResultsShown || in.foldersShown; }

}  // namespace main_form_geometry_detail

void ArrangeTreePanel(const LayoutInput& in, bool keepSplitter, LayoutResult& out) {
  using namespace main_form_geometry_detail;
  const int32_t contentTop = ContentTop(in);
  out.contentTop = contentTop;
  int32_t a = 0;
  int32_t t = contentTop;
  int32_t w = in.treePanelWidth;
  out.treePanelWidth = in.treePanelWidth;
  // A tree narrower than 200 twips counts as closed. The width in the result becomes 0, so the
  // content area moves left with it, and -50 shifts the empty list past the edge.
  if (w < 200) {
    w = 0;
    a = -50;
    out.treePanelWidth = 0;
  }
  const int32_t available = Max0(in.clientHeight - contentTop - in.mainClientArea - in.statusBarHeight);
  // The band keeps at least 30 pixels even in a tiny window.
  out.panelHeight = Clamp(available, 30 * in.py, 100000);
  if (!LeftColumnShown(in)) w = -125;
  out.mainListVisible = in.foldersShown && in.treeviewWb == 0;
  out.treeWbVisible = in.foldersShown && in.treeviewWb > 0;

  int32_t th = available;
  if (in.queryResultsShown) {
    // A split not known yet (the results list was shown before the window had its size)
    // gives the tree half of the column.
    th = in.treeSplitHeight > 0 ? in.treeSplitHeight : out.panelHeight / 2;
    // The results keep room for their header plus 300 twips. With a band of 12000, a header of 450
    // and a split of 22000, the tree is cut to 11250 and the results list gets 300.
    if (out.panelHeight - th < in.resultsHeaderHeight + 300) th = out.panelHeight - in.resultsHeaderHeight - 300;
    if (th < 500) th = 500;
  }
  out.mainList = {a, t, Max0(w), Max0(th)};
  out.treeWb = out.mainList;
  // Set only after mainList is stored. The -125 cancels the 125 added to the header's top below,
  // so with the folders hidden the header starts right at contentTop.
  if (!in.foldersShown) th = -125;
  const int32_t rh = out.panelHeight - th - in.resultsHeaderHeight;
  // With less than 100 twips left, the results list, its header and its splitter all move far
  // above the window.
  if (rh < 100) t = -10000 - th;
  out.reportList = {a, t + th + in.resultsHeaderHeight, Max0(w), Max0(rh)};
  out.reportPic = {a, t + th + 125, Max0(w), in.resultsHeaderHeight - 125};
  if (!keepSplitter) {
    out.listListPic = TwipsRect{a - 2 * in.px, t + th - 2 * in.py, Max0(w + 2 * in.px), in.resultsHeaderHeight + 2 * in.py};
  } else {
    out.listListPic.reset();
  }
}

void ArrangeContentArea(const LayoutInput& in, LayoutResult& out) {
  using namespace main_form_geometry_detail;
  const int32_t contentTop = ContentTop(in);
  const int32_t treeWidth = out.treePanelWidth;
  int32_t x0 = treeWidth + 7 * in.px;
  if (!LeftColumnShown(in)) x0 = in.px;
  const int32_t cw = std::abs(in.clientWidth - x0);
  const int32_t s = in.infoStripHeight;
  const int32_t band = out.panelHeight;
  int32_t t = contentTop;
  int32_t h = band;
  if (in.recordsShown && in.swapViews) {
    h = band - in.recordPaneHeight - 7 * in.py - s;
    // The left side works out to the record pane height. A pane below 200 gives its room to
    // backPic, and ArrangeFolderBars then makes the pane 0 high.
    if (band - h - 7 * in.py - s < 200) h = band - 7 * in.py - s;
  } else if (in.recordsShown) {
    t = contentTop + in.recordPaneHeight + 7 * in.py + s;
    // backPic keeps 1234 twips, but the pane's minimum of 567 is applied last and wins. With
    // contentTop 600, band 10000, pane 12000, strip 660 and py 15, t drops from 13365 to 9366 and
    // h is 1234.
    if (contentTop + band - t < 1234) t = contentTop + band - 1234;
    if (t < contentTop + 7 * in.py + s + 567) t = contentTop + 7 * in.py + s + 567;
    h = contentTop + band - t;
  }
  if (h < 0) h = 0;
  if (h == 0) t = -1000;
  out.backPic = {x0, t, cw, h};
  out.recNLab = {cw - in.recNLabWidth - 5 * in.px, 4 * in.py, in.recNLabWidth, 0};
  const int32_t g = (in.recordsShown && !in.swapViews) ? s : 0;
  out.rootsPic = {x0 - in.px, contentTop + g, cw + in.px, Max0(band - g)};
  out.rootWb = {-2 * in.px, -2 * in.py, out.rootsPic.width + 2 * in.px, out.rootsPic.height + 2 * in.py};
  out.drawFolderPage = in.databaseOpen && (in.rootContentType == 1 || in.noRecordList);
  out.recordBarPic = {in.px, 0, in.screenWidth, 22 * in.py};
  out.recInfoLab = {cw - in.recInfoLabWidth - 8 * in.px, (22 * in.py - in.recInfoLabHeight) / 2, in.recInfoLabWidth,
                    in.recInfoLabHeight};
  out.recRefreshLab = {out.recInfoLab.left - in.recRefreshLabWidth, (22 * in.py - in.recInfoLabHeight) / 2,
                       in.recRefreshLabWidth, in.recInfoLabHeight};
  out.formsSwitch = {in.px, in.recordBarVisible ? 22 * in.py : 0, in.screenWidth, 25 * in.py};
}

void ArrangeFolderBars(const LayoutInput& in, bool placeSplitter, bool keepGrids, LayoutResult& out) {
  using namespace main_form_geometry_detail;
  const int32_t contentTop = ContentTop(in);
  // The -7 pixels cancel the splitter width subtracted below, so cw2 is the full client width when
  // the left column is hidden.
  const int32_t l = LeftColumnShown(in) ? out.treePanelWidth : -7 * in.px;
  const int32_t cw2 = std::abs(in.clientWidth - l - 7 * in.px);
  const int32_t bl = out.backPic.left - 15;
  int32_t gh = in.recordPaneHeight;
  out.rootInfPicVisible = in.recordsShown && !in.secondListShown;
  out.mReportPicVisible = in.recordsShown && in.secondListShown;
  out.ubPic1Visible = in.rootToolbarShow > 0 && in.recordsShown && !in.secondListShown;
  out.ubPic2Visible = in.bar2Shown;
  out.formListPic.reset();
  out.mainGrid.reset();
  out.fillMainGrid = false;
  // Without a record list the rectangles below are not computed, so a caller must not place them.
  if (!in.recordsShown) return;
  const int32_t s = in.infoStripHeight;
  const int32_t band = out.panelHeight;
  int32_t y = 0;
  if (in.swapViews) {
    y = contentTop + band - gh;
    if (y - contentTop - 7 * in.py - s < 200) {
      y = contentTop + 7 * in.py + s;
      gh = contentTop + band - y;
    }
    if (gh < 200) {
      gh = 0;
      y = contentTop + band;
    }
  } else {
    y = contentTop + s;
    // Mirrors the limits of backPic. With the numbers used there, y is 1260 and gh shrinks to
    // 8001, so the pane ends at 9261, 7 pixels above backPic.
    if (contentTop + band - y - 7 * in.py - 1234 < gh) gh = contentTop + band - y - 7 * in.py - 1234;
    if (gh < 567) gh = 567;
  }
  if (placeSplitter) {
    // In both arrangements the splitter covers the 7 pixel gap and the last 2 pixels of the part
    // above it.
    const int32_t top = in.swapViews ? y - 7 * in.py - s - 2 * in.py : y + gh - 2 * in.py;
    out.formListPic = TwipsRect{out.mainList.width + 7 * in.px, top, cw2, 9 * in.py};
  }
  out.rootInfPic = {bl, y - s, in.screenWidth, 44 * in.py};
  out.ubPic1 = {bl + 22 * in.px, y - s + 19 * in.py, in.screenWidth, 23 * in.py};
  out.ubPic2 = out.ubPic1;
  out.mReportPic = {bl, y - s, in.screenWidth, 44 * in.py};
  // Only the grid is moved away; the strip rectangles above have already used the real y.
  if (gh == 0) y = -1000;
  if (!keepGrids) {
    out.mainGrid = TwipsRect{bl, y, cw2, Max0(gh - in.py)};
    out.fillMainGrid = !in.progressShown;
  }
}

LayoutResult FormOnSize(const LayoutInput& in) {
  using namespace main_form_geometry_detail;
  LayoutResult out;
  out.ubPic0Visible = in.toolbarShown;
  out.mainGridVisible = in.recordsShown && !in.noRecordList && in.databaseOpen && !in.secondListShown && !in.paneDragging;
  out.mReportListVisible = in.recordsShown && in.databaseOpen && in.secondListShown && !in.paneDragging;
  ArrangeTreePanel(in, false, out);
  ArrangeContentArea(in, out);
  ArrangeFolderBars(in, true, false, out);
  if (in.upLogoVisible) out.upLogo = TwipsRect{0, in.toolbarShown ? in.toolbarHeight : 0, 0, in.upLogoHeight};
  out.formTreePic = {out.mainList.width, out.contentTop, 7 * in.px, out.panelHeight};
  out.mainStatus = {0, out.contentTop + out.panelHeight, in.screenWidth, in.statusBarHeight};
  return out;
}

int32_t AdjustRecordPaneHeight(int32_t paneHeight, int32_t before, int32_t after) {
  // The pane takes half of the change: 3000 becomes 4500 when the window grows from 9000 to 12000.
  const double moved = paneHeight + (static_cast<double>(after) - before) / 2.0;
  const double clamped = moved < -50 ? -50 : (moved > after ? after : moved);
  return static_cast<int32_t>(clamped >= 0 ? clamped + 0.5 : clamped - 0.5);
}

std::optional<int32_t> DragTreeWidth(int32_t pressX, int32_t pressWidth, int32_t x, int32_t windowWidth) {
  // A press at 50 on a 3000 wide tree, with the pointer now at 550, gives 3500.
  int32_t nw = Max0(x - pressX + pressWidth);
  if (nw >= windowWidth - 1000) return std::nullopt;
  if (nw < 200) nw = 0;
  return nw;
}

PixelRect RestoredWindowRect(const PixelRect& saved, const PixelRect& screen, int frameTop) {
  // The client rectangle has the area below the title bar's room.
  const int top = std::clamp(frameTop, 0, std::max(0, screen.height / 4));
  const PixelRect available{screen.left, screen.top + top, screen.width, screen.height - top};
  PixelRect r = saved;
  const int aw = std::max(1, available.width);
  const int ah = std::max(1, available.height);
  // One side being too small is enough to drop the saved size and place. On a 1000 x 800 screen at
  // the origin with a frameTop of 30, the window becomes 800 x 616 at 100, 107.
  if (r.width < 400 || r.height < 300) {
    r.width = aw * 8 / 10;
    r.height = ah * 8 / 10;
    r.left = available.left + (aw - r.width) / 2;
    r.top = available.top + (ah - r.height) / 2;
  }
  // The size is limited before the position, since std::clamp needs an upper bound that is not
  // below the lower one.
  r.width = std::min(r.width, aw);
  r.height = std::min(r.height, ah);
  r.left = std::clamp(r.left, available.left, available.left + aw - r.width);
  r.top = std::clamp(r.top, available.top, available.top + ah - r.height);
  return r;
}

}  // namespace qen::mainwindow

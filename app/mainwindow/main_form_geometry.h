// Where every part of the main window goes, as pure arithmetic in twips: the window's
// client size, the view flags and the splitter values in; named rectangles out. The
// window only applies the result. All values are 32-bit (wide screens overflow 16 bits).
#pragma once

#include <cstdint>
#include <optional>

namespace qen::mainwindow {

struct TwipsRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const TwipsRect&) const = default;
};

struct LayoutInput {
  // The client area (everything under the menu bar) and the screen, in twips.
  int32_t clientWidth = 0;
  int32_t clientHeight = 0;
  int32_t screenWidth = 0;
  // Twips per pixel of each axis.
  int32_t px = 15;
  int32_t py = 15;

  // Heights of the parts above the panel band (0 when not shown) and of the status bar.
  int32_t toolbarHeight = 0;  // ubPic(0)
  bool upLogoVisible = false;
  int32_t upLogoHeight = 0;
  int32_t statusBarHeight = 0;  // 0 when the status bar is hidden
  // The window height minus the client height: 0 here, the menu bar lies outside.
  int32_t mainClientArea = 0;

  // View flags and state.
  bool foldersShown = true;
  bool recordsShown = true;
  bool queryResultsShown = false;
  bool toolbarShown = true;
  bool swapViews = false;
  bool secondListShown = false;
  bool paneDragging = false;
  bool noRecordList = false;
  bool databaseOpen = false;
  bool progressShown = false;
  int32_t treeviewWb = 0;       // the database option, as a number
  int32_t rootContentType = 0;  // of the folder shown
  int32_t rootToolbarShow = 0;  // of the folder shown
  bool bar2Shown = false;       // user button bar 2

  // Splitter values.
  int32_t treePanelWidth = 3000;
  int32_t recordPaneHeight = 3000;
  int32_t treeSplitHeight = 22000;
  int32_t resultsHeaderHeight = 450;
  int32_t infoStripHeight = 660;  // the current height of RootInfPic

  // Sizes of labels that keep their own size (measured from the font).
  int32_t recNLabWidth = 0;
  int32_t recInfoLabWidth = 0;
  int32_t recInfoLabHeight = 0;
  int32_t recRefreshLabWidth = 0;
  bool recordBarVisible = true;
};

struct LayoutResult {
  // Corrected state.
  int32_t treePanelWidth = 0;
  int32_t panelHeight = 0;
  int32_t contentTop = 0;

  // Visibility decided by the layout.
  bool ubPic0Visible = false;
  bool mainGridVisible = false;
  bool mReportListVisible = false;
  bool mainListVisible = false;
  bool treeWbVisible = false;
  bool rootInfPicVisible = false;
  bool mReportPicVisible = false;
  bool ubPic1Visible = false;
  bool ubPic2Visible = false;
  bool drawFolderPage = false;

  // Left column.
  TwipsRect mainList, treeWb, reportList, reportPic;
  std::optional<TwipsRect> listListPic;
  TwipsRect formTreePic;
  // Content area.
  TwipsRect backPic, recNLab, rootsPic, rootWb, recordBarPic, recInfoLab, recRefreshLab, formsSwitch;
  // Record pane.
  std::optional<TwipsRect> formListPic;
  TwipsRect rootInfPic, ubPic1, ubPic2, mReportPic;
  std::optional<TwipsRect> mainGrid;  // also MReportList; absent when the grids keep their place
  bool fillMainGrid = false;
  // Frame.
  std::optional<TwipsRect> upLogo;  // top only changes
  TwipsRect mainStatus;             // left, top and width; height unchanged
};

int32_t Max0(int32_t v);
int32_t Clamp(int32_t v, int32_t low, int32_t high);

// The three arrangers and the whole layout, each filling its part of the result.
void ArrangeTreePanel(const LayoutInput& in, bool keepSplitter, LayoutResult& out);
void ArrangeContentArea(const LayoutInput& in, LayoutResult& out);
void ArrangeFolderBars(const LayoutInput& in, bool placeSplitter, bool keepGrids, LayoutResult& out);
LayoutResult FormOnSize(const LayoutInput& in);

// The new record-pane height when the window height changes from `before` to `after`.
int32_t AdjustRecordPaneHeight(int32_t paneHeight, int32_t before, int32_t after);
// The new tree width during a drag of the tree splitter; nullopt when the drag is ignored
// (it would leave less than 1000 twips of window width).
std::optional<int32_t> DragTreeWidth(int32_t pressX, int32_t pressWidth, int32_t x, int32_t windowWidth);

// A rectangle in pixels of the screen's logical coordinates.
struct PixelRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PixelRect&) const = default;
};
// Where the window opens: the saved client rectangle (pixels; a size below 400 x 300 means
// none was saved) kept inside the screen's available area, which a scaled screen makes
// small. A window too large for it is shrunk to fit; one of no size gets 80 % of it,
// centred; one placed off the area comes back inside it. `frameTop` is the height of the
// window's title bar above its client rectangle: it stays on the screen too.
PixelRect RestoredWindowRect(const PixelRect& saved, const PixelRect& available, int frameTop = 0);

}  // namespace qen::mainwindow

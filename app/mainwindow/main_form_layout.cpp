// MainForm's side of the layout: computes the rectangles (main_form_geometry) and moves
// the controls; the three splitters.
#include <QLabel>
#include <QProgressBar>
#include <QScrollBar>

#include <algorithm>

#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/core/status_bar.h"
#include "app/engine/engine.h"
#include "app/core/conversions/number_text.h"
#include "app/mainwindow/caption_bars.h"
#include "app/mainwindow/main_form.h"
#include "app/mainwindow/main_form_controls.h"
#include "app/mainwindow/main_form_geometry.h"
#include "platform/ui/controls.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/record_grid.h"
#include "platform/ui/units.h"

namespace qen {

namespace main_form_layout_detail {

// Both edges are converted and the size is their difference, so a rectangle that begins where
// another ends lands on the same pixel, with no gap from rounding. The sum is made in double so
// that it cannot overflow 32 bits.
void Place(QWidget* w, const mainwindow::TwipsRect& r) {
  if (w == nullptr) return;
  const int x1 = ui::twipsToPixelsX(r.left);
  const int y1 = ui::twipsToPixelsY(r.top);
  const int x2 = ui::twipsToPixelsX(static_cast<double>(r.left) + r.width);
  const int y2 = ui::twipsToPixelsY(static_cast<double>(r.top) + r.height);
  w->setGeometry(x1, y1, x2 - x1, y2 - y1);
}
void Move(QWidget* w, int32_t left, int32_t top) {
  if (w != nullptr) w->move(ui::twipsToPixelsX(left), ui::twipsToPixelsY(top));
}
void Show(QWidget* w, bool on) {
  // isVisibleTo the parent gives the widget's own state even while the parent is hidden, when
  // isVisible would be false.
  if (w != nullptr && w->isVisibleTo(w->parentWidget()) != on) w->setVisible(on);
}
// A control made on first use is made by the layout only when it is to be seen: until
// then its place is kept for it, and hiding it is nothing (it is made hidden).
template <typename W>
void Place(LazyControl<W>& w, const mainwindow::TwipsRect& r) {
  // The rectangle is captured by value because the control may be built long after the caller's
  // LayoutResult is gone.
  w.whenBuiltPlace([r](W* made) { Place(made, r); });
}
template <typename W>
void Show(LazyControl<W>& w, bool on) {
  if (on || w.built()) Show(w.get(), on);
}
int32_t OptionNumber(const std::string& props, const char* key) {
  return static_cast<int32_t>(ccTextToNumber(ParGet(props, key)));
}

}  // namespace main_form_layout_detail

// ArrangeFolderBars shows the bar for a value above 0, so the 0 returned here is what hides an
// empty inherited bar.
int MainForm::FolderBarShow() const {
  const int show = main_form_layout_detail::OptionNumber(Eng().RootNow.props, "root_toolbar_show");
  // A folder that shows its parent's bar, where no folder up the chain has one, has none.
  return show == 2 && UserButtonBars[1].count == 0 ? 0 : show;
}

// The full layout: it computes all rectangles, stores the corrected sizes, then moves the
// controls. The splitter handlers end with it, after the partial arrangers have followed the
// pointer.
void MainForm::Form_OnSize(bool skip) {
  using namespace main_form_layout_detail;
  if (skip) return;
  MainFormControls& c = *c_;
  mainwindow::LayoutInput in = CurrentLayoutInput();
  in.treeviewWb = OptionNumber(Eng().HeadData.props, "treeview_wb");
  in.rootContentType = OptionNumber(Eng().RootNow.props, "root_content_type");
  in.rootToolbarShow = FolderBarShow();
  const mainwindow::LayoutResult r = mainwindow::FormOnSize(in);
  // The corrected sizes are kept, since frArrangeContentArea starts from them without running the
  // tree pass. A tree width below 200 is stored as 0 here.
  Eng().HeadData.treeWidth = r.treePanelWidth;
  PanelHeight = r.panelHeight;
  Show(c.ubPic[0], r.ubPic0Visible);
  // The lists are switched before ApplyLayout, which fills the grid's rows only when the grid is
  // already visible.
  Show(c.MainGrid, r.mainGridVisible);
  Show(c.MReportList, r.mReportListVisible);
  ApplyLayout(r, false);
  if (r.upLogo) Move(c.UpLogo, 0, r.upLogo->top);
  Place(c.FormTreePic, r.formTreePic);
  Show(c.FormTreePic, in.databaseOpen);
  // The status bar keeps its height; it lies under the panel band.
  c.MainStatus->setGeometry(0, ui::twipsToPixelsY(r.mainStatus.top), c.client->width(), c.MainStatus->height());
  Show(c.MainStatus, Settings().StatusBarShown);
  PlaceWaitPanel();
  Move(c.ccErrPic, ui::pixelsToTwipsX(c.client->width() - c.ccErrPic->width()), 0);
  // Redrawn in its new place; a layout is no tick of the status timer.
  UpdateStatusBar();
}

// Lays the wait panel exactly over the status bar, so it has to run after the status bar has been
// placed.
void MainForm::PlaceWaitPanel() {
  MainFormControls& c = *c_;
  const QRect status = c.MainStatus->geometry();
  const int height = status.height();
  c.PleaseWaitPic->setGeometry(status.left(), status.top(), std::max(status.width(), c.client->width()), height);
  // The bar on the left, the caption beside it; the caption carries the percentage.
  constexpr int kBarWidth = 160;
  c.PleaseWaitBar->setGeometry(4, 3, kBarWidth, std::max(height - 6, 1));
  // The caption starts at 172 and is 176 narrower than the panel, which leaves 4 pixels free on
  // the right; a very narrow panel still gives it a width of 1.
  c.PleaseWaitText->setGeometry(kBarWidth + 12, 0, std::max(c.PleaseWaitPic->width() - kBarWidth - 16, 1), height);
}

// Moves the controls to a computed result. With contentOnly set, the left column and the record
// pane are left alone, because frArrangeContentArea fills only the content rectangles. Controls
// are placed even with no database open, but then stay hidden.
void MainForm::ApplyLayout(const mainwindow::LayoutResult& r, bool contentOnly) {
  using namespace main_form_layout_detail;
  MainFormControls& c = *c_;
  const bool open = !Eng().NoDatabaseOpen;
  if (!contentOnly) {
    Show(c.MainList, open && r.mainListVisible);
    Show(c.TreeWB, open && r.treeWbVisible);
    Place(c.MainList, r.mainList);
    Place(c.TreeWB, r.treeWb);
    Place(c.ReportList, r.reportList);
    // Visibility follows the flag alone. When the column is too low for the results,
    // ArrangeTreePanel has already moved them above the window.
    Show(c.ReportList, open && Eng().QueryResultsShown);
    Place(c.ReportPic, r.reportPic);
    Show(c.ReportPic, open && Eng().QueryResultsShown);
    // Comes after the header is placed and shown, as the drawing uses its current size and does
    // nothing while it is hidden.
    frDrawResultsHeader();
    if (r.listListPic) Place(c.ListListPic, *r.listListPic);
    Show(c.ListListPic, open && Eng().QueryResultsShown);
    // The splitter lies under the header: it is grabbed in the gap above it.
    c.ListListPic->stackUnder(c.ReportPic);
  }
  Place(c.BackPic, r.backPic);
  Show(c.BackPic, open);
  Move(c.RecNLab, r.recNLab.left, r.recNLab.top);
  Place(c.RootsPic, r.rootsPic);
  Place(c.RootWB, r.rootWb);
  Place(c.RecordBarPic, r.recordBarPic);
  Move(c.RecInfoLab, r.recInfoLab.left, r.recInfoLab.top);
  Move(c.RecRefreshLab, r.recRefreshLab.left, r.recRefreshLab.top);
  Place(c.FormsSwitch, r.formsSwitch);
  // The form surface fills the form area under the record bar and the part tabs.
  const int top = (c.RecordBarPic->isHidden() ? 0 : c.RecordBarPic->height()) +
                  (c.FormsSwitch->isHidden() ? 0 : c.FormsSwitch->height());
  // Sizes are read back from the controls, so BackPic, the record bar and the tabs must be placed
  // first. isHidden tests each bar's own state, which a hidden parent does not change.
  c.MainPic->setGeometry(1, top, qMax(0, c.BackPic->width() - 1), qMax(0, c.BackPic->height() - top));
  if (r.drawFolderPage) frDrawFolderPage();
  // The content area alone leaves the folder bars and the record list where they are: its
  // result holds no places for them, and placing those empty rectangles made the info
  // strip zero high, so the next layout put the record list under the strip.
  if (contentOnly) return;

  Show(c.RootInfPic, open && r.rootInfPicVisible);
  Show(c.MReportPic, open && r.mReportPicVisible);
  Show(c.ubPic[1], open && r.ubPic1Visible);
  Show(c.ubPic[2], open && r.ubPic2Visible);
  // Without the record list there is no pane to resize.
  Show(c.FormListPic, open && Eng().RecordsShown);
  // ArrangeFolderBars computes no pane rectangles when the record list is off, so the ones in the
  // result would be empty.
  if (!Eng().RecordsShown) return;
  if (r.formListPic) Place(c.FormListPic, *r.formListPic);
  Place(c.RootInfPic, r.rootInfPic);
  Place(c.ubPic[1], r.ubPic1);
  FitFolderBar();
  Place(c.ubPic[2], r.ubPic2);
  // Both bars get the same rectangle, inside the area of the info strip. They are raised above it,
  // bar 2 last, so that it covers bar 1 when both are shown.
  c.ubPic[1]->raise();
  c.ubPic[2]->raise();
  Place(c.MReportPic, r.mReportPic);
  if (r.mainGrid) {
    Place(c.MainGrid, *r.mainGrid);
    // The two lists share one place because FormOnSize never makes both visible.
    Place(c.MReportList, *r.mainGrid);
    if (ui::RecordGrid* grid = c.MainGrid.ifBuilt(); r.fillMainGrid && grid != nullptr && grid->isVisible())
      grid->fillVisibleRowsNow();
  }
  if (open && c.RootInfPic->isVisible()) frDrawInfoStrip();
}

// Moves the left column only and leaves visibility as it is, which keeps it light enough to run on
// each mouse move of a splitter.
void MainForm::frArrangeTreePanel(bool keepSplitter) {
  using namespace main_form_layout_detail;
  MainFormControls& c = *c_;
  mainwindow::LayoutInput in = CurrentLayoutInput();
  in.treeviewWb = OptionNumber(Eng().HeadData.props, "treeview_wb");
  mainwindow::LayoutResult r;
  mainwindow::ArrangeTreePanel(in, keepSplitter, r);
  Eng().HeadData.treeWidth = r.treePanelWidth;
  PanelHeight = r.panelHeight;
  Place(c.MainList, r.mainList);
  Place(c.TreeWB, r.treeWb);
  Place(c.ReportList, r.reportList);
  Place(c.ReportPic, r.reportPic);
  // With keepSplitter the result holds no place for the splitter, so a splitter being dragged
  // stays put until Form_OnSize places it on release.
  if (r.listListPic) Place(c.ListListPic, *r.listListPic);
}

void MainForm::frArrangeContentArea() {
  mainwindow::LayoutInput in = CurrentLayoutInput();
  mainwindow::LayoutResult r;
  // ArrangeContentArea reads the tree width and the band height from the result, so they are
  // filled in from the last tree pass.
  r.treePanelWidth = Eng().HeadData.treeWidth;
  r.panelHeight = PanelHeight;
  mainwindow::ArrangeContentArea(in, r);
  r.rootInfPicVisible = c_->RootInfPic->isVisible();
  ApplyLayout(r, true);
}

// Places the record pane with its strip and bars. placeSplitter false leaves the pane's splitter
// where it is, and keepGrids does the same for both lists.
void MainForm::frArrangeFolderBars(bool placeSplitter, bool keepGrids) {
  using namespace main_form_layout_detail;
  MainFormControls& c = *c_;
  mainwindow::LayoutInput in = CurrentLayoutInput();
  in.rootToolbarShow = FolderBarShow();
  mainwindow::LayoutResult r;
  // The first two passes run only to supply the values the third one reads; their own rectangles
  // are not applied here.
  mainwindow::ArrangeTreePanel(in, true, r);
  mainwindow::ArrangeContentArea(in, r);
  mainwindow::ArrangeFolderBars(in, placeSplitter, keepGrids, r);
  const bool open = !Eng().NoDatabaseOpen;
  Show(c.RootInfPic, open && r.rootInfPicVisible);
  Show(c.ubPic[1], open && r.ubPic1Visible);
  Show(c.ubPic[2], open && r.ubPic2Visible);
  if (!in.recordsShown) return;
  if (r.formListPic) Place(c.FormListPic, *r.formListPic);
  Place(c.RootInfPic, r.rootInfPic);
  Place(c.ubPic[1], r.ubPic1);
  FitFolderBar();
  Place(c.ubPic[2], r.ubPic2);
  Place(c.MReportPic, r.mReportPic);
  if (r.mainGrid) {
    Place(c.MainGrid, *r.mainGrid);
    Place(c.MReportList, *r.mainGrid);
  }
}

// The header bar of the first query-results list.
void MainForm::frDrawResultsHeader() {
  ui::PictureBox& pic = *c_->ReportPic;
  if (pic.isHidden() || pic.width() <= 0 || pic.height() <= 0) return;
  frDrawBar(pic, ui::pixelsToTwipsY(pic.height()), ui::pixelsToTwipsX(pic.width()), Rgb(50, 50, 255), ResultsCaption,
            ResultsIconKey, 0, QString(), -1);
  pic.update();
}

// Taken from the control itself, so it is the height the last layout gave the strip: 44 pixels are
// 660 at 15 twips per pixel.
double MainForm::frGetInfoStripHeight() const { return ui::pixelsToTwipsY(c_->RootInfPic->height()); }

// ---- Splitters

void MainForm::WireSplitters() {
  // The three splitters work alike. A press notes the pointer and the starting size, each move
  // computes the new size from those two and not from the previous move, and the release runs a
  // full layout. Moves without a noted press are ignored.
  MainFormControls& c = *c_;
  connect(c.FormTreePic, &ui::PictureBox::mouseDown, this, [this](int button, int, double x, double) {
    if (button != 1) return;
    treeDragX_ = static_cast<int32_t>(x);
    treeDragWidth_ = ui::pixelsToTwipsX(c_->MainList->width());
    treeDragging_ = true;
  });
  connect(c.FormTreePic, &ui::PictureBox::mouseMove, this, [this](int button, int, double x, double) {
    if (button != 1 || !treeDragging_) return;
    const auto width = mainwindow::DragTreeWidth(treeDragX_, treeDragWidth_, static_cast<int32_t>(x),
                                                 ui::pixelsToTwipsX(c_->client->width()));
    // A refused width leaves the tree at the last accepted one.
    if (!width) return;
    Eng().HeadData.treeWidth = *width;
    // The tree pass goes first because it stores the tree width and PanelHeight that the content
    // pass reads.
    frArrangeTreePanel(false);
    frArrangeContentArea();
    frArrangeFolderBars(false, false);
    // The splitter follows the pointer.
    c_->FormTreePic->move(ui::twipsToPixelsX(c_->MainList->isVisible() ? *width : 0), c_->FormTreePic->y());
  });
  connect(c.FormTreePic, &ui::PictureBox::mouseUp, this, [this](int, int, double, double) {
    if (!treeDragging_) return;
    // Stores the width the list really has, which is a whole number of pixels.
    Eng().HeadData.treeWidth = ui::pixelsToTwipsX(c_->MainList->width());
    PaneDragging = false;
    Form_OnSize(false);
    treeDragging_ = false;
  });

  connect(c.FormListPic, &ui::PictureBox::mouseDown, this, [this](int button, int, double, double y) {
    if (button != 1) return;
    paneDragY_ = static_cast<int32_t>(y);
    paneDragHeight_ = ui::pixelsToTwipsY(c_->MainGrid->height());
    // FormOnSize shows neither list while a pane is dragged, so a layout during the drag does not
    // bring them back.
    PaneDragging = true;
    paneDraggingFlag_ = true;
    c_->BackPic->setFocus();
    c_->MainGrid->hide();
    c_->MReportList->hide();
  });
  connect(c.FormListPic, &ui::PictureBox::mouseMove, this, [this](int button, int, double, double y) {
    if (button != 1 || !paneDraggingFlag_) return;
    const int32_t delta = static_cast<int32_t>(y) - paneDragY_;
    // A list at the bottom grows when the pointer goes up, so the sign is reversed. Moving down by
    // 60 from 3000 gives 2940 there and 3060 otherwise.
    int32_t nh = Settings().FormListLayout != 0 ? paneDragHeight_ - delta : paneDragHeight_ + delta;
    if (nh < 0) nh = 0;
    Eng().HeadData.contentSplit = nh;
    // Only the content area follows the pointer; the bars and the hidden lists are placed on
    // release.
    frArrangeContentArea();
  });
  connect(c.FormListPic, &ui::PictureBox::mouseUp, this, [this](int, int, double, double) {
    if (!paneDraggingFlag_) return;
    // Cleared before the layouts below so that the record list can be shown again.
    PaneDragging = false;
    frArrangeFolderBars(true, false);
    Form_OnSize(false);
    paneDraggingFlag_ = false;
    // ApplyLayout leaves out this fill while progress is shown; here it is done regardless.
    c_->MainGrid->fillVisibleRowsNow();
  });

  connect(c.ListListPic, &ui::PictureBox::mouseDown, this, [this](int button, int, double, double y) {
    if (button != 1) return;
    paneDragY_ = static_cast<int32_t>(y);
    // Starts from the height on screen, as the stored split may be larger than what fits. With
    // 22000 stored and 11250 shown, a drag from the stored value would seem stuck at first.
    TreeSplitHeight = ui::pixelsToTwipsY(c_->MainList->height());
    paneDragHeight_ = TreeSplitHeight;
    listDragging_ = true;
  });
  connect(c.ListListPic, &ui::PictureBox::mouseMove, this, [this](int button, int, double, double y) {
    if (button != 1 || !listDragging_) return;
    // The height is not limited here; ArrangeTreePanel keeps the tree and the results within their
    // minimums.
    TreeSplitHeight = paneDragHeight_ + (static_cast<int32_t>(y) - paneDragY_);
    frArrangeTreePanel(true);
  });
  connect(c.ListListPic, &ui::PictureBox::mouseUp, this, [this](int, int, double, double) {
    if (!listDragging_) return;
    PaneDragging = false;
    Form_OnSize(false);
    listDragging_ = false;
  });
}

}  // namespace qen

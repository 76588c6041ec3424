// The page a folder without a record list shows: its own HTML page, the no-records lines,
// or, for a user who may not see the folder, the framed no-access panel with the folder's
// information text under it.
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/engine/record_operations.h"
#include "app/mainwindow/main_form_controls.h"
#include "app/mainwindow/tests/main_window_fixture.h"
#include "platform/ui/rich_text.h"
#include "platform/ui/picture_box.h"

namespace qen::test {
namespace {

class FolderPageTest : public MainWindowTest {
 protected:
  // An empty folder closed to group 31 and readable by group 32, with an information text.
  void PrepareFolder(const std::string& contentType) {
    StartWithSample();
    window_->show();
    Engine& e = Eng();
    std::string name = "Archive";
    folder_ = CreateFolder(kTopFolderId, -1, 0, name);
    ASSERT_GT(folder_, 0);
    RootRecord f;
    e.neLoadRoot(folder_, f, false, true);
    ParSet(f.props, "!c", "1");
    ParSet(f.props, "!g31", "0");
    ParSet(f.props, "!g32", "1");
    ParSet(f.props, "info", "The keys are with the caretaker of the house.");
    if (!contentType.empty()) ParSet(f.props, "root_content_type", contentType);
    ASSERT_TRUE(e.neSaveRoot(folder_, f));
    e.neResetState();
  }

  void Show() {
    window_->frSetRoot(folder_, 0, false);
    QApplication::processEvents();
  }

  // The page's image and the panel's corner, in pixels.
  const QImage& Page() { return c().RootsPic->image(); }
  QPoint PanelCorner() {
    const QImage& img = Page();
    return {img.width() / 2 - 150 - 15, img.height() / 2 - 50 - 5};
  }
  bool PanelDrawn() {
    const QPoint p = PanelCorner();
    return Page().pixel(p.x() + 100, p.y() + 3) == QColor(230, 230, 230).rgb() &&
           Page().pixel(p.x(), p.y() + 60) == QColor(200, 200, 200).rgb();
  }
  // Whether some pixel of the row band [y0, y1) is pure red.
  bool RedIn(int y0, int y1) {
    for (int y = std::max(0, y0); y < std::min(Page().height(), y1); ++y)
      for (int x = 0; x < Page().width(); ++x)
        if (Page().pixel(x, y) == QColor(255, 0, 0).rgb()) return true;
    return false;
  }
  // Whether something other than the background is drawn in the rows [y0, y1).
  bool InkIn(int y0, int y1, int x0 = 0, int x1 = -1) {
    const QRgb back = Page().pixel(0, 0);
    if (x1 < 0) x1 = Page().width();
    for (int y = std::max(0, y0); y < std::min(Page().height(), y1); ++y)
      for (int x = x0; x < x1; ++x)
        if (Page().pixel(x, y) != back) return true;
    return false;
  }
  void Picture(const QString& state) {
    EXPECT_TRUE(window_->grab().save(ui::test::outputFolder() + "/MainForm_" + state + ".png"));
  }

  int32_t folder_ = 0;
};

TEST_F(FolderPageTest, TheClosedFolderShowsThePanelOnlyToThoseWhoMayNotSeeIt) {
  PrepareFolder("");
  const struct {
    const char* who;
    int32_t group;  // 0: nobody logged in
    bool panel;
  } cases[] = {
      {"nobody logged in", 0, false},
      {"level 0", 31, true},
      {"level 1", 32, false},
  };
  int32_t userId = 70;
  for (const auto& wc : cases) {
    SCOPED_TRACE(wc.who);
    Eng().CurrentUserIndex = -1;
    if (wc.group != 0) LogInAsNewUser(wc.group, 1, wc.who, ++userId, wc.who);
    Show();
    ASSERT_TRUE(c().RootsPic->isVisible());
    EXPECT_FALSE(c().RootWB->isVisible());
    EXPECT_EQ(PanelDrawn(), wc.panel);
    const int mid = Page().height() / 2;
    const QPoint corner = PanelCorner();
    // The red refusal sits in the panel; the information text is written under its frame.
    EXPECT_EQ(RedIn(corner.y() + 45, corner.y() + 95), wc.panel);
    EXPECT_EQ(InkIn(corner.y() + 106, corner.y() + 160, corner.x(), corner.x() + 330), wc.panel);
    // The no-records lines start 15 px above the middle and 3 px below it.
    if (!wc.panel) {
      EXPECT_TRUE(InkIn(mid - 15, mid - 2));
      EXPECT_TRUE(InkIn(mid + 3, mid + 16));
      EXPECT_FALSE(InkIn(mid - 60, mid - 20));
    }
    Picture(wc.panel ? QStringLiteral("folder_closed") : QStringLiteral("folder_empty"));
  }
  Eng().CurrentUserIndex = -1;
}

TEST_F(FolderPageTest, TheFolderOwnPageYieldsToTheSecondListAndToThePanel) {
  PrepareFolder("1");
  Show();
  EXPECT_TRUE(c().RootWB->isVisible());
  window_->SecondListShown = true;
  window_->frDrawFolderPage();
  EXPECT_FALSE(c().RootWB->isVisible());
  window_->SecondListShown = false;
  LogInAsNewUser(31, 1, "closed", 81, "closed");
  Show();
  EXPECT_FALSE(c().RootWB->isVisible());
  EXPECT_TRUE(PanelDrawn());
  Eng().CurrentUserIndex = -1;
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace {

// Presses in the page and drags below it; how far the page scrolled on its own meanwhile.
int ScrolledWhileSelecting(ui::HtmlView& view) {
  QWidget* port = view.viewport();
  view.verticalScrollBar()->setValue(0);
  QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  const QPoint below(10, port->height() + 40);
  QCursor::setPos(port->mapToGlobal(below));
  QMouseEvent move(QEvent::MouseMove, below, port->mapToGlobal(below), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(port, &move);
  QTest::qWait(400);
  const int scrolled = view.verticalScrollBar()->value();
  QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, below);
  return scrolled;
}

// Once the user is in the folder's own page it runs no timers of its own: a selection
// dragged past its edge does not scroll it.
TEST_F(FolderPageTest, TheFolderOwnPageRunsNoTimersOnceTheUserIsInIt) {
  PrepareFolder("1");
  RootRecord f;
  Eng().neLoadRoot(folder_, f, false, true);
  std::string text;
  for (int i = 0; i < 200; ++i) text += "<p>line " + std::to_string(i) + "</p>";
  ParSet(f.props, "html_text", text);
  ASSERT_TRUE(Eng().neSaveRoot(folder_, f));
  Show();
  ui::HtmlView& page = *c().RootWB;
  ASSERT_TRUE(page.isVisible());
  ASSERT_GT(page.verticalScrollBar()->maximum(), 0);
  // The press puts the user in the page; the toolkit's own drag would scroll it on.
  EXPECT_EQ(ScrolledWhileSelecting(page), 0);
  EXPECT_TRUE(page.hasFocus());
}

}  // namespace
}  // namespace qen::test

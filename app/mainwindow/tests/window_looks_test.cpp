// How the main window looks at the sizes people use, from a large screen down to a small
// laptop: pictures of each, and the places that went wrong before.
#include <QApplication>
#include <QTest>

#include "app/core/property_string.h"
#include "app/mainwindow/button_bar_data.h"
#include "app/scripts/action_text.h"
#include "app/engine/engine.h"
#include "app/mainwindow/folder_tree_view.h"
#include "app/mainwindow/main_form_controls.h"
#include "app/mainwindow/tests/main_window_fixture.h"
#include "app/runforms/form_host.h"
#include "platform/ui/colour.h"
#include "platform/ui/menus.h"
#include "platform/ui/tree_view.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/record_grid.h"

namespace qen::test {
namespace {

class WindowLooksTest : public MainWindowTest {
 protected:
  void ShowAt(int w, int h) {
    window_->resize(w, h);
    window_->show();
    QApplication::processEvents();
  }
  void Save(const QString& state) {
    EXPECT_TRUE(window_->grab().save(ui::test::outputFolder() + QStringLiteral("/MainForm_%1.png").arg(state)));
  }
};

TEST_F(WindowLooksTest, Pictures) {
  StartWithSample();
  for (const QSize size : {QSize(1600, 1000), QSize(1100, 720), QSize(800, 560), QSize(640, 480)}) {
    ShowAt(size.width(), size.height());
    Save(QStringLiteral("size_%1x%2").arg(size.width()).arg(size.height()));
  }
}

// A folder with its own button bar: the bar lies on the description's line, and the
// description shows whole beside the bar's buttons, not cut under them.
TEST_F(WindowLooksTest, TheFolderDescriptionShowsBesideTheFolderBar) {
  StartWithSample();
  Engine& e = Eng();
  const std::string info = ParGet(e.RootNow.props, "info");
  ASSERT_FALSE(info.empty()) << "the sample's first folder has a description";
  UserButtonBar bar;
  bar.count = 2;
  bar.buttons[0].caption = "Book a room";
  bar.buttons[0].action = BuildActionString("var_str", {"hits", "", "book"});
  bar.buttons[1].caption = "Folder";
  bar.buttons[1].action = BuildActionString("var_str", {"hits", "", "folder"});
  ParSet(e.RootNow.props, "root_toolbar_show", "1");
  ParSet(e.RootNow.props, "root_toolbar", SerializeButtonBar(bar));
  for (const QSize size : {QSize(1600, 1000), QSize(800, 560)}) {
    SCOPED_TRACE(size.width());
    window_->frSetRoot(e.RootNow.id, 0, false);
    ShowAt(size.width(), size.height());
    ui::PictureBox& strip = *c().RootInfPic;
    ui::PictureBox& folderBar = *c().ubPic[1];
    ASSERT_TRUE(folderBar.isVisible());
    Save(QStringLiteral("folder_bar_%1").arg(size.width()));
    // The strip's line under the caption, as drawn with the bar over it.
    const QImage shown = window_->grab(QRect(strip.mapTo(window_.get(), QPoint(0, 0)), strip.size())).toImage();
    ASSERT_EQ(folderBar.parentWidget(), strip.parentWidget());
    const QPoint stripAt = strip.mapTo(window_.get(), QPoint(0, 0));
    const QRect barInStrip(folderBar.mapTo(window_.get(), QPoint(0, 0)) - stripAt, folderBar.size());
    const auto inkIn = [&](int from, int to) {
      int ink = 0;
      for (int y = barInStrip.top() + 2; y < std::min(shown.height(), barInStrip.bottom() - 2); ++y)
        for (int x = std::max(0, from); x < std::min(shown.width(), to); ++x) ink += qGray(shown.pixel(x, y)) < 110;
      return ink;
    };
    EXPECT_EQ(inkIn(0, barInStrip.left()), 0) << "a piece of the description sticks out left of the bar";
    EXPECT_GT(inkIn(barInStrip.right() + 1, barInStrip.right() + 200), 30) << "the description is hidden under the bar";
    EXPECT_LT(barInStrip.width(), strip.width() / 2) << "the bar is as wide as its buttons";
  }
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace {

// The program opens the database of its command line before its window first shows, as
// it starts: the window shows its tree and grid over the size it opens at, with nothing
// else moving it afterwards (a display without a window manager sends no later resize).
TEST_F(MainWindowTest, AWindowShownAfterTheDatabaseOpenedLaysOutItsParts) {
  const QString copy = CopyOfSample();
  ASSERT_FALSE(copy.isEmpty());
  ASSERT_TRUE(StartUp({copy}, window_));
  ASSERT_FALSE(Eng().NoDatabaseOpen);
  QApplication::processEvents();
  ASSERT_TRUE(window_->isVisible());
  MainFormControls& c = window_->controls();
  const QSize client = c.client->size();
  EXPECT_TRUE(c.MainList->isVisible());
  EXPECT_GT(c.MainList->height(), client.height() / 3) << "client " << client.width() << "x" << client.height();
  EXPECT_GT(c.MainGrid->width(), client.width() / 3) << "client " << client.width() << "x" << client.height();
  EXPECT_TRUE(window_->grab().save(ui::test::outputFolder() + QStringLiteral("/MainForm_started.png")));
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace {

// A database opened through File > Open from the empty window: the record area around
// the form is of one colour, with no patch left from the size the area had before any
// database was open.
TEST_F(MainWindowTest, TheRecordAreaOfADatabaseOpenedLaterIsOfOneColour) {
  const QString copy = CopyOfSample();
  ASSERT_FALSE(copy.isEmpty());
  ASSERT_TRUE(StartUp({}, window_));
  ASSERT_TRUE(Eng().NoDatabaseOpen);
  ShowAndOpenThroughTheFileMenu(copy);
  ui::TreeView& tree = *c().MainList;
  const int32_t rooms = FolderNamed("Rooms");
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(tree.Node(FolderNodeKey(rooms))).center());
  ASSERT_EQ(Eng().RootNow.id, rooms);
  EXPECT_TRUE(ui::test::saveGallery(*window_, "MainForm", "opened_from_the_empty_window"));

  // The band of the record area above the form surface shows nothing but the back colour.
  const QWidget* surface = c().FormArea->findChild<QWidget*>(QStringLiteral("MainPic"));
  ASSERT_NE(surface, nullptr);
  ASSERT_TRUE(surface->isVisible());
  const int top = surface->mapTo(c().MainPic, QPoint(0, 0)).y();
  ASSERT_GT(top, 10) << "the sample's room form stands clear of the area's top";
  const QImage area = c().MainPic->grab().toImage();
  const QRgb back = ui::toQColor(c().MainPic->BackColor()).rgb();
  int other = 0;
  for (int y = 0; y < top - 2; ++y)
    for (int x = 0; x < area.width(); ++x) other += area.pixel(x, y) != back;
  EXPECT_EQ(other, 0) << "pixels of another colour above the form";
}

}  // namespace
}  // namespace qen::test

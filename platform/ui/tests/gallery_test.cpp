// Builds each block of the kit offscreen and saves a picture of it into QEN_TEST_OUT,
// so that the look of the kit can be checked by eye.
#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>

#include "platform/ui/action_button.h"
#include "platform/ui/colour.h"
#include "platform/ui/controls.h"
#include "platform/ui/image_list.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/record_grid.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::ui {
namespace {

// Shows the widget, waits until its window is exposed and runs the pending events, so that layout
// and painting are done before the grab. A failed ASSERT leaves only this function and not the
// calling test, so the tests call it as their last step.
void save(QWidget& w, const QString& name) {
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  QCoreApplication::processEvents();
  const QString path = test::outputFolder() + "/" + name + ".png";
  ASSERT_TRUE(w.grab().save(path)) << path.toStdString();
}

// Draws a rounded square on a transparent 16 x 16 pixmap. The rectangle runs from 1.5 to 14.5,
// which centres the one-pixel outline on pixels 1 and 14, keeps its straight sides sharp and
// leaves a clear margin of one pixel.
QPixmap sampleIcon(QColor colour) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(colour);
  p.setPen(colour.darker(150));
  p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
  return pm;
}

TEST(Gallery, PictureBox) {
  test::app();
  PictureBox pic;
  // Sizes and positions are in twips, 15 to a pixel, so this box is 320 x 120 pixels and the
  // factors written before "* 15" below are pixels.
  pic.Move(0, 0, 320 * 15, 120 * 15);
  pic.setBackColor(rgb(250, 248, 240));
  pic.Cls();
  pic.Box(10 * 15, 10 * 15, 110 * 15, 60 * 15, rgb(40, 90, 200));
  pic.Box(20 * 15, 20 * 15, 60 * 15, 50 * 15, rgb(250, 200, 60), true);
  // The starts lie 5 pixels apart and the ends 8, so the lines fan out. The green part wraps at
  // 255: the last line has 30 * 9 = 270, which gives 15.
  for (int i = 0; i < 10; ++i) pic.Line(130 * 15, (10 + i * 5) * 15, 200 * 15, (10 + i * 8) * 15, rgb(200, 30 * i % 255, 60));
  pic.setForeColor(rgb(20, 20, 20));
  pic.PrintTextAt(210 * 15, 10 * 15, "Print at\r\nCurrentX/Y");
  // Print starts at the current position, so both coordinates are set before the call.
  pic.CurrentX = 10 * 15;
  pic.CurrentY = 70 * 15;
  pic.Print("TextWidth = " + QString::number(pic.TextWidth("TextWidth")) + " twips");
  pic.DrawPixmap(sampleIcon(QColor(60, 160, 60)), 290 * 15, 90 * 15);
  // Single points form a saw-tooth of seven rows, 100 to 106: x = 8 lands on pixel 248,101.
  for (int x = 0; x < 40; ++x) pic.PSet((240 + x) * 15, (100 + (x % 7)) * 15, rgb(255, 0, 0));
  save(pic, "ui_picture_box");
}

TEST(Gallery, RecordGrid) {
  test::app();
  RecordGrid grid;
  grid.resize(460, 260);
  // addColumn returns the column's index, which the later calls use. The order of the calls fixes
  // these numbers: "Arrival" comes fifth and its index is not kept, so the fill callback writes to
  // it as column 4.
  const int id = grid.addColumn("-1");
  grid.setColumnBinding(id, RecordGrid::ColumnBinding::RecordId);
  grid.setColumnHidden(id, true);
  const int icon = grid.addColumn("-3");
  grid.setColumnWidthTwips(icon, 500);
  grid.setColumnHeaderPicture(icon, sampleIcon(QColor(70, 120, 220)));
  const int name = grid.addColumn("10", "Guest");
  grid.setColumnWidthTwips(name, 160 * 15);
  const int room = grid.addColumn("11", "Room");
  grid.setColumnAlignment(room, 1);
  grid.setColumnWidthTwips(room, 70 * 15);
  grid.addColumn("12", "Arrival");
  grid.setHeadingColours(rgb(70, 90, 140), rgb(255, 255, 255));
  grid.setGridLines(1, rgb(210, 214, 222));
  grid.setSelectionStyle({rgb(255, 210, 120), rgb(0, 0, 0), rgb(240, 160, 40), std::nullopt});
  QFont bold = grid.font();
  bold.setBold(true);
  grid.setRowStyle(RowType::GroupHeader, {rgb(225, 232, 245), rgb(30, 40, 90), -1, bold});
  grid.setRowStyle(RowType::GroupFooter, {rgb(240, 240, 240), rgb(90, 90, 90), -1, std::nullopt});
  const char* guests[] = {"Ann Berg", "Carl Dahl", "Eva Fors", "Gus Holm", "Ida Jung", "Kai Lund"};
  // The fill callback depends on this row order: header 0, records 100 to 102 at positions 1 to 3,
  // footer 4, header 5, records 103 to 105 at 6 to 8, footer 9. Adding or moving a row means
  // changing the position tests in the callback too.
  grid.addRow(0, RowType::GroupHeader);
  for (int i = 0; i < 3; ++i) grid.addRow(100 + i);
  grid.addRow(0, RowType::GroupFooter);
  grid.addRow(0, RowType::GroupHeader);
  for (int i = 3; i < 6; ++i) grid.addRow(100 + i);
  grid.addRow(0, RowType::GroupFooter);
  // Fills the positions first to last, both included. The row type is tested before the record id
  // is used, because header and footer rows have id 0 and would index guests with -100. Only
  // record rows are marked as filled and then skipped; headers and footers are written again on
  // each call that covers them.
  grid.setFillCallback([&](RecordGrid& g, int first, int last) {
    for (int pos = first; pos <= last; ++pos) {
      if (g.rowType(pos) == RowType::GroupHeader) {
        g.setCell(pos, name, pos == 0 ? "Floor 1" : "Floor 2");
      } else if (g.rowType(pos) == RowType::GroupFooter) {
        g.setCell(pos, name, "3 guests");
        // The footers show the sum of the room numbers above them: 100 + 101 + 102 = 303 and 303 +
        // 304 + 305 = 912.
        g.setCell(pos, room, pos < 5 ? "303" : "912");
      } else if (!g.isRowFilled(pos)) {
        const int i = g.rowRecordId(pos) - 100;
        g.setCell(pos, icon, "");
        g.setCell(pos, name, guests[i]);
        // Guests 0 to 2 get rooms 100 to 102, and guests 3 to 5 get 303 to 305.
        g.setCell(pos, room, 100 + i * 1 + (i > 2 ? 200 : 0));
        g.setCell(pos, 4, QString("2026-12-%1").arg(10 + i));
        g.setRowFilled(pos, true);
      }
    }
  });
  grid.setCurrentRow(2);
  // Positions 2 and 3 are the records 101 and 102, so the picture shows a selection of two rows
  // inside the first group.
  grid.selectRange(2, 3);
  save(grid, "ui_record_grid");
}

// An access-rights list: check-box columns edited in place, raised grid lines and a
// blue gradient selection.
TEST(Gallery, RecordGridWithCheckBoxes) {
  test::app();
  RecordGrid grid;
  grid.resize(300, 150);
  const int read = grid.addColumn("read", "Read");
  const int write = grid.addColumn("write", "Write");
  grid.addColumn("name", "Name");
  for (int c : {read, write}) {
    grid.setColumnCheckBox(c, true);
    grid.setColumnWidthTwips(c, 600);
  }
  grid.setGridLines(2, rgb(200, 200, 200));
  grid.setSelectionStyle({rgb(0, 0, 255), rgb(255, 255, 255), rgb(0, 0, 100), std::nullopt});
  grid.setDefaultRowHeightTwips(300);
  const char* groups[] = {"Administrators", "Users", "Guests", "Cleaning"};
  for (int i = 0; i < 4; ++i) {
    // This grid has no fill callback: the cells are written as soon as their row exists. The grid
    // starts empty, so i is also the row's position, while the record ids run from 1 to 4.
    grid.addRow(i + 1);
    // The two limits give three kinds of row: both boxes ticked, only "Read" ticked for "Guests",
    // and none for "Cleaning".
    grid.setCell(i, read, i < 3 ? 1 : 0);
    grid.setCell(i, write, i < 2 ? 1 : 0);
    grid.setCell(i, 2, groups[i]);
  }
  grid.setCurrentRow(1);
  save(grid, "ui_record_grid_checks");
}

TEST(Gallery, ActionButtons) {
  test::app();
  QWidget panel;
  panel.resize(420, 60);
  panel.setAutoFillBackground(true);
  // The panel is the parent of the buttons and deletes them. They stand 8 pixels apart: 8 + 120 +
  // 8 = 136 is the left edge of the second, and the last ends at 412, which leaves 8 of the
  // panel's 420.
  auto* plain = new ActionButton(&panel);
  plain->setCaption("Save record");
  plain->setPicture(sampleIcon(QColor(60, 160, 60)));
  plain->setGeometry(8, 14, 120, 30);
  auto* coloured = new ActionButton(&panel);
  coloured->setCaption("Reports");
  coloured->setBackColor(rgb(70, 110, 200));
  coloured->setForeColor(rgb(255, 255, 255));
  coloured->setDropDown(true);
  coloured->setGeometry(136, 14, 120, 30);
  auto* pressed = new ActionButton(&panel);
  pressed->setCaption("Pressed");
  pressed->setPressed(true);
  pressed->setGeometry(264, 14, 70, 30);
  auto* off = new ActionButton(&panel);
  off->setCaption("Off");
  off->setEnabled(false);
  off->setGeometry(342, 14, 70, 30);
  save(panel, "ui_action_buttons");
}

TEST(Gallery, Controls) {
  test::app();
  QWidget panel;
  panel.resize(520, 260);
  ImageList images;
  images.add("folder", sampleIcon(QColor(230, 180, 60)));
  // The controls stand in three columns with gaps of 8 pixels, at x = 8, 176 and 384; the last
  // column ends at 512 of 520.
  auto* tree = new TreeView(&panel);
  tree->setImageList(&images);
  tree->setGeometry(8, 8, 160, 160);
  tree->AddNode("", "root3", "Lodging", "folder");
  // A child names its parent by key, so the parent is added first: "root5" has to exist before
  // "root6" goes under it.
  tree->AddNode("root3", "root4", "Rooms", "folder");
  tree->AddNode("root3", "root5", "Guests", "folder");
  tree->AddNode("root5", "root6", "2026", "folder");
  tree->expandAll();
  tree->setSelectedKey("root5");
  auto* list = new ListView(&panel);
  list->setGeometry(176, 8, 200, 110);
  list->AddColumn("File", 1800);
  list->AddColumn("Size", 900);
  list->AddItem("a", "contract.odt");
  list->SetSubItem("a", 1, "12 KB");
  list->AddItem("b", "photo.jpg");
  list->SetSubItem("b", 1, "340 KB");
  auto* tabs = new TabStrip(&panel);
  tabs->setGeometry(176, 124, 200, 26);
  tabs->AddTab("p1", "Main");
  tabs->AddTab("p2", "Extra");
  auto* progress = new ProgressBar(&panel);
  progress->setGeometry(176, 156, 200, 14);
  progress->setValue(60);
  auto* combo = new ComboBox(&panel);
  combo->setGeometry(384, 8, 128, 24);
  combo->AddItem("Western");
  combo->AddItem("Cyrillic");
  combo->setListIndex(0);
  auto* check = new CheckBox("Checked", &panel);
  check->setGeometry(384, 40, 128, 22);
  check->setValue(1);
  auto* option = new OptionButton("Option", &panel);
  option->setGeometry(384, 66, 128, 22);
  option->setValue(true);
  auto* text = new TextBox(&panel);
  text->setGeometry(384, 94, 128, 24);
  text->setTextValue("12.50");
  auto* rich = new RichText(&panel);
  rich->setGeometry(8, 176, 200, 76);
  rich->setTextValue("Rich text with bold words.");
  // The selection comes before the formatting, which applies to the selected text. Counted from 0,
  // the four characters from 15 are the word "bold".
  rich->setSelStart(15);
  rich->setSelLength(4);
  rich->setSelBold(true);
  rich->setSelColour(rgb(200, 0, 0));
  auto* html = new HtmlView(&panel);
  html->setGeometry(216, 176, 296, 76);
  html->setBodyHtml("<h3>Folder page</h3><p>Open <a href='wkqact:1'>the first record</a>.</p>");
  save(panel, "ui_controls");
}

}  // namespace
}  // namespace qen::ui

// The record bar above the form and its record-links panel: one or two button cells
// (attachments, links) with their counts, lit under the pointer, pressed while a button
// is held; a click opens the attachments or the record-links menu under the cell. The
// cells are copied from a sheet of three looks (plain, hot, pressed) drawn once.
#include <QApplication>

#include "app/core/colour_units.h"
#include "app/core/id_lists.h"
#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/core/conversions/number_text.h"
#include "app/mainwindow/caption_bars.h"
#include "app/mainwindow/main_form.h"
#include "app/mainwindow/main_form_controls.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/controls.h"
#include "platform/ui/image_list.h"
#include "platform/ui/menus.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/units.h"

namespace qen {

namespace record_links_panel_detail {

// Cell sizes are in pixels. The sheet's layout builds on them: two cells side by side, and one row
// of this height for each look.
constexpr int kBarHeight = 22;
constexpr int kCellWidth = 40;

// The panel and its sheet measure in twips, as the bar painter does; the cells are laid
// out in pixels.
constexpr double kPx = 15.0;

// Samples the background picture at its left edge, five pixels down, so the bar matches what it
// lies on. A negative result counts as no colour and gives light grey.
int32_t BarColour(const MainFormControls& c) {
  const int32_t colour = c.ubBackPic[0]->Point(0, 5 * 15);
  return colour < 0 ? Rgb(240, 240, 240) : colour;
}

}  // namespace record_links_panel_detail

// An id of zero or less returns the counts untouched, without reading a field. The attachment
// count is a number stored as text under "filen", so a negative one is raised to 0; links are
// counted from the id list itself.
RecordLinkCounts RecordLinkCountsOf(const DbRecord& record) {
  RecordLinkCounts n;
  if (record.id <= 0) return n;
  n.attachments = static_cast<int32_t>(ccTextToNumber(ParGet(GetRecordField(record, -10), "filen")));
  if (n.attachments < 0) n.attachments = 0;
  n.links = IdListCount(GetRecordField(record, -20));
  return n;
}

void MainForm::DrawRecordBar() {
  using namespace record_links_panel_detail;
  MainFormControls& c = *c_;
  const int32_t colour = BarColour(c);
  ui::PictureBox& panel = *c.RecLinkPic;
  ui::PictureBox& sheet = *c.RecBarBkPic;
  // The panel serves as scratch here: the plain bar is painted on it at full two-cell width, then
  // copied into each sheet row. frDrawRecordBar sizes it for the record afterwards.
  panel.setGeometry(0, 0, 2 * kCellWidth, kBarHeight);
  panel.Cls();
  frDrawBar(panel, kBarHeight * 15.0, 2 * kCellWidth * 15.0, colour, QString(), QString(), 0, QStringLiteral("recbar"), -1);
  // The divider is the last pixel column of the first cell (x = 39), so it travels with the
  // attachments cell and is absent when links stand alone.
  panel.Line((kCellWidth - 1) * kPx, 0, (kCellWidth - 1) * kPx, kBarHeight * kPx, ShiftColor(colour, -50));
  sheet.setGeometry(0, 0, 2 * kCellWidth, 3 * kBarHeight);
  sheet.Cls();
  const QPixmap attach = c.MenuIm->pixmap(QStringLiteral("attach"));
  const QPixmap link = c.MenuIm->pixmap(QStringLiteral("link"));
  const QPixmap down = c.MenuIm->pixmap(QStringLiteral("down"));
  for (int row = 0; row < 3; ++row) {
    const int top = row * kBarHeight;
    // The pressed row shifts its icons one pixel right and down: the attachments icon is at (3, 3)
    // in row 0 and at (4, 48) in row 2, whose top is 44.
    const int d = row == 2 ? 1 : 0;
    sheet.PaintPicture(panel, 0, top * kPx, 0, 0, 2 * kCellWidth * kPx, kBarHeight * kPx);
    DrawBevelBox(sheet, colour, 1 * kPx, (top + 2) * kPx, 36 * kPx, 18 * kPx, row);
    DrawBevelBox(sheet, colour, 41 * kPx, (top + 2) * kPx, 36 * kPx, 18 * kPx, row);
    sheet.DrawPixmap(attach, (3 + d) * kPx, (top + 3 + d) * kPx);
    sheet.DrawPixmap(link, (43 + d) * kPx, (top + 3 + d) * kPx);
    sheet.DrawPixmap(down, (29 + d) * kPx, (top + 7 + d) * kPx);
    sheet.DrawPixmap(down, (69 + d) * kPx, (top + 7 + d) * kPx);
  }
  RecLinkHotCell = -1;
  RecordBarSheetReady = true;
}

void MainForm::frDrawRecordBar() {
  using namespace record_links_panel_detail;
  MainFormControls& c = *c_;
  const Engine& e = Eng();
  ui::PictureBox& bar = *c.RecordBarPic;
  if (bar.width() <= 0) return;
  if (!RecordBarSheetReady) DrawRecordBar();
  const RecordLinkCounts n = RecordLinkCountsOf(e.RecordNow);
  int width = 0;
  if (n.attachments > 0 || n.links > 0) {
    width = kCellWidth * ((n.attachments > 0 ? 1 : 0) + (n.links > 0 ? 1 : 0));
    // This is the sheet column shown in the panel's first cell. With no attachments and 3 links,
    // the panel is 40 wide and its first cell copies from column 40, the links look.
    RecLinkFirstColumn = n.attachments == 0 ? kCellWidth : 0;
    c.RecLinkPic->setGeometry(0, 0, width, kBarHeight);
    c.RecLinkPic->Cls();
    // Twips, as the mouse events pass them: the first point lies in the first cell, so the
    // second, outside the panel, cannot take the early return and paints every cell plain.
    RecordLinksMouse(50, 50, 0);
    RecordLinksMouse(-500, 50, 0);
    c.RecLinkPic->show();
    c.RecLinkPic->raise();
  } else {
    c.RecLinkPic->hide();
  }
  QString title;
  QString icon = QStringLiteral("form");
  if (e.RecordNow.id > 0) {
    title = platform::codepage::Current().ToQString(RecordTitle(e.RecordNow));
    const qsizetype crlf = title.indexOf(QStringLiteral("\r\n"));
    if (crlf >= 0) title = title.left(crlf);
    if (FormFormI >= 0 && FormFormI < kMaxForms) {
      // Form slots in the table start one above FormFormI, hence the + 1. An empty icon key keeps
      // the default "form".
      const std::string& key = e.FormTable[static_cast<size_t>(FormFormI) + 1].icon;
      if (!key.empty()) icon = platform::codepage::Current().ToQString(key);
    }
  }
  frDrawBar(bar, ui::pixelsToTwipsY(bar.height()), ui::pixelsToTwipsX(bar.width()), BarColour(c), title, icon,
            static_cast<int16_t>(width * kPx), QStringLiteral("recbar"), -1);
  bar.update();
}

void MainForm::RecordLinksMouse(double xTwips, double yTwips, int button) {
  using namespace record_links_panel_detail;
  const double x = xTwips / kPx, y = yTwips / kPx;
  MainFormControls& c = *c_;
  ui::PictureBox& panel = *c.RecLinkPic;
  ui::PictureBox& sheet = *c.RecBarBkPic;
  const RecordLinkCounts n = RecordLinkCountsOf(Eng().RecordNow);
  // A button of -1 means unchanged: the last known state is used.
  if (button == -1) button = RecLinkLastButton;
  int cell = static_cast<int>(x / kCellWidth);
  // The cast above truncates toward zero, so a point just left of the panel would give cell 0;
  // this test turns it into -1, no cell.
  if (x > panel.width() - 1 || x < 0 || y > kBarHeight || y < 0) cell = -1;
  if (cell == RecLinkHotCell && button == RecLinkLastButton) return;
  RecLinkHotCell = static_cast<int16_t>(cell);
  const auto copy = [&](int destX, int sourceX, int row) {
    panel.PaintPicture(sheet, destX * kPx, 0, sourceX * kPx, row * kBarHeight * kPx, kCellWidth * kPx, kBarHeight * kPx);
  };
  // Both cells go back to plain first, which wipes the old highlight and the old counts. The cell
  // under the pointer is then copied from row 1 for button 0 or row 2 for button 1.
  copy(0, RecLinkFirstColumn, 0);
  copy(kCellWidth, kCellWidth, 0);
  if (cell == 0) copy(0, RecLinkFirstColumn, button + 1);
  if (cell == 1) copy(kCellWidth, kCellWidth, button + 1);
  // A click is a release over a cell: the button was 1 and is now 0.
  if (RecLinkLastButton == 1 && button == 0 && cell >= 0) {
    const bool attachments = cell == 0 && RecLinkFirstColumn == 0;
    // This nested call, far outside the panel, paints the cells plain and stores button 0. With no
    // cell hit it cannot open a menu itself, and processEvents lets the repaint show before the
    // menu opens.
    RecordLinksMouse(-1000 * kPx, 0, 0);
    QCoreApplication::processEvents();
    const int left = c.BackPic->x() + panel.x() + 2 + (attachments ? 0 : kCellWidth - RecLinkFirstColumn);
    const QPoint at = c.client->mapToGlobal(QPoint(left, c.BackPic->y() + kBarHeight + 2));
    const QString name = attachments ? QStringLiteral("mnuAtts") : QStringLiteral("mnuRecLinks");
    if (OnRecordLinksMenu) {
      // A set handler takes the place of the built-in menu and gets the point in client
      // coordinates, while popupMenu gets it in screen coordinates.
      OnRecordLinksMenu(name, c.client->mapFromGlobal(at));
    } else if (ui::Menu* menu = c.menu(name)) {
      ui::popupMenu(*menu, &at);
    }
    // Forgetting the cell makes the next pointer move over the panel repaint instead of returning
    // early.
    RecLinkHotCell = -1;
  }
  QFont font = panel.font();
  font.setPointSize(8);
  font.setBold(false);
  panel.setFont(font);
  const int shiftA = RecLinkHotCell == 0 ? button : 0;
  // Links are cell 1 when attachments precede them, otherwise cell 0. The button value doubles as
  // the pixel shift, so a pressed count moves with its icon.
  const int shiftL = RecLinkHotCell == (RecLinkFirstColumn == 0 ? 1 : 0) ? button : 0;
  // The counts stand right of the cell's icon.
  if (n.attachments > 0) panel.PrintTextAt((20 + shiftA) * kPx, (4 + shiftA) * kPx, QString::number(n.attachments));
  if (n.links > 0) {
    const int s = n.attachments > 0 ? shiftL : shiftA;
    // The count starts at x = 60 beside attachments (40 - 0 + 20) and at x = 20 alone (40 - 40 +
    // 20).
    panel.PrintTextAt((kCellWidth - RecLinkFirstColumn + 20 + s) * kPx, (4 + s) * kPx, QString::number(n.links));
  }
  // Stored last, because the early return and the click test above compare against the previous
  // state.
  RecLinkLastButton = static_cast<int16_t>(button);
  panel.update();
}

}  // namespace qen

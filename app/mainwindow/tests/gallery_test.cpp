// Pictures of the main window's painted bars, bevels and panels, saved into QEN_TEST_OUT
// so that their look can be checked by eye.
#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include "app/core/colour_units.h"
#include "app/core/control_helpers.h"
#include "app/core/skin_panels.h"
#include "app/mainwindow/caption_bars.h"
#include "platform/ui/colour.h"
#include "platform/ui/image_list.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::mainwindow_gallery {

// Stacks picture boxes on one panel, paints them with the caption bar functions, then saves a grab
// of the panel and an enlarged cut of it as PNG files. Some painters look up icons by name, so the
// icon list is registered before the first bar is drawn and has to outlive that registration. No
// picture is compared with a stored one: the assertions cover only the window's exposure and the
// saving of both files. Coordinates for the boxes and painters count 15 units to a pixel, while
// Qt's own resize, copy and grab use plain pixels.
constexpr double kPx = 15;

QPixmap icon(QColor colour, bool arrow = false) {
  QPixmap pm(arrow ? 9 : 16, arrow ? 5 : 16);
  // A new QPixmap starts with undefined content, so without this fill the area around the shape
  // could show garbage.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  if (arrow) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    const QPointF tri[3] = {{0, 0}, {9, 0}, {4.5, 5}};
    p.drawPolygon(tri, 3);
  } else {
    p.setBrush(colour);
    p.setPen(colour.darker(160));
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
  }
  return pm;
}

TEST(Gallery, CaptionBarsAsTheirCallersPaintThem) {
  // Qt needs the application object before any QPixmap is made, so this comes ahead of the icon()
  // calls.
  QApplication& app = ui::test::app();
  (void)app;
  ui::ImageList icons;
  icons.add("folder", icon(QColor(230, 180, 60)));
  icons.add("rep", icon(QColor(90, 140, 230)));
  icons.add("form", icon(QColor(90, 180, 90)));
  icons.add("down", icon(QColor(40, 40, 40), true));
  SetMenuIcons(&icons);

  QWidget panel;
  panel.resize(420, 400);
  panel.setAutoFillBackground(true);
  int y = 6;
  // Each call takes the next row and leaves 8 pixels below it, so the rows start at y = 6, 36, 66,
  // 96, 148, 178, 226 and 252. Reordering the calls moves the rows, and the zoomed cut at the end
  // depends on them.
  auto bar = [&](int heightPx) {
    auto* pic = new ui::PictureBox(&panel);
    pic->Move(6 * kPx, y * kPx, 408 * kPx, heightPx * kPx);
    y += heightPx + 8;
    return pic;
  };
  const double w = 408 * kPx;
  ui::PictureBox* status = bar(22);
  status->setBackColor(ui::rgb(200, 210, 225));
  frDrawBar(*status, 22 * kPx, w, ShiftColor(ui::rgb(200, 210, 225), 5), "", "", 0, "statusbar", -1);
  status->PrintTextAt(20 * kPx, 4 * kPx, "Status bar (statusbar kind, no left edge)", 0);
  frDrawBar(*bar(22), 22 * kPx, w, ui::rgb(255, 100, 100), "Formula error bar, offset -18 px", "", -18 * kPx, "", -1);
  ui::PictureBox* rec = bar(22);
  // The text offset of 80 pixels (1200 units) keeps the caption clear of the 80-pixel cell box
  // laid over the bar's left end.
  frDrawBar(*rec, 22 * kPx, w, ui::rgb(236, 233, 216), "Record bar: Ann Berg", "form", static_cast<int16_t>(80 * kPx), "recbar", -1);
  ui::PictureBox* cells = new ui::PictureBox(rec);
  cells->Move(0, 0, 80 * kPx, 22 * kPx);
  frDrawBar(*cells, 22 * kPx, 80 * kPx, ui::rgb(236, 233, 216), "", "", 0, "recbar", -1);
  DrawBevelBox(*cells, ui::rgb(236, 233, 216), 1 * kPx, 2 * kPx, 36 * kPx, 18 * kPx, 1);
  DrawBevelBox(*cells, ui::rgb(236, 233, 216), 41 * kPx, 2 * kPx, 36 * kPx, 18 * kPx, 2);
  cells->DrawPixmap(icons.pixmap("down"), 28 * kPx, 9 * kPx);
  cells->DrawPixmap(icons.pixmap("down"), 69 * kPx, 10 * kPx);
  ui::PictureBox* info = bar(44);
  frDrawBar(*info, 44 * kPx, w, ui::rgb(255, 230, 160), "Folder info strip: Guests", "folder", 0, "", -1);
  frDrawBevel(*info, ui::rgb(255, 230, 160));
  info->PrintTextAt(24 * kPx, 23 * kPx, "Comments:", ContrastColor(ui::rgb(255, 230, 160)));
  frDrawBar(*bar(22), 325, w, ui::rgb(50, 50, 255), "Query results", "rep", 0, "", -1);
  ui::PictureBox* second = bar(40);
  frDrawBar(*second, 40 * kPx, w, ui::rgb(240, 240, 240), "Second results list", "rep", 0, "", -1);
  frDrawBevel(*second, ui::rgb(240, 240, 240));

  ui::PictureBox* sep = bar(18);
  sep->setBackColor(ui::rgb(255, 255, 255));
  SetSeparator(*sep, "Separator with icon", false, false, false, "folder");
  ui::PictureBox* framed = bar(60);
  framed->setBackColor(ui::rgb(255, 255, 255));
  SetSeparator(*framed, "Separator with frame", false, false, true, "rep");
  ui::PictureBox* colour = new ui::PictureBox(&panel);
  colour->Move(6 * kPx, y * kPx, 60 * kPx, 22 * kPx);
  DrawColorButton(*colour, ui::rgb(60, 160, 90), false);
  ui::PictureBox* scheme = new ui::PictureBox(&panel);
  scheme->Move(80 * kPx, y * kPx, 120 * kPx, 30 * kPx);
  scheme->setBackColor(ui::rgb(220, 226, 240));
  ApplyColorScheme2(*scheme);
  // Repeats the Move made before the scheme was applied, so the box is grabbed at this place and
  // size whatever that call did to its geometry.
  scheme->Move(80 * kPx, y * kPx, 120 * kPx, 30 * kPx);

  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  const QPixmap shot = panel.grab();
  ASSERT_TRUE(shot.save(ui::test::outputFolder() + "/mainwindow_caption_bars.png"));
  // The record bar and the info strip three times larger, to judge single pixels.
  const QPixmap zoom = shot.copy(0, 60, 220, 90);
  // The cut spans y 60 to 150, which holds the record bar (66 to 88) and the info strip (96 to
  // 140). Fast transformation repeats pixels instead of blending them.
  ASSERT_TRUE(zoom.scaled(zoom.size() * 3, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                  .save(ui::test::outputFolder() + "/mainwindow_caption_bars_zoom.png"));
  // The registered pointer refers to a local list, so it is cleared before that list is destroyed.
  SetMenuIcons(nullptr);
}

}  // namespace qen::mainwindow_gallery

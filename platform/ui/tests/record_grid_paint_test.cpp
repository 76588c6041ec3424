// What the record grid paints, checked against the same things drawn directly: the cell
// texts (elided only when they do not fit, in the column's font and alignment), the grid
// lines of both styles, and the scroll bar as the application's style draws it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTest>

#include "platform/ui/colour.h"
#include "platform/ui/record_grid.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::ui {
namespace {

// The part of the picture the widget shows inside the rectangle (widget pixels).
QImage Part(const QImage& whole, const QRect& r) { return whole.copy(r).convertToFormat(QImage::Format_RGB32); }

class GridPaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::app();
    grid.resize(520, 300);
    const int idCol = grid.addColumn("-1");
    grid.setColumnBinding(idCol, RecordGrid::ColumnBinding::RecordId);
    grid.setColumnHidden(idCol, true);
    for (int k = 0; k < 3; ++k) {
      const int c = grid.addColumn(QString::number(10 + k), QStringLiteral("Field %1").arg(k));
      grid.setColumnWidthTwips(c, 150 * 15);
      grid.setColumnAlignment(c, k);  // left, right, centred
      grid.setColumnColours(c, rgb(250, 250, 235), rgb(20, 40, 120));
    }
    QFont bold = QApplication::font();
    bold.setBold(true);
    bold.setPointSize(11);
    grid.setColumnFont(2, bold);
    grid.setStretchLastColumn(false);
    grid.setDefaultRowHeightTwips(20 * 15);
  }

  // The text a cell must show, drawn where the grid draws it, over the cell's colour.
  QImage Expected(const QRect& cell, const QString& text, int column, int alignment) {
    QImage image(cell.size(), QImage::Format_RGB32);
    image.fill(toQColor(rgb(250, 250, 235)));
    QPainter p(&image);
    const QFont font = column == 2 ? [] {
      QFont f = QApplication::font();
      f.setBold(true);
      f.setPointSize(11);
      return f;
    }()
                                   : grid.viewport()->font();
    p.setFont(font);
    p.setPen(toQColor(rgb(20, 40, 120)));
    const QRect tr = QRect(QPoint(0, 0), cell.size()).adjusted(3, 0, -3, 0);
    const Qt::Alignment align = alignment == 1   ? (Qt::AlignRight | Qt::AlignVCenter)
                                : alignment == 2 ? (Qt::AlignHCenter | Qt::AlignVCenter)
                                                 : (Qt::AlignLeft | Qt::AlignVCenter);
    p.drawText(tr, static_cast<int>(align), QFontMetrics(font).elidedText(text, Qt::ElideRight, tr.width()));
    return image;
  }

  QApplication& app = test::app();
  RecordGrid grid;
};

TEST_F(GridPaintTest, CellsShowTheirTextsElidedOnlyWhenTheyDoNotFit) {
  const std::vector<QString> texts{
      QStringLiteral("Anna"),
      QStringLiteral("Guest 12345, Lisbon, Rua Augusta 1, second floor on the left"),
      QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWW"),
      QStringLiteral("iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii"),
      QStringLiteral("Zoë Ærøskøbing – façade €12"),
      QStringLiteral("12:30:00"),
      QStringLiteral("AVAVAVAVAVAVAVAVAVAVAV To"),
      QStringLiteral("(gjpqy|[]{}) fi fl"),
      QStringLiteral("Ab"),
      QString(),
  };
  std::vector<int32_t> ids;
  for (size_t i = 0; i < texts.size(); ++i) ids.push_back(static_cast<int32_t>(i + 1));
  grid.setRecordRows(ids);
  grid.setFillCallback([&](RecordGrid& g, int first, int last) {
    for (int pos = first; pos <= last; ++pos) {
      for (int c = 1; c <= 3; ++c) g.setCell(pos, c, texts[static_cast<size_t>(pos)]);
      g.setRowFilled(pos, true);
    }
  });
  grid.setGridLines(1, rgb(200, 200, 200));
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  EXPECT_TRUE(grid.grab().save(test::outputFolder() + "/RecordGrid_texts.png"));
  // Row heights of even and odd pixels: the text's line box is centred in either.
  for (const int height : {20, 19, 23, 16}) {
  grid.setDefaultRowHeightTwips(height * 15);
  grid.viewport()->repaint();
  const QImage shown = grid.viewport()->grab().toImage();
  ASSERT_FALSE(shown.isNull());
  for (int pos = 0; pos < static_cast<int>(texts.size()); ++pos) {
    for (int c = 1; c <= 3; ++c) {
      SCOPED_TRACE(testing::Message() << "row " << pos << " column " << c << " height " << height);
      const QRect cell(grid.columnViewportPosition(c), grid.rowViewportPosition(pos), grid.columnWidth(c),
                       grid.rowHeight(pos));
      // The grid lines take the last column and row of the cell.
      const QRect inner(0, 0, cell.width() - 1, cell.height() - 1);
      const QImage expected = Expected(cell, texts[static_cast<size_t>(pos)], c, c - 1).copy(inner);
      const QImage got = Part(shown, cell).copy(inner);
      EXPECT_TRUE(got == expected.convertToFormat(QImage::Format_RGB32));
      // The lines: the cell's right column and bottom row of pixels.
      for (int y = 0; y < cell.height(); ++y)
        ASSERT_EQ(QColor(Part(shown, cell).pixel(cell.width() - 1, y)), toQColor(rgb(200, 200, 200))) << y;
      for (int x = 0; x < cell.width(); ++x)
        ASSERT_EQ(QColor(Part(shown, cell).pixel(x, cell.height() - 1)), toQColor(rgb(200, 200, 200))) << x;
    }
  }
  }
}

TEST_F(GridPaintTest, RaisedLinesAndNoLines) {
  grid.setRecordRows({1, 2, 3});
  grid.setFillCallback([](RecordGrid& g, int first, int last) {
    for (int pos = first; pos <= last; ++pos) g.setRowFilled(pos, true);
  });
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  const QColor base = toQColor(rgb(120, 120, 160));
  grid.setGridLines(2, rgb(120, 120, 160));
  grid.viewport()->repaint();
  QImage shown = grid.viewport()->grab().toImage();
  const QRect cell(grid.columnViewportPosition(2), grid.rowViewportPosition(1), grid.columnWidth(2), grid.rowHeight(1));
  const QImage part = Part(shown, cell);
  // Dark on the right and bottom edges (the light top and left ones lie under the
  // neighbours' dark edges).
  EXPECT_EQ(part.pixel(cell.width() - 1, cell.height() / 2), base.darker(130).rgb());
  EXPECT_EQ(part.pixel(cell.width() / 2, cell.height() - 1), base.darker(130).rgb());
  grid.setGridLines(0, rgb(120, 120, 160));
  grid.viewport()->repaint();
  shown = grid.viewport()->grab().toImage();
  const QImage plain = Part(shown, cell);
  for (int x = 0; x < cell.width(); ++x) EXPECT_EQ(QColor(plain.pixel(x, cell.height() - 1)), toQColor(rgb(250, 250, 235)));
}

// The grid keeps the picture of its scroll bar's groove; what shows is what the style
// draws on a scroll bar of its own, at every position and after a resize.
TEST_F(GridPaintTest, TheScrollBarLooksAsTheStyleDrawsIt) {
  std::vector<int32_t> ids(5000);
  for (size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<int32_t>(i + 1);
  grid.setRecordRows(ids);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  QScrollBar* bar = grid.verticalScrollBar();
  for (const QSize size : {QSize(520, 260), QSize(400, 330)}) {
    grid.resize(size);
    QApplication::processEvents();
    for (const int value : {0, bar->maximum() / 3, bar->maximum()}) {
      SCOPED_TRACE(testing::Message() << size.height() << " at " << value);
      bar->setValue(value);
      QScrollBar plain(Qt::Vertical);
      plain.setStyle(QApplication::style());
      plain.setRange(bar->minimum(), bar->maximum());
      plain.setPageStep(bar->pageStep());
      plain.setSingleStep(bar->singleStep());
      plain.setValue(bar->value());
      plain.resize(bar->size());
      EXPECT_TRUE(bar->grab().toImage().convertToFormat(QImage::Format_RGB32) ==
                  plain.grab().toImage().convertToFormat(QImage::Format_RGB32));
    }
  }
}

}  // namespace
}  // namespace qen::ui

namespace qen::ui {
namespace {

// On a screen scaled by two, pictures of an image-list column fill their cell as they do
// unscaled; a picture made for the scaled screen came out at half the cell's size.
TEST_F(GridPaintTest, ImageListPicturesFillTheirCellOnAScaledScreen) {
  grid.setColumnImageList(1, [](int) {
    QPixmap red(32, 32);
    red.fill(Qt::red);
    red.setDevicePixelRatio(2.0);  // as pictures loaded for a scaled screen come
    return red;
  });
  grid.setColumnWidthTwips(1, 40 * 15);
  grid.addRow(1);
  grid.setCell(0, 1, 0);
  grid.show();
  QApplication::processEvents();
  const QRect cell(grid.columnViewportPosition(1), grid.rowViewportPosition(0), grid.columnWidth(1), grid.rowHeight(0));
  QImage scaled(grid.viewport()->size() * 2, QImage::Format_RGB32);
  scaled.setDevicePixelRatio(2.0);
  scaled.fill(Qt::white);
  grid.viewport()->render(&scaled);
  int red = 0;
  for (int y = cell.top() * 2; y < cell.bottom() * 2; ++y)
    for (int x = cell.left() * 2; x < cell.right() * 2; ++x)
      if (QColor(scaled.pixel(x, y)) == QColor(Qt::red)) ++red;
  const int side = 2 * (std::min(cell.width(), cell.height()) - 2);  // device pixels
  EXPECT_GE(red, side * side * 8 / 10) << "cell " << cell.width() << "x" << cell.height();
}

}  // namespace
}  // namespace qen::ui

/*
 * Drives a RecordGrid through its public calls, its signals and synthetic mouse, key and drag
 * events, and checks what it then reports. GridTest lays out a hidden record-id column and three
 * shown ones; GroupedGridTest adds five rows, two of them group rows, with an owner that refuses
 * to make a group row current. Rows are loaded as bare record ids, and their texts arrive later
 * through a fill callback that must mark each row as filled. Handlers append to local lists, so
 * the tests can check the order and number of notifications as well as the final state. Geometry
 * is set in twips and checked in pixels, at 15 twips to the pixel.
 */
#include "platform/ui/record_grid.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <numeric>

#include "platform/ui/tests/ui_test_support.h"

namespace qen::ui {
namespace {

// A grid laid out as the table sheets do: a hidden record-id column, then shown columns.
class GridTest : public ::testing::Test {
 protected:
  // Leaves column 0 as the hidden id column and the keys "10", "11" and "12" at columns 1, 2 and
  // 3, which is how the tests below address them. Widths come out at 80 pixels and rows at 20.
  void SetUp() override {
    test::app();
    grid.resize(400, 300);
    const int idCol = grid.addColumn("-1");
    grid.setColumnBinding(idCol, RecordGrid::ColumnBinding::RecordId);
    grid.setColumnHidden(idCol, true);
    for (const char* key : {"10", "11", "12"}) {
      const int c = grid.addColumn(key, QString("Field %1").arg(key));
      grid.setColumnWidthTwips(c, 80 * 15);
    }
    // With stretching on, the last column would take the spare width and the positions computed
    // from 80-pixel columns would no longer hold.
    grid.setStretchLastColumn(false);
    grid.setDefaultRowHeightTwips(20 * 15);
  }
  // The repaint is synchronous, so a fill callback set beforehand has run by the time this
  // returns. A failed ASSERT in here leaves just this helper; the calling test goes on.
  void showAndPaint() {
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    grid.viewport()->repaint();
  }
  // Members are built in declaration order, so this has to stay above the grid: a QWidget cannot
  // be created before the QApplication exists.
  QApplication& app = test::app();  // before any widget
  RecordGrid grid;
};

TEST_F(GridTest, AMillionRowsFillOnlyTheVisibleOnes) {
  std::vector<int32_t> ids(1'000'000);
  std::iota(ids.begin(), ids.end(), 1);
  grid.setRecordRows(ids);
  std::vector<int> filled;
  // The range is inclusive at both ends and may contain rows filled earlier. Skipping those keeps
  // one entry per row in the list, so its size can be compared with the number of visible rows.
  grid.setFillCallback([&](RecordGrid& g, int first, int last) {
    for (int pos = first; pos <= last; ++pos) {
      if (g.isRowFilled(pos)) continue;
      const int32_t id = g.rowRecordId(pos);
      g.setCell(pos, 1, QString("record %1").arg(id));
      g.setCell(pos, 2, id * 2);
      g.setCell(pos, 3, QString::number(id % 7));
      g.setRowFilled(pos, true);
      filled.push_back(pos);
    }
  });
  std::vector<std::pair<int, int>> ranges;
  // Connected before the grid is shown, so the range announced by the first layout is recorded
  // too.
  QObject::connect(&grid, &RecordGrid::visibleRowsChanged, [&](int f, int l) { ranges.emplace_back(f, l); });
  showAndPaint();
  const int first = grid.firstVisibleRow(), last = grid.lastVisibleRow();
  EXPECT_EQ(first, 0);
  ASSERT_GT(last, 5);
  // At 20 pixels a row, a grid 300 pixels high holds at most about 15 rows; the limits 5 and 40
  // leave room for the heading and for differences between styles.
  EXPECT_LT(last, 40);
  ASSERT_EQ(filled.size(), static_cast<size_t>(last - first + 1));
  EXPECT_EQ(filled.front(), first);
  EXPECT_EQ(filled.back(), last);
  EXPECT_EQ(grid.cell(3, 1).toString(), "record 4");
  // The callback never sets column 0. Its value comes from the row's record id, which is the
  // position plus one here because the ids start at 1.
  EXPECT_EQ(grid.cell(3, 0).toInt(), 4);  // the bound id column

  filled.clear();
  // The jump skips some 600,000 rows. Matching the count and the bounds below proves that none of
  // those passed over was filled on the way.
  grid.setTopRow(600'000);
  grid.viewport()->repaint();
  const int first2 = grid.firstVisibleRow(), last2 = grid.lastVisibleRow();
  EXPECT_EQ(first2, 600'000);
  ASSERT_EQ(filled.size(), static_cast<size_t>(last2 - first2 + 1));
  for (int pos : filled) {
    EXPECT_GE(pos, first2);
    EXPECT_LE(pos, last2);
  }
  EXPECT_FALSE(grid.isRowFilled(300'000));
  ASSERT_FALSE(ranges.empty());
  EXPECT_EQ(ranges.back(), std::make_pair(first2, last2));
  // Reading a cell of an unfilled row gives an invalid QVariant rather than a text.
  EXPECT_EQ(grid.cell(300'000, 1), QVariant());

  // A repaint of rows already filled asks for nothing.
  filled.clear();
  grid.viewport()->repaint();
  EXPECT_TRUE(filled.empty());

  // With redraw off nothing is filled; switching it on fills once.
  grid.setRedraw(false);
  // The view moves while redraw is off, and the event loop then gets a chance to deliver any paint
  // that is pending. The rows must still wait until redraw is back on.
  grid.setTopRow(900'000);
  QCoreApplication::processEvents();
  EXPECT_TRUE(filled.empty());
  grid.setRedraw(true);
  grid.viewport()->repaint();
  EXPECT_FALSE(filled.empty());
  EXPECT_EQ(filled.front(), 900'000);
}

// A list loaded before its window is on screen (a program starting on its first folder, a
// dialog filling its list before it opens) is filled for the rows it will show, not for
// every row it holds; once shown, every row in view has its texts, at the top and after a
// scroll to the end. A view squeezed shut shows no row and fills at most one.
TEST_F(GridTest, AGridFilledBeforeItIsOnScreenFillsOnlyWhatItWillShow) {
  const int rowPx = 20, headingPx = 32;
  struct Case {
    const char* what;
    int rows;
    int height;
    bool shownFirst;
    int mostFilled;  // filled by the first fill, at most
  };
  // The limit of 300 / 20 = 15 rows ignores the heading, which takes 32 of the 300 pixels, so it
  // is slightly generous. In the last case the height equals the heading's and nothing is left for
  // rows.
  const Case cases[] = {
      {"not yet shown, more rows than fit", 247, 300, false, 300 / rowPx},
      {"not yet shown, fewer rows than fit", 5, 300, false, 5},
      {"shown, more rows than fit", 247, 300, true, 300 / rowPx},
      {"shown, squeezed shut", 247, headingPx, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Made inside its window with the size a new control has, given a heading taller than
    // that size and its columns, then placed: so a window builds its lists.
    QWidget window;
    // Leaves a margin of 10 pixels on each side of the grid, which is placed at (10, 10) with a
    // width of 400.
    window.resize(420, c.height + 20);
    RecordGrid g(&window);
    g.setHeadingRows(1);
    g.setHeadingHeightTwips(headingPx * 15);
    // This grid has no id column, so the two keys land at columns 0 and 1 and the callback writes
    // its text to column 0.
    for (const char* key : {"10", "11"}) g.setColumnWidthTwips(g.addColumn(key, QString("Field %1").arg(key)), 80 * 15);
    g.setStretchLastColumn(false);
    g.setDefaultRowHeightTwips(rowPx * 15);
    g.setGeometry(10, 10, 400, c.height);
    std::vector<int32_t> ids(static_cast<size_t>(c.rows));
    std::iota(ids.begin(), ids.end(), 1);
    std::vector<int> filled;
    g.setFillCallback([&](RecordGrid& grid, int first, int last) {
      for (int pos = first; pos <= last; ++pos) {
        if (grid.isRowFilled(pos)) continue;
        grid.setCell(pos, 0, QString("record %1").arg(grid.rowRecordId(pos)));
        grid.setRowFilled(pos, true);
        filled.push_back(pos);
      }
    });
    // Showing the window before the rows are loaded makes the first fill work from a finished
    // layout; in the other cases it has to work out the view's size without one.
    if (c.shownFirst) {
      window.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    g.setRecordRows(ids);
    // Fills at once instead of waiting for a paint, which a window not yet on screen would not
    // receive.
    g.fillVisibleRowsNow();
    ASSERT_FALSE(filled.empty());
    EXPECT_EQ(filled.front(), 0);
    EXPECT_LE(static_cast<int>(filled.size()), c.mostFilled) << filled.size() << " of " << c.rows << " filled";
    // When all rows fit, the upper limit alone would also accept too few, so the count must match
    // exactly: 5 rows, 5 filled.
    if (c.rows <= c.mostFilled) {
      EXPECT_EQ(static_cast<int>(filled.size()), c.rows);
    }
    // The squeezed grid has no row in view, so the checks on visible rows below do not apply to
    // it.
    if (c.height <= headingPx) continue;

    // On screen, every row in view is filled and none below it.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    g.viewport()->repaint();
    const int first = g.firstVisibleRow(), last = g.lastVisibleRow();
    EXPECT_EQ(first, 0);
    // Gives 4 for the list of 5 rows and 6 for the list of 247, so a view that laid out just one
    // or two rows does not pass.
    EXPECT_GE(last, std::min(c.rows - 1, 6));
    for (int pos = first; pos <= last; ++pos) EXPECT_TRUE(g.isRowFilled(pos)) << "row " << pos << " shows blank";
    // The list still holds the rows of the first fill, so a row filled too many before the window
    // was shown is caught here as well.
    EXPECT_LE(*std::max_element(filled.begin(), filled.end()), last) << "a row out of view was filled";
    if (c.rows <= c.mostFilled) continue;

    // Scrolled to the end with the scroll bar, the rows that come into view are filled.
    g.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    g.viewport()->repaint();
    const int first2 = g.firstVisibleRow(), last2 = g.lastVisibleRow();
    EXPECT_EQ(last2, c.rows - 1);
    for (int pos = first2; pos <= last2; ++pos) EXPECT_TRUE(g.isRowFilled(pos)) << "row " << pos << " shows blank";
    // Row 123 lies between the rows seen at the top and those seen at the end, so the scroll must
    // have passed it without filling it.
    EXPECT_FALSE(g.isRowFilled(c.rows / 2));
    if (!c.shownFirst) {
      EXPECT_TRUE(test::saveGallery(window, "RecordGrid", "scrolled_to_end"));
    }
  }
}

// Group header, records, group footer, record: the owner refuses rows that stand for
// no record, as the folder grid does.
class GroupedGridTest : public GridTest {
 protected:
  // Positions after this are 0 header, 1 record 101, 2 record 102, 3 footer and 4 record 103. The
  // signals are connected last, so adding the rows leaves no entries in the lists.
  void SetUp() override {
    GridTest::SetUp();
    grid.addRow(0, RowType::GroupHeader);
    grid.addRow(101);
    grid.addRow(102);
    grid.addRow(0, RowType::GroupFooter);
    grid.addRow(103);
    QObject::connect(&grid, &RecordGrid::rowChanging, [this](int pos, bool* cancel) {
      // Logged before the answer is given, so refused moves appear in this list while the list of
      // changes holds just the accepted ones.
      asked.push_back(pos);
      *cancel = grid.rowType(pos) != RowType::Record;
    });
    QObject::connect(&grid, &RecordGrid::rowChanged, [this](int pos) { changed.push_back(pos); });
  }
  std::vector<int> asked;
  std::vector<int> changed;
};

TEST_F(GroupedGridTest, MovingOntoAGroupRowIsRefusedFromCodeKeysAndPointer) {
  showAndPaint();
  ASSERT_TRUE(grid.setCurrentRow(2));
  EXPECT_EQ(changed, std::vector<int>{2});
  EXPECT_FALSE(grid.setCurrentRow(0));
  EXPECT_EQ(grid.currentRow(), 2);

  grid.setFocus();
  QTest::keyClick(&grid, Qt::Key_Down);  // onto the footer
  EXPECT_EQ(grid.currentRow(), 2);
  EXPECT_TRUE(grid.isRowSelected(2));
  EXPECT_FALSE(grid.isRowSelected(3));

  // Column 0 is hidden and has no visible rectangle, so the click position is taken from column 1.
  const QRect header = grid.visualRect(grid.model()->index(0, 1));
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, header.center());
  EXPECT_EQ(grid.currentRow(), 2);
  EXPECT_FALSE(grid.isRowSelected(0));
  EXPECT_TRUE(grid.isRowSelected(2));

  const QRect rec = grid.visualRect(grid.model()->index(4, 1));
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, rec.center());
  EXPECT_EQ(grid.currentRow(), 4);
  EXPECT_EQ(changed, (std::vector<int>{2, 4}));
  // One question per attempt, in order: 2 and 0 from code, 3 from the Down key, 0 and 4 from the
  // clicks. The refused 0, 3 and 0 are missing from the changes above.
  EXPECT_EQ(asked, (std::vector<int>{2, 0, 3, 0, 4}));
  EXPECT_EQ(grid.rowState(4), RecordGrid::kRowStateSelected);
  EXPECT_EQ(grid.rowState(2), 0);
}

// A row index is given when the row is added, counting from 1, and stays with the row while
// positions shift. Row 102 has index 3 and starts at position 2, moves to 1 when the row before it
// goes, and returns to 2 after the insertion at the top. An index that is gone gives -1, and a
// position out of range gives index 0.
TEST_F(GroupedGridTest, RowIndicesSurviveRemovalsAndFindsSkipGroupRows) {
  EXPECT_EQ(grid.rowIndexAt(1), 2);
  const int32_t third = grid.rowIndexAt(2);
  ASSERT_TRUE(grid.removeRowByIndex(grid.rowIndexAt(1)));
  EXPECT_EQ(grid.rowCount(), 4);
  EXPECT_EQ(grid.positionOfRowIndex(third), 1);
  EXPECT_EQ(grid.positionOfRowIndex(2), -1);
  EXPECT_EQ(grid.rowIndexAt(99), 0);
  grid.insertRowAt(0, 100);
  EXPECT_EQ(grid.positionOfRowIndex(third), 2);

  EXPECT_EQ(grid.findRecordRow(103), 4);
  EXPECT_EQ(grid.findRecordRow(0), -1);  // group rows hold no record
  // The second argument is the position to start from. Record 100 is at position 0, so a search
  // from 1 misses it.
  EXPECT_EQ(grid.findRecordRow(100, 1), -1);

  grid.setCell(2, 1, "Alpha");
  grid.setCell(4, 1, "alphabet");
  EXPECT_EQ(grid.findRow(1, "Alpha"), 2);
  EXPECT_EQ(grid.findRow(1, "alpha", 3, RecordGrid::Match::StartsWith), 4);
  // Both texts contain "pha"; the search from position 0 stops at the first, row 2.
  EXPECT_EQ(grid.findRow(1, "pha", 0, RecordGrid::Match::Contains), 2);
  EXPECT_EQ(grid.findRow(1, "zzz"), -1);
  EXPECT_EQ(grid.findRow(0, "103"), 4);  // the record-id column answers from the row
}

TEST_F(GroupedGridTest, FoldedAndHiddenRowsTakeNoRoom) {
  showAndPaint();
  grid.setRowHeightTwips(0, 0);
  grid.setRowHidden(3, true);
  // Lets any layout work queued by the two changes run before positions are read.
  QCoreApplication::processEvents();
  const QRect second = grid.visualRect(grid.model()->index(1, 1));
  EXPECT_EQ(second.top(), 0);
  // Rows 0 and 3 take no height, so rows 1 and 2 alone lie above row 4: 2 * 20 = 40 pixels.
  EXPECT_EQ(grid.visualRect(grid.model()->index(4, 1)).top(), 2 * 20);
  // Hit tests are measured from the grid's own corner, so the viewport's offset is added. One
  // pixel below its top is row 1, not the folded row 0.
  EXPECT_EQ(grid.hitTest(5 * 15.0, (grid.viewport()->y() + 1) * 15.0).row, 1);
}

TEST_F(GridTest, ARowAddedAfterTheLastWasRemovedGetsANewIndexThatIsFound) {
  grid.setRecordRows({7, 8, 9});
  const int32_t removed = grid.rowIndexAt(2);
  grid.removeRowAt(2);
  const int added = grid.addRow(10);
  EXPECT_EQ(added, 2);
  // The removed row had the highest index, so numbering by the current row count would hand out 3
  // again and a stale index would find the wrong row.
  EXPECT_NE(grid.rowIndexAt(added), removed);
  EXPECT_EQ(grid.positionOfRowIndex(grid.rowIndexAt(added)), 2);
  EXPECT_EQ(grid.positionOfRowIndex(removed), -1);
  EXPECT_EQ(grid.positionOfRowIndex(1), 0);
}

// Passing true adds to the selection; without it the range replaces what was selected. 1-2 and 4-4
// joined by 2-3 overlap at 2 and touch at 4, giving the single range 1-4. Group rows count here
// too: row 3 is the footer.
TEST_F(GroupedGridTest, SelectionRangesMergeAndCountRows) {
  grid.selectRange(1, 2);
  grid.selectRange(4, 4, true);
  grid.selectRange(2, 3, true);
  EXPECT_EQ(grid.selectionRanges(), (std::vector<std::pair<int, int>>{{1, 4}}));
  EXPECT_EQ(grid.selectedRowCount(), 4);
  grid.selectRange(0, 0);
  grid.selectRange(4, 4, true);
  EXPECT_EQ(grid.selectionRanges(), (std::vector<std::pair<int, int>>{{0, 0}, {4, 4}}));
  EXPECT_EQ(grid.selectedRowCount(), 2);
  grid.clearRowSelection();
  EXPECT_EQ(grid.selectedRowCount(), 0);
}

// Sends a pointer drag to the heading, as a user's hand would.
void dragOnHeader(QHeaderView* header, QPoint from, QPoint to) {
  // A header view receives its mouse events through its viewport, so they are sent there and
  // positions are in viewport coordinates.
  QWidget* vp = header->viewport();
  // Takes both the button that changed and the buttons held afterwards. A move has no changed
  // button but the left one held, and a release has none held; the header needs this to see a
  // drag.
  auto send = [vp](QEvent::Type type, QPoint p, Qt::MouseButton b, Qt::MouseButtons bs) {
    QMouseEvent e(type, p, vp->mapToGlobal(p), b, bs, Qt::NoModifier);
    QApplication::sendEvent(vp, &e);
  };
  send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  const int steps = 8;
  // Moves in small steps, since a single jump might not pass through the states of a real drag.
  // The last step, i = 8, lands exactly on the end point.
  for (int i = 1; i <= steps; ++i) send(QEvent::MouseMove, from + (to - from) * i / steps, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

TEST_F(GridTest, AUserColumnMoveReportsIndexAndNewPositionAndCanBeRefused) {
  showAndPaint();
  std::vector<std::pair<int, int>> moves;
  bool refuse = false, ownerPlaces = false;
  QObject::connect(&grid, &RecordGrid::columnMoved, [&](int column, int newPos, bool* cancel) {
    moves.emplace_back(column, newPos);
    *cancel = refuse;
    // Calls back into the grid from inside its own signal. The count of 3 checked later shows that
    // this nested move raises no further signal.
    if (ownerPlaces) grid.moveColumn(column, newPos);
  });
  QHeaderView* header = grid.horizontalHeader();
  // Reads the header's current layout at each call, so it stays right after columns have changed
  // places.
  auto centre = [&](int column) {
    return QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
  };
  // Column 1 ("10") dragged to the right end.
  dragOnHeader(header, centre(1), centre(3) + QPoint(30, 0));
  ASSERT_EQ(moves.size(), 1u);
  // The pair is the column's fixed index and its new visual position. The visual order is now 0,
  // 2, 3, 1.
  EXPECT_EQ(moves[0], std::make_pair(1, 3));
  EXPECT_EQ(grid.columnPosition(1), 3);
  EXPECT_EQ(grid.columnAtPosition(0), 0);  // the hidden id column keeps position 0
  EXPECT_EQ(grid.columnAtPosition(1), 2);

  refuse = true;
  // Column 3 is at position 2 and column 2 at position 1; going 30 pixels past the latter's centre
  // asks for position 1.
  dragOnHeader(header, centre(3), centre(2) - QPoint(30, 0));
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[1], std::make_pair(3, 1));
  EXPECT_EQ(grid.columnPosition(3), 2);  // undone

  // Refused, but the owner sets the position itself: what the user sees is kept.
  ownerPlaces = true;
  dragOnHeader(header, centre(3), centre(2) - QPoint(30, 0));
  ASSERT_EQ(moves.size(), 3u);
  EXPECT_EQ(grid.columnPosition(3), 1);

  // Moves from code are quiet.
  grid.moveColumn(2, 3);
  EXPECT_EQ(moves.size(), 3u);
}

TEST_F(GridTest, AUserResizeReportsTheWidthInTwipsAndCodeResizesAreQuiet) {
  showAndPaint();
  std::vector<std::pair<int, double>> sizes;
  QObject::connect(&grid, &RecordGrid::columnResized, [&](int c, double w) { sizes.emplace_back(c, w); });
  grid.setColumnWidthTwips(2, 1500);
  EXPECT_TRUE(sizes.empty());
  EXPECT_EQ(grid.columnWidthTwips(2), 1500);
  QHeaderView* header = grid.horizontalHeader();
  // The last pixel of the section lies within the header's resize grip, so the drag changes the
  // width instead of moving the column.
  const int edge = header->sectionViewportPosition(1) + header->sectionSize(1) - 1;
  dragOnHeader(header, QPoint(edge, 5), QPoint(edge + 40, 5));
  ASSERT_FALSE(sizes.empty());
  // A drag may report several widths on its way, so the last report is the one compared with the
  // final width.
  EXPECT_EQ(sizes.back().first, 1);
  EXPECT_EQ(sizes.back().second, grid.columnWidthTwips(1));
  EXPECT_GT(grid.columnWidthTwips(1), 80 * 15);
}

TEST_F(GridTest, HitTestTellsHeadingCellsAndEmptyArea) {
  for (int32_t id : {1, 2, 3}) grid.addRow(id);
  showAndPaint();
  const QRect vp = grid.viewport()->geometry();
  // visualRect answers in viewport coordinates, while hitTest counts from the grid's corner, so
  // the rectangle is shifted by the viewport's position.
  const QRect cell = grid.visualRect(grid.model()->index(1, 2)).translated(vp.topLeft());
  struct Case {
    QPoint px;
    int area, row, column;
  };
  // The second point is 10 pixels below the third and last row: no row, but the column is still
  // named. The last is at x = 500, outside the 400-pixel grid.
  const Case cases[] = {
      {cell.center(), RecordGrid::AreaCells, 1, 2},
      {QPoint(cell.center().x(), vp.top() + 3 * 20 + 10), RecordGrid::AreaEmpty, -1, 2},
      {QPoint(cell.center().x(), grid.horizontalHeader()->geometry().center().y()), RecordGrid::AreaHeading, -1, 2},
      {QPoint(500, 10), RecordGrid::AreaNone, -1, -1},
  };
  for (const Case& c : cases) {
    const auto hit = grid.hitTest(c.px.x() * 15.0, c.px.y() * 15.0);
    EXPECT_EQ(hit.area, c.area) << c.px.x() << "," << c.px.y();
    EXPECT_EQ(hit.row, c.row) << c.px.x() << "," << c.px.y();
    EXPECT_EQ(hit.column, c.column) << c.px.x() << "," << c.px.y();
  }
  // The mouse signals use the same coordinates, so a press can be hit-tested.
  RecordGrid::HitResult pressed;
  QObject::connect(&grid, &RecordGrid::mouseDown, [&](int, int, double x, double y) { pressed = grid.hitTest(x, y); });
  // The event goes to the viewport, so the shift added to the cell above is taken off again.
  QTest::mousePress(grid.viewport(), Qt::RightButton, Qt::NoModifier, cell.center() - vp.topLeft());
  EXPECT_EQ(pressed.area, RecordGrid::AreaCells);
  EXPECT_EQ(pressed.row, 1);
}

TEST_F(GridTest, ADragOfTheSelectionCarriesTheRecordsTextAndDropsAreReported) {
  for (int32_t id : {1, 2, 3}) grid.addRow(id);
  grid.selectRange(0, 1);
  // The caller owns the returned data, hence the unique_ptr. The text is a fixed marker and
  // carries no record ids.
  std::unique_ptr<QMimeData> data(grid.makeDragData());
  EXPECT_EQ(data->text(), "wkq_records");
  EXPECT_EQ(data->formats(), QStringList{"text/plain"});

  showAndPaint();
  QString dropped;
  double dropX = -1, dropY = -1;
  QObject::connect(&grid, &RecordGrid::dataDropped, [&](const QMimeData* d, int, double x, double y) {
    dropped = d->text();
    dropX = x;
    dropY = y;
  });
  QMimeData incoming;
  incoming.setText("Name: Ann");
  const QPoint at(20, 30);
  QDragEnterEvent enter(at, Qt::CopyAction, &incoming, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(grid.viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &incoming, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(grid.viewport(), &drop);
  EXPECT_EQ(dropped, "Name: Ann");
  // The event's position is relative to the viewport; the signal reports it from the grid's corner
  // in twips, the same coordinates hitTest takes.
  EXPECT_EQ(dropX, (at.x() + grid.viewport()->x()) * 15.0);
  EXPECT_EQ(dropY, (at.y() + grid.viewport()->y()) * 15.0);
}

TEST_F(GridTest, TypingIsReportedForTypeAheadAndKeysAsVirtualKeys) {
  for (int32_t id : {1, 2, 3}) grid.addRow(id);
  showAndPaint();
  QString typed;
  std::vector<std::pair<int, int>> ups;
  QObject::connect(&grid, &RecordGrid::charTyped, [&](QChar c) { typed += c; });
  QObject::connect(&grid, &RecordGrid::keyUp, [&](int vk, int shift) { ups.emplace_back(vk, shift); });
  grid.setFocus();
  QTest::keyClick(&grid, Qt::Key_B, Qt::NoModifier);
  QTest::keyClick(&grid, Qt::Key_Delete, Qt::ShiftModifier);
  EXPECT_EQ(typed, "b");
  // Shift is a key of its own and reports its release too.
  EXPECT_EQ(ups, (std::vector<std::pair<int, int>>{{66, 0}, {46, 1}, {16, 0}}));
  EXPECT_FALSE(grid.keyBlocking());
}

TEST_F(GroupedGridTest, CheckBoxCellsToggleByClickAndCanBeRefused) {
  grid.setColumnCheckBox(2, true);
  grid.setCell(1, 2, 1);
  showAndPaint();
  std::vector<std::pair<int, int>> changes;
  bool refuse = false;
  QObject::connect(&grid, &RecordGrid::cellEditing, [&](int, int, bool* cancel) { *cancel = refuse; });
  QObject::connect(&grid, &RecordGrid::cellChanged, [&](int p, int c) { changes.emplace_back(p, c); });
  auto click = [&](int row, int col) {
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, grid.visualRect(grid.model()->index(row, col)).center());
  };
  click(1, 2);
  EXPECT_EQ(grid.cell(1, 2).toInt(), 0);
  // The cell was never set, and an empty value counts as unchecked, so the first click gives 1.
  click(2, 2);
  EXPECT_EQ(grid.cell(2, 2).toInt(), 1);
  EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
  refuse = true;
  click(2, 2);
  EXPECT_EQ(grid.cell(2, 2).toInt(), 1);
  refuse = false;
  click(0, 2);  // a group row: the row change is refused, so nothing toggles
  EXPECT_EQ(grid.cell(0, 2), QVariant());
  click(2, 1);  // not a check-box column
  // Five clicks, two changes: the refused toggle, the group row and the plain column add nothing.
  EXPECT_EQ(changes.size(), 2u);
  EXPECT_FALSE(grid.toggleCheckCell(2, 1));
  // Toggling from code works on a row that was never clicked.
  EXPECT_TRUE(grid.toggleCheckCell(4, 2));
  EXPECT_EQ(grid.cell(4, 2).toInt(), 1);
}

TEST_F(GridTest, HeadingClicksNameTheColumn) {
  showAndPaint();
  std::vector<int> clicks;
  QObject::connect(&grid, &RecordGrid::headerClicked, [&](int c) { clicks.push_back(c); });
  QHeaderView* header = grid.horizontalHeader();
  // Clicks 20 pixels inside the section, clear of the edge where a press would start a resize.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(header->sectionViewportPosition(2) + 20, 5));
  EXPECT_EQ(clicks, std::vector<int>{2});
  EXPECT_EQ(grid.columnKey(2), "11");
  EXPECT_EQ(grid.columnByKey("12"), 3);
  // An unknown key gives -1, so callers must check the result before using it as a column.
  EXPECT_EQ(grid.columnByKey("99"), -1);
}

}  // namespace
}  // namespace qen::ui

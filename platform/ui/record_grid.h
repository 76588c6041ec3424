// RecordGrid: the grid of records of the program's windows (folder records, query
// results, related records, pickers). It holds virtual rows: each row is only a record
// id and a row type (record, group header, group footer) until it becomes visible; then
// the owner's fill callback is asked for exactly the visible rows. Rows are addressed by
// position (screen order, group rows included, from 0) and by row index (a handle that
// never changes while the row lives, never 0).
//
// Columns carry a text key. Positions of columns are visual positions from 0, hidden
// columns included. The notifications the owner reacts to are signals; the ones that can
// be refused carry a bool* (connect them directly). Only the user's own moves and sizes
// of columns are reported; changes made from code are quiet. A row change made from code
// (setCurrentRow, moveFirst, moveLast) asks rowChanging like one made by the user; the
// grid never picks a current row by itself (not even when it gets the focus).
//
// Stays smooth with millions of rows: rows are fixed-height, nothing iterates all rows
// on showing or scrolling, cells exist only for rows that were filled.
#pragma once

#include <QPersistentModelIndex>
#include <QString>
#include <QTableView>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QMimeData;

namespace qen::ui {

class RecordGridModel;
class RecordGridHeader;

enum class RowType : uint8_t { Record = 0, GroupHeader = 1, GroupFooter = 2 };

// The look of a kind of row (selected rows, group headers, group footers). Colours are
// model values; -1 leaves the grid's own.
struct GridRowStyle {
  int32_t back = -1;
  int32_t fore = -1;
  int32_t back2 = -1;  // second colour of a vertical gradient; -1 for a solid fill
  std::optional<QFont> font;
};

class RecordGrid : public QTableView {
  Q_OBJECT

 public:
  enum HitArea { AreaNone = 0, AreaHeading = 1, AreaEmpty = 2, AreaCells = 3 };
  enum class Match { Equals, Contains, StartsWith };
  // What a column shows when its cells are not the owner's own.
  enum class ColumnBinding { Cells, RecordId, FillState };
  static constexpr int kRowStateSelected = 16;
  // The drag text of records: a drop target that receives it acts on the grid's selection.
  static constexpr const char* kRecordsDragText = "wkq_records";

  using FillCallback = std::function<void(RecordGrid& grid, int firstPosition, int lastPosition)>;

  struct HitResult {
    int area = AreaNone;
    int row = -1;     // position, -1 when none
    int column = -1;  // logical column, -1 when none
  };

  explicit RecordGrid(QWidget* parent = nullptr);
  ~RecordGrid() override;

  QString Tag;

  // Redraw switch: off while the owner changes many cells; on repaints once.
  bool Redraw() const { return redraw_; }
  void setRedraw(bool on);

  // ---- columns
  int addColumn(const QString& key, const QString& caption = QString());
  void removeAllColumns();
  int columnCount() const;
  int columnByKey(const QString& key) const;  // -1 when absent
  QString columnKey(int column) const;
  QString columnCaption(int column) const;
  void setColumnCaption(int column, const QString& caption);
  double columnWidthTwips(int column) const;
  void setColumnWidthTwips(int column, double twips);
  int columnPosition(int column) const;
  int columnAtPosition(int position) const;
  void moveColumn(int column, int newPosition);
  int columnDataType(int column) const;
  void setColumnDataType(int column, int type);  // 65: picture cells (image bytes)
  void setColumnBinding(int column, ColumnBinding binding);
  void setColumnColours(int column, int32_t back, int32_t fore);
  // 0 left, 1 right, 2 centred.
  void setColumnAlignment(int column, int alignment);
  void setColumnFont(int column, const QFont& font);
  void setColumnHeaderPicture(int column, const QPixmap& picture);
  // A column whose whole-number cells are positions in an image list: the cell shows the
  // list's picture of that number instead of the number.
  void setColumnImageList(int column, std::function<QPixmap(int)> pictureOf);
  void setStretchLastColumn(bool on);
  // A check-box column: its cells show a check box (a true value checks it) that a click
  // toggles; cellEditing may refuse the change, cellChanged reports it. The only cells of
  // a grid that the user edits in place.
  void setColumnCheckBox(int column, bool on);
  bool isColumnCheckBox(int column) const;
  // Toggles a check-box cell as a click does; false when refused or not a check-box cell.
  bool toggleCheckCell(int position, int column);

  // ---- look
  void setHeadingRows(int count);  // 0 or 1
  int headingRows() const;
  void setHeadingColours(int32_t back, int32_t fore);
  void setHeadingFont(const QFont& font);
  void setHeadingHeightTwips(double twips);
  void setSelectionStyle(const GridRowStyle& style);
  void setRowStyle(RowType type, const GridRowStyle& style);
  // 0 none, 1 flat, 2 raised.
  void setGridLines(int style, int32_t colour);
  int gridLineStyle() const;
  void setDefaultRowHeightTwips(double twips);
  double defaultRowHeightTwips() const;
  void setRowHeightTwips(int position, double twips);  // 0 folds the row away
  // A back colour of one row's cells (-1: the column's own again).
  void setRowBackColour(int position, int32_t colour);
  // Repaints one row or the whole grid (after cells changed under a redraw switch).
  void refreshRow(int position);
  void refresh();

  // ---- rows
  void setRecordRows(const std::vector<int32_t>& recordIds);
  // All rows in one go: record ids (0 for group rows) and their row types, same length.
  void setRows(const std::vector<int32_t>& recordIds, const std::vector<RowType>& types);
  // The text a group row shows across its whole width (the group's value or its totals).
  void setRowText(int position, const QString& text);
  QString rowText(int position) const;
  // A group header row that can be opened and closed: it draws a box with "+" (closed) or
  // "-" (open) before its text; a click on the box or a double-click on the row emits
  // groupToggled. The owner rebuilds the rows; the grid changes nothing by itself.
  enum class GroupMark { None = 0, Open = 1, Closed = 2 };
  void setGroupMark(int position, GroupMark mark);
  GroupMark groupMark(int position) const;
  // Toggles as a click on the box does (emits groupToggled); false when the row has no mark.
  bool toggleGroup(int position);
  int addRow(int32_t recordId, RowType type = RowType::Record);  // position of the new row
  int insertRowAt(int position, int32_t recordId, RowType type = RowType::Record);
  void removeRowAt(int position);
  bool removeRowByIndex(int32_t rowIndex);
  void removeAllRows();
  int rowCount() const;
  int32_t rowRecordId(int position) const;  // 0 outside
  RowType rowType(int position) const;
  int32_t rowIndexAt(int position) const;          // 0 outside
  int positionOfRowIndex(int32_t rowIndex) const;  // -1 when absent
  bool isRowFilled(int position) const;
  void setRowFilled(int position, bool filled);
  QVariant cell(int position, int column) const;
  void setCell(int position, int column, const QVariant& value);
  // First row from a start position whose cell (by text) matches; -1 when none.
  int findRow(int column, const QString& value, int startPosition = 0, Match match = Match::Equals) const;
  int findRecordRow(int32_t recordId, int startPosition = 0) const;

  // ---- visible rows and filling
  void setFillCallback(FillCallback callback) { fill_ = std::move(callback); }
  int firstVisibleRow() const;  // -1 when no row shows
  // The last row the view shows, or will show once on screen at its present size.
  int lastVisibleRow() const;
  void setTopRow(int position);
  // Runs the fill callback for the visible rows now (it runs by itself before painting).
  void fillVisibleRowsNow();

  // ---- current row and selection
  int currentRow() const;
  bool setCurrentRow(int position);  // false when the move was refused
  bool moveFirst();
  bool moveLast();
  bool isRowSelected(int position) const;
  int rowState(int position) const;
  std::vector<std::pair<int, int>> selectionRanges() const;  // position ranges, first..last
  void selectRange(int first, int last, bool addToSelection = false);
  void clearRowSelection();
  int selectedRowCount() const;
  // When on, a press of the right button leaves the current row and the selection as they
  // are (the owner's pop-up then tells a selected row from one outside the selection).
  void setRightPressKeepsSelection(bool on) { rightPressKeepsSelection_ = on; }

  // Twips in the grid's own coordinates (heading included), as the mouse signals give.
  HitResult hitTest(double x, double y) const;
  // True while a cell is being edited: released keys must not act then.
  bool keyBlocking() const;

  // ---- drag and drop
  // The data a drag of the selection carries; dragStarting lets the owner change it.
  QMimeData* makeDragData();
  void startRecordDrag();  // a modal drag of the selection
  void setAutoDrag(bool on);
  void setDropEnabled(bool on);

 signals:
  void rowChanging(int newPosition, bool* cancel);
  void rowChanged(int position);
  void columnMoved(int column, int newPosition, bool* cancel);
  void columnResized(int column, double widthTwips);
  void headerClicked(int column);
  void charTyped(QChar character);
  void keyDown(int virtualKey, int shift);
  void keyUp(int virtualKey, int shift);
  void mouseDown(int button, int shift, double x, double y);
  void mouseMove(int button, int shift, double x, double y);
  void mouseUp(int button, int shift, double x, double y);
  void visibleRowsChanged(int firstPosition, int lastPosition);
  void dragStarting(QMimeData* data);
  void dataDropped(const QMimeData* data, int shift, double x, double y);
  void cellEditing(int position, int column, bool* cancel);
  void cellChanged(int position, int column);
  void groupToggled(int position);
  // A double click of the left button where no row is (below the rows, an empty grid).
  void doubleClickedOutsideRows();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void keyboardSearch(const QString& search) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void startDrag(Qt::DropActions supportedActions) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  friend class RecordGridSelection;
  bool askRowChange(int newPosition);
  void applyHeadingLook();
  QPointF toGridTwips(const QPointF& viewportPos) const;
  int firstShownColumn() const;
  // The height the rows are shown in (below the heading), in pixels.
  int shownRowsHeight() const;
  // The group box of a row in viewport coordinates (empty when the row has no mark).
  QRect groupBoxRect(int position) const;

  RecordGridModel* model_;
  RecordGridHeader* header_;
  FillCallback fill_;
  bool redraw_ = true;
  bool filling_ = false;
  bool painting_ = false;
  int lastFirst_ = -2;
  int lastLast_ = -2;
  int32_t headingBack_ = -1;
  int32_t headingFore_ = -1;
  bool dropEnabled_ = true;
  bool rightPressKeepsSelection_ = false;
  bool focusArriving_ = false;
  QPersistentModelIndex pressedIndex_;
  int codeMoves_ = 0;
};

}  // namespace qen::ui

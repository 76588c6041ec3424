/*
 * Shows a table of records and group rows in a QTableView, with cell values supplied on demand.
 * Replacing the rows creates them unfilled; just before a paint the view works out which rows
 * show, reports a changed range and calls the owner's fill callback if a record row among them is
 * unfilled. Cell values, group texts, row colours and group marks are keyed by a stable row index,
 * not by position, so they stay with their row when others are inserted or removed. Pointer and
 * keyboard moves of the current row pass through a selection model that asks the owner first and
 * can refuse. The delegate reads the model's vectors directly, so rows and columns must change
 * between the matching begin and end calls.
 */
#include "platform/ui/record_grid.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCache>
#include <QDrag>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <array>
#include <deque>
#include <unordered_map>

#include "platform/ui/colour.h"
#include "platform/ui/keys.h"
#include "platform/ui/mouse.h"
#include "platform/ui/units.h"

namespace qen::ui {

namespace record_grid_detail {

// One row of the grid. Its position in the vector is what the view calls its row, while rowIndex
// is the lasting key under which cells, texts, colours and marks are stored. The two agree
// (rowIndex equals position + 1) until a row is inserted before the end or removed.
struct Row {
  int32_t recordId;
  int32_t rowIndex;
  RowType type;
  bool filled;
};

// One column's settings. A column shows a check box, an image list picture, a picture held in the
// cell or plain text, tested in that order by the delegate for record rows. A colour of -1 means
// none is set, so the palette's colour shows through.
struct Column {
  QString key;
  QString caption;
  // The value 65 makes the column draw its cell as a picture; the default takes the text path.
  int dataType = 8;
  RecordGrid::ColumnBinding binding = RecordGrid::ColumnBinding::Cells;
  int32_t back = -1;
  int32_t fore = -1;
  int alignment = 0;
  std::optional<QFont> font;
  QPixmap headerPicture;
  bool checkBox = false;
  // Turns the cell's value, read as an int, into a picture. An empty function means the column has
  // no image list.
  std::function<QPixmap(int)> imageList;
};

// Roles for the view's own use, beside the standard ones. They begin after Qt::UserRole so that
// they can't collide with roles Qt defines.
constexpr int kRowTypeRole = Qt::UserRole + 1;
constexpr int kPictureRole = Qt::UserRole + 2;
constexpr int kCheckRole = Qt::UserRole + 3;
constexpr int kRowTextRole = Qt::UserRole + 4;
constexpr int kGroupMarkRole = Qt::UserRole + 5;
constexpr int kGroupBoxSide = 9;  // pixels
constexpr int kGroupBoxRoom = kGroupBoxSide + 6;  // the box and the space after it

// Where the box of a group row sits, given the row's rectangle and the left edge of its text.
QRect GroupBox(const QRect& row, int left) {
  // The box is centred in the row's height with integer division. For a row at y 40 that is 20
  // high, with left 0, it gives 40 + (20 - 9) / 2 = 45, so a 9 by 9 box at (3, 45).
  return QRect(left + 3, row.y() + (row.height() - kGroupBoxSide) / 2, kGroupBoxSide, kGroupBoxSide);
}

// Codes other than 1 and 2 fall back to left alignment, so the column's default of 0 reads left.
// The vertical centring is part of every result.
Qt::Alignment alignmentOf(int code) {
  switch (code) {
    case 1: return Qt::AlignRight | Qt::AlignVCenter;
    case 2: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

}  // namespace record_grid_detail

using record_grid_detail::Column;
using record_grid_detail::Row;

// The rows and cells behind the view. Cells are kept per row index and only for rows
// that were filled, so a million unfilled rows cost twelve bytes each.
class RecordGridModel : public QAbstractTableModel {
 public:
  explicit RecordGridModel(QObject* parent) : QAbstractTableModel(parent) {}

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows.size());
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(columns.size());
  }

  // Answers from the row's type first and the column second: group rows take their font and
  // colours from the row style, record rows from the column. The index must be valid, because the
  // row and column are used without a check.
  QVariant data(const QModelIndex& index, int role) const override {
    const Row& row = rows[static_cast<size_t>(index.row())];
    const Column& col = columns[static_cast<size_t>(index.column())];
    switch (role) {
      case Qt::DisplayRole: {
        // Picture and check box columns give no display text, so a reader of this role doesn't get
        // raw bytes or a bare 1 where the cell shows a drawing.
        if (col.dataType == 65 || col.checkBox || col.imageList) return {};
        return value(row, index.column());
      }
      case record_grid_detail::kCheckRole: {
        if (!col.checkBox || row.type != RowType::Record) return {};
        const QVariant v = value(row, index.column());
        // A value counts as checked when its text is 1 or, in whatever case, true, or when it is a
        // true bool. So the integer 1 and the text TRUE are checked, while 0, 2 and an empty cell
        // are not.
        return v.toString() == QLatin1String("1") || v.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
               (v.typeId() == QMetaType::Bool && v.toBool());
      }
      case record_grid_detail::kPictureRole: {
        if (col.imageList && row.type == RowType::Record) {
          const QVariant v = value(row, index.column());
          // An empty cell must stop here: toInt would turn it into 0 and the image list would be
          // asked for picture 0.
          if (!v.isValid() || v.toString().isEmpty()) return {};
          const QPixmap pm = col.imageList(v.toInt());
          return pm.isNull() ? QVariant() : QVariant(pm);
        }
        if (col.dataType != 65) return {};
        return picture(row, index.column());
      }
      case record_grid_detail::kRowTextRole: {
        if (row.type == RowType::Record) return {};
        auto it = rowTexts.find(row.rowIndex);
        return it == rowTexts.end() ? QVariant() : QVariant(it->second);
      }
      case record_grid_detail::kRowTypeRole: return static_cast<int>(row.type);
      case record_grid_detail::kGroupMarkRole: {
        if (row.type != RowType::GroupHeader) return {};
        auto it = groupMarks.find(row.rowIndex);
        return it == groupMarks.end() ? QVariant() : QVariant(static_cast<int>(it->second));
      }
      case Qt::TextAlignmentRole: return QVariant::fromValue(record_grid_detail::alignmentOf(col.alignment));
      case Qt::FontRole: {
        const GridRowStyle& s = styleOf(row.type);
        // The row type is tested because styleOf returns the selection style for record rows,
        // whose font must not leak into unselected cells.
        if (row.type != RowType::Record && s.font) return *s.font;
        if (col.font) return *col.font;
        return {};
      }
      case Qt::BackgroundRole: {
        // A colour set for this one row wins over both the row style and the column's colour, in
        // the same order as the delegate uses.
        if (auto it = rowBacks.find(row.rowIndex); it != rowBacks.end()) return QVariant(toQColor(it->second));
        const int32_t c = row.type != RowType::Record ? styleOf(row.type).back : col.back;
        return c == -1 ? QVariant() : QVariant(toQColor(c));
      }
      case Qt::ForegroundRole: {
        const int32_t c = row.type != RowType::Record ? styleOf(row.type).fore : col.fore;
        return c == -1 ? QVariant() : QVariant(toQColor(c));
      }
      default: return {};
    }
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(columns.size())) return {};
    const Column& col = columns[static_cast<size_t>(section)];
    if (role == Qt::DisplayRole) return col.caption;
    if (role == Qt::DecorationRole && !col.headerPicture.isNull()) return col.headerPicture;
    return {};
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    // The empty area below the rows has an invalid index and still has to accept drops.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
  }

  // The single place where a cell's value is read. Columns bound to the record id or the fill
  // state compute it from the row, so a value stored in such a cell isn't returned. For other
  // columns an invalid QVariant comes back when the row has no stored cells or its vector is
  // shorter than the column number, as happens after a column is added.
  QVariant value(const Row& row, int column) const {
    const Column& col = columns[static_cast<size_t>(column)];
    if (col.binding == RecordGrid::ColumnBinding::RecordId) return row.recordId;
    if (col.binding == RecordGrid::ColumnBinding::FillState) return row.filled ? 1 : 0;
    auto it = cells.find(row.rowIndex);
    if (it == cells.end() || column >= static_cast<int>(it->second.size())) return {};
    return it->second[static_cast<size_t>(column)];
  }

  // Returns a pixmap for a cell holding a QPixmap, a QImage or encoded image bytes. Just the
  // decoded bytes are cached, since decoding on each repaint would be slow; empty or undecodable
  // bytes give an invalid QVariant.
  QVariant picture(const Row& row, int column) const {
    const QVariant v = value(row, column);
    if (v.typeId() == QMetaType::QPixmap) return v;
    if (v.typeId() == QMetaType::QImage) return QPixmap::fromImage(v.value<QImage>());
    const QByteArray bytes = v.toByteArray();
    if (bytes.isEmpty()) return {};
    // The key holds the row index above the low 16 bits and the column within them: row index 3
    // and column 2 give 3 * 65536 + 2 = 196610. Column numbers must stay below 65536, or keys of
    // different rows would meet. setCell builds the same key and must be changed together with
    // this one.
    const quint64 key = (static_cast<quint64>(static_cast<uint32_t>(row.rowIndex)) << 16) | static_cast<quint64>(column);
    if (QPixmap* cached = pictures.object(key)) return *cached;
    QPixmap pm;
    if (!pm.loadFromData(bytes)) return {};
    // The cache owns the object it is given and may delete it when full, so it gets its own copy.
    // QPixmap shares its data implicitly, so the copy is cheap.
    pictures.insert(key, new QPixmap(pm));
    return pm;
  }

  // For record rows this falls through to the selection style, so callers check the row type
  // before using the result for an unselected record row.
  const GridRowStyle& styleOf(RowType type) const {
    return type == RowType::GroupHeader ? groupHeader : type == RowType::GroupFooter ? groupFooter : selection;
  }

  // Turns a row index into a position, or -1 when no row has it. While indices still match
  // positions the answer is rowIndex - 1 at once; after an insertion in the middle or a removal
  // the rows are searched one by one, which costs time in a large grid.
  int positionOf(int32_t rowIndex) const {
    if (rowIndex <= 0) return -1;
    if (identityIndices) {
      return rowIndex <= static_cast<int32_t>(rows.size()) ? rowIndex - 1 : -1;
    }
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].rowIndex == rowIndex) return static_cast<int>(i);
    }
    return -1;
  }

  // Stores a value without checking the position or column, which the caller must have done. The
  // bool decides whether views are told, so that a fill of many cells can stay quiet.
  void setCell(int position, int column, const QVariant& v, bool notify) {
    Row& row = rows[static_cast<size_t>(position)];
    auto& cellRow = cells[row.rowIndex];
    // Rows get their cell vector at the first write and it grows to the present number of columns
    // here, so adding a column needn't touch the stored rows.
    if (cellRow.size() < columns.size()) cellRow.resize(columns.size());
    cellRow[static_cast<size_t>(column)] = v;
    if (columns[static_cast<size_t>(column)].dataType == 65) {
      // The decoded picture belongs to the old bytes; left in the cache, it would go on being
      // drawn after the cell changed.
      pictures.remove((static_cast<quint64>(static_cast<uint32_t>(row.rowIndex)) << 16) | static_cast<quint64>(column));
    }
    if (notify) emit dataChanged(index(position, column), index(position, column));
  }

  // Replaces the rows and drops what was stored for the old ones. Row indices start again at 1, so
  // old cells, texts, colours, marks or pictures left behind would attach themselves to new rows.
  // The rows passed in must carry row indices equal to position + 1, because identityIndices is
  // switched on without checking them.
  void resetRows(std::vector<Row> next) {
    beginResetModel();
    rows = std::move(next);
    cells.clear();
    rowTexts.clear();
    rowBacks.clear();
    groupMarks.clear();
    pictures.clear();
    nextRowIndex = static_cast<int32_t>(rows.size()) + 1;
    identityIndices = true;
    endResetModel();
  }

  // The two public emitters, so that the view can announce changes made in bulk.
  void rowsChanged(int first, int last) {
    // Without columns there is no valid index to announce, so nothing is emitted.
    if (columns.empty() || first > last) return;
    emit dataChanged(index(first, 0), index(last, static_cast<int>(columns.size()) - 1));
  }
  using QAbstractTableModel::beginInsertColumns;
  using QAbstractTableModel::beginInsertRows;
  using QAbstractTableModel::beginRemoveRows;
  using QAbstractTableModel::beginResetModel;
  using QAbstractTableModel::endInsertColumns;
  using QAbstractTableModel::endInsertRows;
  using QAbstractTableModel::endRemoveRows;
  using QAbstractTableModel::endResetModel;

  std::vector<Row> rows;
  std::vector<Column> columns;
  // Cell values by row index; a row without an entry has had no cell written since the last reset
  // or removal of the columns.
  std::unordered_map<int32_t, std::vector<QVariant>> cells;
  std::unordered_map<int32_t, QString> rowTexts;  // group rows, by row index
  std::unordered_map<int32_t, int32_t> rowBacks;  // rows of a colour of their own, by row index
  std::unordered_map<int32_t, RecordGrid::GroupMark> groupMarks;  // group header rows, by row index
  // Decoded pictures, at most 256 since each is inserted at the default cost of 1. Mutable because
  // it is filled from const reads.
  mutable QCache<quint64, QPixmap> pictures{256};
  // The index the next added row gets. It grows with each insertion and goes back only in
  // resetRows, so a removed row's index isn't handed out again before then.
  int32_t nextRowIndex = 1;
  bool identityIndices = true;  // row index == position + 1 until rows are inserted or removed
  GridRowStyle selection;
  GridRowStyle groupHeader;
  GridRowStyle groupFooter;
  int gridLineStyle = 1;
  int32_t gridLineColour = rgb(192, 192, 192);
};

// The heading: reports only what the user does with the pointer.
class RecordGridHeader : public QHeaderView {
 public:
  explicit RecordGridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}
  // True between press and release on the heading. Code that moves or resizes sections clears it
  // for the duration, so that the signals Qt raises then aren't reported as the user's doing.
  bool userActing = false;

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    userActing = true;
    QHeaderView::mousePressEvent(e);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // The base class runs first because it finishes a section move and raises the resulting
    // signals during the release; clearing the flag earlier would make them look like changes made
    // by code.
    QHeaderView::mouseReleaseEvent(e);
    userActing = false;
  }
};

// Asks the grid before the current row moves; a refused move also drops the selection
// that the same pointer press or key would have made.
class RecordGridSelection : public QItemSelectionModel {
 public:
  RecordGridSelection(QAbstractItemModel* model, RecordGrid* grid) : QItemSelectionModel(model, grid), grid_(grid) {}
  using QItemSelectionModel::select;
  // The row whose move was refused, or -1. It stays set until the next press, key, release or
  // accepted move, so that the selection call following the refusal can be recognised.
  int refusedRow = -1;

  void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override {
    // When focus arrives and there is no current cell, Qt would make one current by itself.
    // Ignoring that call keeps a grid without a current row as it is, and the owner isn't asked
    // about a move nobody made.
    if (grid_->focusArriving_ && !currentIndex().isValid()) return;
    // Moves within the same row, such as to another column, aren't asked about. An invalid index,
    // which clears the current cell, passes unasked as well.
    if (index.isValid() && index.row() != currentIndex().row()) {
      if (!grid_->askRowChange(index.row())) {
        refusedRow = index.row();
        return;
      }
    }
    // This has to come before the base call, which selects through the override below; with an old
    // refusal still set, a row now accepted could lose its selection.
    refusedRow = -1;
    QItemSelectionModel::setCurrentIndex(index, command);
  }

  void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override {
    if (refusedRow >= 0) {
      for (const QItemSelectionRange& r : selection) {
        // The whole call is dropped as soon as one range touches the refused row, and with it the
        // clearing of the old selection that the command may ask for. The rows selected before
        // therefore stay selected.
        if (r.top() <= refusedRow && refusedRow <= r.bottom()) return;
      }
    }
    QItemSelectionModel::select(selection, command);
  }

 private:
  RecordGrid* grid_;
};

// What one font needs for painting cells, kept while the font is in use: its metrics and
// the advances of the plain ASCII characters, which tell without laying the text out
// that most cell texts fit their cell.
struct CellFont {
  QFont font;
  QFontMetrics metrics;
  std::array<qreal, 128> advances{};
  qreal widest = 0;
  explicit CellFont(const QFont& f) : font(f), metrics(f) {
    const QFontMetricsF exact(f);
    // Codes 32 to 126 are the printable ASCII characters; the other entries stay 0 and surelyFits
    // turns such characters away before using them.
    for (int c = 32; c < 127; ++c) {
      advances[static_cast<size_t>(c)] = exact.horizontalAdvance(QChar(c));
      widest = std::max(widest, advances[static_cast<size_t>(c)]);
    }
  }
  // True when the text surely fits the width: plain ASCII whose advances, with room for
  // kerning, stay inside. False means "lay it out to know".
  bool surelyFits(const QString& text, int width) const {
    if (text.size() * widest + 2 <= width) return true;
    // The sum starts at 2 to leave room for kerning. Three characters of 7 pixels each come to 2 +
    // 21 = 23, which passes in a width of 23 and not in 22.
    qreal sum = 2;
    for (const QChar ch : text) {
      const char16_t u = ch.unicode();
      if (u < 32 || u >= 127) return false;
      sum += advances[u];
      if (sum > width) return false;
    }
    return true;
  }
};

// Paints cells: background (row style, column colour, or the selection style with its
// gradient), text or picture, and the grid lines of the chosen style. Reads the model's
// rows and columns directly: a scroll step paints hundreds of cells.
class RecordGridDelegate : public QStyledItemDelegate {
 public:
  RecordGridDelegate(RecordGridModel* model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}

  // Draws in layers: background, then content, then grid lines on top so that a fill or picture
  // can't cover them. For an unselected cell the background comes from the row's own colour, else
  // from the row style or column, else from the palette.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const GridRowStyle& sel = model_->selection;
    const Row& row = model_->rows[static_cast<size_t>(index.row())];
    const Column& col = model_->columns[static_cast<size_t>(index.column())];
    const bool recordRow = row.type == RowType::Record;
    QColor fore = option.palette.color(QPalette::Text);
    if (selected) {
      const QColor back = sel.back == -1 ? option.palette.color(QPalette::Highlight) : toQColor(sel.back);
      if (sel.back2 != -1) {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, back);
        g.setColorAt(1, toQColor(sel.back2));
        p->fillRect(r, g);
      } else {
        p->fillRect(r, back);
      }
      fore = sel.fore == -1 ? option.palette.color(QPalette::HighlightedText) : toQColor(sel.fore);
    } else {
      int32_t back = recordRow ? col.back : model_->styleOf(row.type).back;
      // Tested first to spare a lookup per cell in the usual grid that has no rows with a colour
      // of their own.
      if (!model_->rowBacks.empty()) {
        if (auto it = model_->rowBacks.find(row.rowIndex); it != model_->rowBacks.end()) back = it->second;
      }
      p->fillRect(r, back == -1 ? option.palette.color(QPalette::Base) : toQColor(back));
      const int32_t f = recordRow ? col.fore : model_->styleOf(row.type).fore;
      if (f != -1) fore = toQColor(f);
    }
    const GridRowStyle& rowStyle = model_->styleOf(row.type);
    // A group row's style font wins, then the column's font, then the view's. The selection font
    // isn't considered here; it replaces this one further down, for plain text cells.
    const QFont& cellFont = !recordRow && rowStyle.font ? *rowStyle.font : col.font ? *col.font : option.font;
    const QString* rowText = nullptr;
    if (!recordRow) {
      if (auto it = model_->rowTexts.find(row.rowIndex); it != model_->rowTexts.end()) rowText = &it->second;
    }
    auto* view = qobject_cast<QTableView*>(parent());
    if (rowText != nullptr && view) {
      // A group row's text runs across the row from its first shown column; each cell
      // draws the part that falls on it, so no cell spans are needed.
      int left = r.x();
      for (int pos = 0; pos < view->model()->columnCount(); ++pos) {
        const int c = view->horizontalHeader()->logicalIndex(pos);
        if (!view->isColumnHidden(c)) {
          left = view->columnViewportPosition(c);
          break;
        }
      }
      p->save();
      // The same full text is drawn for each cell of the row from the same starting point, so the
      // clip is what leaves each cell its own slice. With a second column at x 50, its cell draws
      // from x 3 as well and shows what falls from 50 onwards.
      p->setClipRect(r);
      p->setFont(cellFont);
      p->setPen(fore);
      int textLeft = left + 3;
      const auto mark = model_->groupMarks.find(row.rowIndex);
      if (row.type == RowType::GroupHeader && mark != model_->groupMarks.end() &&
          mark->second != RecordGrid::GroupMark::None) {
        const QRect box = record_grid_detail::GroupBox(r, left);
        p->fillRect(box, option.palette.color(QPalette::Base));
        p->drawRect(box.adjusted(0, 0, -1, -1));
        const QPoint c = box.center();
        p->drawLine(box.left() + 2, c.y(), box.right() - 2, c.y());
        // The horizontal stroke is there for both marks; the vertical one makes a plus of it for a
        // closed group, leaving a minus for an open one.
        if (mark->second == RecordGrid::GroupMark::Closed) p->drawLine(c.x(), box.top() + 2, c.x(), box.bottom() - 2);
        textLeft += record_grid_detail::kGroupBoxRoom;
      }
      // The very wide rectangle keeps the text from being cut at the cell's edge; the clip does
      // the limiting.
      p->drawText(QRect(textLeft, r.y(), 100000, r.height()), static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter), *rowText);
      p->restore();
    } else if (col.checkBox && recordRow) {
      const QVariant check = index.data(record_grid_detail::kCheckRole);
      QStyleOptionButton box;
      // The box shrinks with small cells but doesn't grow past 13 pixels. A cell of 20 by 16 gives
      // min(13, 18, 14) = 13, placed 3 pixels in and 1 down.
      const int side = std::min({13, r.width() - 2, r.height() - 2});
      box.rect = QRect(r.x() + (r.width() - side) / 2, r.y() + (r.height() - side) / 2, side, side);
      box.state = QStyle::State_Enabled | (check.toBool() ? QStyle::State_On : QStyle::State_Off);
      QWidget* w = qobject_cast<QWidget*>(parent());
      (w ? w->style() : QApplication::style())->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p, w);
    } else if ((col.imageList && recordRow) || col.dataType == 65) {
      const QVariant pic = index.data(record_grid_detail::kPictureRole);
      if (pic.isValid()) {
        // Scaled in the device's pixels and marked with its ratio: a picture scaled to the
        // cell's logical size and drawn on a scaled screen came out at half the cell.
        const qreal ratio = p->device() != nullptr ? p->device()->devicePixelRatioF() : 1.0;
        // Leaves a pixel on each side. In a cell of 102 by 22 at ratio 2 the limit is 200 by 40
        // device pixels, so a square picture becomes 40 by 40 and is shown 20 by 20, centred 41
        // pixels in and 1 down.
        QPixmap pm = pic.value<QPixmap>().scaled((r.size() - QSize(2, 2)) * ratio, Qt::KeepAspectRatio,
                                                 Qt::SmoothTransformation);
        pm.setDevicePixelRatio(ratio);
        const QSizeF shown = pm.deviceIndependentSize();
        p->drawPixmap(QPointF(r.x() + (r.width() - shown.width()) / 2, r.y() + (r.height() - shown.height()) / 2), pm);
      }
    } else if (!col.checkBox && !col.imageList) {
      const QVariant value = model_->value(row, index.column());
      const QString text = value.toString();
      if (!text.isEmpty()) {
        // A selected cell may be drawn in a larger font than an unselected one, so the fit has to
        // be measured with the font finally chosen.
        const QFont& font = selected && sel.font ? *sel.font : cellFont;
        const CellFont& cf = cellFontFor(font);
        // Setting a font on a painter has a cost, so it is skipped when the previous cell already
        // used the same one.
        if (p->font() != font) p->setFont(font);
        p->setPen(fore);
        const QRect tr = r.adjusted(3, 0, -3, 0);
        const int align = static_cast<int>(record_grid_detail::alignmentOf(col.alignment));
        // Measuring and eliding text is the slow part of painting a cell; it runs just when the
        // quick sum of advances can't show that the text fits.
        p->drawText(tr, align, cf.surelyFits(text, tr.width()) ? text : cf.metrics.elidedText(text, Qt::ElideRight, tr.width()));
      }
    }
    // Lines of one pixel as filled rectangles: the same pixels, without the line drawer.
    if (rowText != nullptr && view) {
      // Group rows are one band: no lines between their cells, which would cut the text.
      if (model_->gridLineStyle != 0) p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), toQColor(model_->gridLineColour));
    } else if (model_->gridLineStyle == 1) {
      const QColor line = toQColor(model_->gridLineColour);
      p->fillRect(QRect(r.right(), r.top(), 1, r.height()), line);
      p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), line);
    } else if (model_->gridLineStyle == 2) {
      // Style 2 draws a raised look: lighter lines at the top and left, darker ones at the right
      // and bottom, both derived from the one line colour. Style 0 draws no lines.
      const QColor base = toQColor(model_->gridLineColour);
      const QColor light = base.lighter(130);
      const QColor dark = base.darker(130);
      p->fillRect(QRect(r.left(), r.top(), r.width(), 1), light);
      p->fillRect(QRect(r.left(), r.top(), 1, r.height()), light);
      p->fillRect(QRect(r.right(), r.top(), 1, r.height()), dark);
      p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), dark);
    }
  }

 private:
  // The cell fonts in use (a grid shows a handful); found by comparing fonts.
  const CellFont& cellFontFor(const QFont& font) const {
    for (const CellFont& cf : fonts_)
      if (cf.font == font) return cf;
    // Keeps the linear search short when fonts keep changing. Clearing ends references handed out
    // earlier, so a caller must be done with one result before asking for the next; paint asks
    // once per cell.
    if (fonts_.size() >= 16) fonts_.clear();
    return fonts_.emplace_back(font);
  }

  RecordGridModel* model_;
  // A deque, because adding at its end leaves references to the elements already there valid.
  mutable std::deque<CellFont> fonts_;
};

// The grid's scroll bars: the style's drawing, with the groove (a gradient the height of
// the bar, which takes the raster engine's worker threads on every scroll step) kept as
// a picture per size and look and copied in; handle and arrows are drawn as always.
class GridScrollBarStyle : public QProxyStyle {
 public:
  explicit GridScrollBarStyle(QStyle* base) : QProxyStyle(base) {}

  // Splits the drawing in two: the groove comes from the stored picture, then the base style draws
  // the remaining parts over it. Other controls, and bars whose groove isn't asked for or whose
  // rectangle is empty, go to the base style unchanged.
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || bar == nullptr || !(bar->subControls & SC_ScrollBarGroove) || bar->rect.isEmpty()) {
      QProxyStyle::drawComplexControl(control, option, painter, widget);
      return;
    }
    const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
    // Everything here that alters the groove's look must be part of the key, or a picture made for
    // another state would be shown. The palette's cache key changes with its colours, and the
    // ratio keeps pictures for differently scaled screens apart.
    const QString key = QStringLiteral("%1x%2:%3:%4:%5:%6:%7")
                            .arg(bar->rect.width())
                            .arg(bar->rect.height())
                            .arg(static_cast<int>(bar->state))
                            .arg(static_cast<int>(bar->activeSubControls))
                            .arg(bar->palette.cacheKey())
                            .arg(ratio)
                            .arg(static_cast<int>(bar->direction));
    auto found = grooves_.find(key);
    if (found == grooves_.end()) {
      QStyleOptionSlider grooveOnly = *bar;
      grooveOnly.subControls = SC_ScrollBarGroove;
      // The picture has its own origin, so the bar's rectangle is moved to (0, 0) for drawing into
      // it and put back by the position at which the picture is copied.
      grooveOnly.rect = QRect(QPoint(0, 0), bar->rect.size());
      QPixmap picture(bar->rect.size() * ratio);
      picture.setDevicePixelRatio(ratio);
      picture.fill(Qt::transparent);
      QPainter pp(&picture);
      QProxyStyle::drawComplexControl(control, &grooveOnly, &pp, widget);
      pp.end();
      // A bar being resized makes a new key at each size, so the store is emptied at 32 pictures.
      // This happens before the insertion, which leaves the iterator used below valid.
      if (grooves_.size() >= 32) grooves_.clear();
      found = grooves_.emplace(key, picture).first;
    }
    painter->drawPixmap(bar->rect.topLeft(), found->second);
    QStyleOptionSlider rest = *bar;
    // Without removing the groove from the parts to draw, the base style would paint it again and
    // the stored picture would save nothing.
    rest.subControls &= ~SC_ScrollBarGroove;
    QProxyStyle::drawComplexControl(control, &rest, painter, widget);
  }

 private:
  mutable std::unordered_map<QString, QPixmap> grooves_;
};

// One for every grid: the grooves of all grids' bars in one small store.
QStyle* GridScrollBars() {
  // The proxy takes ownership of the style it wraps, so it gets a freshly created one, not the
  // application's own object. A widget doesn't own the style set on it, which lets the bars of
  // many grids share this object for the life of the program.
  static QStyle* style = new GridScrollBarStyle(QStyleFactory::create(QApplication::style()->name()));
  return style;
}

RecordGrid::RecordGrid(QWidget* parent)
    : QTableView(parent), model_(new RecordGridModel(this)), header_(new RecordGridHeader(this)) {
  setHorizontalHeader(header_);
  setModel(model_);
  // Must follow setModel, which installs a selection model of its own and would replace this one.
  // The row change connection below depends on the same order.
  setSelectionModel(new RecordGridSelection(model_, this));
  setItemDelegate(new RecordGridDelegate(model_, this));
  verticalScrollBar()->setStyle(GridScrollBars());
  horizontalScrollBar()->setStyle(GridScrollBars());
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The delegate draws the lines itself, in styles Qt's grid doesn't have; with both on they would
  // be drawn twice.
  setShowGrid(false);
  setWordWrap(false);
  setSortingEnabled(false);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDefaultDropAction(Qt::CopyAction);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  // Without tracking, move events arrive just while a button is held, and mouseMove would be
  // silent when the pointer hovers.
  setMouseTracking(true);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Lets a row be set to a height of 0 through setRowHeightTwips.
  verticalHeader()->setMinimumSectionSize(0);
  verticalHeader()->setDefaultSectionSize(20);
  header_->setSectionsMovable(true);
  header_->setSectionsClickable(true);
  header_->setHighlightSections(false);
  header_->setMinimumSectionSize(1);  // stored widths are kept as they are, narrow ones too
  header_->setSectionResizeMode(QHeaderView::Interactive);
  header_->setStretchLastSection(true);
  header_->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  connect(header_, &QHeaderView::sectionMoved, this, [this](int logical, int oldVisual, int newVisual) {
    // Moves made by code, among them the one that undoes a refused move below, stop here and
    // aren't reported.
    if (!header_->userActing) return;
    bool cancel = false;
    // The owner may call moveColumn from inside the signal, which raises this counter. Comparing
    // it afterwards shows whether the column's place is still the one the user chose.
    const int codeMovesBefore = codeMoves_;
    emit columnMoved(logical, newVisual, &cancel);
    // A refused move is undone unless the owner placed the column itself meanwhile.
    if (cancel && codeMoves_ == codeMovesBefore && header_->visualIndex(logical) == newVisual) {
      const bool acting = header_->userActing;
      // Cleared so that undoing the move doesn't report a second one, then restored because the
      // user's press is still under way.
      header_->userActing = false;
      header_->moveSection(newVisual, oldVisual);
      header_->userActing = acting;
    }
  });
  connect(header_, &QHeaderView::sectionResized, this, [this](int logical, int, int newSize) {
    if (header_->userActing) emit columnResized(logical, newSize * static_cast<double>(kTwipsPerPixelX));
  });
  connect(header_, &QHeaderView::sectionClicked, this, [this](int logical) { emit headerClicked(logical); });
  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& now) { emit rowChanged(now.isValid() ? now.row() : -1); });
  applyHeadingLook();
}

RecordGrid::~RecordGrid() = default;

void RecordGrid::setRedraw(bool on) {
  // This is a plain switch, not a counter: one call with true turns drawing back on however often
  // it was turned off.
  if (redraw_ == on) return;
  redraw_ = on;
  setUpdatesEnabled(on);
  if (on) viewport()->update();
}

// ---- columns

int RecordGrid::addColumn(const QString& key, const QString& caption) {
  const int n = static_cast<int>(model_->columns.size());
  // Qt requires the announcement before the change and the matching end after it, so that views
  // and selections adjust to the new count.
  model_->beginInsertColumns({}, n, n);
  Column c;
  c.key = key;
  c.caption = caption;
  model_->columns.push_back(std::move(c));
  model_->endInsertColumns();
  return n;
}

void RecordGrid::removeAllColumns() {
  model_->beginResetModel();
  model_->columns.clear();
  model_->cells.clear();
  model_->pictures.clear();
  // The values went with the columns, so the record rows must count as unfilled for the fill
  // callback to be called for them again. The rows themselves, their texts, colours and marks
  // stay.
  for (Row& r : model_->rows) r.filled = false;
  model_->endResetModel();
}

int RecordGrid::columnCount() const { return static_cast<int>(model_->columns.size()); }

// Compares keys with their case. Of several columns with the same key the first is found; -1 means
// there is none.
int RecordGrid::columnByKey(const QString& key) const {
  for (size_t i = 0; i < model_->columns.size(); ++i) {
    if (model_->columns[i].key == key) return static_cast<int>(i);
  }
  return -1;
}

QString RecordGrid::columnKey(int column) const {
  return column >= 0 && column < columnCount() ? model_->columns[static_cast<size_t>(column)].key : QString();
}

QString RecordGrid::columnCaption(int column) const {
  return column >= 0 && column < columnCount() ? model_->columns[static_cast<size_t>(column)].caption : QString();
}

void RecordGrid::setColumnCaption(int column, const QString& caption) {
  if (column < 0 || column >= columnCount()) return;
  model_->columns[static_cast<size_t>(column)].caption = caption;
  emit model_->headerDataChanged(Qt::Horizontal, column, column);
}

double RecordGrid::columnWidthTwips(int column) const {
  return header_->sectionSize(column) * static_cast<double>(kTwipsPerPixelX);
}

void RecordGrid::setColumnWidthTwips(int column, double twips) {
  // The old state is kept and put back, not just set to false, because the owner may set widths
  // while the user is still holding the heading.
  const bool acting = header_->userActing;
  header_->userActing = false;
  header_->resizeSection(column, std::max(0, twipsToPixelsX(twips)));
  header_->userActing = acting;
}

// Position here means the place on screen, which changes as columns are moved; the column number
// used elsewhere stays fixed. columnAtPosition is the way back.
int RecordGrid::columnPosition(int column) const { return header_->visualIndex(column); }
int RecordGrid::columnAtPosition(int position) const { return header_->logicalIndex(position); }

void RecordGrid::moveColumn(int column, int newPosition) {
  // Tells the sectionMoved handler that the owner placed a column, so that it doesn't undo a
  // refused move on top of the owner's own arrangement.
  ++codeMoves_;
  const bool acting = header_->userActing;
  header_->userActing = false;
  header_->moveSection(header_->visualIndex(column), newPosition);
  header_->userActing = acting;
}

int RecordGrid::columnDataType(int column) const {
  return column >= 0 && column < columnCount() ? model_->columns[static_cast<size_t>(column)].dataType : 0;
}

void RecordGrid::setColumnDataType(int column, int type) {
  if (column >= 0 && column < columnCount()) model_->columns[static_cast<size_t>(column)].dataType = type;
}

void RecordGrid::setColumnBinding(int column, ColumnBinding binding) {
  if (column >= 0 && column < columnCount()) model_->columns[static_cast<size_t>(column)].binding = binding;
}

void RecordGrid::setColumnColours(int column, int32_t back, int32_t fore) {
  if (column < 0 || column >= columnCount()) return;
  model_->columns[static_cast<size_t>(column)].back = back;
  model_->columns[static_cast<size_t>(column)].fore = fore;
  viewport()->update();
}

void RecordGrid::setColumnAlignment(int column, int alignment) {
  if (column >= 0 && column < columnCount()) model_->columns[static_cast<size_t>(column)].alignment = alignment;
}

void RecordGrid::setColumnFont(int column, const QFont& font) {
  if (column >= 0 && column < columnCount()) model_->columns[static_cast<size_t>(column)].font = font;
}

void RecordGrid::setColumnHeaderPicture(int column, const QPixmap& picture) {
  if (column < 0 || column >= columnCount()) return;
  model_->columns[static_cast<size_t>(column)].headerPicture = picture;
  emit model_->headerDataChanged(Qt::Horizontal, column, column);
}

void RecordGrid::setColumnImageList(int column, std::function<QPixmap(int)> pictureOf) {
  if (column < 0 || column >= columnCount()) return;
  model_->columns[static_cast<size_t>(column)].imageList = std::move(pictureOf);
  viewport()->update();
}

void RecordGrid::setStretchLastColumn(bool on) { header_->setStretchLastSection(on); }

void RecordGrid::setColumnCheckBox(int column, bool on) {
  if (column < 0 || column >= columnCount()) return;
  model_->columns[static_cast<size_t>(column)].checkBox = on;
  viewport()->update();
}

bool RecordGrid::isColumnCheckBox(int column) const {
  return column >= 0 && column < columnCount() && model_->columns[static_cast<size_t>(column)].checkBox;
}

// Returns true when the value was changed. The owner is asked through cellEditing first and can
// cancel; cellChanged follows after the new value is stored, so a handler reading the cell sees
// it. Rows other than records and columns without a check box are turned away.
bool RecordGrid::toggleCheckCell(int position, int column) {
  if (!isColumnCheckBox(column) || position < 0 || position >= rowCount() || rowType(position) != RowType::Record) return false;
  bool cancel = false;
  // The answer comes back through a pointer to a local variable, so handlers have to be connected
  // directly; a queued one would run after the variable is gone. The same holds for the other
  // signals with a cancel flag.
  emit cellEditing(position, column, &cancel);
  if (cancel) return false;
  const bool checked = model_->index(position, column).data(record_grid_detail::kCheckRole).toBool();
  model_->setCell(position, column, checked ? 0 : 1, true);
  emit cellChanged(position, column);
  return true;
}

// ---- look

void RecordGrid::setHeadingRows(int count) { header_->setVisible(count > 0); }
int RecordGrid::headingRows() const { return header_->isHidden() ? 0 : 1; }

void RecordGrid::setHeadingColours(int32_t back, int32_t fore) {
  headingBack_ = back;
  headingFore_ = fore;
  applyHeadingLook();
}

void RecordGrid::setHeadingFont(const QFont& font) { header_->setFont(font); }

void RecordGrid::setHeadingHeightTwips(double twips) {
  const int px = std::max(1, twipsToPixelsY(twips));
  // Equal minimum and maximum pin the height whatever the font asks for. shownRowsHeight reads
  // both limits, so it knows the height before the heading has been laid out.
  header_->setMinimumHeight(px);
  header_->setMaximumHeight(px);
}

void RecordGrid::applyHeadingLook() {
  // The colours are written into a style sheet as fixed values, so a -1 takes the palette's colour
  // of this moment. The separator lines are a darker shade of the background.
  const QColor back = headingBack_ == -1 ? palette().color(QPalette::Button) : toQColor(headingBack_);
  const QColor fore = headingFore_ == -1 ? palette().color(QPalette::ButtonText) : toQColor(headingFore_);
  header_->setStyleSheet(QStringLiteral("QHeaderView::section { background-color: %1; color: %2; padding-left: 3px;"
                                        " border: none; border-right: 1px solid %3; border-bottom: 1px solid %3; }")
                             .arg(back.name(), fore.name(), back.darker(130).name()));
}

void RecordGrid::setSelectionStyle(const GridRowStyle& style) {
  model_->selection = style;
  viewport()->update();
}

void RecordGrid::setRowStyle(RowType type, const GridRowStyle& style) {
  // Record rows have no style of their own here; their look comes from the columns, and passing
  // RowType::Record changes nothing.
  if (type == RowType::GroupHeader) model_->groupHeader = style;
  if (type == RowType::GroupFooter) model_->groupFooter = style;
  viewport()->update();
}

void RecordGrid::setGridLines(int style, int32_t colour) {
  model_->gridLineStyle = style;
  model_->gridLineColour = colour;
  viewport()->update();
}

int RecordGrid::gridLineStyle() const { return model_->gridLineStyle; }

void RecordGrid::setDefaultRowHeightTwips(double twips) {
  verticalHeader()->setDefaultSectionSize(std::max(1, twipsToPixelsY(twips)));
}

double RecordGrid::defaultRowHeightTwips() const {
  return verticalHeader()->defaultSectionSize() * static_cast<double>(kTwipsPerPixelY);
}

void RecordGrid::setRowHeightTwips(int position, double twips) {
  verticalHeader()->resizeSection(position, std::max(0, twipsToPixelsY(twips)));
}

void RecordGrid::setRowBackColour(int position, int32_t colour) {
  if (position < 0 || position >= rowCount()) return;
  const int32_t rowIndex = model_->rows[static_cast<size_t>(position)].rowIndex;
  // Erasing the entry, instead of storing -1, lets the map become empty again, and paint then
  // skips its lookup.
  if (colour == -1) model_->rowBacks.erase(rowIndex);
  else model_->rowBacks[rowIndex] = colour;
  refreshRow(position);
}

void RecordGrid::refreshRow(int position) {
  if (position >= 0 && position < rowCount()) model_->rowsChanged(position, position);
}

void RecordGrid::refresh() { viewport()->update(); }

// ---- rows

void RecordGrid::setRecordRows(const std::vector<int32_t>& recordIds) {
  std::vector<Row> rows(recordIds.size());
  for (size_t i = 0; i < recordIds.size(); ++i) rows[i] = Row{recordIds[i], static_cast<int32_t>(i + 1), RowType::Record, false};
  // No visible range can equal -2, so the next fill check reports the range even if the same
  // positions show again with new rows behind them.
  lastFirst_ = lastLast_ = -2;
  model_->resetRows(std::move(rows));
}

void RecordGrid::setRows(const std::vector<int32_t>& recordIds, const std::vector<RowType>& types) {
  std::vector<Row> rows(recordIds.size());
  for (size_t i = 0; i < recordIds.size(); ++i) {
    // A type list shorter than the ids is allowed; the rows beyond its end become records.
    rows[i] = Row{recordIds[i], static_cast<int32_t>(i + 1), i < types.size() ? types[i] : RowType::Record, false};
  }
  lastFirst_ = lastLast_ = -2;
  model_->resetRows(std::move(rows));
}

void RecordGrid::setRowText(int position, const QString& text) {
  if (position < 0 || position >= rowCount()) return;
  model_->rowTexts[model_->rows[static_cast<size_t>(position)].rowIndex] = text;
  // Silent while redrawing is off or a fill runs: setRedraw repaints when it is turned on again,
  // and a fill ends in a paint or asks for one.
  if (redraw_ && !filling_) model_->rowsChanged(position, position);
}

void RecordGrid::setGroupMark(int position, GroupMark mark) {
  if (position < 0 || position >= rowCount()) return;
  const int32_t rowIndex = model_->rows[static_cast<size_t>(position)].rowIndex;
  if (mark == GroupMark::None) {
    model_->groupMarks.erase(rowIndex);
  } else {
    model_->groupMarks[rowIndex] = mark;
  }
  if (redraw_ && !filling_) model_->rowsChanged(position, position);
}

RecordGrid::GroupMark RecordGrid::groupMark(int position) const {
  if (position < 0 || position >= rowCount()) return GroupMark::None;
  const Row& row = model_->rows[static_cast<size_t>(position)];
  // A mark stored for another kind of row is ignored, so toggling and hit testing agree with the
  // delegate, which draws the box for group headers alone.
  if (row.type != RowType::GroupHeader) return GroupMark::None;
  auto it = model_->groupMarks.find(row.rowIndex);
  return it == model_->groupMarks.end() ? GroupMark::None : it->second;
}

// Changes neither the mark nor the rows, it just reports the wish. The owner shows or hides the
// group's rows and sets the new mark.
bool RecordGrid::toggleGroup(int position) {
  if (groupMark(position) == GroupMark::None) return false;
  emit groupToggled(position);
  return true;
}

QRect RecordGrid::groupBoxRect(int position) const {
  if (groupMark(position) == GroupMark::None) return {};
  const int first = firstShownColumn();
  if (first < 0) return {};
  const QRect row(columnViewportPosition(first), rowViewportPosition(position), viewport()->width(), rowHeight(position));
  // Given in viewport coordinates. With a row at y 40, 20 high and starting at x 0, the drawn box
  // at (3, 45) of 9 by 9 becomes a target of 13 by 13 at (1, 43).
  return record_grid_detail::GroupBox(row, row.x()).adjusted(-2, -2, 2, 2);  // a little room for the pointer
}

QString RecordGrid::rowText(int position) const {
  if (position < 0 || position >= rowCount()) return {};
  auto it = model_->rowTexts.find(model_->rows[static_cast<size_t>(position)].rowIndex);
  return it == model_->rowTexts.end() ? QString() : it->second;
}

int RecordGrid::addRow(int32_t recordId, RowType type) { return insertRowAt(rowCount(), recordId, type); }

// Returns the position really used, as one outside the rows is moved to the nearest end. Inserting
// at position 1 of three rows gives the row indices 1, 4, 2, 3: the new row gets a new index and
// the others keep theirs, with the cells stored under them.
int RecordGrid::insertRowAt(int position, int32_t recordId, RowType type) {
  position = std::clamp(position, 0, rowCount());
  // Appending keeps row index equal to position + 1 if it was so before, so the quick path of
  // positionOf survives it.
  if (position != rowCount()) model_->identityIndices = false;
  model_->beginInsertRows({}, position, position);
  model_->rows.insert(model_->rows.begin() + position, Row{recordId, model_->nextRowIndex++, type, false});
  model_->endInsertRows();
  return position;
}

void RecordGrid::removeRowAt(int position) {
  if (position < 0 || position >= rowCount()) return;
  model_->identityIndices = false;  // row indices are never reused, so positions drift from them
  model_->beginRemoveRows({}, position, position);
  // The stored data goes before the row itself, since the row is where its key is read. Cached
  // pictures can stay: the index isn't given to another row until a reset, and that empties the
  // cache.
  model_->cells.erase(model_->rows[static_cast<size_t>(position)].rowIndex);
  model_->rowTexts.erase(model_->rows[static_cast<size_t>(position)].rowIndex);
  model_->rowBacks.erase(model_->rows[static_cast<size_t>(position)].rowIndex);
  model_->groupMarks.erase(model_->rows[static_cast<size_t>(position)].rowIndex);
  model_->rows.erase(model_->rows.begin() + position);
  model_->endRemoveRows();
}

bool RecordGrid::removeRowByIndex(int32_t rowIndex) {
  const int pos = model_->positionOf(rowIndex);
  if (pos < 0) return false;
  removeRowAt(pos);
  return true;
}

void RecordGrid::removeAllRows() { setRecordRows({}); }

int RecordGrid::rowCount() const { return static_cast<int>(model_->rows.size()); }

int32_t RecordGrid::rowRecordId(int position) const {
  return position >= 0 && position < rowCount() ? model_->rows[static_cast<size_t>(position)].recordId : 0;
}

RowType RecordGrid::rowType(int position) const {
  return position >= 0 && position < rowCount() ? model_->rows[static_cast<size_t>(position)].type : RowType::Record;
}

// Returns 0 for a position outside the rows. Row indices start at 1, so 0 can't be mistaken for a
// row, and positionOf answers it with -1.
int32_t RecordGrid::rowIndexAt(int position) const {
  return position >= 0 && position < rowCount() ? model_->rows[static_cast<size_t>(position)].rowIndex : 0;
}

int RecordGrid::positionOfRowIndex(int32_t rowIndex) const { return model_->positionOf(rowIndex); }

bool RecordGrid::isRowFilled(int position) const {
  return position >= 0 && position < rowCount() && model_->rows[static_cast<size_t>(position)].filled;
}

// Sets the flag without touching the cells. Clearing it makes the fill callback run again the next
// time the row is among the visible ones at a paint.
void RecordGrid::setRowFilled(int position, bool filled) {
  if (position < 0 || position >= rowCount()) return;
  model_->rows[static_cast<size_t>(position)].filled = filled;
}

QVariant RecordGrid::cell(int position, int column) const {
  if (position < 0 || position >= rowCount() || column < 0 || column >= columnCount()) return {};
  return model_->value(model_->rows[static_cast<size_t>(position)], column);
}

void RecordGrid::setCell(int position, int column, const QVariant& value) {
  // Positions outside the grid are ignored here, which the model relies on.
  if (position < 0 || position >= rowCount() || column < 0 || column >= columnCount()) return;
  // While filling before a paint the paint shows the new values anyway.
  model_->setCell(position, column, value, !filling_ && redraw_);
}

// Searches downwards from startPosition, itself included, and returns -1 when nothing fits. Equals
// and Contains respect case, the prefix match doesn't. Rows not filled yet have empty text in
// ordinary columns, so they can't match a non-empty value, and the search doesn't fill them.
int RecordGrid::findRow(int column, const QString& value, int startPosition, Match match) const {
  if (column < 0 || column >= columnCount()) return -1;
  for (int pos = std::max(0, startPosition); pos < rowCount(); ++pos) {
    const QString text = model_->value(model_->rows[static_cast<size_t>(pos)], column).toString();
    const bool hit = match == Match::Equals     ? text == value
                     : match == Match::Contains ? text.contains(value)
                                                : text.startsWith(value, Qt::CaseInsensitive);
    if (hit) return pos;
  }
  return -1;
}

int RecordGrid::findRecordRow(int32_t recordId, int startPosition) const {
  for (int pos = std::max(0, startPosition); pos < rowCount(); ++pos) {
    const Row& r = model_->rows[static_cast<size_t>(pos)];
    // The type is checked too, because group rows also carry a record id and could match by it.
    if (r.type == RowType::Record && r.recordId == recordId) return pos;
  }
  return -1;
}

// ---- visible rows

int RecordGrid::firstVisibleRow() const {
  if (rowCount() == 0) return -1;
  return rowAt(0);
}

int RecordGrid::shownRowsHeight() const {
  // A grid not on screen has had no resize event since its size last changed, so its
  // viewport still has the size it was made with; the grid's own size says what will show.
  if (isVisible()) return viewport()->height();
  const int heading = header_->isHidden() ? 0
                                           : std::min(std::max(header_->minimumHeight(), header_->sizeHint().height()),
                                                      header_->maximumHeight());
  return contentsRect().height() - heading;
}

int RecordGrid::lastVisibleRow() const {
  const int first = firstVisibleRow();
  if (first < 0) return -1;
  const int height = shownRowsHeight();
  if (height <= 0) return first;
  // A row cut off by the lower edge counts as visible. With ten rows of 20 pixels from the top and
  // a height of 90, pixel 89 lies in row 4. With just three rows there is no row at that pixel,
  // and the last row, 2, is returned.
  const int last = rowAt(height - 1);
  // None there: the rows end above the bottom of the view.
  return last >= 0 ? last : rowCount() - 1;
}

void RecordGrid::setTopRow(int position) {
  if (position < 0 || position >= rowCount()) return;
  // Rows set just before have not been laid out yet; the scroll range must know them.
  executeDelayedItemsLayout();
  updateGeometries();
  scrollTo(model_->index(position, std::max(0, firstShownColumn())), QAbstractItemView::PositionAtTop);
}

// Reports a changed visible range, then has the owner fill it when needed. The filling_ flag turns
// away calls that come back here from inside the callback.
void RecordGrid::fillVisibleRowsNow() {
  const int first = firstVisibleRow();
  const int last = lastVisibleRow();
  if (first < 0 || last < first || filling_) return;
  if (first != lastFirst_ || last != lastLast_) {
    // Noted before the signal, so a handler that leads back here with the same range doesn't cause
    // a second report.
    lastFirst_ = first;
    lastLast_ = last;
    emit visibleRowsChanged(first, last);
  }
  if (!fill_) return;
  bool anyUnfilled = false;
  for (int pos = first; pos <= last && !anyUnfilled; ++pos) {
    // Group rows don't count, since their text is set separately. The grid doesn't mark rows as
    // filled itself: the callback has to call setRowFilled, or it will be called again at the next
    // paint of these rows.
    anyUnfilled = model_->rows[static_cast<size_t>(pos)].type == RowType::Record && !model_->rows[static_cast<size_t>(pos)].filled;
  }
  if (!anyUnfilled) return;
  filling_ = true;
  // The whole visible range is passed, including rows filled earlier, so the callback can skip
  // those by asking isRowFilled.
  fill_(*this, first, last);
  filling_ = false;
  // Cells set during a fill announce nothing; a paint under way shows them anyway,
  // otherwise the viewport is asked to repaint once.
  if (!painting_) viewport()->update();
}

void RecordGrid::paintEvent(QPaintEvent* event) {
  painting_ = true;
  // Filling comes before the base class paints, so the cells appear with their values in this same
  // paint. With redrawing off nothing is filled.
  if (redraw_) fillVisibleRowsNow();
  painting_ = false;
  QTableView::paintEvent(event);
}

// ---- current row and selection

int RecordGrid::firstShownColumn() const {
  for (int pos = 0; pos < columnCount(); ++pos) {
    const int col = header_->logicalIndex(pos);
    if (!header_->isSectionHidden(col)) return col;
  }
  // With all columns hidden, column 0 still serves to build a valid index; -1 is left for a grid
  // without columns.
  return columnCount() > 0 ? 0 : -1;
}

bool RecordGrid::askRowChange(int newPosition) {
  bool cancel = false;
  emit rowChanging(newPosition, &cancel);
  return !cancel;
}

int RecordGrid::currentRow() const { return currentIndex().isValid() ? currentIndex().row() : -1; }

// Returns false when the position doesn't exist, there are no columns or the owner refused the
// move. Setting the row that is already current doesn't ask the owner.
bool RecordGrid::setCurrentRow(int position) {
  if (position < 0 || position >= rowCount() || columnCount() == 0) return false;
  selectionModel()->setCurrentIndex(model_->index(position, std::max(0, firstShownColumn())),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // The selection model gives no result for a refused move, so the outcome is read back from the
  // current row.
  if (currentRow() != position) return false;
  scrollTo(currentIndex());
  return true;
}

bool RecordGrid::moveFirst() { return setCurrentRow(0); }
bool RecordGrid::moveLast() { return setCurrentRow(rowCount() - 1); }

bool RecordGrid::isRowSelected(int position) const {
  return position >= 0 && position < rowCount() && selectionModel()->isRowSelected(position, {});
}

int RecordGrid::rowState(int position) const { return isRowSelected(position) ? kRowStateSelected : 0; }

std::vector<std::pair<int, int>> RecordGrid::selectionRanges() const {
  std::vector<std::pair<int, int>> ranges;
  for (const QItemSelectionRange& r : selectionModel()->selection()) ranges.emplace_back(r.top(), r.bottom());
  std::sort(ranges.begin(), ranges.end());
  // Ranges of one row each column or overlapping ranges merge into row ranges.
  std::vector<std::pair<int, int>> merged;
  for (const auto& r : ranges) {
    // The + 1 joins ranges that merely touch. Sorted ranges (2, 2), (2, 4) and (5, 7) become the
    // single range (2, 7), and selectedRowCount then gives 6. Without merging, overlapping rows
    // would be counted twice.
    if (!merged.empty() && r.first <= merged.back().second + 1) {
      merged.back().second = std::max(merged.back().second, r.second);
    } else {
      merged.push_back(r);
    }
  }
  return merged;
}

// Takes the ends in either order and pulls them into the grid: 8 and 3 in a grid of five rows
// select rows 3 and 4. The current row stays where it is and the owner isn't asked.
void RecordGrid::selectRange(int first, int last, bool addToSelection) {
  if (columnCount() == 0 || rowCount() == 0) return;
  first = std::clamp(first, 0, rowCount() - 1);
  last = std::clamp(last, 0, rowCount() - 1);
  const QItemSelection sel(model_->index(std::min(first, last), 0), model_->index(std::max(first, last), columnCount() - 1));
  selectionModel()->select(sel, (addToSelection ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect) |
                                    QItemSelectionModel::Rows);
}

void RecordGrid::clearRowSelection() { selectionModel()->clearSelection(); }

int RecordGrid::selectedRowCount() const {
  int n = 0;
  for (const auto& [first, last] : selectionRanges()) n += last - first + 1;
  return n;
}

// Takes twips measured from the grid's own corner, heading included, as the mouse signals deliver
// them. Points on a scroll bar or outside the grid return the default result; below the rows the
// area is AreaEmpty and row is -1.
RecordGrid::HitResult RecordGrid::hitTest(double x, double y) const {
  HitResult hit;
  const QPoint p(twipsToPixelsX(x), twipsToPixelsY(y));
  if (!rect().contains(p)) return hit;
  if (!header_->isHidden() && header_->geometry().contains(p)) {
    hit.area = AreaHeading;
    hit.column = header_->logicalIndexAt(p.x() - header_->x());
    return hit;
  }
  if (!viewport()->geometry().contains(p)) return hit;
  const QPoint vp = p - viewport()->geometry().topLeft();
  hit.row = rowAt(vp.y());
  hit.column = columnAt(vp.x());
  hit.area = hit.row < 0 ? AreaEmpty : AreaCells;
  return hit;
}

bool RecordGrid::keyBlocking() const { return state() == QAbstractItemView::EditingState; }

// ---- keys and mouse

void RecordGrid::keyPressEvent(QKeyEvent* event) {
  // A refusal lasts for one key press. Left set, it would block later selections of that row.
  if (auto* sel = static_cast<RecordGridSelection*>(selectionModel())) sel->refusedRow = -1;
  emit keyDown(virtualKeyFromEvent(*event), shiftMask(event->modifiers()));
  const QString text = event->text();
  const bool plainChar = text.size() == 1 && text[0].isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  // Printable characters, the space among them, are reported and kept from the base class, so they
  // neither start a search nor change the selection. Combinations with Ctrl or Alt go on to the
  // base class and keep their usual effect.
  if (plainChar && !keyBlocking()) {
    emit charTyped(text[0]);
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

void RecordGrid::keyReleaseEvent(QKeyEvent* event) {
  // A held key repeats its press and release events; skipping the repeated releases gives one
  // keyUp when the key is really let go.
  if (!event->isAutoRepeat()) emit keyUp(virtualKeyFromEvent(*event), shiftMask(event->modifiers()));
  QTableView::keyReleaseEvent(event);
}

// Typing is reported as charTyped; the owner decides where type-ahead goes.
void RecordGrid::keyboardSearch(const QString&) {}

QPointF RecordGrid::toGridTwips(const QPointF& viewportPos) const {
  // Event positions count from the viewport, below the heading. Adding the viewport's corner makes
  // them match what hitTest expects.
  const QPointF p = viewportPos + QPointF(viewport()->geometry().topLeft());
  return {static_cast<int>(p.x()) * static_cast<double>(kTwipsPerPixelX), static_cast<int>(p.y()) * static_cast<double>(kTwipsPerPixelY)};
}

void RecordGrid::mousePressEvent(QMouseEvent* event) {
  static_cast<RecordGridSelection*>(selectionModel())->refusedRow = -1;
  // A persistent index follows its cell when rows are inserted or removed and becomes invalid when
  // the model is reset, so the release can tell whether the same cell is still there.
  pressedIndex_ = indexAt(event->position().toPoint());
  const QPointF t = toGridTwips(event->position());
  // Sent before the base class handles the press, so a handler still sees the current row and
  // selection from before the click.
  emit mouseDown(mouseButton(event->button()), shiftMask(event->modifiers()), t.x(), t.y());
  if (rightPressKeepsSelection_ && event->button() == Qt::RightButton) {
    // The press bypasses the base class to leave the selection alone. Forgetting the pressed cell
    // keeps the release from treating it as a click, and focus has to be set by hand.
    pressedIndex_ = QPersistentModelIndex();
    setFocus(Qt::MouseFocusReason);
    event->accept();
    return;
  }
  QTableView::mousePressEvent(event);
}

void RecordGrid::mouseMoveEvent(QMouseEvent* event) {
  const QPointF t = toGridTwips(event->position());
  emit mouseMove(mouseButtons(event->buttons()), shiftMask(event->modifiers()), t.x(), t.y());
  QTableView::mouseMoveEvent(event);
}

void RecordGrid::mouseReleaseEvent(QMouseEvent* event) {
  // Looked up before the base class and the signals run, as their handlers may scroll or change
  // the rows.
  const QModelIndex at = indexAt(event->position().toPoint());
  QTableView::mouseReleaseEvent(event);
  // A click on a check box toggles it, unless the move onto its row was refused.
  if (event->button() == Qt::LeftButton && at.isValid() && isColumnCheckBox(at.column()) && currentRow() == at.row() &&
      pressedIndex_ == at) {
    toggleCheckCell(at.row(), at.column());
  }
  // Worked out before pressedIndex_ is cleared. The press state is reset ahead of mouseUp, so a
  // handler that rebuilds the grid or opens a dialog leaves nothing stale behind.
  const bool onPressedRow = pressedIndex_.isValid() && at.isValid() && pressedIndex_.row() == at.row();
  pressedIndex_ = QPersistentModelIndex();
  static_cast<RecordGridSelection*>(selectionModel())->refusedRow = -1;
  const QPointF t = toGridTwips(event->position());
  emit mouseUp(mouseButton(event->button()), shiftMask(event->modifiers()), t.x(), t.y());
  // A click on a group row's box opens or closes the group (last: the owner rebuilds the rows).
  if (event->button() == Qt::LeftButton && onPressedRow && groupBoxRect(at.row()).contains(event->position().toPoint()))
    toggleGroup(at.row());
}

void RecordGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  const QModelIndex at = indexAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && at.isValid() && groupMark(at.row()) != GroupMark::None) {
    // The press before it may have toggled through the box already.
    if (!groupBoxRect(at.row()).contains(event->position().toPoint())) toggleGroup(at.row());
    // The base class isn't called for a group row, so it sends no double click signal for it.
    return;
  }
  QTableView::mouseDoubleClickEvent(event);
  // An invalid index means the pointer hit no cell, which includes the space below the last row.
  if (event->button() == Qt::LeftButton && !at.isValid()) emit doubleClickedOutsideRows();
}

void RecordGrid::focusInEvent(QFocusEvent* event) {
  // Read by the selection model while the base class handles the event; it must be cleared right
  // after, or later moves from a grid without a current row would be ignored too.
  focusArriving_ = true;
  QTableView::focusInEvent(event);
  focusArriving_ = false;
}

// ---- drag and drop

QMimeData* RecordGrid::makeDragData() {
  auto* data = new QMimeData;
  data->setText(QString::fromLatin1(kRecordsDragText));
  emit dragStarting(data);
  return data;
}

void RecordGrid::startRecordDrag() {
  if (selectedRowCount() == 0) return;
  auto* drag = new QDrag(this);
  // The drag takes ownership of the data. Its exec returns when the drag is over, and its result
  // isn't used: a move doesn't remove rows here.
  drag->setMimeData(makeDragData());
  drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

// Qt calls this when the user drags a selected row; going through startRecordDrag gives such drags
// the same data as those started by code.
void RecordGrid::startDrag(Qt::DropActions) { startRecordDrag(); }

void RecordGrid::setAutoDrag(bool on) { setDragEnabled(on); }

void RecordGrid::setDropEnabled(bool on) {
  // Both are needed: the flag is what the handlers below test, and setAcceptDrops decides whether
  // Qt sends drag events at all.
  dropEnabled_ = on;
  setAcceptDrops(on);
}

void RecordGrid::dragEnterEvent(QDragEnterEvent* event) {
  if (dropEnabled_ && (event->mimeData()->hasText() || event->mimeData()->hasUrls())) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void RecordGrid::dragMoveEvent(QDragMoveEvent* event) {
  // Answered again for each move, without the base class, which would ask the model whether it can
  // take the data.
  if (dropEnabled_ && (event->mimeData()->hasText() || event->mimeData()->hasUrls())) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void RecordGrid::dropEvent(QDropEvent* event) {
  if (!dropEnabled_) return;
  const QPointF t = toGridTwips(event->position());
  // Hands the data to the owner with the position in grid twips, ready for hitTest. The base class
  // isn't called, so the model isn't asked to insert anything. The data belongs to the event's
  // source and must be read during the signal.
  emit dataDropped(event->mimeData(), shiftMask(event->modifiers()), t.x(), t.y());
  event->acceptProposedAction();
}

}  // namespace qen::ui

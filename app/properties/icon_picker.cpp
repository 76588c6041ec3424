/*
 * Runs one modal picker over two libraries held in the database head: a grid of small icons, or a
 * combo box of larger pictures with a preview. The caller's key travels in the form's tag, where
 * Init reads it and OkClick overwrites it with the choice, which RunIconPicker then returns.
 * SelIndex counts icons from 0, with -1 for none, while the grid draws cells, shifted by one when
 * a no-icon cell comes first. Icon changes go through DrawIconGrid, which recomputes LastIndex and
 * FirstRow before painting; picture changes go through FillPictureList, whose entries follow the
 * order of the head's slots.
 */
#include "app/properties/icon_picker.h"
#include "app/properties/options_build.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "app/commands/commands_hosts.h"
#include "app/commands/input_form.h"
#include "app/commands/launchers.h"
#include "app/core/control_helpers.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/paths.h"
#include "app/core/settings.h"
#include "app/engine/engine.h"
#include "app/engine/icon_list.h"
#include "app/engine/picture_library.h"
#include "app/engine/stored_pictures.h"
#include "app/properties/properties_text.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/image_list.h"
#include "platform/ui/units.h"

namespace qen {

namespace icon_picker_detail {

using properties_text::B;
using properties_text::Q;

// A 16 pixel icon drawn one pixel inside its 19 pixel cell stays clear of the selection frame on
// the cell's border.
constexpr int kCellPixels = 19;
constexpr int kVisibleRows = 5;

// The grid of icon cells: paints the library's icons and the selection frame, and hands
// presses, double clicks and arrow keys to the picker.
class IconGrid : public QWidget {
 public:
  // Strong focus lets both Tab and a click bring the arrow keys here. The filled white background
  // wipes the old frame at each repaint.
  explicit IconGrid(InputIcoForm* form) : QWidget(form), form_(form) {
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const DatabaseHead& h = Eng().HeadData;
    const int count = std::min<int>(h.iconCount, kIconSlots);
    for (int i = 0; i < count; ++i) {
      const int cell = i + form_->NoIconCell;
      const int row = cell / kIconGridColumns - form_->FirstRow;
      // Rows scrolled off above are skipped here; rows below the visible ones are simply clipped
      // by the widget's edge.
      if (row < 0) continue;
      const QPixmap icon = ProgramIconList().pixmap(Q(h.iconNames[static_cast<size_t>(i)]));
      if (!icon.isNull())
        painter.drawPixmap((cell % kIconGridColumns) * kCellPixels + 1, row * kCellPixels + 1, 16, 16, icon);
    }
    // The crossed-out cell is cell 0, so it shows only while the first row is in view.
    if (form_->NoIconCell == 1 && form_->FirstRow == 0) {
      painter.setPen(QColor(160, 160, 160));
      painter.drawLine(4, 4, kCellPixels - 4, kCellPixels - 4);
      painter.drawLine(kCellPixels - 4, 4, 4, kCellPixels - 4);
    }
    // The selection frame, dotted while the grid has the focus.
    const int p = form_->SelIndex + form_->NoIconCell;
    // With no selection and no no-icon cell p is -1, and integer division can turn that into row
    // 0, so p itself is tested as well as the row.
    const int row = p / kIconGridColumns - form_->FirstRow;
    if (p >= 0 && row >= 0) {
      QPen pen(Qt::black);
      pen.setStyle(hasFocus() ? Qt::DotLine : Qt::SolidLine);
      painter.setPen(pen);
      // drawRect covers one pixel more than the width and height given, so neighbouring frames
      // share a line and the widget is one pixel larger than its cells.
      painter.drawRect((p % kIconGridColumns) * kCellPixels, row * kCellPixels, kCellPixels, kCellPixels);
    }
  }
  void mousePressEvent(QMouseEvent* event) override {
    press_ = event->position();
    form_->GridPress(press_.x() / kCellPixels, press_.y() / kCellPixels);
  }
  void mouseDoubleClickEvent(QMouseEvent*) override {
    // Qt sends the second press of a double click as this event alone, so the position used is the
    // first press, whose cell GridPress has already selected.
    form_->GridDoubleClick(press_.x() / kCellPixels, press_.y() / kCellPixels);
  }
  void keyPressEvent(QKeyEvent* event) override {
    switch (event->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Left:
      case Qt::Key_Right:
      case Qt::Key_Up:
      case Qt::Key_Down: form_->GridKey(event->key()); break;
      // Keys not handled here go to the base class, which lets them pass on to the dialog.
      default: QWidget::keyPressEvent(event);
    }
  }
  // The frame's line style depends on the focus, so gaining or losing it needs a repaint.
  void focusInEvent(QFocusEvent*) override { update(); }
  void focusOutEvent(QFocusEvent*) override { update(); }

 private:
  InputIcoForm* form_;
  // Last press in widget pixels; dividing by the cell size gives fractional cell coordinates.
  QPointF press_;
};

QString PictureFilter() { return QStringLiteral("Pictures|*.bmp;*.jpg;*.jpeg;*.gif;*.png;*.ico|All files|*.*"); }

}  // namespace icon_picker_detail

using icon_picker_detail::B;
using icon_picker_detail::kCellPixels;
using icon_picker_detail::kVisibleRows;
using options_build::Make;
using icon_picker_detail::Q;

// Turns fractional cell coordinates into an icon index by counting cells row by row from the first
// visible row. With a no-icon cell, a press at (0.5, 0.5) on row 0 gives 0 - 1 = -1, the value for
// no icon; without one it gives icon 0.
int32_t IconIndexAt(double cellX, double cellY, int32_t firstRow, int16_t noIconCell) {
  return static_cast<int32_t>(std::floor(cellY + firstRow)) * kIconGridColumns +
         static_cast<int32_t>(std::floor(cellX)) - noIconCell;
}

// Accepts an index from the no-icon cell, if there is one, up to the last icon. A press on the
// blank area behind the last icon chooses no icon where that is allowed, and otherwise leaves the
// selection alone.
int32_t IconPressSelection(int32_t p, int32_t selected, int32_t lastIndex, int16_t noIconCell) {
  if (p <= lastIndex && p >= -noIconCell) return p;
  return noIconCell == 1 ? -1 : selected;
}

// Moves are clamped, not refused: Down from the last full row lands on the last icon even when it
// is in another column. The lower limit is -1 with a no-icon cell and 0 without.
int32_t IconKeyMove(int32_t selected, int key, int32_t lastIndex, int16_t noIconCell) {
  switch (key) {
    case Qt::Key_Right: return std::min(selected + 1, lastIndex);
    case Qt::Key_Down: return std::min(selected + kIconGridColumns, lastIndex);
    case Qt::Key_Left: return std::max(selected - 1, static_cast<int32_t>(-noIconCell));
    case Qt::Key_Up: return std::max(selected - kIconGridColumns, static_cast<int32_t>(-noIconCell));
    default: return selected;
  }
}

// Returns the highest first row, or -1 when no scrolling is needed. If lastIndex is 4.5 times the
// column count, rows is 4.5 and the result is 1; at exactly 4 it is -1. The room this leaves at
// the end also covers the shift by the no-icon cell.
int32_t IconScrollMaximum(int32_t lastIndex) {
  const double rows = lastIndex / static_cast<double>(kIconGridColumns);
  if (rows <= kVisibleRows - 1) return -1;
  return static_cast<int32_t>(rows - 3);
}

InputIcoForm::InputIcoForm(QWidget* parent) : ProtocolDialog(parent) {
  setObjectName(QStringLiteral("InputIcoForm"));
  resize(ui::twipsToPixelsX(5895), ui::twipsToPixelsY(3405));
  auto* top = Make<QWidget>(this, QStringLiteral("PanelPic2"), 0, 0, 5895, 615);
  addButt_ = Make<ui::CommandButton>(top, QStringLiteral("AddIconButt"), 120, 120, 5655, 375);
  auto* bottom = Make<QWidget>(this, QStringLiteral("PanelPic"), 0, 2805, 5895, 615);
  delButt_ = Make<ui::CommandButton>(bottom, QStringLiteral("DelIconButt"), 120, 120, 2175, 375);
  okButt_ = Make<ui::CommandButton>(bottom, QStringLiteral("OkButt"), 3240, 120, 1215, 375);
  cancelButt_ = Make<ui::CommandButton>(bottom, QStringLiteral("CancelButt"), 4560, 120, 1215, 375);
  // OK stays the default button: with auto-default off, a focused button among the others does not
  // take over the Enter key.
  okButt_->setDefault(true);
  for (ui::CommandButton* b : {addButt_, delButt_, cancelButt_}) b->setAutoDefault(false);

  grid_ = new icon_picker_detail::IconGrid(this);
  grid_->setObjectName(QStringLiteral("Picture1"));
  // The position is in twips but the size comes from whole cells in pixels, because painting and
  // hit testing both divide by the pixel size of a cell.
  grid_->setGeometry(ui::twipsToPixelsX(360), ui::twipsToPixelsY(1200), kIconGridColumns * kCellPixels + 1,
                     kVisibleRows * kCellPixels + 1);
  scroll_ = new QScrollBar(Qt::Vertical, this);
  scroll_->setObjectName(QStringLiteral("VScroll1"));
  scroll_->setGeometry(grid_->geometry().right() + 2, grid_->y(), 16, grid_->height());
  // DrawIconGrid may set the range, which can clamp the value and signal again; the nested call
  // finds the same range, so it ends there.
  connect(scroll_, &QScrollBar::valueChanged, this, [this] { DrawIconGrid(); });

  noIconPic_ = Make<QLabel>(this, QStringLiteral("NoIconPic"), 1440, 720, 3375, 375);
  noIconPic_->setAlignment(Qt::AlignCenter);
  noIconPic_->setFrameShape(QFrame::StyledPanel);
  preview_ = Make<QLabel>(this, QStringLiteral("PreviewPic"), 2760, 660, 615, 495);
  preview_->setAlignment(Qt::AlignCenter);

  picPic_ = Make<QWidget>(this, QStringLiteral("PicPic"), 0, 645, 5895, 2145);
  picCombo_ = Make<QComboBox>(picPic_, QStringLiteral("PicCombo"), 120, 120, 2040, 315);
  for (int i = 0; i < 3; ++i)
    commands_[i] = Make<ui::CommandButton>(picPic_, QStringLiteral("Command%1").arg(i + 1), 120, 600 + i * 480, 2040, 405);
  for (int i = 0; i < 2; ++i) {
    moveButts_[i] = Make<ui::CommandButton>(picPic_, QStringLiteral("PicMovePic(%1)").arg(i), i == 0 ? 2400 : 4320,
                                            120, 1455, 300);
    moveButts_[i]->setCaption(i == 0 ? QStringLiteral("<") : QStringLiteral(">"));
    moveButts_[i]->setAutoDefault(false);
    moveButts_[i]->onClick = [this, i] { MoveClick(i); };
  }
  pictureView_ = new QLabel(picPic_);
  pictureView_->setObjectName(QStringLiteral("PictureView"));
  // These are pixels: the 160 by 100 canvas of ShowPicture fits inside with the one pixel border.
  pictureView_->setGeometry(189, 34 + 10, 163, 103);
  pictureView_->setStyleSheet(QStringLiteral("border: 1px solid black; background: white;"));
  pictureView_->setAlignment(Qt::AlignCenter);
  for (ui::CommandButton* b : commands_) b->setAutoDefault(false);
  connect(picCombo_, &QComboBox::currentIndexChanged, this, [this] { ShowPicture(); });

  addButt_->onClick = [this] { AddClick(); };
  delButt_->onClick = [this] { DelIconClick(); };
  okButt_->onClick = [this] { OkClick(); };
  cancelButt_->onClick = [this] { CancelClick(); };
  commands_[0]->onClick = [this] { RenameClick(); };
  commands_[1]->onClick = [this] { ReplaceClick(); };
  commands_[2]->onClick = [this] { DeletePictureClick(); };
  ApplyTexts();
}

InputIcoForm::~InputIcoForm() = default;

// Gives null for an index outside 0 to 2.
ui::CommandButton* InputIcoForm::Command(int index) const {
  return index >= 0 && index < 3 ? commands_[index] : nullptr;
}

// The mode is kept as the tag of the picture panel. It has to be set before Init, which chooses
// the visible controls by it.
bool InputIcoForm::PictureMode() const { return TagOf(picPic_) == QLatin1String("1"); }
void InputIcoForm::SetPictureMode(bool on) { SetTag(picPic_, on ? QStringLiteral("1") : QString()); }

// Sets only the texts that do not depend on the mode; the title, the add button and the picture
// commands get theirs in Init.
void InputIcoForm::ApplyTexts() {
  okButt_->setCaption(txtGet(3));
  cancelButt_->setCaption(txtGet(4));
  delButt_->setCaption(txtGet(847, 1));
  noIconPic_->setText(txtGet(847, 2));
}

// Prepares the form for the mode and key already set on it. Both branches preselect the entry that
// matches the key and fall back to the first one, or to -1 when the library is empty.
void InputIcoForm::Init() {
  SetCancelMark(QString());
  const QString key = TagOf(this);
  if (!PictureMode()) {
    picPic_->hide();
    const DatabaseHead& h = Eng().HeadData;
    const int count = std::min<int>(h.iconCount, kIconSlots);
    SelIndex = -1;
    matched_ = false;
    // The loop does not stop at a match, since every icon has to pass through EnsureIconInList. If
    // a name occurs twice, the later one is selected.
    for (int i = 0; i < count; ++i) {
      EnsureIconInList(h.iconNames[static_cast<size_t>(i)]);
      if (!key.isEmpty() && Q(h.iconNames[static_cast<size_t>(i)]) == key) {
        SelIndex = i;
        matched_ = true;
      }
    }
    // Any nonzero flag becomes exactly 1, because this value is added to and subtracted from cell
    // numbers.
    NoIconCell = NoIconAllowed != 0 ? 1 : 0;
    // A key that matches none (the empty one too) starts on the first icon.
    if (!matched_) SelIndex = count == 0 ? -1 : 0;
    setWindowTitle(txtGet(200));
    addButt_->setCaption(txtGet(847));
    scroll_->setValue(0);
    DrawIconGrid();
    grid_->show();
    delButt_->show();
    // A library of none but the database's own icons (a database made here holds none) is
    // given the program's icon set; the first of them is chosen when nothing was.
    if (LibraryHasOnlyOwnIcons(Eng())) {
      // Loading redraws the grid and so refreshes LastIndex, which the next test relies on. The
      // selection may change after that redraw, hence the further ShowIconSelection.
      LoadLibraryIcons();
      if (!matched_ && SelIndex < 0 && LastIndex >= 0) SelIndex = 0;
      ShowIconSelection();
    }
    SafeSetFocus(grid_);
  } else {
    scroll_->hide();
    noIconPic_->hide();
    preview_->hide();
    grid_->hide();
    picPic_->show();
    setWindowTitle(txtGet(900));
    addButt_->setCaption(txtGet(900, 1));
    commands_[0]->setCaption(txtGet(901));
    commands_[1]->setCaption(txtGet(901, 1));
    commands_[2]->setCaption(txtGet(901, 2));
    FillPictureList();
    delButt_->hide();
    const DatabaseHead& h = Eng().HeadData;
    int selected = picCombo_->count() > 0 ? 0 : -1;
    // Combo entries and head slots share their index, so the slot whose key matches is also the
    // entry to select.
    for (int i = 0; i < picCombo_->count(); ++i)
      if (Q(h.pictureKeys[static_cast<size_t>(i)]) == key) {
        selected = i;
        break;
      }
    picCombo_->setCurrentIndex(selected);
    // Called directly because a combo box signals only a changed index: filling it has already
    // made entry 0 current, so selecting 0 would draw nothing.
    ShowPicture();
  }
}

// Brings LastIndex, the scroll range and FirstRow in line with the head, then repaints. It has to
// run after any change to the icon count, since presses, keys and OK are checked against
// LastIndex.
void InputIcoForm::DrawIconGrid() {
  const DatabaseHead& h = Eng().HeadData;
  LastIndex = std::min<int32_t>(h.iconCount, kIconSlots) - 1;
  FirstRow = 0;
  const int32_t maximum = IconScrollMaximum(LastIndex);
  scroll_->setEnabled(maximum >= 0);
  if (maximum >= 0) {
    scroll_->setRange(0, maximum);
    // Read after setRange, which pulls a value beyond a shortened range back inside it.
    FirstRow = scroll_->value();
  }
  scroll_->setVisible(maximum >= 0 && !PictureMode());
  ShowIconSelection();
}

// Shows either the no-icon label or the enlarged preview, never both. An icon without a pixmap
// clears the preview, so the previous icon does not remain.
void InputIcoForm::ShowIconSelection() {
  grid_->update();
  noIconPic_->setVisible(SelIndex < 0);
  preview_->setVisible(SelIndex >= 0);
  if (SelIndex >= 0 && SelIndex <= LastIndex) {
    const QPixmap icon = ProgramIconList().pixmap(Q(Eng().HeadData.iconNames[static_cast<size_t>(SelIndex)]));
    preview_->setPixmap(icon.isNull() ? QPixmap() : icon.scaled(32, 32));
  }
}

void InputIcoForm::LoadLibraryIcons() {
  const QDir folder(GetProgramFolder() + QStringLiteral("icons/lib/"));
  const QStringList files = folder.entryList({QStringLiteral("*.gif")}, QDir::Files);
  if (files.isEmpty()) return;
  // Each picture becomes an icon as an added one does; one that cannot be read is left out.
  for (const QString& file : files) StoreIconPicture(folder.filePath(file).toStdString(), std::string());
  const DatabaseHead& h = Eng().HeadData;
  // Runs over the whole head again, as the count may have grown while the files were stored.
  for (int i = 0; i < std::min<int>(h.iconCount, kIconSlots); ++i) EnsureIconInList(h.iconNames[static_cast<size_t>(i)]);
  DrawIconGrid();
}

void InputIcoForm::FillPictureList() {
  const DatabaseHead& h = Eng().HeadData;
  // With signals on, clearing and filling would call ShowPicture for passing states. The refill
  // also loses the selection, so callers that need another entry than the first set it again.
  picCombo_->blockSignals(true);
  picCombo_->clear();
  for (int i = 0; i < std::min<int>(h.pictureCount, kPictureSlots); ++i)
    picCombo_->addItem(Q(h.pictureNames[static_cast<size_t>(i)]));
  picCombo_->blockSignals(false);
  // An empty library leaves nothing to rename, replace or delete.
  const bool any = picCombo_->count() > 0;
  commands_[0]->setEnabled(any);
  commands_[1]->setEnabled(any);
  // The last remaining picture cannot be deleted; DeletePictureClick holds to the same limit.
  commands_[2]->setEnabled(picCombo_->count() > 1);
}

void InputIcoForm::ShowPicture() {
  pictureView_->clear();
  const int i = picCombo_->currentIndex();
  const DatabaseHead& h = Eng().HeadData;
  commands_[2]->setEnabled(picCombo_->count() > 1);
  if (i < 0 || i >= h.pictureCount) return;
  QPixmap canvas(160, 100);
  canvas.fill(Qt::white);
  {
    // The inner block ends the painter before the pixmap is handed to the label.
    QPainter painter(&canvas);
    // The drawing call takes its arguments by address, so each needs a variable of its own.
    const int32_t id = h.pictureIds[static_cast<size_t>(i)], x = 0, y = 0, w = 160, hgt = 100;
    ffLoadEltoHDCStretch(&id, &painter, &x, &y, &w, &hgt);
  }
  pictureView_->setPixmap(canvas);
}

void InputIcoForm::GridPress(double cellX, double cellY) {
  const int32_t p = IconIndexAt(cellX, cellY, FirstRow, NoIconCell);
  SelIndex = IconPressSelection(p, SelIndex, LastIndex, NoIconCell);
  ShowIconSelection();
}

void InputIcoForm::GridDoubleClick(double cellX, double cellY) {
  const int32_t p = IconIndexAt(cellX, cellY, FirstRow, NoIconCell);
  // A double click behind the last icon does not close the dialog, though its first press may have
  // moved the selection to the no-icon cell.
  if (p <= LastIndex) OkClick();
}

void InputIcoForm::GridKey(int key) {
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    OkClick();
    return;
  }
  SelIndex = IconKeyMove(SelIndex, key, LastIndex, NoIconCell);
  ShowIconSelection();
}

void InputIcoForm::AddClick() {
  if (!netCheckNotNetworked()) return;
  const QString file = ShowOpenFileDialog(icon_picker_detail::PictureFilter(), QString(), false, QString());
  // The file dialog reports a cancel as the word "cancel"; an empty name is treated alike.
  if (file == QLatin1String("cancel") || file.isEmpty()) return;
  if (!PictureMode()) {
    AddLibraryIcon(file.toStdString(), std::string());
    DrawIconGrid();
    return;
  }
  AddLibraryPicture(file.toStdString(), std::string(), std::string());
  FillPictureList();
  // Moves to the last entry after the refill.
  picCombo_->setCurrentIndex(picCombo_->count() - 1);
  ShowPicture();
}

bool InputIcoForm::ConfirmDelete() {
  return ShowMessageBox(txtGet(2876), kMbYesNo + kMbQuestion) == platform::dialogs::kYes;
}

void InputIcoForm::DelIconClick() {
  if (!netCheckNotNetworked()) return;
  if (IsProtectedIcon(Eng(), SelIndex)) {
    ShowMessageBox(txtGet(1011, 2), kMbWarning);
    return;
  }
  // Objects may still name the icon: the user is asked before it goes.
  if (!ConfirmDelete()) return;
  Eng().neDeleteIcon(SelIndex);
  // An index beyond the shortened list returns to the first icon: with SelIndex 4 and 4 icons
  // left, 4 > 3 gives 0.
  if (SelIndex > std::min<int>(Eng().HeadData.iconCount, kIconSlots) - 1) SelIndex = 0;
  DrawIconGrid();
}

void InputIcoForm::RenameClick() {
  const int i = picCombo_->currentIndex();
  DatabaseHead& h = Eng().HeadData;
  if (i < 0 || i >= h.pictureCount) return;
  const std::string current = h.pictureNames[static_cast<size_t>(i)];
  const std::string name = AskText(txtGetBytes(499, 1), current);
  // An empty answer keeps the old name. Only the displayed name changes; the key that callers hold
  // stays the same.
  if (!name.empty()) h.pictureNames[static_cast<size_t>(i)] = name;
  FillPictureList();
  // The index was taken before the refill, which resets the combo box to its first entry.
  picCombo_->setCurrentIndex(i);
}

void InputIcoForm::ReplaceClick() {
  const int i = picCombo_->currentIndex();
  DatabaseHead& h = Eng().HeadData;
  if (i < 0 || i >= h.pictureCount) return;
  const QString file = ShowOpenFileDialog(icon_picker_detail::PictureFilter(), QString(), false, QString());
  if (file == QLatin1String("cancel") || file.isEmpty()) return;
  const QString bmp = PictureFileToBmp(file);
  // A file that gives no bitmap leaves the stored picture as it was.
  if (bmp.isEmpty()) return;
  // A local copy is passed on, so the head's slot keeps its id, and ShowPicture draws by that id.
  int32_t id = h.pictureIds[static_cast<size_t>(i)];
  Eng().neFileElementOp(2, bmp.toStdString(), id);
  ShowPicture();
}

void InputIcoForm::DeletePictureClick() {
  if (!netCheckNotNetworked()) return;
  const int i = picCombo_->currentIndex();
  DatabaseHead& h = Eng().HeadData;
  if (i < 0 || i >= h.pictureCount || h.pictureCount <= 1) return;
  if (!ConfirmDelete()) return;
  // The element goes first, while its slot still holds the id; the shift below overwrites it.
  Eng().DeleteStoreElement(h.pictureIds[static_cast<size_t>(i)]);
  // Ids, keys and names are parallel arrays and must move together. Deleting slot 1 of 4 copies 2
  // to 1 and 3 to 2, the count becomes 3, and the freed slot 3 is cleared.
  for (int k = i; k + 1 < h.pictureCount; ++k) {
    h.pictureIds[static_cast<size_t>(k)] = h.pictureIds[static_cast<size_t>(k) + 1];
    h.pictureKeys[static_cast<size_t>(k)] = h.pictureKeys[static_cast<size_t>(k) + 1];
    h.pictureNames[static_cast<size_t>(k)] = h.pictureNames[static_cast<size_t>(k) + 1];
  }
  --h.pictureCount;
  const auto last = static_cast<size_t>(h.pictureCount);
  h.pictureIds[last] = 0;
  h.pictureKeys[last].clear();
  h.pictureNames[last].clear();
  FillPictureList();
  picCombo_->setCurrentIndex(picCombo_->count() > 0 ? 0 : -1);
  ShowPicture();
}

// Index 0 steps back, 1 steps forward. Changing the combo index draws the picture through its
// signal; at either end, or in an empty library, it only beeps.
void InputIcoForm::MoveClick(int index) {
  const int j = picCombo_->currentIndex() + (index == 0 ? -1 : 1);
  if (j >= 0 && j < picCombo_->count())
    picCombo_->setCurrentIndex(j);
  else
    QApplication::beep();
}

// Leaves the result in the form's tag before Finish, as that is where RunIconPicker looks for it.
void InputIcoForm::OkClick() {
  const DatabaseHead& h = Eng().HeadData;
  if (!PictureMode()) {
    // What is framed is what OK gives: the no-icon cell gives the empty key.
    if (SelIndex < 0 || SelIndex > LastIndex)
      SetTag(this, QString());
    else
      SetTag(this, Q(h.iconNames[static_cast<size_t>(SelIndex)]));
  } else {
    const int i = picCombo_->currentIndex();
    // An empty library returns the caller's key.
    if (i >= 0 && i < h.pictureCount) SetTag(this, Q(h.pictureKeys[static_cast<size_t>(i)]));
  }
  Finish(true);
}

// Returns the chosen key, or the caller's own key after a cancel. In icon mode an empty result
// means the no-icon cell was chosen.
std::string RunIconPicker(const std::string& key, int16_t noIconFlag, bool pictures) {
  // The guarded pointer turns null if the dialog is destroyed while it runs, in which case the
  // caller's key is returned.
  QPointer<InputIcoForm> dialog = new InputIcoForm(CHosts().mainWindow ? CHosts().mainWindow() : nullptr);
  SetTag(dialog.data(), Q(key));
  // Key, flag and mode must all be in place before the dialog is started, because Init reads them.
  dialog->NoIconAllowed = noIconFlag;
  dialog->SetPictureMode(pictures);
  ActTextTrigger(dialog.data(), QString());
  if (dialog.isNull()) return key;
  std::string chosen = key;
  // The tag is read before the dialog that owns it is deleted.
  if (!dialog->Cancelled()) chosen = B(TagOf(dialog.data()));
  delete dialog.data();
  return chosen;
}

}  // namespace qen

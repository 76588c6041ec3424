/*
 * Runs a pick dialog with three interchangeable views, a list, a grid of check rows and a text
 * box, which share one rectangle above the buttons. Init selects the view from the mode text,
 * ArrangeControls places everything, and OkClick gathers the answer into Tag before finishing. For
 * the grid, rows_ holds the real data and the grid mirrors it position by position. Double clicks
 * and Enter in the list arrive through eventFilter and lead to OkClick, or to the target field
 * menu in field matching. ListPicker hands out one shared form, so its contents last from one use
 * to the next.
 */
#include "app/commands/list_picker.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScopedValueRollback>

#include <algorithm>

#include "app/commands/commands_hosts.h"
#include "app/core/fonts.h"
#include "app/core/language_texts.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/menus.h"
#include "platform/ui/record_grid.h"
#include "platform/ui/timer.h"
#include "platform/ui/tree_view.h"
#include "platform/ui/units.h"

namespace qen {

namespace list_picker_detail {

// Created by ListPicker on first use and cleared by the form's destructor, so it does not dangle
// after the form is deleted.
SelectFieldForm* shared = nullptr;

int Max0(int v) { return v < 0 ? 0 : v; }

}  // namespace list_picker_detail

// Pure arithmetic in twips, without touching a control. For 4650 by 5115 with no label and the
// list at 120, the list is 4430 wide and 4440 high, Cancel stands at 3455, 4660 and OK at 2260,
// 4660.
ListPickerLayout ArrangeListPicker(int width, int height, int labelHeight, int listTop) {
  using list_picker_detail::Max0;
  constexpr int kButtonWidth = 1095, kButtonHeight = 375;
  ListPickerLayout l;
  const int labelWidth = Max0(width - 120 - 100);
  l.label = QRect(120, 120, labelWidth, 615);
  // The 300 covers the gaps around list and buttons: without a label 120 above the list, 100
  // between list and buttons and 80 below them. A window too low for all this gets a list of
  // height 0, not a negative one.
  const int listHeight = Max0(height - labelHeight - kButtonHeight - 300);
  l.list = QRect(120, listTop, labelWidth, listHeight);
  // x() + width() is the true right edge; QRect::right() would be one less.
  l.cancel = QRect(l.list.x() + l.list.width() - kButtonWidth, l.list.y() + listHeight + 100, kButtonWidth, kButtonHeight);
  l.ok = QRect(l.cancel.x() - kButtonWidth - 100, l.cancel.y(), kButtonWidth, kButtonHeight);
  l.sort = QRect(120, l.cancel.y(), 2415, 255);
  return l;
}

SelectFieldForm::SelectFieldForm(QWidget* parent) : ProtocolDialog(parent) {
  setObjectName(QStringLiteral("SelectFieldForm"));
  resize(ui::twipsToPixelsX(4650), ui::twipsToPixelsY(5115));
  Label1 = new ui::Label(QString(), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setWordWrap(true);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lv1 = new ui::ListView(this);
  lv1->setObjectName(QStringLiteral("lv1"));
  lv1->setHeaderHidden(true);
  lv1->setRootIsDecorated(false);
  // Both filters are needed: Qt delivers the list's mouse events to its viewport but its key
  // events to the list itself.
  lv1->viewport()->installEventFilter(this);
  lv1->installEventFilter(this);
  ListGrid = new ui::RecordGrid(this);
  ListGrid->setObjectName(QStringLiteral("ListGrid"));
  ListGrid->hide();
  ListText = new QPlainTextEdit(this);
  ListText->setObjectName(QStringLiteral("ListText"));
  ListText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  ListText->hide();
  SortCheck = new ui::CheckBox(txtGet(179, 3), this);
  SortCheck->setObjectName(QStringLiteral("SortCheck"));
  OkButt = new ui::CommandButton(txtGet(3), this);
  OkButt->setObjectName(QStringLiteral("OkButt"));
  CancelButt = new ui::CommandButton(txtGet(4), this);
  CancelButt->setObjectName(QStringLiteral("CancelButt"));
  // An auto-default button can take Enter pressed elsewhere in a Qt dialog; Enter in the list is
  // eventFilter's business.
  OkButt->setAutoDefault(false);
  CancelButt->setAutoDefault(false);
  DblClickTimer = new ui::Timer(this);
  DblClickTimer->setObjectName(QStringLiteral("DblClickTimer"));
  // The timer rests at interval 0; lv1_DblClick sets it going and DblClickTimer_Timer puts it
  // back.
  DblClickTimer->setInterval(0);
  OkButt->onClick = [this] { OkClick(); };
  CancelButt->onClick = [this] { CancelClick(); };
  SortCheck->onClick = [this] { SortCheck_Click(); };
  DblClickTimer->onTimer = [this] { DblClickTimer_Timer(); };
  // Enter (13) and space (32) both toggle the current row; ToggleCheck ignores a position outside
  // the rows.
  connect(ListGrid, &ui::RecordGrid::keyDown, this, [this](int key, int) {
    if (key == 13 || key == 32) ToggleCheck(ListGrid->currentRow());
  });
  connect(ListGrid, &ui::RecordGrid::cellChanged, this, [this](int position, int column) {
    if (column != 0 || position < 0 || position >= static_cast<int>(rows_.size())) return;
    // OkClick reads rows_ and not the grid, so a box ticked in the grid has to be copied back here
    // or it would be lost.
    rows_[static_cast<size_t>(position)].check = ListGrid->cell(position, 0).toBool() ? 1 : 0;
  });
  mnuF = new ui::Menu(QString(), this);
  mnuF2 = new ui::MenuArray(mnuF, txtGet(1502, 1));
  mnuF2->onClick = [this](int item) { ChooseTargetField(item); };
  lv1->onItemClick = [this](const QString& key) {
    if (FieldMatching()) FieldMatchItemClick(key);
  };
  if (CHosts().iconList) lv1->setImageList(CHosts().iconList());
  ApplyCharset(lv1);
  // Comes last because it reaches for every view, button and label made above.
  ArrangeControls();
}

SelectFieldForm::~SelectFieldForm() {
  // Another instance may be destroyed while the shared one lives on, hence the comparison.
  if (list_picker_detail::shared == this) list_picker_detail::shared = nullptr;
}

void SelectFieldForm::Init() {
  const QString mode = Mode();
  // The form is reused, so the list view is restored first and the mode then changes only what
  // differs. A mode not named below keeps the plain list.
  ListText->hide();
  lv1->show();
  SortCheck->show();
  ListGrid->hide();
  if (mode == QLatin1String("text")) {
    ListText->show();
    lv1->hide();
    SortCheck->hide();
  } else if (mode == QLatin1String("checks")) {
    lv1->hide();
    ListGrid->show();
  } else if (mode == QLatin1String("formtoform")) {
    InitFieldMatching();
  }
  // The list starts at 720, below the label, or moves up to 120 when there is no label text.
  // ArrangeControls uses the same two values, so change both together.
  const int top = Label1->Caption().isEmpty() ? 120 : 720;
  const QRect list = TwipsGeometry(lv1);
  SetTwipsGeometry(lv1, list.x(), top, list.width(), list.height());
  SetCancelMark(QStringLiteral("0"));
  ArrangeControls();
}

void SelectFieldForm::ArrangeControls() {
  if (isMinimized()) return;
  const QSize client = ClientTwips(this);
  // isHidden is true only for a control hidden itself, so it also works before the dialog is on
  // screen, when isVisible is false for every child. An empty caption gives its room to the list.
  const int labelHeight = (!Label1->isHidden() && !Label1->Caption().isEmpty()) ? TwipsGeometry(Label1).height() : 0;
  const int top = Label1->Caption().isEmpty() ? 120 : 720;
  const ListPickerLayout l = ArrangeListPicker(client.width(), client.height(), labelHeight, top);
  SetTwipsGeometry(Label1, l.label.x(), l.label.y(), l.label.width(), l.label.height());
  // The hidden views are placed too, so that Init can switch to one that already fits.
  for (QWidget* w : {static_cast<QWidget*>(lv1), static_cast<QWidget*>(ListGrid), static_cast<QWidget*>(ListText)})
    SetTwipsGeometry(w, l.list.x(), l.list.y(), l.list.width(), l.list.height());
  SetTwipsGeometry(CancelButt, l.cancel.x(), l.cancel.y(), l.cancel.width(), l.cancel.height());
  SetTwipsGeometry(OkButt, l.ok.x(), l.ok.y(), l.ok.width(), l.ok.height());
  SetTwipsGeometry(SortCheck, l.sort.x(), l.sort.y(), l.sort.width(), l.sort.height());
  // Pixels here, not twips: the column follows the viewport and stays 4 pixels narrower. Before
  // the list has columns there is nothing to set.
  if (lv1->columnCount() > 0) lv1->setColumnWidth(0, lv1->viewport()->width() - 4);
}

void SelectFieldForm::resizeEvent(QResizeEvent* event) {
  ProtocolDialog::resizeEvent(event);
  ArrangeControls();
}

void SelectFieldForm::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    // Both are offered the focus because either may be the view in use.
    SafeSetFocus(lv1);
    SafeSetFocus(ListGrid);
    ArrangeControls();
  }
  ProtocolDialog::changeEvent(event);
}

void SelectFieldForm::SetCheckRows(std::vector<CheckRow> rows) {
  // Replaces the former rows together with their ticks, then rebuilds the grid so that position i
  // again shows rows_[i].
  rows_ = std::move(rows);
  FillGrid();
}

std::vector<SelectFieldForm::CheckRow> SelectFieldForm::CheckRows() const { return rows_; }

void SelectFieldForm::FillGrid() {
  ListGrid->setRedraw(false);
  ListGrid->removeAllRows();
  // The columns are made on the first fill only; later fills find them in place and replace just
  // the rows. Key and index travel along in hidden columns.
  if (ListGrid->columnCount() == 0) {
    ListGrid->addColumn(QStringLiteral("chec"));
    ListGrid->addColumn(QStringLiteral("text"));
    ListGrid->addColumn(QStringLiteral("key"));
    ListGrid->addColumn(QStringLiteral("index"));
    ListGrid->setColumnCheckBox(0, true);
    ListGrid->setColumnWidthTwips(0, 300);
    ListGrid->setColumnWidthTwips(1, 3600);
    ListGrid->setColumnHidden(2, true);
    ListGrid->setColumnHidden(3, true);
    ListGrid->setHeadingRows(0);
  }
  for (const CheckRow& row : rows_) {
    const int at = ListGrid->addRow(row.index + 1);
    ListGrid->setCell(at, 0, row.check == 1);
    ListGrid->setCell(at, 1, row.text);
    ListGrid->setCell(at, 2, row.key);
    ListGrid->setCell(at, 3, row.index);
    ListGrid->setRowFilled(at, true);
  }
  ListGrid->setRedraw(true);
}

void SelectFieldForm::ToggleCheck(int position) {
  if (position < 0 || position >= static_cast<int>(rows_.size())) return;
  CheckRow& row = rows_[static_cast<size_t>(position)];
  // Relies on check being 0 or 1: any other value would not flip to one of these, and OkClick
  // takes only 1 as ticked.
  row.check = 1 - row.check;
  ListGrid->setCell(position, 0, row.check == 1);
}

void SelectFieldForm::OkClick() {
  const QString mode = Mode();
  if (mode == QLatin1String("formtoform")) {
    // A refused match leaves the dialog open, with neither the mark nor the result written.
    if (!FieldMatchOk()) return;
  } else if (mode == QLatin1String("checks")) {
    // Keys of the ticked rows are joined by CR LF in their present order, so sorting changes the
    // order of the answer. Ticked rows a and c give "a", CR LF, "c"; no tick gives an empty Tag.
    Tag.clear();
    for (const CheckRow& row : rows_) {
      if (row.check != 1) continue;
      if (!Tag.isEmpty()) Tag += QStringLiteral("\r\n");
      Tag += row.key;
    }
  } else if (mode != QLatin1String("text")) {
    if (lv1->selectionMode() == QAbstractItemView::SingleSelection) {
      const QTreeWidgetItem* item = lv1->currentItem();
      // An item can be current without being selected. With nothing selected Tag keeps its former
      // value, unlike the multiple selection below, which clears it first.
      if (item != nullptr && item->isSelected()) Tag = item->data(0, Qt::UserRole).toString();
    } else {
      Tag.clear();
      for (int i = 0; i < lv1->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = lv1->topLevelItem(i);
        if (!item->isSelected()) continue;
        if (!Tag.isEmpty()) Tag += QStringLiteral("\r\n");
        Tag += item->data(0, Qt::UserRole).toString();
      }
    }
  }
  SetCancelMark(QStringLiteral("0"));
  Finish(true);
}

void SelectFieldForm::CancelClick() { ProtocolDialog::CancelClick(); }

void SelectFieldForm::SortCheck_Click() {
  const bool byText = SortCheck->Value() == 1;
  if (!lv1->isHidden()) {
    lv1->setSortingEnabled(true);
    lv1->sortByColumn(byText ? 0 : 1, Qt::AscendingOrder);
  } else if (!ListGrid->isHidden()) {
    // Sorts the data and not the grid, so ticks move with their rows. Unticking the box goes back
    // to index order, and the stable sort leaves rows with equal texts in the order they had.
    std::stable_sort(rows_.begin(), rows_.end(), [byText](const CheckRow& a, const CheckRow& b) {
      return byText ? QString::localeAwareCompare(a.text, b.text) < 0 : a.index < b.index;
    });
    // Needed after each sort, since toggling and cell changes find a row by its grid position.
    FillGrid();
  }
}

void SelectFieldForm::lv1_DblClick(const QPoint& at) {
  // A double click on the empty area below the items chooses nothing.
  if (lv1->itemAt(at) == nullptr) return;
  if (FieldMatching()) {
    ShowTargetFieldMenu();
    return;
  }
  // Counts two ticks of 50 ms: the first takes 2 to 1, the second reaches 0 and calls OkClick. The
  // dialog thus finishes about 100 ms later, outside the double-click event.
  SetTag(DblClickTimer, QStringLiteral("2"));
  DblClickTimer->setInterval(50);
}

void SelectFieldForm::DblClickTimer_Timer() {
  const int left = TagOf(DblClickTimer).toInt() - 1;
  SetTag(DblClickTimer, QString::number(left));
  // An empty or unreadable count reads as 0 and becomes -1, which also ends the countdown. The
  // interval goes to 0 before OkClick, so no further tick is due while that runs.
  if (left <= 0) {
    DblClickTimer->setInterval(0);
    OkClick();
  }
}

bool SelectFieldForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lv1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    lv1_DblClick(static_cast<QMouseEvent*>(event)->position().toPoint());
    // Returning true keeps the event from the list, so its own double-click handling does not run
    // as well.
    return true;
  }
  if (watched == lv1 && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (FieldMatching()) ShowTargetFieldMenu();
      else OkClick();
      return true;
    }
  }
  if (watched == lv1->viewport() && event->type() == QEvent::MouseButtonRelease && FieldMatching()) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // The menu opens on release of the right button, and only over an item.
    if (mouse->button() == Qt::RightButton && lv1->itemAt(mouse->position().toPoint()) != nullptr) {
      ShowTargetFieldMenu();
      return true;
    }
  }
  return ProtocolDialog::eventFilter(watched, event);
}

SelectFieldForm& ListPicker() {
  // Made without a parent, so no other widget deletes it. Init resets the view and the cancel mark
  // but does not itself write Tag or the check rows; callers set these for each use.
  if (list_picker_detail::shared == nullptr) list_picker_detail::shared = new SelectFieldForm;
  return *list_picker_detail::shared;
}

// ListPickerCancel and SetListPickerCancel keep their mark with the pick lists (pick_lists.cpp).

}  // namespace qen

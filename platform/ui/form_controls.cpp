/*
 * Wraps Qt's form widgets so that each reports through plain function members instead of signals.
 * The constructors connect a Qt signal to a lambda that tests the member when the signal arrives,
 * so a handler may be set later or left empty. Methods that add entries block signals while they
 * put the selection back, so filling a list does not look like a choice. Two controls also paint
 * themselves: the flat check box draws over the style's box, and the command button shrinks a
 * caption that is too wide.
 */
#include "platform/ui/form_controls.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

#include "platform/ui/edges.h"
#include "platform/ui/mouse.h"

namespace qen::ui {

// ---- TextBox

TextBox::TextBox(QWidget* parent) : QLineEdit(parent) {
  connect(this, &QLineEdit::textChanged, this, [this] {
    if (onChange) onChange();
  });
}

// selectionStart() is -1 when nothing is selected, so the cursor position stands in for it.
int TextBox::SelStart() const { return hasSelectedText() ? selectionStart() : cursorPosition(); }
void TextBox::setSelStart(int pos) { setCursorPosition(pos); }
// Extends from the current start, so setSelStart comes first; it also drops any earlier selection.
// With the cursor at 3, a length of 4 selects characters 3 to 6. Zero or less collapses to the
// start, since QLineEdit would take a negative length as a selection to the left.
void TextBox::setSelLength(int length) {
  const int start = SelStart();
  if (length <= 0) {
    setCursorPosition(start);
  } else {
    setSelection(start, length);
  }
}

// ---- ComboBox

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent) {
  connect(this, &QComboBox::currentIndexChanged, this, [this] {
    if (onClick) onClick();
  });
}

void ComboBox::AddItem(const QString& text, int32_t itemData) {
  const int before = currentIndex();
  // QComboBox selects the first entry added to an empty list. With signals blocked, that step and
  // the return to -1 stay hidden from onClick. The earlier blocking state is restored afterwards,
  // so a caller's own block stays in force.
  const bool blocked = blockSignals(true);
  addItem(text, QVariant(itemData));
  setCurrentIndex(before);
  blockSignals(blocked);
}

void ComboBox::Clear() { clear(); }
void ComboBox::InsertItem(int index, const QString& text, int32_t itemData) {
  const int before = currentIndex();
  const bool blocked = blockSignals(true);
  insertItem(index, text, QVariant(itemData));
  // An entry inserted at or before the selected one pushes it down. With entry 2 selected,
  // inserting at 1 makes the selection 3, while inserting at 3 leaves it at 2.
  setCurrentIndex(before < 0 ? -1 : (index <= before ? before + 1 : before));
  blockSignals(blocked);
}

int32_t ComboBox::ItemData(int index) const { return itemData(index).toInt(); }
// The method here hides the base class's one of the same name, so the call has to be qualified.
void ComboBox::setItemData(int index, int32_t value) { QComboBox::setItemData(index, QVariant(value)); }

// ---- ListBox

ListBox::ListBox(QWidget* parent) : QListWidget(parent) {
  connect(this, &QListWidget::currentRowChanged, this, [this] {
    if (onClick) onClick();
  });
}

void ListBox::AddItem(const QString& text, int32_t itemData) {
  auto* item = new QListWidgetItem(text);
  item->setData(Qt::UserRole, QVariant(itemData));
  const bool blocked = blockSignals(true);
  const int before = currentRow();
  addItem(item);
  // NoUpdate moves only the current row and leaves the selected entries as they are.
  setCurrentRow(before, QItemSelectionModel::NoUpdate);
  blockSignals(blocked);
}

void ListBox::Clear() { clear(); }
void ListBox::setListIndex(int index) { setCurrentRow(index); }
int32_t ListBox::ItemData(int index) const {
  // item() gives null for a row out of range, which reads as 0 here, as empty text in List and as
  // false in Selected.
  const QListWidgetItem* it = item(index);
  return it ? it->data(Qt::UserRole).toInt() : 0;
}
QString ListBox::List(int index) const {
  const QListWidgetItem* it = item(index);
  return it ? it->text() : QString();
}
bool ListBox::Selected(int index) const {
  const QListWidgetItem* it = item(index);
  return it && it->isSelected();
}
void ListBox::setSelected(int index, bool on) {
  if (QListWidgetItem* it = item(index)) it->setSelected(on);
}

void ListBox::setAppearance(int appearance) {
  appearance_ = appearance == 0 ? 0 : 1;
  if (appearance_ == 0) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
  } else {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  }
}

// ---- CheckBox, OptionButton

CheckBox::CheckBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent) {
  connect(this, &QCheckBox::stateChanged, this, [this] {
    if (onClick) onClick();
  });
}

int CheckBox::Value() const {
  switch (checkState()) {
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    default: return 0;
  }
}

void CheckBox::setValue(int value) {
  // Tristate stays on after this, so the user can then reach the grey state by clicking. Values
  // other than 1 and 2 uncheck the box.
  if (value == 2) setTristate(true);
  setCheckState(value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}

void CheckBox::setAppearance(int appearance) {
  appearance_ = appearance == 0 ? 0 : 1;
  update();
}

void CheckBox::paintEvent(QPaintEvent* event) {
  // The base class still draws the caption and the focus mark; only the indicator is replaced
  // below.
  QCheckBox::paintEvent(event);
  if (appearance_ != 0) return;
  // Flat: the style's box is painted over by a plain one in the same place.
  QStyleOptionButton option;
  initStyleOption(&option);
  const QRect box = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
  if (box.width() < 4 || box.height() < 4) return;
  QPainter painter(this);
  const QPalette& pal = palette();
  const bool enabled = isEnabled();
  painter.fillRect(box, checkState() == Qt::PartiallyChecked ? pal.color(QPalette::Button)
                                                             : pal.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Base));
  drawFlatBox(painter, box, pal);
  if (checkState() == Qt::Unchecked) return;
  // For a 13 by 13 box at the origin this is 3 to 9 both ways, so the tick runs from (3, 6) down
  // to (5, 9) and up to (9, 3).
  const QRect in = box.adjusted(3, 3, -3, -3);
  QPen pen(pal.color(enabled && checkState() == Qt::Checked ? QPalette::Active : QPalette::Disabled, QPalette::Text));
  pen.setWidth(2);
  painter.setPen(pen);
  painter.setRenderHint(QPainter::Antialiasing, false);
  const QPoint low(in.left() + in.width() * 2 / 5, in.bottom());
  painter.drawLine(QPoint(in.left(), in.top() + in.height() / 2), low);
  painter.drawLine(low, in.topRight());
}

OptionButton::OptionButton(const QString& caption, QWidget* parent) : QRadioButton(caption, parent) {
  connect(this, &QRadioButton::toggled, this, [this](bool on) {
    // The button that loses the choice is toggled too, with on false, and stays silent.
    if (on && onClick) onClick();
  });
}

// ---- Label, CommandButton

Label::Label(const QString& caption, QWidget* parent) : QLabel(caption, parent) {}

void Label::mousePressEvent(QMouseEvent* event) {
  pressed_ = true;
  const MouseArgs a = mouseArgs(*event);
  if (onMouseDown) onMouseDown(a.button, a.shift, a.x, a.y);
}

void Label::mouseReleaseEvent(QMouseEvent* event) {
  const MouseArgs a = mouseArgs(*event);
  if (onMouseUp) onMouseUp(a.button, a.shift, a.x, a.y);
  // A click needs a press on this label and a release inside it. A double click arrives as press,
  // release, double click, release; the double click does not set pressed_, so the last release
  // runs onMouseUp but not onClick again.
  const bool click = pressed_ && rect().contains(event->position().toPoint());
  pressed_ = false;
  if (click && onClick) onClick();
}

void Label::mouseDoubleClickEvent(QMouseEvent*) {
  if (onDblClick) onDblClick();
}

CommandButton::CommandButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
  connect(this, &QPushButton::clicked, this, [this] {
    if (onClick) onClick();
  });
}

void CommandButton::setValue(bool on) {
  if (on) click();
}

double FittingPointSize(const QFont& font, const QString& caption, int room) {
  QString shown = caption;
  shown.remove(QLatin1Char('&'));  // mnemonic marks take no room
  QFont f = font;
  double size = f.pointSizeF();
  if (size <= 0) return size;  // a pixel-sized font is left as it is
  // Steps down by half a point until the caption fits, stopping at 6 even if it is still too wide:
  // 6.25 goes to 6, not 5.75. A font already at 6 or below comes back unchanged.
  while (size > 6.0 && QFontMetrics(f).horizontalAdvance(shown) > room) {
    size = std::max(6.0, size - 0.5);
    f.setPointSizeF(size);
  }
  return size;
}

void CommandButton::paintEvent(QPaintEvent* event) {
  QStyleOptionButton option;
  initStyleOption(&option);
  const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
  // Takes off one margin in all, half on each side: contents of 80 pixels with a margin of 6 leave
  // 74.
  const int room = contents.width() - 2 * style()->pixelMetric(QStyle::PM_ButtonMargin, &option, this) / 2;
  const double size = FittingPointSize(font(), text(), room);
  // The exact comparison works because FittingPointSize returns the font's own size untouched when
  // no step was needed, including the -1 of a pixel-sized font.
  if (text().isEmpty() || size == font().pointSizeF()) {
    QPushButton::paintEvent(event);
    return;
  }
  QFont smaller = font();
  smaller.setPointSizeF(size);
  QStylePainter painter(this);
  painter.setFont(smaller);
  // The option carries its own metrics, so they are changed along with the painter's font to keep
  // measuring and drawing in the same size.
  option.fontMetrics = QFontMetrics(smaller);
  painter.drawControl(QStyle::CE_PushButton, option);
}

}  // namespace qen::ui

/*
 * Wraps Qt widgets so that their events arrive in plain callbacks such as onClick and onChange,
 * each of which may be left unset. The constructors connect Qt signals to those callbacks, and
 * mouse handlers pass on arguments prepared by mouseArgs. Because Qt also signals changes made by
 * code, some methods block signals or raise quiet_ around their work, saving and restoring the
 * earlier state so that calls can nest. The tree and list views keep a map from key to item beside
 * Qt's own items, and both must change together or the map would hold dangling pointers.
 */
#include "platform/ui/controls.h"

#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTextCursor>
#include <QUrl>

#include "platform/ui/colour.h"
#include "platform/ui/image_list.h"
#include "platform/ui/mouse.h"
#include "platform/ui/units.h"

namespace qen::ui {

// ---- Timer

Timer::Timer(QObject* parent) : QObject(parent) {
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (onTimer) onTimer();
  });
}

void Timer::setInterval(int ms) {
  // A negative interval becomes 0, and apply treats 0 as stopped. QTimer itself would take 0 as
  // firing on every pass of the event loop.
  interval_ = ms < 0 ? 0 : ms;
  apply();
}

void Timer::setEnabled(bool on) {
  enabled_ = on;
  apply();
}

void Timer::apply() {
  if (enabled_ && interval_ > 0) {
    // Starting a running QTimer restarts it, so setting the interval or enabling again begins a
    // full new period.
    timer_.start(interval_);
  } else {
    timer_.stop();
  }
}

// ---- TextBox

TextBox::TextBox(QWidget* parent) : QLineEdit(parent) {
  connect(this, &QLineEdit::textChanged, this, [this] {
    if (onChange) onChange();
  });
}

// While text is selected the cursor may stand at the end of the selection, so its start is asked
// for instead.
int TextBox::SelStart() const { return hasSelectedText() ? selectionStart() : cursorPosition(); }
void TextBox::setSelStart(int pos) { setCursorPosition(pos); }
void TextBox::setSelLength(int length) {
  // Read before the selection changes, since setSelection moves the cursor. A length of 0 or less
  // drops the selection and leaves the cursor at its start.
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
  // QComboBox makes the first item added to an empty box current. Blocking signals and restoring
  // the old index, -1 in that case, keeps filling the box from running onClick or choosing an
  // entry.
  const bool blocked = blockSignals(true);
  addItem(text, QVariant(itemData));
  setCurrentIndex(before);
  blockSignals(blocked);
}

void ComboBox::Clear() { clear(); }
// An index without an item yields an invalid QVariant, which reads as 0.
int32_t ComboBox::ItemData(int index) const { return itemData(index).toInt(); }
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
  // NoUpdate restores the current row without touching which items are selected.
  setCurrentRow(before, QItemSelectionModel::NoUpdate);
  blockSignals(blocked);
}

void ListBox::Clear() { clear(); }
// Signals are not blocked here, so a change of row made by code runs onClick as a user's choice
// does.
void ListBox::setListIndex(int index) { setCurrentRow(index); }
int32_t ListBox::ItemData(int index) const {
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
  // The third state has to be allowed for 2. The box stays tristate afterwards, so later user
  // clicks can reach that state too.
  if (value == 2) setTristate(true);
  setCheckState(value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}

OptionButton::OptionButton(const QString& caption, QWidget* parent) : QRadioButton(caption, parent) {
  // Switching within a group toggles two buttons, one off and one on. Only the one going on
  // reports, so a switch gives one onClick.
  connect(this, &QRadioButton::toggled, this, [this](bool on) {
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
  // A click needs a press on this label and a release inside it. In a double click the second
  // press arrives as mouseDoubleClickEvent, which leaves pressed_ false, so the release after it
  // does not run onClick again.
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
  // Setting true acts as pressing the button: click() emits clicked and so runs onClick, unless
  // the button is disabled. Setting false does nothing.
  if (on) click();
}

// ---- TreeView

TreeView::TreeView(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    // Reports moves made with the keyboard. During a mouse press pointerActing_ holds this back,
    // because itemClicked below reports the same node on release and onNodeClick would run twice.
    if (!quiet_ && !pointerActing_ && item && onNodeClick) onNodeClick(KeyOf(item));
  });
  connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
    if (item && onNodeClick) onNodeClick(KeyOf(item));
  });
  connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
    if (onExpand) onExpand(KeyOf(item));
  });
}

bool TreeView::AddNode(const QString& parentKey, const QString& key, const QString& text, const QString& imageKey) {
  // A key can be used once in the whole tree, and a named parent must already be there; otherwise
  // nothing is added and the result is false. An empty parentKey makes a top-level node.
  if (nodes_.contains(key)) return false;
  QTreeWidgetItem* parent = nullptr;
  if (!parentKey.isEmpty()) {
    parent = nodes_.value(parentKey);
    if (!parent) return false;
  }
  auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
  item->setText(0, text);
  item->setData(0, Qt::UserRole, key);
  // The icon is fetched once, here, so images_ has to be set before nodes are added for them to
  // show one.
  if (images_ && !imageKey.isEmpty()) item->setIcon(0, QIcon(images_->pixmap(imageKey)));
  nodes_.insert(key, item);
  return true;
}

void TreeView::RemoveNode(const QString& key) {
  QTreeWidgetItem* item = nodes_.value(key);
  if (!item) return;
  // Forget the keys of the whole branch before it goes.
  QList<QTreeWidgetItem*> stack{item};
  // Deleting an item deletes its children too, so their keys must be read while the items still
  // exist. The loop visits the branch with its own stack and also clears the drop highlight if it
  // lies inside.
  while (!stack.isEmpty()) {
    QTreeWidgetItem* it = stack.takeLast();
    nodes_.remove(KeyOf(it));
    if (KeyOf(it) == dropHighlight_) dropHighlight_.clear();
    for (int i = 0; i < it->childCount(); ++i) stack.append(it->child(i));
  }
  const bool saved = quiet_;
  // Deleting the current item makes Qt choose another one; quiet_ keeps that move from reaching
  // onNodeClick.
  quiet_ = true;
  delete item;
  quiet_ = saved;
}

void TreeView::ClearNodes() {
  const bool saved = quiet_;
  quiet_ = true;
  clear();
  quiet_ = saved;
  nodes_.clear();
  dropHighlight_.clear();
}

QString TreeView::KeyOf(const QTreeWidgetItem* item) const {
  return item ? item->data(0, Qt::UserRole).toString() : QString();
}

QString TreeView::SelectedKey() const { return KeyOf(currentItem()); }

void TreeView::setSelectedKey(const QString& key) {
  const bool saved = quiet_;
  quiet_ = true;
  // An unknown key gives a null item, which leaves the tree without a current one. With quiet_
  // set, selecting from code does not run onNodeClick.
  setCurrentItem(nodes_.value(key));
  quiet_ = saved;
}

void TreeView::setDropHighlightKey(const QString& key) {
  if (QTreeWidgetItem* old = nodes_.value(dropHighlight_)) {
    // Empty variants take the item's own colours away, so it is drawn in the view's normal ones
    // again.
    old->setData(0, Qt::BackgroundRole, QVariant());
    old->setData(0, Qt::ForegroundRole, QVariant());
  }
  // An unknown key is stored as an empty one, so passing it simply removes the highlight.
  dropHighlight_ = nodes_.contains(key) ? key : QString();
  if (QTreeWidgetItem* now = nodes_.value(dropHighlight_)) {
    now->setData(0, Qt::BackgroundRole, palette().color(QPalette::Highlight));
    now->setData(0, Qt::ForegroundRole, palette().color(QPalette::HighlightedText));
  }
}

QString TreeView::HitTest(double x, double y) const {
  // The position comes in twips and itemAt wants pixels. Where there is no item, KeyOf turns the
  // null into an empty string.
  return KeyOf(itemAt(twipsToPixelsX(x), twipsToPixelsY(y)));
}

void TreeView::mousePressEvent(QMouseEvent* event) {
  const MouseArgs a = mouseArgs(*event);
  // Called before the base handler, so onMouseDown still sees the previous selection through
  // SelectedKey.
  if (onMouseDown) onMouseDown(a.button, a.shift, a.x, a.y);
  pointerActing_ = true;
  QTreeWidget::mousePressEvent(event);
  pointerActing_ = false;
}

void TreeView::mouseReleaseEvent(QMouseEvent* event) {
  // The base handler goes first here and emits itemClicked, so onNodeClick runs before onMouseUp.
  QTreeWidget::mouseReleaseEvent(event);
  const MouseArgs a = mouseArgs(*event);
  if (onMouseUp) onMouseUp(a.button, a.shift, a.x, a.y);
}

void TreeView::focusInEvent(QFocusEvent* event) {
  const bool saved = quiet_;
  // On gaining focus without a current item, Qt makes one current by itself; quiet_ keeps that
  // from counting as a node click.
  quiet_ = true;
  QTreeWidget::focusInEvent(event);
  quiet_ = saved;
}

// ---- ListView

ListView::ListView(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setColumnCount(0);
  connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (!quiet_ && item && onItemClick) onItemClick(item->data(0, Qt::UserRole).toString());
  });
}

void ListView::AddColumn(const QString& caption, double widthTwips) {
  const int n = columnCount();
  setColumnCount(n + 1);
  QTreeWidgetItem* header = headerItem();
  header->setText(n, caption);
  setColumnWidth(n, twipsToPixelsX(widthTwips));
}

bool ListView::AddItem(const QString& key, const QString& text, const QString& imageKey) {
  if (items_.contains(key)) return false;
  // Without a column the text would have no place to show. This fallback then takes position 0 and
  // a later AddColumn gets 1, so columns with captions have to be added before the first item.
  if (columnCount() == 0) setColumnCount(1);
  auto* item = new QTreeWidgetItem(this);
  item->setText(0, text);
  item->setData(0, Qt::UserRole, key);
  if (images_ && !imageKey.isEmpty()) item->setIcon(0, QIcon(images_->pixmap(imageKey)));
  items_.insert(key, item);
  return true;
}

void ListView::SetSubItem(const QString& key, int column, const QString& text) {
  // Column 0 is the text given to AddItem, so sub-items start at 1. An unknown key is ignored.
  if (QTreeWidgetItem* item = items_.value(key)) item->setText(column, text);
}

QString ListView::SubItem(const QString& key, int column) const {
  const QTreeWidgetItem* item = items_.value(key);
  return item ? item->text(column) : QString();
}

void ListView::RemoveItem(const QString& key) {
  const bool saved = quiet_;
  quiet_ = true;
  // take removes the key and hands over the item, whose destructor detaches it from the view. For
  // an unknown key it returns null, and deleting null does nothing.
  delete items_.take(key);
  quiet_ = saved;
}

void ListView::ClearItems() {
  const bool saved = quiet_;
  quiet_ = true;
  clear();
  items_.clear();
  quiet_ = saved;
}

QString ListView::SelectedKey() const {
  const QTreeWidgetItem* item = currentItem();
  return item ? item->data(0, Qt::UserRole).toString() : QString();
}

void ListView::setSelectedKey(const QString& key) {
  const bool saved = quiet_;
  quiet_ = true;
  setCurrentItem(items_.value(key));
  quiet_ = saved;
}

void ListView::focusInEvent(QFocusEvent* event) {
  const bool saved = quiet_;
  quiet_ = true;
  QTreeWidget::focusInEvent(event);
  quiet_ = saved;
}

// ---- TabStrip

TabStrip::TabStrip(QWidget* parent) : QTabBar(parent) {
  connect(this, &QTabBar::currentChanged, this, [this] {
    if (onClick) onClick();
  });
}

int TabStrip::AddTab(const QString& key, const QString& caption) {
  // QTabBar makes its first tab current at once, before setTabData has stored the key, so signals
  // are blocked for that tab. For later tabs the present state is read and put back unchanged.
  const bool blocked = count() == 0 ? blockSignals(true) : signalsBlocked();
  const int i = addTab(caption);
  blockSignals(blocked);
  setTabData(i, key);
  return i;
}

QString TabStrip::TabKey(int index) const { return tabData(index).toString(); }

// ---- RichText

RichText::RichText(QWidget* parent) : QTextEdit(parent) {
  setAcceptRichText(true);
  connect(this, &QTextEdit::textChanged, this, [this] {
    if (onChange) onChange();
  });
}

int RichText::SelStart() const { return textCursor().selectionStart(); }
void RichText::setSelStart(int pos) {
  QTextCursor c = textCursor();
  // Positions past the end are pulled back: 50 in a text of 10 characters becomes 10. The cursor
  // is a copy, so the widget follows only after setTextCursor.
  c.setPosition(std::clamp(pos, 0, static_cast<int>(toPlainText().size())));
  setTextCursor(c);
}
int RichText::SelLength() const { return textCursor().selectionEnd() - textCursor().selectionStart(); }
void RichText::setSelLength(int length) {
  QTextCursor c = textCursor();
  const int start = c.selectionStart();
  // The first move drops the old selection and sets the anchor; the second extends from it. With
  // start 4, length 20 and 10 characters the end is clamped to 10, which selects 6.
  c.setPosition(start);
  c.setPosition(std::clamp(start + length, 0, static_cast<int>(toPlainText().size())), QTextCursor::KeepAnchor);
  setTextCursor(c);
}
QString RichText::SelText() const { return textCursor().selectedText(); }
void RichText::setSelBold(bool on) {
  // The format holds the weight alone, so merging it leaves font, colour and other attributes as
  // they were.
  QTextCharFormat f;
  f.setFontWeight(on ? QFont::Bold : QFont::Normal);
  textCursor().mergeCharFormat(f);
}
void RichText::setSelColour(int32_t colour) {
  QTextCharFormat f;
  f.setForeground(toQColor(colour));
  textCursor().mergeCharFormat(f);
}

// ---- HtmlView

HtmlView::HtmlView(QWidget* parent) : QTextBrowser(parent) {
  // The browser does not follow links itself; a clicked address goes only to onLinkClicked, which
  // decides what happens.
  setOpenLinks(false);
  setOpenExternalLinks(false);
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    if (onLinkClicked) onLinkClicked(url.toString());
  });
}

QString HtmlView::withoutScripts(const QString& html) {
  // The lazy match ends at the first closing tag, so text between two script blocks survives. Dot
  // has to match line breaks as well, since a script usually spans several lines.
  static const QRegularExpression script(QStringLiteral("<script\\b[^>]*>.*?</script\\s*>|<script\\b[^>]*/>"),
                                         QRegularExpression::CaseInsensitiveOption |
                                             QRegularExpression::DotMatchesEverythingOption);
  // Takes the white space before the attribute too, and accepts a value in double quotes, single
  // quotes or none: onclick="go()" goes as a whole.
  static const QRegularExpression handler(QStringLiteral("\\son[a-z]+\\s*=\\s*(\"[^\"]*\"|'[^']*'|[^\\s>]+)"),
                                          QRegularExpression::CaseInsensitiveOption);
  QString out = html;
  out.remove(script);
  out.remove(handler);
  return out;
}

bool HtmlView::Navigate(const QString& location) {
  if (location == QLatin1String("about:blank")) {
    location_ = location;
    setHtml(QString());
    if (onDocumentComplete) onDocumentComplete();
    return true;
  }
  QFile f(location);
  // On failure the old page and location_ stay as they are and onDocumentComplete is not called.
  if (!f.open(QIODevice::ReadOnly)) return false;
  location_ = location;
  // Set before the HTML so that relative names, such as images, are looked up in the page's own
  // folder.
  setSearchPaths({QFileInfo(location).absolutePath()});
  setHtml(withoutScripts(QString::fromUtf8(f.readAll())));
  if (onDocumentComplete) onDocumentComplete();
  return true;
}

// Shows text without touching location_ or the search paths, and without calling
// onDocumentComplete.
void HtmlView::setBodyHtml(const QString& html) { setHtml(withoutScripts(html)); }

}  // namespace qen::ui

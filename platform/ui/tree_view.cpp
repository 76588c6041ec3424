/*
 * Keeps each item's key both in the item, under Qt::UserRole, and in a hash from key to item, so
 * calls by key and signals by item meet without a search. The hashes hold bare pointers to items
 * the widget owns, so adding and removing must go through the keyed methods. In both views quiet_
 * mutes the selection handler while code moves the current item; in the tree settingText_ keeps
 * text, icon and flag changes from passing for a finished edit.
 */
#include "platform/ui/tree_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include "platform/ui/image_list.h"
#include "platform/ui/keys.h"
#include "platform/ui/mouse.h"
#include "platform/ui/units.h"

namespace qen::ui {

namespace tree_view_detail {
// Where a node keeps the key of its picture in the image list (the node's own key is at
// Qt::UserRole).
constexpr int kImageKeyRole = Qt::UserRole + 1;
}  // namespace tree_view_detail

// ---- TreeView

TreeView::TreeView(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  // Answers moves by keyboard. A press changes the current node too, but pointerActing_ mutes
  // that, as itemClicked reports the same click on release; otherwise one click would run
  // onNodeClick twice.
  connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (!quiet_ && !pointerActing_ && item && onNodeClick) onNodeClick(KeyOf(item));
  });
  connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
    if (item && onNodeClick) onNodeClick(KeyOf(item));
  });
  // Not held back by quiet_, so a node expanded from code runs onExpand as well.
  connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
    if (onExpand) onExpand(KeyOf(item));
  });
  // The signal comes for any change of an item, so an edit is known by its entry in
  // textBeforeEdit_ and a text that differs from it: "Inbox" left as "Inbox" returns early and
  // runs no handler.
  connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    // Pictures and highlight colours change items too; only a finished edit counts.
    if (settingText_ || column != 0 || item == nullptr || !textBeforeEdit_.contains(item)) return;
    const QString before = textBeforeEdit_.value(item);
    const QString text = item->text(0);
    if (text == before) return;
    // Taken out before the handler runs, so what the handler changes on this node does not count
    // as a second edit.
    textBeforeEdit_.remove(item);
    const bool kept = onAfterLabelEdit && onAfterLabelEdit(KeyOf(item), text);
    // The handler may have removed the node (a refresh of the branch); look it up again.
    if (!kept && nodes_.value(KeyOf(item)) == item) {
      settingText_ = true;
      item->setText(0, before);
      settingText_ = false;
    }
  });
}

void TreeView::setLabelEdit(bool on) {
  labelEdit_ = on;
  // A click on the node that was already selected starts an edit as F2 does, after the
  // double-click time (the main window may use F2 for a menu entry).
  setEditTriggers(on ? QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked
                     : QAbstractItemView::NoEditTriggers);
  settingText_ = true;
  for (QTreeWidgetItem* item : std::as_const(nodes_)) {
    item->setFlags(on ? item->flags() | Qt::ItemIsEditable : item->flags() & ~Qt::ItemIsEditable);
  }
  settingText_ = false;
}

void TreeView::setNodeText(const QString& key, const QString& text) {
  QTreeWidgetItem* item = nodes_.value(key);
  if (!item) return;
  settingText_ = true;
  item->setText(0, text);
  settingText_ = false;
}

void TreeView::setNodeImage(const QString& key, const QString& imageKey) {
  QTreeWidgetItem* item = nodes_.value(key);
  if (!item) return;
  const bool saved = settingText_;
  settingText_ = true;
  // The key is kept even with no image list set, so NodeImage() still answers it; the icon comes
  // from the list set at this moment.
  item->setData(0, tree_view_detail::kImageKeyRole, imageKey);
  item->setIcon(0, images_ && !imageKey.isEmpty() ? QIcon(images_->pixmap(imageKey)) : QIcon());
  settingText_ = saved;
}

QString TreeView::NodeImage(const QString& key) const {
  const QTreeWidgetItem* item = nodes_.value(key);
  return item ? item->data(0, tree_view_detail::kImageKeyRole).toString() : QString();
}

bool TreeView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  // The press handler may select the node under the pointer before the view sees the
  // press; a click that only chose the node must not also start renaming it.
  if (trigger == SelectedClicked && !pressOnSelected_) return false;
  // The old text is noted only once the view accepts the edit, before the user's text can be
  // committed; the itemChanged handler relies on this entry.
  const bool started = QTreeWidget::edit(index, trigger, event);
  if (started) {
    if (QTreeWidgetItem* item = itemFromIndex(index)) textBeforeEdit_.insert(item, item->text(0));
  }
  return started;
}

bool TreeView::AddNode(const QString& parentKey, const QString& key, const QString& text, const QString& imageKey) {
  if (nodes_.contains(key)) return false;
  QTreeWidgetItem* parent = nullptr;
  if (!parentKey.isEmpty()) {
    parent = nodes_.value(parentKey);
    if (!parent) return false;
  }
  // The item joins the tree in its constructor, so the setters after it raise itemChanged.
  // Restoring the saved value, not false, keeps an outer guard on.
  const bool saved = settingText_;
  settingText_ = true;
  auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
  item->setText(0, text);
  if (labelEdit_) item->setFlags(item->flags() | Qt::ItemIsEditable);
  item->setData(0, Qt::UserRole, key);
  item->setData(0, tree_view_detail::kImageKeyRole, imageKey);
  if (images_ && !imageKey.isEmpty()) item->setIcon(0, QIcon(images_->pixmap(imageKey)));
  nodes_.insert(key, item);
  settingText_ = saved;
  return true;
}

void TreeView::RemoveNode(const QString& key) {
  QTreeWidgetItem* item = nodes_.value(key);
  if (!item) return;
  // Forget the keys of the whole branch before it goes.
  QList<QTreeWidgetItem*> stack{item};
  // Walks the branch with a stack of its own. Deleting the item deletes its children too, and hash
  // entries left behind would point at freed nodes.
  while (!stack.isEmpty()) {
    QTreeWidgetItem* it = stack.takeLast();
    nodes_.remove(KeyOf(it));
    textBeforeEdit_.remove(it);
    if (KeyOf(it) == dropHighlight_) dropHighlight_.clear();
    for (int i = 0; i < it->childCount(); ++i) stack.append(it->child(i));
  }
  const bool saved = quiet_;
  // Deleting the current node makes the view pick another, which must not count as the user's
  // choice.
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
  textBeforeEdit_.clear();
  dropHighlight_.clear();
}

QString TreeView::KeyOf(const QTreeWidgetItem* item) const {
  return item ? item->data(0, Qt::UserRole).toString() : QString();
}

QString TreeView::SelectedKey() const { return KeyOf(currentItem()); }

void TreeView::setSelectedKey(const QString& key) {
  const bool saved = quiet_;
  quiet_ = true;
  // An unknown key is not ignored: it passes a null item, which leaves no node current.
  setCurrentItem(nodes_.value(key));
  quiet_ = saved;
}

void TreeView::setDropHighlightKey(const QString& key) {
  // The old node is reset first, so naming the same key again ends with the colours on; a key with
  // no node just takes the highlight away.
  if (QTreeWidgetItem* old = nodes_.value(dropHighlight_)) {
    old->setData(0, Qt::BackgroundRole, QVariant());
    old->setData(0, Qt::ForegroundRole, QVariant());
  }
  dropHighlight_ = nodes_.contains(key) ? key : QString();
  if (QTreeWidgetItem* now = nodes_.value(dropHighlight_)) {
    now->setData(0, Qt::BackgroundRole, palette().color(QPalette::Highlight));
    now->setData(0, Qt::ForegroundRole, palette().color(QPalette::HighlightedText));
  }
}

QString TreeView::HitTest(double x, double y) const {
  return KeyOf(itemAt(twipsToPixelsX(x), twipsToPixelsY(y)));
}

void TreeView::mousePressEvent(QMouseEvent* event) {
  const QTreeWidgetItem* under = itemAt(event->position().toPoint());
  // Must be read before onMouseDown, which may move the selection; edit() uses it to tell a second
  // click from the one that chose the node.
  pressOnSelected_ = under != nullptr && under == currentItem() && under->isSelected();
  const MouseArgs a = mouseArgs(*event);
  const QTreeWidgetItem* before = currentItem();
  if (onMouseDown) onMouseDown(a.button, a.shift, a.x, a.y);
  // A handler that put the selection on a third node (the pop-up it showed made a folder
  // and showed it) has done what the press was for: the view's own handling would take the
  // selection back to the node under the pointer.
  if (under != nullptr && currentItem() != before && currentItem() != under) {
    // With A current and a press on B, a handler that selects C ends the press here; one that
    // selects B or leaves A goes on to the view's handling.
    event->accept();
    return;
  }
  pointerActing_ = true;
  QTreeWidget::mousePressEvent(event);
  pointerActing_ = false;
}

void TreeView::mouseReleaseEvent(QMouseEvent* event) {
  // The view's release comes first and raises itemClicked, so on a click onNodeClick runs before
  // onMouseUp.
  QTreeWidget::mouseReleaseEvent(event);
  const MouseArgs a = mouseArgs(*event);
  if (onMouseUp) onMouseUp(a.button, a.shift, a.x, a.y);
}

void TreeView::keyReleaseEvent(QKeyEvent* event) {
  QTreeWidget::keyReleaseEvent(event);
  if (onKeyUp && !event->isAutoRepeat()) onKeyUp(virtualKeyFromEvent(*event), shiftMask(event->modifiers()));
}

void TreeView::focusInEvent(QFocusEvent* event) {
  const bool saved = quiet_;
  quiet_ = true;
  QTreeWidget::focusInEvent(event);
  quiet_ = saved;
}

// ---- ListView

ListView::ListView(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setColumnCount(0);
  // No itemClicked handler here: unlike in the tree, a click on the row already current does not
  // run onItemClick.
  connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (!quiet_ && item && onItemClick) onItemClick(item->data(0, Qt::UserRole).toString());
  });
}

void ListView::AddColumn(const QString& caption, double widthTwips) {
  // The old count is the new column's index. Add columns before rows: the first AddItem() on an
  // empty header makes column 0 itself, and this would then add column 1.
  const int n = columnCount();
  setColumnCount(n + 1);
  QTreeWidgetItem* header = headerItem();
  header->setText(n, caption);
  setColumnWidth(n, twipsToPixelsX(widthTwips));
}

bool ListView::AddItem(const QString& key, const QString& text, const QString& imageKey) {
  if (items_.contains(key)) return false;
  if (columnCount() == 0) setColumnCount(1);
  auto* item = new QTreeWidgetItem(this);
  item->setText(0, text);
  item->setData(0, Qt::UserRole, key);
  items_.insert(key, item);
  // Must follow the insert, because it finds the row by its key in items_.
  SetItemImage(key, imageKey);
  return true;
}

void ListView::SetItemImage(const QString& key, const QString& imageKey) {
  QTreeWidgetItem* item = items_.value(key);
  if (item == nullptr) return;
  item->setIcon(0, images_ && !imageKey.isEmpty() ? QIcon(images_->pixmap(imageKey)) : QIcon());
}

void ListView::SetSubItem(const QString& key, int column, const QString& text) {
  if (QTreeWidgetItem* item = items_.value(key)) item->setText(column, text);
}

QString ListView::SubItem(const QString& key, int column) const {
  const QTreeWidgetItem* item = items_.value(key);
  return item ? item->text(column) : QString();
}

void ListView::RemoveItem(const QString& key) {
  const bool saved = quiet_;
  quiet_ = true;
  // take() drops the key before the row is deleted and gives null for an unknown key, which delete
  // ignores.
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
  // On getting the focus with no current row the view may pick one itself; that must not run
  // onItemClick.
  quiet_ = true;
  QTreeWidget::focusInEvent(event);
  quiet_ = saved;
}

}  // namespace qen::ui

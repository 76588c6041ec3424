// Tree view and list view with keyed items. A selection made from code stays quiet (the
// windows select what they have just shown); the user's choices run the handlers.
#pragma once

#include <QHash>
#include <QTreeWidget>
#include <cstdint>
#include <functional>

namespace qen::ui {

class ImageList;

// Tree view of keyed nodes with pictures from an image list. The user's choice of a node
// (a click on it, also on the node already selected, or a move by keyboard) runs
// onNodeClick; setSelectedKey from code selects quietly, because the windows select the
// node of what they have just shown, and so does the view's own pick of a first node
// when it gets the focus.
class TreeView : public QTreeWidget {
  Q_OBJECT

 public:
  explicit TreeView(QWidget* parent = nullptr);
  void setImageList(const ImageList* images) { images_ = images; }
  // Adds a node under the parent key (empty: at the top); false when the key exists or
  // the parent is missing.
  bool AddNode(const QString& parentKey, const QString& key, const QString& text, const QString& imageKey = {});
  void RemoveNode(const QString& key);
  void ClearNodes();
  QTreeWidgetItem* Node(const QString& key) const { return nodes_.value(key); }
  QString KeyOf(const QTreeWidgetItem* item) const;
  bool Exists(const QString& key) const { return nodes_.contains(key); }
  int NodeCount() const { return static_cast<int>(nodes_.size()); }
  QString SelectedKey() const;
  void setSelectedKey(const QString& key);
  QString DropHighlightKey() const { return dropHighlight_; }
  void setDropHighlightKey(const QString& key);
  // The key of the node at a point in twips of the viewport; empty when none.
  QString HitTest(double x, double y) const;

  std::function<void(const QString& key)> onNodeClick;
  std::function<void(const QString& key)> onExpand;
  std::function<void(int button, int shift, double x, double y)> onMouseDown;
  std::function<void(int button, int shift, double x, double y)> onMouseUp;
  // A key let go over the tree: its virtual key and shift state.
  std::function<void(int vk, int shift)> onKeyUp;

  // In-place editing of node texts (F2 or a second, slow click on the selected node). When the user ends an edit,
  // onAfterLabelEdit gets the node's key and the new text; when it answers false, or is
  // not set, the node gets its old text back.
  void setLabelEdit(bool on);
  bool LabelEdit() const { return labelEdit_; }
  std::function<bool(const QString& key, const QString& text)> onAfterLabelEdit;
  // Sets a node's text from code; no edit handler runs.
  void setNodeText(const QString& key, const QString& text);
  // Shows the picture of the image list's key on the node (also when selected); the key it
  // shows is NodeImage.
  void setNodeImage(const QString& key, const QString& imageKey);
  QString NodeImage(const QString& key) const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  const ImageList* images_ = nullptr;
  QHash<QString, QTreeWidgetItem*> nodes_;
  QString dropHighlight_;
  bool quiet_ = false;
  bool pointerActing_ = false;
  // The last press came down on the node that was selected before it.
  bool pressOnSelected_ = false;
  bool labelEdit_ = false;
  bool settingText_ = false;
  // The text each node had before its current edit began, to put back on a refusal.
  QHash<QTreeWidgetItem*, QString> textBeforeEdit_;
};

// List view in report form: columns, keyed rows with sub-items. A click by the user runs
// onItemClick; setSelectedKey from code selects quietly, as for the tree view.
class ListView : public QTreeWidget {
  Q_OBJECT

 public:
  explicit ListView(QWidget* parent = nullptr);
  void setImageList(const ImageList* images) { images_ = images; }
  void AddColumn(const QString& caption, double widthTwips);
  bool AddItem(const QString& key, const QString& text, const QString& imageKey = {});
  void SetSubItem(const QString& key, int column, const QString& text);
  QString SubItem(const QString& key, int column) const;
  // The row's icon: the image list's picture of imageKey, none for an empty key.
  void SetItemImage(const QString& key, const QString& imageKey);
  void RemoveItem(const QString& key);
  void ClearItems();
  int ItemCount() const { return topLevelItemCount(); }
  QString SelectedKey() const;
  void setSelectedKey(const QString& key);
  std::function<void(const QString& key)> onItemClick;

 protected:
  void focusInEvent(QFocusEvent* event) override;

 private:
  const ImageList* images_ = nullptr;
  QHash<QString, QTreeWidgetItem*> items_;
  bool quiet_ = false;
};

}  // namespace qen::ui

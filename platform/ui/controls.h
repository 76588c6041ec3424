// The plain controls of the program's windows, with the behaviour the windows' code
// expects: each control has one handler for its change or click, and setting the value
// or selection from code runs that handler exactly as a user's change does (a window
// that fills its controls guards its handlers with its own flag). Only where the
// control would call itself back while the window moves it (tree and list view
// selections) does a selection from code stay quiet; those are marked below.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstdint>
#include <functional>

namespace qen::ui {

class ImageList;

// Timer: fires onTimer every Interval ms while Enabled; Interval 0 stops it.
class Timer : public QObject {
  Q_OBJECT

 public:
  explicit Timer(QObject* parent = nullptr);
  int Interval() const { return interval_; }
  void setInterval(int ms);
  bool Enabled() const { return enabled_; }
  void setEnabled(bool on);
  bool isActive() const { return timer_.isActive(); }
  std::function<void()> onTimer;

 private:
  void apply();
  QTimer timer_;
  int interval_ = 0;
  bool enabled_ = true;
};

// Single-line text box; setText from code runs onChange when the text changes.
class TextBox : public QLineEdit {
  Q_OBJECT

 public:
  explicit TextBox(QWidget* parent = nullptr);
  QString Text() const { return text(); }
  void setTextValue(const QString& t) { setText(t); }
  int SelStart() const;
  void setSelStart(int pos);
  int SelLength() const { return selectionLength(); }
  void setSelLength(int length);
  std::function<void()> onChange;
};

// Combo box with item data; setting ListIndex from code runs onClick. Adding items
// leaves the selection as it was (-1 for a fresh list).
class ComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit ComboBox(QWidget* parent = nullptr);
  void AddItem(const QString& text, int32_t itemData = 0);
  void Clear();
  int ListCount() const { return count(); }
  int ListIndex() const { return currentIndex(); }
  void setListIndex(int index) { setCurrentIndex(index); }
  int32_t ItemData(int index) const;
  void setItemData(int index, int32_t value);
  QString List(int index) const { return itemText(index); }
  std::function<void()> onClick;
};

// List box with item data; setting ListIndex from code runs onClick.
class ListBox : public QListWidget {
  Q_OBJECT

 public:
  explicit ListBox(QWidget* parent = nullptr);
  void AddItem(const QString& text, int32_t itemData = 0);
  void Clear();
  int ListCount() const { return count(); }
  int ListIndex() const { return currentRow(); }
  void setListIndex(int index);
  int32_t ItemData(int index) const;
  QString List(int index) const;
  bool Selected(int index) const;
  void setSelected(int index, bool on);
  std::function<void()> onClick;
};

// Check box with Value 0 unchecked, 1 checked, 2 grey; a change from code runs onClick.
class CheckBox : public QCheckBox {
  Q_OBJECT

 public:
  explicit CheckBox(const QString& caption = QString(), QWidget* parent = nullptr);
  int Value() const;
  void setValue(int value);
  std::function<void()> onClick;
};

// Option button; setting Value to true from code runs onClick.
class OptionButton : public QRadioButton {
  Q_OBJECT

 public:
  explicit OptionButton(const QString& caption = QString(), QWidget* parent = nullptr);
  bool Value() const { return isChecked(); }
  void setValue(bool on) { setChecked(on); }
  std::function<void()> onClick;
};

// Label that takes the pointer: click, double click and mouse events in twips.
class Label : public QLabel {
  Q_OBJECT

 public:
  explicit Label(const QString& caption = QString(), QWidget* parent = nullptr);
  QString Caption() const { return text(); }
  void setCaption(const QString& caption) { setText(caption); }
  std::function<void()> onClick;
  std::function<void()> onDblClick;
  std::function<void(int button, int shift, double x, double y)> onMouseDown;
  std::function<void(int button, int shift, double x, double y)> onMouseUp;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  bool pressed_ = false;
};

// Command button; setValue(true) from code clicks it (runs onClick), as a user's click does.
class CommandButton : public QPushButton {
  Q_OBJECT

 public:
  explicit CommandButton(const QString& caption = QString(), QWidget* parent = nullptr);
  QString Caption() const { return text(); }
  void setCaption(const QString& caption) { setText(caption); }
  void setValue(bool on);
  std::function<void()> onClick;
};

// Frame: a captioned group of controls; option buttons inside exclude each other.
class Frame : public QGroupBox {
  Q_OBJECT

 public:
  explicit Frame(const QString& caption = QString(), QWidget* parent = nullptr) : QGroupBox(caption, parent) {}
  QString Caption() const { return title(); }
  void setCaption(const QString& caption) { setTitle(caption); }
};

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

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  const ImageList* images_ = nullptr;
  QHash<QString, QTreeWidgetItem*> nodes_;
  QString dropHighlight_;
  bool quiet_ = false;
  bool pointerActing_ = false;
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

// Tab strip of keyed tabs; setting SelectedIndex from code runs onClick.
class TabStrip : public QTabBar {
  Q_OBJECT

 public:
  explicit TabStrip(QWidget* parent = nullptr);
  int AddTab(const QString& key, const QString& caption);
  QString TabKey(int index) const;
  int SelectedIndex() const { return currentIndex(); }
  void setSelectedIndex(int index) { setCurrentIndex(index); }
  std::function<void()> onClick;
};

class ProgressBar : public QProgressBar {
  Q_OBJECT

 public:
  explicit ProgressBar(QWidget* parent = nullptr) : QProgressBar(parent) { setTextVisible(false); }
  void setMin(int v) { setMinimum(v); }
  void setMax(int v) { setMaximum(v); }
  int Value() const { return value(); }
  void setValueClamped(int v) { setValue(std::clamp(v, minimum(), maximum())); }
};

// Rich text box; a change of the text, from code too, runs onChange.
class RichText : public QTextEdit {
  Q_OBJECT

 public:
  explicit RichText(QWidget* parent = nullptr);
  QString Text() const { return toPlainText(); }
  void setTextValue(const QString& text) { setPlainText(text); }
  int SelStart() const;
  void setSelStart(int pos);
  int SelLength() const;
  void setSelLength(int length);
  QString SelText() const;
  void setSelBold(bool on);
  void setSelColour(int32_t colour);
  std::function<void()> onChange;
};

// The HTML view: shows local pages or HTML text; no page script ever runs (scripts are
// removed before showing). A click on a link does not navigate: it runs onLinkClicked
// with the link's target, and the window decides.
class HtmlView : public QTextBrowser {
  Q_OBJECT

 public:
  explicit HtmlView(QWidget* parent = nullptr);
  // A local file path or "about:blank"; false when the file cannot be read.
  bool Navigate(const QString& location);
  void setBodyHtml(const QString& html);
  QString LocationURL() const { return location_; }
  std::function<void(const QString& href)> onLinkClicked;
  std::function<void()> onDocumentComplete;

  static QString withoutScripts(const QString& html);

 private:
  QString location_;
};

}  // namespace qen::ui

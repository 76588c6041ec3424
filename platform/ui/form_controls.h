// The plain controls of the program's windows and forms. Each has one handler for its
// change or click, and setting the value or selection from code runs that handler exactly
// as a user's change does (a window that fills its controls guards its handlers with its
// own flag).
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <cstdint>
#include <functional>

namespace qen::ui {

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
  // Inserts at a position; the selected entry stays selected (none stays none).
  void InsertItem(int index, const QString& text, int32_t itemData = 0);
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
  // 0 flat: a one-pixel box around the list; 1 three-dimensional: the sunken frame.
  int Appearance() const { return appearance_; }
  void setAppearance(int appearance);
  std::function<void()> onClick;

 private:
  int appearance_ = 1;
};

// Check box with Value 0 unchecked, 1 checked, 2 grey; a change from code runs onClick.
class CheckBox : public QCheckBox {
  Q_OBJECT

 public:
  explicit CheckBox(const QString& caption = QString(), QWidget* parent = nullptr);
  int Value() const;
  void setValue(int value);
  // 0 flat: the box is a one-pixel line with the mark inside; 1 three-dimensional: the
  // style's own raised-and-sunken box.
  int Appearance() const { return appearance_; }
  void setAppearance(int appearance);
  std::function<void()> onClick;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int appearance_ = 1;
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

 protected:
  // A caption wider than the button (the control tables were measured with a narrower
  // font) is drawn in a smaller size rather than cut off.
  void paintEvent(QPaintEvent* event) override;
};

// The point size at which a caption fits the room (pixels) in the font; the font's own
// size when it fits, never below 6 points.
double FittingPointSize(const QFont& font, const QString& caption, int room);

// Frame: a captioned group of controls; option buttons inside exclude each other.
class Frame : public QGroupBox {
  Q_OBJECT

 public:
  explicit Frame(const QString& caption = QString(), QWidget* parent = nullptr) : QGroupBox(caption, parent) {}
  QString Caption() const { return title(); }
  void setCaption(const QString& caption) { setTitle(caption); }
};

}  // namespace qen::ui

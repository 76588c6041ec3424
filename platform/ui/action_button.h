// ActionButton: the program's own painted push button (user-form buttons, rule and
// query editors): a caption, a picture, back and text colours, an optional drop-down
// arrow with a menu of entries added at run time, a hover look and a pressed look.
#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <cstdint>
#include <functional>

class QMenu;

namespace qen::ui {

class ActionButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit ActionButton(QWidget* parent = nullptr);

  QString Caption() const { return text(); }
  void setCaption(const QString& caption);
  QPixmap Picture() const { return picture_; }
  void setPicture(const QPixmap& picture);
  int32_t BackColor() const { return backColor_; }
  void setBackColor(int32_t colour);
  int32_t ForeColor() const { return foreColor_; }
  void setForeColor(int32_t colour);
  bool DropDown() const { return dropDown_; }
  void setDropDown(bool on);
  // A latched pressed look (a toggle shown as held down).
  bool Pressed() const { return latched_; }
  void setPressed(bool on);
  QString Tag;

  // Entries of the drop-down menu; the arrow (or the whole button when it has no
  // action of its own) opens it. Entry numbers start at 1.
  int AddMenuEntry(const QString& caption);
  void ClearMenu();
  int MenuEntryCount() const;
  // Width of the arrow zone at the right, in pixels.
  static constexpr int kArrowWidth = 14;

  std::function<void()> onClick;
  std::function<void(int entry)> onMenuEntry;

  QSize sizeHint() const override;

 signals:
  void dropDownClicked();
  void menuEntryChosen(int entry);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void openMenu();
  QPixmap picture_;
  int32_t backColor_;
  int32_t foreColor_;
  bool dropDown_ = false;
  bool latched_ = false;
  bool hover_ = false;
  bool releaseOnArrow_ = false;
  QMenu* menu_ = nullptr;
};

}  // namespace qen::ui

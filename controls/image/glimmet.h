// Glimmet: the image control of forms. It shows one picture inside an optional border,
// at its natural size and centred (cropped at the right and bottom when too big) or
// stretched to fit with its proportions kept; it draws a white focus frame while it has
// the keyboard focus and CanFocused allows it; and it passes mouse, key and double-click
// events to the host with the mouse position in twips of the control.
//
// actAsSelBox switches it, for good, into the designer's selection frame: a thin frame
// over whatever lies beneath, which takes no mouse events.
//
// Nothing is stored with the host's form: the host sets what it needs at run time. Every
// property set is announced through propertyChanged with the property's name.
#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>

class QFrame;

namespace qen::glimmet {

class PictureSurface;

class Glimmet : public QWidget {
  Q_OBJECT

 public:
  explicit Glimmet(QWidget* parent = nullptr);
  ~Glimmet() override;

  // ModeI 1 empties the picture; any value then lays out and draws again.
  void SwitchMode(int16_t ModeI);
  void actAsSelBox();
  bool isSelectionBox() const { return selectionBox_; }

  QImage Picture() const { return picture_; }
  void setPicture(const QImage& picture);
  QImage MouseIcon() const { return mouseIcon_; }
  void setMouseIcon(const QImage& icon);
  // 0 flat, 1 three-dimensional (the border's look; no new layout).
  int16_t Appearance() const { return appearance_; }
  void setAppearance(int16_t value);
  // 0 none, 1 single: the picture area is inset by 2 pixels inside the border.
  int16_t BorderStyle() const { return borderStyle_; }
  void setBorderStyle(int16_t value);
  // 0 transparent, 1 opaque.
  int16_t BackStyle() const { return backStyle_; }
  void setBackStyle(int16_t value);
  // The mouse pointer numbers of the program's controls (0 default … 15, 99 MouseIcon).
  int16_t MousePointer() const { return mousePointer_; }
  void setMousePointer(int16_t value);
  bool Stretch() const { return stretch_; }
  void setStretch(bool value);
  // Model colour of the picture area (and the border field).
  int32_t BackColor() const { return backColor_; }
  void setBackColor(int32_t value);
  // 0 forbids the focus frame, any other value allows it.
  int16_t CanFocused() const { return canFocused_; }
  void setCanFocused(int16_t value);

  // The picture area as drawn (for hosts that print it, and for tests).
  QWidget* pictureArea() const;
  const QImage& pictureAreaImage() const;
  // Where the picture was last drawn in the picture area (pixels); empty when none.
  QRect drawnRect() const { return drawnRect_; }

 signals:
  void MouseDown(int Button, int Shift, float X, float Y);
  void MouseUp(int Button, int Shift, float X, float Y);
  void MouseMove(int Button, int Shift, float X, float Y);
  // A changed KeyAscii goes back to the picture area; 0 swallows the key.
  void KeyPress(int& KeyAscii);
  void DblClick();
  void propertyChanged(const QString& name);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  friend class PictureSurface;
  void relayout();
  void surfaceFocus(bool in);
  void surfaceMouse(int kind, int button, int shift, QPointF pos);

  QImage picture_;
  QImage mouseIcon_;
  QFrame* borderText_ = nullptr;
  PictureSurface* pic1_ = nullptr;
  QRect drawnRect_;
  int16_t appearance_ = 1;
  int16_t borderStyle_ = 0;
  int16_t backStyle_ = 1;
  int16_t mousePointer_ = 0;
  bool stretch_ = false;
  int32_t backColor_ = 0x0080FFFF;
  int16_t canFocused_ = 0;
  bool selectionBox_ = false;
  bool focused_ = false;
};

}  // namespace qen::glimmet

// The painted controls of user forms: the form surface with its background, the button
// element (a caption drawn with its alignment and a dotted focus frame) and the shape.
#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>

namespace qen::runforms {

// The form surface (MainPic): the form's back colour (or the button-face colour), its
// background picture tiled from the top-left corner, the frame (border code 1: a black
// line, 2 or more: also a grey inner line) and the drop shadow, drawn in pixels.
class FormSurface : public QWidget {
 public:
  struct Look {
    int32_t backColour = 0xFFFFFF;
    bool systemColour = false;
    QImage picture;        // null: none
    bool frameAndShadow = true;  // false with placement code 2
    int border = 1;
    int shadow = 0;        // 1: four pixels with room made, other non-zero: without room
    QColor behind;         // the colour of the window behind the shadow
  };
  explicit FormSurface(QWidget* parent = nullptr) : QWidget(parent) {}
  void setLook(const Look& look);
  const Look& look() const { return look_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Look look_;
};

class ButtonElement : public QWidget {
 public:
  explicit ButtonElement(QWidget* parent = nullptr);
  QString Caption() const { return caption_; }
  void setCaption(const QString& caption);
  void setBorder(int16_t border);
  void setColours(int32_t back, int32_t fore);
  void setAlignmentCode(int16_t code);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  QString caption_;
  int16_t border_ = 1;
  int16_t alignment_ = 0;
  int32_t back_ = 0xFFFFFF;
  int32_t fore_ = 0;
};

class ShapeElement : public QWidget {
 public:
  explicit ShapeElement(QWidget* parent = nullptr);
  // shape 0..5 (rectangle, square, oval, circle, rounded rectangle, rounded square);
  // border style 0..6 (transparent, solid, dash, dot, dash-dot, dash-dot-dot, inside
  // solid); unknown values draw the rectangle and the solid line.
  void setShape(int shape, int borderWidth, int borderStyle, bool transparent, int32_t back, int32_t border);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int shape_ = 4;
  int width_ = 1;
  int style_ = 1;
  bool transparent_ = false;
  int32_t back_ = 0xFFFFFF;
  int32_t border_ = 0;
};

}  // namespace qen::runforms

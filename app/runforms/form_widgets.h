// The painted controls of user forms: the form surface with its background, the button
// element (a caption drawn with its alignment and a dotted focus frame) and the shape.
#pragma once

#include <QWidget>

#include <cstdint>

namespace qen::runforms {

class FormSurface : public QWidget {
 public:
  explicit FormSurface(QWidget* parent = nullptr) : QWidget(parent) {}
  void setBackground(int32_t colour);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int32_t back_ = -1;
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

// ColorForm: the colour picker behind InputColor. The old and the new colour side by
// side, a palette of 128 colours and, in the wide layout, red, green and blue sliders.
// The window is kept between calls: its layout, last colour and sliders carry over.
// Colours are model values (0x00BBGGRR; a negative value names a system colour).
#pragma once

#include <QDialog>
#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>

#include "controls/inputdialogs/cancel_on_close_dialog.h"
#include "controls/inputdialogs/input_namespace.h"

class QLabel;
class QPushButton;
class QSlider;

namespace qen::QEN_INPUT_NS {

class ColorForm;

// A swatch showing one colour; a click and a double click go to the dialog.
class ColourSwatch : public QWidget {
 public:
  ColourSwatch(QWidget* parent, std::function<void()> clicked, std::function<void()> doubleClicked)
      : QWidget(parent), clicked_(std::move(clicked)), doubleClicked_(std::move(doubleClicked)) {}
  int32_t colour() const { return colour_; }
  void setColour(int32_t colour) {
    colour_ = colour;
    update();
  }
  // The colour as displayed: a system colour becomes its present RGB value.
  int32_t displayed() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent*) override {
    if (clicked_) clicked_();
  }
  void mouseDoubleClickEvent(QMouseEvent*) override {
    if (doubleClicked_) doubleClicked_();
  }

 private:
  int32_t colour_ = static_cast<int32_t>(0x80000005u);  // window background
  std::function<void()> clicked_;
  std::function<void()> doubleClicked_;
};

// The palette picture; presses and drags with the left button pick colours.
class PaletteSurface : public QWidget {
 public:
  explicit PaletteSurface(ColorForm* form);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  ColorForm* form_;
};

// The palette picture: 193 × 97 pixels, 16 columns and 8 rows of 11 × 11 colour cells
// between black grid lines at every 12th pixel.
const QImage& paletteImage();

class ColorForm : public CancelOnCloseDialog {
 public:
  explicit ColorForm(QWidget* parent = nullptr);

  // Applies the colour caption list: OK, Cancel, window title, the label above the
  // sliders, the tooltips of the old and new swatches and of the more/less button.
  // Lines beyond those are ignored; a missing line keeps the caption shown now.
  void Init(const QString& TextSS);

  // Runs the dialog: the chosen colour on OK (always plain RGB), DefCol on cancel.
  int32_t Run(int32_t DefCol);

  // Makes a colour the new colour (a system colour is resolved to its RGB value now);
  // -1 changes nothing.
  void SetCurCol(int32_t colour);
  int32_t newColour() const;
  int32_t oldColour() const;
  bool wide() const;
  bool cancelMark() const { return cancelMark_; }

  void pressOk();
  void pressCancel();
  void toggleMore();
  // A press (or a move with the left button held) on the palette at a pixel position.
  void paletteTouched(double x, double y);

  ColourSwatch* OldPic = nullptr;
  ColourSwatch* TestPic = nullptr;
  PaletteSurface* ColorPic = nullptr;
  QPushButton* OkButt = nullptr;
  QPushButton* CancelButt = nullptr;
  QPushButton* MoreButt = nullptr;
  QLabel* Label1 = nullptr;
  QSlider* SliderRGB[3] = {nullptr, nullptr, nullptr};

 protected:
  void CancelPressed() override { pressCancel(); }
  void ClosingDown() override { cancelMark_ = true; }

 private:
  void slidersMoved();
  // The window's width for its layout and title; the wide layout's controls only in it.
  void FitWidth();

  QString resultText_;
  bool cancelMark_ = false;
  bool settingSliders_ = false;
};

}  // namespace qen::QEN_INPUT_NS

// The two widgets the designer lays over a form shown in design mode: the grid of dots
// behind the element controls and the layer above everything that takes the mouse and the
// keys and draws the selection frame, its handles, the rubber band, the multi-selection
// and the drag guides.
#pragma once

#include <QImage>
#include <QWidget>

#include "app/designer/design_geometry.h"

namespace qen::designer {

class DesignerForm;

// The dots of the grid, drawn once into a picture of the surface's size (one pass, never
// one paint per dot) and shown behind the elements.
class GridLayer : public QWidget {
 public:
  explicit GridLayer(QWidget* surface);
  // Draws the grid in the contrast of the colour the surface shows near its corner (its
  // form colour, the window colour standing in for it, or its background picture); an
  // empty picture while the grid is off.
  void Redraw(const DesignGrid& grid, int32_t widthTwips, int32_t heightTwips);
  const QImage& picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
};

// Draws the grid's dots into a picture of the given pixel size (transparent elsewhere).
QImage DrawGridDots(const DesignGrid& grid, int32_t widthTwips, int32_t heightTwips, int32_t surfaceColour);

// The strip shown at the bottom of the surface while an element kind is armed: shaded
// from white at the top to light grey at the bottom, the kind's button caption at both
// ends and the invitation centred, 5 pixels from the top.
QImage DrawPlaceHerePicture(QSize size, const QString& kindCaption, const QString& text);
constexpr int kPlaceHereHeight = 26;  // pixels

// The preview of the form's placement (0 top left, 1 centred, 2 fitted; anything else
// draws nothing) in a box of the given size, with a small picture of a form.
QImage DrawPlacementPreview(int code, QSize box, const QImage& demo);
// The small picture of a form the preview shows.
const QImage& FormDemoPicture();

// The icon of a form part in the designer's part lists: a page with a tab on its top.
const QImage& PartIconPicture();

class DesignLayer : public QWidget {
 public:
  DesignLayer(DesignerForm& form, QWidget* backPic, QWidget* surface);
  // Surface twips of a point of the layer, and back.
  TwipsPoint ToTwips(const QPoint& layerPixel) const;
  QPoint ToLayer(TwipsPoint twips) const;
  // Whether a point lies on the part of the design surface that the layer shows: a drag
  // let go anywhere else (beside the form, outside the window) places nothing.
  bool OnSurface(TwipsPoint twips) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // Files and text dragged from other programs onto the designer are for the record the
  // main window shows, as a drop on the main window is.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QRect LayerRect(const TwipsRect& r) const;
  DesignerForm& form_;
  QWidget* surface_;
};

}  // namespace qen::designer

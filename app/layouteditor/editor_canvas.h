// The editing canvas: the edited area drawn by the layout renderer in its design view at
// screen scale (15 twips a pixel), with the page-width and area-height markers, the grid,
// the selection handles, the multi-selection frame and the rubber band over it. The mouse
// selects, drags, resizes and selects by rectangle; every change goes through the model.
#pragma once

#include <QPixmap>
#include <QPoint>
#include <QWidget>

#include <functional>

#include "app/layouteditor/editor_model.h"

namespace qen::layouteditor {

class EditorCanvas : public QWidget {
  Q_OBJECT

 public:
  EditorCanvas(EditorModel& model, QWidget* parent = nullptr);

  // The canvas left edge in twips (horizontal scrolling).
  double viewLeft = 0;
  // Runs after every change the mouse made.
  std::function<void()> onChanged;
  // Right button: the edit menu at the global point.
  std::function<void(const QPoint&)> onContextMenu;

  // Widget pixels of a canvas point (twips, y relative to the view top) and back.
  QPoint ToPixels(double x, double canvasY) const;
  double ToTwipsX(int px) const;
  double ToCanvasY(int py) const;
  // Handle h of the selected element, in pixels (centre).
  QPoint HandleCentre(int handle) const;
  // The marker ends: the page-width marker's middle and the area-height marker's middle.
  QPoint WidthMarker() const;
  QPoint HeightMarker() const;
  // The y pixel of group line 0 or 1; -1 while the lines are not shown.
  int GroupLineY(int line) const;
  // The area is drawn anew at the next paint (after any change of the model); a paint
  // without it only draws the marks of a drag over the kept picture of the area.
  void Invalidate();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  enum class Drag { None, Element, Handle, Frame, Rubber, Width, Height, GroupLine };
  EditorModel& model_;
  Drag drag_ = Drag::None;
  int handle_ = -1;
  QPoint press_, now_;
  double grabX_ = 0, grabY_ = 0;
  bool moved_ = false;
  QPixmap picture_;
  bool dirty_ = true;
  double pictureTop_ = -1, pictureLeft_ = -1;
  void PaintArea(class QPainter& p);

  int HandleAt(const QPoint& p) const;
  // The group line (0 or 1) at the point, -1 when none.
  int GroupLineAt(const QPoint& p) const;
  void PaintOverlay(class QPainter& p);
};

// Pixels between the widget's edge and the area's left and top edges.
constexpr int kCanvasMargin = 12;

}  // namespace qen::layouteditor

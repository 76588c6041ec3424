// The editing canvas: the edited area drawn by the layout renderer in its design view at
// screen scale (15 twips a pixel), with the page-width and area-height markers, the grid,
// the column guides and group captions of the records area, the selection handles, the
// multi-selection frame and the rubber band over it. Above and below the edited area the
// template's other areas stand as muted bands in page order; a click on one opens it. The
// mouse selects, drags, resizes and selects by rectangle; every change goes through the
// model.
//
// What the renderer drew is kept in a picture three views high that scrolling only moves;
// it is drawn again after a change of the model or when the view leaves it. Each band is
// kept apart and drawn again only when its area or the template width changed.
#pragma once

#include <QPixmap>
#include <QPoint>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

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
  // A click on the band of another area slot: the slot and the point in that area (twips).
  std::function<void(int slot, double x, double y)> onBandClicked;

  // One area slot's band: its top (area coordinates of the edited area, the header strip
  // included) and full height; the edited slot's band is only its header strip above the
  // area. areaIndex -1: the slot names no area.
  struct Band {
    int slot = 0;
    int areaIndex = -1;
    double top = 0;
    double height = 0;
  };
  // The bands of the edited template from the top of the page down.
  std::vector<Band> Bands() const;
  // What the drawing of the edited area reaches (area coordinates): its elements' greatest
  // right and bottom edges, and the greatest right edge of the other areas' elements.
  struct Extent {
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t bandsRight = 0;
  };
  Extent DrawnExtent();
  // Twips the bands take above the edited area (its own header strip included) and below it.
  double BandsAbove() const;
  double BandsBelow() const;
  // How many times the renderer drew the edited area, and a band (for tests of the caches).
  int areaRenders = 0;
  int bandRenders = 0;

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
  // The selected element's edges as the rulers mark them, in area twips (a thin element as
  // wide as it is hit); the outline while the element is dragged or resized. With nothing
  // or several elements selected the marks stay where they were last put; none before the
  // first selection.
  std::optional<Rect> RulerMarks() const;
  // Runs while a drag moves the outline (the rulers follow it).
  std::function<void()> onDragMoved;
  // The area is drawn anew at the next paint (after any change of the model); a paint
  // without it only draws the marks of a drag over the kept picture of the area.
  void Invalidate();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // Escape on the canvas edits nothing and must not reach the window, which it would close.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  enum class Drag { None, Element, Handle, Frame, Rubber, Width, Height, GroupLine };
  EditorModel& model_;
  Drag drag_ = Drag::None;
  int handle_ = -1;
  QPoint press_, now_;
  double grabX_ = 0, grabY_ = 0;
  bool moved_ = false;
  // The kept drawing: area y `layerTop_` at pixel row kCanvasMargin, x 0 at column
  // kCanvasMargin.
  QPixmap layer_;
  bool dirty_ = true;
  double layerTop_ = 0;
  struct CachedBand {
    uint64_t key = 0;
    QPixmap picture;
  };
  std::map<int, CachedBand> bands_;
  QPoint LayerPoint(double x, double y) const;
  bool LayerCovers() const;
  void PaintLayer();
  void PaintArea(class QPainter& p);
  void PaintBands(class QPainter& p);
  void PaintRecordsGuides(class QPainter& p);
  const QPixmap& BandPicture(const Band& band);

  int HandleAt(const QPoint& p) const;
  // The group line (0 or 1) at the point, -1 when none.
  int GroupLineAt(const QPoint& p) const;
  // Whether the canvas point (twips) lies on the frame of a multi-selection.
  bool OnMultiFrame(double x, double canvasY) const;
  void PaintOverlay(class QPainter& p);
  // Where the selected element goes while it is dragged or resized (area twips).
  std::optional<Rect> DraggedBox() const;
  mutable std::optional<Rect> marks_;
};

// Pixels between the widget's edge and the area's left and top edges.
constexpr int kCanvasMargin = 12;
// The header strip of a band, twips (18 pixels).
constexpr double kBandHeader = 270;
// The most of an area a band shows, twips.
constexpr double kBandMaxHeight = 12000;

}  // namespace qen::layouteditor

/*
 * Draws the page being edited and turns mouse input on it into changes of the model. Painting has
 * two layers: a kept pixmap with the page, its bands and elements, and an overlay with handles,
 * markers and drag outlines drawn afresh at each paint. A press picks one kind of drag, moves only
 * repaint the overlay, and the release writes the result to the model, reports it and marks the
 * pixmap stale. Three vertical scales meet here: area twips from the area's top, canvas twips from
 * model_.viewTop, and pixels; mixing them shifts things by the scroll position.
 */
#include "app/layouteditor/editor_canvas.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/core/control_helpers.h"
#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/layout/area_render.h"
#include "app/layout/draw_target.h"
#include "app/layout/layout_tables.h"
#include "app/layout/render_state.h"
#include "app/layouteditor/editor_texts.h"
#include "platform/ui/image_list.h"

namespace qen::layouteditor {

namespace {

// Twips per pixel: pixel distances are multiplied by it and twip distances divided by it.
constexpr double kTpp = kScreenTpp;
// In pixels. Halved as an integer it gives 3, so a handle is painted from 3 pixels before its
// centre to 3 after it, and is hit up to 4 pixels away.
constexpr int kHandleSize = 7;
// The kept drawing holds the whole page up to this height.
constexpr int kWholePagePixels = 4000;
// The narrowest page the width marker leaves.
constexpr int32_t kLeastMarkedWidth = 150;
// The area slots from the top of the printed page down.
constexpr int kPageSlotOrder[kAreaSlots] = {kSlotPageHeader, kSlotTitle, kSlotRecordsHeader, kSlotRecords, kSlotSummary,
                                            kSlotPageFooter};

}  // namespace

EditorCanvas::EditorCanvas(EditorModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName(QStringLiteral("ViewPic"));
  // Without tracking, Qt sends move events only while a button is held, which is all the dragging
  // needs.
  setMouseTracking(false);
  setFocusPolicy(Qt::ClickFocus);
  // Qt skips clearing the background for this attribute, so paintEvent has to cover the whole
  // widget itself; its grey fill does that.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(200, 150);
}

// The axes differ: x is an area position, from which viewLeft is taken off here, while canvasY
// must already have model_.viewTop taken off by the caller.
QPoint EditorCanvas::ToPixels(double x, double canvasY) const {
  return {kCanvasMargin + TwipsToDevice(x - viewLeft, kTpp), kCanvasMargin + TwipsToDevice(canvasY, kTpp)};
}
// The inverse of ToPixels for x, to within the rounding to whole pixels. ToCanvasY likewise leaves
// viewTop out, so callers add it to get an area position.
double EditorCanvas::ToTwipsX(int px) const { return (px - kCanvasMargin) * kTpp + viewLeft; }
double EditorCanvas::ToCanvasY(int py) const { return (py - kCanvasMargin) * kTpp; }

// Handles are numbered clockwise from the top middle (0) to the top left corner (7), and handle_
// passes that number on to ResizeByHandle. Each centre lies 4 pixels outside the box, so the
// painted squares frame the element instead of covering its edge. Without a valid selection the
// point is off the widget.
QPoint EditorCanvas::HandleCentre(int h) const {
  if (model_.selected < 0 || model_.selected >= ElementsInUse(model_.area)) return {-100, -100};
  const Rect r = model_.CanvasBox(model_.selected);
  const QPoint a = ToPixels(r.x, r.y), b = ToPixels(static_cast<double>(r.x) + r.width, static_cast<double>(r.y) + r.height);
  const int mx = (a.x() + b.x()) / 2, my = (a.y() + b.y()) / 2;
  const int l = a.x() - kHandleSize / 2 - 1, t = a.y() - kHandleSize / 2 - 1, rr = b.x() + kHandleSize / 2 + 1,
            bb = b.y() + kHandleSize / 2 + 1;
  switch (h) {
    case 0: return {mx, t};
    case 1: return {rr, t};
    case 2: return {rr, my};
    case 3: return {rr, bb};
    case 4: return {mx, bb};
    case 5: return {l, bb};
    case 6: return {l, my};
    default: return {l, t};
  }
}

// Stands halfway between the top of the view and the area's bottom, so it shifts as the view
// scrolls. With a height of 3000 and viewTop 1000 it is at canvas position 1000, which is 2000 in
// the area.
QPoint EditorCanvas::WidthMarker() const {
  return ToPixels(model_.TemplateWidth(), (model_.area.height - model_.viewTop) / 2);
}
QPoint EditorCanvas::HeightMarker() const {
  return ToPixels(model_.TemplateWidth() / 2.0, model_.area.height - model_.viewTop);
}

int EditorCanvas::GroupLineY(int line) const {
  const LayoutTemplate* t = model_.EditedTemplate();
  if (!t || model_.slot != kSlotRecords || ParGetNum(t->props, "group_by") <= 0) return -1;
  return ToPixels(0, ParGetNum(t->props, line == 0 ? "group_line0" : "group_line1") - model_.viewTop).y();
}

int EditorCanvas::GroupLineAt(const QPoint& p) const {
  for (int line = 0; line < 2; ++line) {
    const int y = GroupLineY(line);
    if (y >= 0 && std::abs(p.y() - y) <= 2) return line;
  }
  return -1;
}

// On a small element the squares to hit overlap, and the lowest handle number wins. Several
// selected elements have no handles, so they give -1.
int EditorCanvas::HandleAt(const QPoint& p) const {
  if (model_.HasMulti() || model_.selected < 0) return -1;
  for (int h = 0; h < 8; ++h) {
    const QPoint c = HandleCentre(h);
    if (std::abs(p.x() - c.x()) <= kHandleSize / 2 + 1 && std::abs(p.y() - c.y()) <= kHandleSize / 2 + 1) return h;
  }
  return -1;
}

// For changes to what the page shows. A plain update() repaints from the kept layer and would go
// on showing the old content; scrolling and dragging need no more than that.
void EditorCanvas::Invalidate() {
  dirty_ = true;
  update();
}

// Lists the slots in page order with tops in area twips, so 0 is the top of the edited area and
// bands above it are negative. An empty result means there is no template being edited.
std::vector<EditorCanvas::Band> EditorCanvas::Bands() const {
  std::vector<Band> bands;
  const LayoutTemplate* t = model_.EditedTemplate();
  if (!t) return bands;
  const Engine& e = Eng();
  int current = 0;
  for (int b = 0; b < kAreaSlots; ++b) {
    Band band;
    band.slot = kPageSlotOrder[b];
    if (band.slot == model_.slot) current = b;
    const std::optional<int> a = FindAreaIndex(t->areaIds[static_cast<size_t>(band.slot)]);
    band.areaIndex = a.value_or(-1);
    const double areaHeight =
        band.areaIndex >= 0 ? std::max<int32_t>(0, e.LayoutAreas[static_cast<size_t>(band.areaIndex)].height) : 0;
    // A tall area is cut at kBandMaxHeight, and a slot without an area keeps just its header
    // strip.
    band.height = kBandHeader + std::min(areaHeight, kBandMaxHeight);
    bands.push_back(band);
  }
  // The edited slot's band is its header strip just above the area; the others stack up
  // from there and down from the area's bottom.
  bands[static_cast<size_t>(current)].top = -kBandHeader;
  // Replaces the height set in the loop: the edited area is drawn in full by PaintArea below this
  // strip, so its height must not count here as well.
  bands[static_cast<size_t>(current)].height = kBandHeader;
  // Going upwards, the height is taken off before the top is set. With a strip of 300 and a band
  // of 1300 above it, that band's top is -300 - 1300 = -1600.
  double at = -kBandHeader;
  for (int b = current - 1; b >= 0; --b) {
    at -= bands[static_cast<size_t>(b)].height;
    bands[static_cast<size_t>(b)].top = at;
  }
  at = std::max<int32_t>(model_.area.height, 0);
  for (int b = current + 1; b < kAreaSlots; ++b) {
    bands[static_cast<size_t>(b)].top = at;
    at += bands[static_cast<size_t>(b)].height;
  }
  return bands;
}

// The first band in page order is the topmost, so its negated top is the whole height above the
// area, the edited slot's own strip included.
double EditorCanvas::BandsAbove() const {
  const std::vector<Band> bands = Bands();
  return bands.empty() ? 0 : -bands.front().top;
}

// Bands after the edited slot start at the area's bottom, which is never below zero, while the
// edited strip and those above it have negative tops. The sign of the top is therefore enough to
// tell them apart.
double EditorCanvas::BandsBelow() const {
  double below = 0;
  for (const Band& b : Bands())
    if (b.top >= 0) below += b.height;
  return below;
}

// Measures how far the drawing reaches: right and bottom for the edited area, and bandsRight as
// the furthest right edge among the other slots' areas. Nothing is painted, as the target has no
// painter.
EditorCanvas::Extent EditorCanvas::DrawnExtent() {
  Extent extent;
  const LayoutTemplate* t = model_.EditedTemplate();
  if (!t) return extent;
  // Measured as the design view draws them (aligned elements where their anchors put them),
  // each on a copy: the renderer moves elements at negative positions.
  DrawTarget measure(nullptr, this, kTpp, kTpp, false);
  const auto measured = [&measure](const LayoutArea& area) {
    LayoutArea copy = area;
    return RenderArea(measure, copy, 0, 0, {}, true, true, 0);
  };
  std::tie(extent.right, extent.bottom) = measured(model_.area);
  const Engine& e = Eng();
  for (const Band& band : Bands())
    if (band.slot != model_.slot && band.areaIndex >= 0)
      extent.bandsRight = std::max(extent.bandsRight, measured(e.LayoutAreas[static_cast<size_t>(band.areaIndex)]).first);
  // The render state outlives this call but measure does not, so a pointer left to it would
  // dangle.
  if (Rs().TextMeasureTarget == &measure) Rs().TextMeasureTarget = nullptr;
  return extent;
}

// The counterpart of ToPixels for the kept layer: y is an area position counted from layerTop_,
// and viewLeft plays no part because the layer begins at the page's left side. Scrolling sideways
// thus only shifts the pixmap.
QPoint EditorCanvas::LayerPoint(double x, double y) const {
  return {kCanvasMargin + TwipsToDevice(x, kTpp), kCanvasMargin + TwipsToDevice(y - layerTop_, kTpp)};
}

// The layer must start at or above the view, reach its bottom and be wide enough for the sideways
// scroll. A layer 900 pixels high in a view of 300 allows the view's top to lie up to 600 pixels
// below layerTop_.
bool EditorCanvas::LayerCovers() const {
  if (layer_.isNull()) return false;
  // A pixmap reports its size in physical pixels, while the widget's sizes are logical ones.
  const qreal ratio = layer_.devicePixelRatio();
  const int w = static_cast<int>(layer_.width() / ratio), h = static_cast<int>(layer_.height() / ratio);
  return layerTop_ <= model_.viewTop && layerTop_ + (h - height()) * kTpp >= model_.viewTop &&
         TwipsToDevice(viewLeft, kTpp) + width() <= w;
}

void EditorCanvas::paintEvent(QPaintEvent*) {
  if (dirty_ || !LayerCovers()) PaintLayer();
  QPainter p(this);
  p.fillRect(rect(), QColor(128, 128, 128));
  // Both offsets move the layer so that the view's corner falls on the widget's corner; layerTop_
  // is at or above viewTop, so the vertical one is zero or negative.
  p.drawPixmap(-TwipsToDevice(viewLeft, kTpp), TwipsToDevice(layerTop_ - model_.viewTop, kTpp), layer_);
  PaintOverlay(p);
}

void EditorCanvas::PaintLayer() {
  // The whole page when it is no more than a few thousand pixels high, so that scrolling
  // never draws again; else three views high, starting one view above the shown one. In
  // whole scroll steps either way.
  const double view = height() * kTpp;
  // Rounded up the page to a step of 150 and then one step more. With 400 twips of bands above:
  // floor(-2.67) * 150 - 150 = -600.
  const double pageTop = std::floor(-BandsAbove() / 150) * 150 - 150;
  // The extra view at the end keeps the layer covering the widget when it is scrolled past the
  // last band.
  const double pageBottom = std::max(model_.area.height + BandsBelow() + 600, model_.viewTop + view) + view;
  int h = 0;
  // The second condition matters when the view is scrolled above pageTop: a whole-page layer would
  // start too low, LayerCovers would fail, and each paint would draw the page again.
  if ((pageBottom - pageTop) / kTpp <= kWholePagePixels && pageTop <= model_.viewTop) {
    layerTop_ = pageTop;
    h = TwipsToDevice(pageBottom - pageTop, kTpp);
  } else {
    // With viewTop 1000 and a view of 4500 this gives floor(-23.33) * 150 = -3600. Rounding down
    // leaves 100 twips more above than one view, and the height below adds that remainder so that
    // a full view still remains beneath.
    layerTop_ = std::floor((model_.viewTop - view) / 150) * 150;
    h = 3 * height() + TwipsToDevice(model_.viewTop - layerTop_ - view, kTpp) + 1;
  }
  const int w = std::max(width() + TwipsToDevice(viewLeft, kTpp),
                         kCanvasMargin + TwipsToDevice(model_.TemplateWidth(), kTpp) + width() / 2);
  const qreal ratio = devicePixelRatioF();
  layer_ = QPixmap(QSize(w, h) * ratio);
  // Set before the painter opens, so that all drawing on the layer is in logical pixels and stays
  // sharp on scaled screens.
  layer_.setDevicePixelRatio(ratio);
  QPainter p(&layer_);
  PaintArea(p);
  dirty_ = false;
}

// Keeps one picture per slot and draws it again only when a hash of its content changes. The band
// must have an area, as areaIndex is used unchecked; PaintBands tests it first. An element or area
// value that affects the drawing has to be mixed into the key, or the band goes on showing the old
// picture.
const QPixmap& EditorCanvas::BandPicture(const Band& band) {
  const Engine& e = Eng();
  const LayoutArea& source = e.LayoutAreas[static_cast<size_t>(band.areaIndex)];
  // What the band shows depends on the area's content and the template width only.
  uint64_t key = 1469598103934665603ull;
  const auto mix = [&key](const void* data, size_t size) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) key = (key ^ b[i]) * 1099511628211ull;
  };
  const int32_t numbers[] = {model_.TemplateWidth(), source.id, source.height, ElementsInUse(source)};
  mix(numbers, sizeof numbers);
  for (int i = 0; i < ElementsInUse(source); ++i) {
    const LayoutElement& el = source.elements[static_cast<size_t>(i)];
    const int32_t g[] = {el.id, el.kind, el.x, el.y, el.width, el.height};
    mix(g, sizeof g);
    mix(el.props.data(), el.props.size());
    mix(el.formula.data(), el.formula.size());
  }
  CachedBand& cached = bands_[band.slot];
  // A slot met for the first time has an empty picture, so it is drawn whatever its key happens to
  // be.
  if (cached.key == key && !cached.picture.isNull()) return cached.picture;
  ++bandRenders;
  const qreal ratio = devicePixelRatioF();
  const int w = TwipsToDevice(model_.TemplateWidth(), kTpp), h = TwipsToDevice(band.height - kBandHeader, kTpp);
  // At least one pixel each way: a pixmap of zero size is null, could not be painted on and would
  // never count as cached.
  cached.picture = QPixmap(QSize(std::max(w, 1), std::max(h, 1)) * ratio);
  cached.picture.setDevicePixelRatio(ratio);
  cached.picture.fill(Qt::white);
  {
    // The block ends the painter before the picture is handed out to be drawn elsewhere.
    QPainter p(&cached.picture);
    DrawTarget target(&p, &cached.picture, kTpp, kTpp, false);
    target.setSizeTwips(static_cast<int32_t>(w * kTpp), static_cast<int32_t>(h * kTpp));
    RenderState& s = Rs();
    // Drawn from a copy, so that elements the renderer moves do not change the area in the
    // engine's table.
    LayoutArea copy = source;
    // The selection belongs to the edited area and must not mark elements here. These values are
    // shared state: PaintArea sets its own after the bands are done, so the bands have to be
    // painted first.
    s.EditorSelectedElements.clear();
    s.ViewTop = 0;
    s.LayoutMutedDraw = true;
    RenderArea(target, copy, 0, 0, {}, true, false, 0);
    s.LayoutMutedDraw = false;
    if (s.TextMeasureTarget == &target) s.TextMeasureTarget = nullptr;
  }
  cached.key = key;
  return cached.picture;
}

void EditorCanvas::PaintBands(QPainter& p) {
  const double layerHeight = layer_.deviceIndependentSize().height() * kTpp;
  const int32_t width = model_.TemplateWidth();
  QFont font = this->font();
  font.setPixelSize(11);
  for (const Band& band : Bands()) {
    // Bands wholly outside the layer are skipped, which also spares drawing their pictures.
    if (band.top + band.height < layerTop_ || band.top > layerTop_ + layerHeight) continue;
    const bool current = band.slot == model_.slot;
    const QPoint a = LayerPoint(0, band.top), b = LayerPoint(width, band.top + band.height);
    if (!current) {
      // A QRect made from two points includes both, hence one pixel less at the right and bottom.
      p.fillRect(QRect(a, b - QPoint(1, 1)), Qt::white);
      if (band.areaIndex >= 0 && band.height > kBandHeader) p.drawPixmap(LayerPoint(0, band.top + kBandHeader), BandPicture(band));
    }
    // The header strip: the edited slot's in lilac with a blue line and a bold black name,
    // the others white with the name in grey.
    const int stripBottom = LayerPoint(0, band.top + kBandHeader).y();
    p.fillRect(QRect(a.x(), a.y(), b.x() - a.x(), stripBottom - a.y()), current ? QColor(230, 220, 255) : Qt::white);
    p.setPen(Qt::black);
    p.drawLine(a.x(), a.y(), b.x() - 1, a.y());
    // One row is left free between the two black lines; the edited slot's blue line fills it.
    p.drawLine(a.x(), a.y() + 2, b.x() - 1, a.y() + 2);
    if (current) {
      p.setPen(QColor(0, 0, 255));
      p.drawLine(a.x(), a.y() + 1, b.x() - 1, a.y() + 1);
    }
    font.setBold(current);
    p.setFont(font);
    p.setPen(current ? Qt::black : QColor(150, 150, 150));
    // The program's icon for the edited and the other slots; a plain mark without them.
    const ui::ImageList* icons = MenuIcons();
    const QString icon = current ? QStringLiteral("arsel") : QStringLiteral("arnosel");
    if (icons && icons->contains(icon)) {
      p.drawPixmap(a.x(), a.y() + 3, icons->pixmap(icon));
    } else {
      p.setBrush(current ? QColor(0, 0, 200) : QColor(200, 200, 200));
      p.drawRect(a.x() + 3, a.y() + 6, 7, 7);
      p.setBrush(Qt::NoBrush);
    }
    p.drawText(QRect(a.x() + 14, a.y() + 3, b.x() - a.x() - 16, stripBottom - a.y() - 3), Qt::AlignLeft | Qt::AlignVCenter,
               T(3751, band.slot));
  }
}

// Painted over the white ground and the grid but before the elements, so the hatching never hides
// an element.
void EditorCanvas::PaintRecordsGuides(QPainter& p) {
  const LayoutTemplate* t = model_.EditedTemplate();
  if (!t || model_.slot != kSlotRecords) return;
  const int32_t width = model_.TemplateWidth(), height = std::max<int32_t>(model_.area.height, 0);
  QFont font = this->font();
  font.setPixelSize(11);
  p.setFont(font);
  // Extra columns repeat the first one: hatched, each with its number.
  const int columns = std::max(0, ParGetNum(t->props, "col_n")) + 1;
  if (columns > 1) {
    const double columnWidth = static_cast<double>(width) / columns;
    for (int i = 1; i < columns; ++i) {
      const double x = i * columnWidth;
      p.setPen(QColor(150, 150, 150));
      p.drawLine(LayerPoint(x, 0), LayerPoint(x, height));
      // The hatching starts 400 twips down to leave a clear strip for the column's caption, and at
      // the area's bottom if that comes sooner.
      const QPoint box = LayerPoint(x, std::min(400, height)), end = LayerPoint(x + columnWidth, height);
      p.setBrush(QBrush(QColor(200, 200, 200), Qt::DiagCrossPattern));
      p.drawRect(QRect(box, end - QPoint(1, 1)));
      p.setBrush(Qt::NoBrush);
      p.setPen(Qt::black);
      p.drawText(LayerPoint(x + columnWidth / 2 - 500, 100) + QPoint(0, p.fontMetrics().ascent()),
                 T(3767, 0) + QStringLiteral(" ") + QString::number(i + 1));
    }
  }
  // The captions of the group lines, right-aligned with a light shadow.
  if (ParGetNum(t->props, "group_by") > 0) {
    const QFontMetrics m(font);
    const int right = LayerPoint(width, 0).x() - 4;
    const auto caption = [&](const QString& text, double y) {
      // drawText places the baseline, so the ascent is added to make y the top of the caption.
      const QPoint at(right - m.horizontalAdvance(text), LayerPoint(0, y).y() + m.ascent());
      p.setPen(QColor(200, 200, 200));
      p.drawText(at + QPoint(1, 1), text);
      p.setPen(Qt::black);
      p.drawText(at, text);
    };
    // The first caption stands above its line, by 210 twips and 13 pixels; the second stands 60
    // twips below its own.
    caption(T(3767, 1), ParGetNum(t->props, "group_line0") - 150 - 60 - 13 * kTpp);
    caption(T(3767, 2), ParGetNum(t->props, "group_line1") + 60);
  }
}

// Fills the whole layer from back to front: grey ground, bands, white area, grid, guides, group
// lines, elements and the marker lines. Each step covers the earlier ones, so their order decides
// what stays visible.
void EditorCanvas::PaintArea(QPainter& p) {
  p.fillRect(QRect(QPoint(0, 0), layer_.deviceIndependentSize().toSize()), QColor(128, 128, 128));
  ++areaRenders;
  const int32_t width = model_.TemplateWidth();
  PaintBands(p);
  const QPoint origin = LayerPoint(0, 0);
  const QPoint end = LayerPoint(width, model_.area.height);
  p.fillRect(QRect(origin, end), Qt::white);
  // Grid points where they are at least 6 pixels apart.
  const double layerBottom = layerTop_ + layer_.deviceIndependentSize().height() * kTpp;
  if (model_.gridStep > 0 && model_.gridStep / kTpp >= 6) {
    QPolygon points;
    // The first grid row inside the layer, still counted from the area's top so that the points do
    // not move with the layer. With layerTop_ 1000 and a step of 300 it is ceil(3.33) * 300 =
    // 1200.
    const double first = std::ceil(std::max(0.0, layerTop_) / model_.gridStep) * model_.gridStep;
    for (double y = first; y <= model_.area.height && y <= layerBottom; y += model_.gridStep)
      for (double x = 0; x <= width; x += model_.gridStep) points << LayerPoint(x, y);
    p.setPen(QColor(190, 190, 190));
    p.drawPoints(points);
  }
  PaintRecordsGuides(p);
  // The group header and footer lines of the records area.
  p.setPen(QPen(QColor(0, 140, 0), 1, Qt::DashLine));
  for (int line = 0; line < 2; ++line)
    if (const int y = GroupLineY(line); y >= 0) {
      // GroupLineY counts from the view's top, so the distance between the view and the layer is
      // added to get the layer's row.
      const int at = y + TwipsToDevice(model_.viewTop - layerTop_, kTpp);
      p.drawLine(origin.x(), at, end.x(), at);
    }
  {
    p.save();
    // The renderer is given positions without the canvas margin, so the painter's origin is moved
    // instead.
    p.translate(kCanvasMargin, kCanvasMargin);
    DrawTarget target(&p, &layer_, kTpp, kTpp, false);
    target.setSizeTwips(static_cast<int32_t>(layer_.deviceIndependentSize().width() * kTpp),
                        static_cast<int32_t>(layer_.deviceIndependentSize().height() * kTpp));
    RenderState& s = Rs();
    s.EditorSelectedElements = model_.multi;
    s.ViewTop = layerTop_;
    s.LayoutMutedDraw = false;
    // This gets the edited area itself, not a copy as for measuring and bands, so any moving the
    // renderer does to elements stays in the model. The negative offset puts layerTop_ at the
    // layer's first row.
    RenderArea(target, model_.area, 0, -RoundEven(layerTop_), {}, true, false, 0);
    if (s.TextMeasureTarget == &target) s.TextMeasureTarget = nullptr;
    p.restore();
  }
  // The page-width and area-height markers.
  const int layerHeight = static_cast<int>(layer_.deviceIndependentSize().height());
  const int layerWidth = static_cast<int>(layer_.deviceIndependentSize().width());
  p.setPen(QPen(QColor(0, 0, 200), 1, Qt::DashLine));
  p.drawLine(end.x(), 0, end.x(), layerHeight);
  p.drawLine(0, end.y(), layerWidth, end.y());
}

// Works in widget pixels at the current scroll position, so a drag or a new selection outline
// costs no drawing of elements.
void EditorCanvas::PaintOverlay(QPainter& p) {
  p.setPen(Qt::black);
  p.setBrush(QColor(0, 0, 200));
  const QPoint wm = WidthMarker(), hm = HeightMarker();
  p.drawRect(wm.x() - 3, wm.y() - 8, 6, 16);
  p.drawRect(hm.x() - 8, hm.y() - 3, 16, 6);
  p.setBrush(Qt::NoBrush);
  if (model_.HasMulti()) {
    const Rect f = model_.MultiFrame();
    QPoint a = ToPixels(f.x, f.y), b = ToPixels(static_cast<double>(f.x) + f.width, static_cast<double>(f.y) + f.height);
    // The frame follows the pointer exactly; the grid is applied on release, so the elements may
    // land slightly beside it.
    if (drag_ == Drag::Frame) {
      const QPoint d = now_ - press_;
      a += d, b += d;
    }
    p.setPen(QPen(QColor(0, 0, 255), 1, Qt::DashLine));
    p.drawRect(QRect(a, b - QPoint(1, 1)));
  } else if (model_.selected >= 0 && model_.selected < ElementsInUse(model_.area)) {
    // The handles belong to the element's old place and are hidden once it is really being
    // dragged; during a resize they stay.
    if (drag_ != Drag::Element || !moved_) {
      p.setPen(Qt::black);
      p.setBrush(Qt::black);
      for (int h = 0; h < 8; ++h) {
        const QPoint c = HandleCentre(h);
        p.drawRect(c.x() - kHandleSize / 2, c.y() - kHandleSize / 2, kHandleSize - 1, kHandleSize - 1);
      }
      p.setBrush(Qt::NoBrush);
    }
    // The outline where the element goes while it is dragged or resized.
    if (const std::optional<Rect> r = DraggedBox()) {
      p.setPen(QPen(Qt::black, 1, Qt::DotLine));
      p.drawRect(QRect(ToPixels(r->x, r->y - model_.viewTop), ToPixels(static_cast<double>(r->x) + r->width,
                                                                         static_cast<double>(r->y) + r->height - model_.viewTop)));
    }
  }
  if (drag_ == Drag::GroupLine && moved_) {
    p.setPen(QPen(QColor(0, 140, 0), 1, Qt::DotLine));
    p.drawLine(0, now_.y(), width(), now_.y());
  }
  if (drag_ == Drag::Rubber) {
    p.setPen(QPen(Qt::black, 1, Qt::DashLine));
    p.drawRect(QRect(press_, now_).normalized());
  }
}

// The box the selected element would get if the button were released now, in area twips, so
// painting it needs viewTop taken off. An element at 1000 taken at 1200 has grabX_ 200; with the
// pointer at 1730 its left edge is 1530 before snapping.
std::optional<Rect> EditorCanvas::DraggedBox() const {
  if (!moved_ || model_.HasMulti() || model_.selected < 0 || model_.selected >= ElementsInUse(model_.area))
    return std::nullopt;
  const LayoutElement& el = model_.area.elements[static_cast<size_t>(model_.selected)];
  if (drag_ == Drag::Element)
    return Rect{RoundEven(SnapToGrid(ToTwipsX(now_.x()) - grabX_, model_.gridStep)),
                RoundEven(SnapToGrid(ToCanvasY(now_.y()) + model_.viewTop - grabY_, model_.gridStep)), el.width,
                el.height};
  if (drag_ == Drag::Handle)
    return ResizeByHandle(el, handle_, (now_.x() - press_.x()) * kTpp, (now_.y() - press_.y()) * kTpp, model_.gridStep);
  return std::nullopt;
}

// Follows the drag while there is one. With nothing or several elements selected, the rulers keep
// the last marks, which is why this const method stores them.
std::optional<Rect> EditorCanvas::RulerMarks() const {
  if (model_.HasMulti() || model_.selected < 0 || model_.selected >= ElementsInUse(model_.area)) return marks_;
  if (const std::optional<Rect> dragged = DraggedBox()) {
    marks_ = WidenedBox(*dragged);
  } else {
    const LayoutElement& el = model_.area.elements[static_cast<size_t>(model_.selected)];
    marks_ = WidenedBox({el.x, el.y, el.width, el.height});
  }
  return marks_;
}

bool EditorCanvas::OnMultiFrame(double x, double canvasY) const {
  if (!model_.HasMulti()) return false;
  const Rect f = model_.MultiFrame();
  return x >= f.x && x <= f.x + f.width && canvasY >= f.y && canvasY <= f.y + f.height;
}

// Decides by the first thing found under the pointer: handle, group line, width marker, height
// marker, another slot's band, the frame of several elements, a single element, and last the empty
// ground. Small targets come first, since they would otherwise be lost to the elements beneath
// them.
void EditorCanvas::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  press_ = now_ = pos;
  moved_ = false;
  drag_ = Drag::None;
  const double x = ToTwipsX(pos.x()), y = ToCanvasY(pos.y());
  if (event->button() == Qt::RightButton) {
    // The frame of several elements keeps them for its menu; a press anywhere else ends
    // them, and one on an element selects it.
    const int hit = model_.HitTest(x, y);
    const bool onFrame = OnMultiFrame(x, y);
    if (hit >= 0 && !onFrame && (hit != model_.selected || model_.HasMulti())) {
      model_.SelectElements({hit});
    } else if (hit < 0 && model_.HasMulti() && !onFrame) {
      model_.SelectElements({});
    }
    // The listener hears of the new selection before the menu opens, so the menu can match it.
    if (onChanged) onChanged();
    Invalidate();
    if (onContextMenu) onContextMenu(event->globalPosition().toPoint());
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  if ((handle_ = HandleAt(pos)) >= 0) {
    drag_ = Drag::Handle;
  } else if ((handle_ = GroupLineAt(pos)) >= 0) {
    drag_ = Drag::GroupLine;
  } else if (std::abs(pos.x() - WidthMarker().x()) <= 4 && std::abs(pos.y() - WidthMarker().y()) <= 9) {
    drag_ = Drag::Width;
  } else if (std::abs(pos.y() - HeightMarker().y()) <= 4 && std::abs(pos.x() - HeightMarker().x()) <= 9) {
    drag_ = Drag::Height;
  } else if (const double areaY = y + model_.viewTop; (areaY < 0 || areaY > model_.area.height) && [&] {
               for (const Band& band : Bands()) {
                 // The header strip does not count as a click on the band, and neither does the
                 // ground beside the page. The position reported is measured from the top of that
                 // band's own area.
                 if (band.slot == model_.slot || areaY < band.top + kBandHeader || areaY >= band.top + band.height ||
                     x < 0 || x > model_.TemplateWidth())
                   continue;
                 if (onBandClicked) onBandClicked(band.slot, x, areaY - band.top - kBandHeader);
                 return true;
               }
               return false;
             }()) {
    return;
  } else if (OnMultiFrame(x, y)) {
    // Inside the frame a press on an element ends the multi-selection and leaves nothing
    // selected (a further press selects one element); the frame is dragged by its ground
    // between and around the elements.
    if (model_.HitTest(x, y) >= 0) {
      model_.ClearMultiSelection();
      if (onChanged) onChanged();
    } else {
      drag_ = Drag::Frame;
    }
  } else if (const int hit = model_.HitTest(x, y); hit >= 0) {
    // Pressing the element that is already the single selection starts a drag without reporting a
    // change.
    if (hit != model_.selected || model_.HasMulti()) {
      model_.SelectElements({hit});
      if (onChanged) onChanged();
    }
    const LayoutElement& el = model_.area.elements[static_cast<size_t>(hit)];
    // The distance from the element's corner to the pointer, kept so that the element does not
    // jump to the pointer when the drag begins.
    grabX_ = std::round(x - el.x);
    grabY_ = std::round(y + model_.viewTop - el.y);
    drag_ = Drag::Element;
  } else {
    model_.SelectElements({});
    if (onChanged) onChanged();
    drag_ = Drag::Rubber;
  }
  Invalidate();
}

void EditorCanvas::mouseMoveEvent(QMouseEvent* event) {
  if (drag_ == Drag::None) return;
  now_ = event->position().toPoint();
  // Once set it stays set until the release, even if the pointer comes back to where it was
  // pressed.
  if (now_ != press_) moved_ = true;
  update();
  if (onDragMoved && (drag_ == Drag::Element || drag_ == Drag::Handle)) onDragMoved();
}

void EditorCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (drag_ == Drag::None) return;
  now_ = event->position().toPoint();
  if (now_ != press_) moved_ = true;
  // Cleared before the model changes, so anything called from here on, onChanged included, finds
  // no drag under way.
  const Drag drag = std::exchange(drag_, Drag::None);
  const double dx = (now_.x() - press_.x()) * kTpp, dy = (now_.y() - press_.y()) * kTpp;
  bool changed = false;
  DrawTarget measure(nullptr, this, kTpp, kTpp, false);
  switch (drag) {
    case Drag::Element:
      // A release where the press was leaves the element as it is.
      if (moved_ && model_.DropSelected(ToTwipsX(now_.x()) - grabX_, ToCanvasY(now_.y()) + model_.viewTop - grabY_)) {
        model_.FitVariableElement(model_.selected, measure);
        changed = true;
      }
      break;
    case Drag::Handle:
      if (moved_) {
        const int i = model_.selected;
        // The same calculation as in DraggedBox, so the element lands where its outline was, apart
        // from the limits applied next.
        const Rect r = ResizeByHandle(model_.area.elements[static_cast<size_t>(i)], handle_, dx, dy, model_.gridStep);
        changed = model_.SetElementHorizontal(i, std::max(0, r.x), std::min(r.width, kMaxTwips));
        // The call stands before the || on purpose: the other way round, a horizontal change would
        // skip the vertical one.
        changed = model_.SetElementVertical(i, std::max(0, r.y), std::min(r.height, kMaxTwips)) || changed;
        model_.FitVariableElement(i, measure);
      }
      break;
    case Drag::Frame:
      if (moved_) {
        model_.MoveMultiSelection(SnapToGrid(dx, model_.gridStep), SnapToGrid(dy, model_.gridStep));
        changed = true;
      }
      break;
    case Drag::Rubber: {
      // A click without movement still gives a band one pixel wide and high, because a QRect
      // includes both its corners.
      const QRect band = QRect(press_, now_).normalized();
      const double l = ToTwipsX(band.left()), t = ToCanvasY(band.top());
      model_.SelectElements(model_.ElementsInRect(l, t, band.width() * kTpp, band.height() * kTpp));
      changed = true;
      break;
    }
    case Drag::Width:
      if (moved_) {
        // The page's edge moves by the dragged distance, wherever the marker was taken; it
        // stops 150 twips right of the page's left edge: no narrower page.
        model_.SetTemplateWidth(std::max(kLeastMarkedWidth, RoundEven(model_.TemplateWidth() + dx)));
        changed = true;
      }
      break;
    case Drag::Height:
      if (moved_) {
        model_.SetAreaHeight(static_cast<double>(model_.area.height) + dy);
        changed = true;
      }
      break;
    case Drag::GroupLine:
      changed = moved_ && model_.MoveGroupLine(handle_, ToCanvasY(now_.y()) + model_.viewTop);
      break;
    case Drag::None: break;
  }
  // Reset after the switch, since the cases above still read it.
  moved_ = false;
  if (changed && onChanged) onChanged();
  Invalidate();
}

void EditorCanvas::keyPressEvent(QKeyEvent* event) {
  // Accepting Escape keeps Qt from passing it to the parent widgets, where a dialog would close on
  // it. Other keys take the usual way.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace qen::layouteditor

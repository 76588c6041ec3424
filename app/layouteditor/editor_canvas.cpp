#include "app/layouteditor/editor_canvas.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/layout/area_render.h"
#include "app/layout/draw_target.h"
#include "app/layout/layout_tables.h"
#include "app/layout/render_state.h"

namespace qen::layouteditor {

namespace {

constexpr double kTpp = kScreenTpp;
constexpr int kHandleSize = 7;

}  // namespace

EditorCanvas::EditorCanvas(EditorModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName(QStringLiteral("ViewPic"));
  setMouseTracking(false);
  setFocusPolicy(Qt::ClickFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(200, 150);
}

QPoint EditorCanvas::ToPixels(double x, double canvasY) const {
  return {kCanvasMargin + TwipsToDevice(x - viewLeft, kTpp), kCanvasMargin + TwipsToDevice(canvasY, kTpp)};
}
double EditorCanvas::ToTwipsX(int px) const { return (px - kCanvasMargin) * kTpp + viewLeft; }
double EditorCanvas::ToCanvasY(int py) const { return (py - kCanvasMargin) * kTpp; }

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

int EditorCanvas::HandleAt(const QPoint& p) const {
  if (model_.HasMulti() || model_.selected < 0) return -1;
  for (int h = 0; h < 8; ++h) {
    const QPoint c = HandleCentre(h);
    if (std::abs(p.x() - c.x()) <= kHandleSize / 2 + 1 && std::abs(p.y() - c.y()) <= kHandleSize / 2 + 1) return h;
  }
  return -1;
}

void EditorCanvas::Invalidate() {
  dirty_ = true;
  update();
}

void EditorCanvas::paintEvent(QPaintEvent*) {
  const qreal ratio = devicePixelRatioF();
  if (dirty_ || picture_.size() != size() * ratio || pictureTop_ != model_.viewTop || pictureLeft_ != viewLeft) {
    picture_ = QPixmap(size() * ratio);
    picture_.setDevicePixelRatio(ratio);
    QPainter area(&picture_);
    PaintArea(area);
    dirty_ = false;
    pictureTop_ = model_.viewTop;
    pictureLeft_ = viewLeft;
  }
  QPainter p(this);
  p.drawPixmap(0, 0, picture_);
  PaintOverlay(p);
}

void EditorCanvas::PaintArea(QPainter& p) {
  p.fillRect(rect(), QColor(128, 128, 128));
  const int32_t width = model_.TemplateWidth();
  const QPoint origin = ToPixels(0, -model_.viewTop);
  const QPoint end = ToPixels(width, model_.area.height - model_.viewTop);
  p.fillRect(QRect(origin, end), Qt::white);
  // Grid points where they are at least 6 pixels apart.
  if (model_.gridStep > 0 && model_.gridStep / kTpp >= 6) {
    p.setPen(QColor(190, 190, 190));
    const double first = std::ceil(model_.viewTop / model_.gridStep) * model_.gridStep;
    for (double y = first; y <= model_.area.height && ToPixels(0, y - model_.viewTop).y() < height(); y += model_.gridStep)
      for (double x = 0; x <= width && ToPixels(x, 0).x() < this->width(); x += model_.gridStep)
        p.drawPoint(ToPixels(x, y - model_.viewTop));
  }
  // The group header and footer lines of the records area.
  p.setPen(QPen(QColor(0, 140, 0), 1, Qt::DashLine));
  for (int line = 0; line < 2; ++line)
    if (const int y = GroupLineY(line); y >= 0) p.drawLine(origin.x(), y, end.x(), y);
  {
    p.save();
    p.translate(ToPixels(0, 0) - QPoint(0, 0));
    DrawTarget target(&p, &picture_, kTpp, kTpp, false);
    target.setSizeTwips(static_cast<int32_t>(this->width() * kTpp), static_cast<int32_t>(height() * kTpp));
    RenderState& s = Rs();
    s.EditorSelectedElements = model_.multi;
    s.ViewTop = model_.viewTop;
    s.LayoutMutedDraw = false;
    RenderArea(target, model_.area, 0, -RoundEven(model_.viewTop), {}, true, false, 0);
    if (s.TextMeasureTarget == &target) s.TextMeasureTarget = nullptr;
    p.restore();
  }
  // The page-width and area-height markers.
  p.setPen(QPen(QColor(0, 0, 200), 1, Qt::DashLine));
  p.drawLine(end.x(), 0, end.x(), height());
  p.drawLine(0, end.y(), this->width(), end.y());
  p.setPen(Qt::black);
  p.setBrush(QColor(0, 0, 200));
  const QPoint wm = WidthMarker(), hm = HeightMarker();
  p.drawRect(wm.x() - 3, wm.y() - 8, 6, 16);
  p.drawRect(hm.x() - 8, hm.y() - 3, 16, 6);
}

void EditorCanvas::PaintOverlay(QPainter& p) {
  p.setBrush(Qt::NoBrush);
  if (model_.HasMulti()) {
    const Rect f = model_.MultiFrame();
    QPoint a = ToPixels(f.x, f.y), b = ToPixels(static_cast<double>(f.x) + f.width, static_cast<double>(f.y) + f.height);
    if (drag_ == Drag::Frame) {
      const QPoint d = now_ - press_;
      a += d, b += d;
    }
    p.setPen(QPen(QColor(0, 0, 255), 1, Qt::DashLine));
    p.drawRect(QRect(a, b - QPoint(1, 1)));
  } else if (model_.selected >= 0 && model_.selected < ElementsInUse(model_.area)) {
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
    const LayoutElement& el = model_.area.elements[static_cast<size_t>(model_.selected)];
    Rect r{};
    bool show = false;
    if (drag_ == Drag::Element && moved_) {
      r = {RoundEven(SnapToGrid(ToTwipsX(now_.x()) - grabX_, model_.gridStep)),
           RoundEven(SnapToGrid(ToCanvasY(now_.y()) + model_.viewTop - grabY_, model_.gridStep)), el.width, el.height};
      show = true;
    } else if (drag_ == Drag::Handle && moved_) {
      r = ResizeByHandle(el, handle_, (now_.x() - press_.x()) * kTpp, (now_.y() - press_.y()) * kTpp, model_.gridStep);
      show = true;
    }
    if (show) {
      p.setPen(QPen(Qt::black, 1, Qt::DotLine));
      p.drawRect(QRect(ToPixels(r.x, r.y - model_.viewTop),
                       ToPixels(static_cast<double>(r.x) + r.width, static_cast<double>(r.y) + r.height - model_.viewTop)));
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

void EditorCanvas::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  press_ = now_ = pos;
  moved_ = false;
  drag_ = Drag::None;
  const double x = ToTwipsX(pos.x()), y = ToCanvasY(pos.y());
  if (event->button() == Qt::RightButton) {
    const int hit = model_.HitTest(x, y);
    if (hit >= 0 && (hit != model_.selected || model_.HasMulti())) model_.SelectElements({hit});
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
  } else if (model_.HasMulti() && [&] {
               const Rect f = model_.MultiFrame();
               return x >= f.x && x <= f.x + f.width && y >= f.y && y <= f.y + f.height;
             }()) {
    drag_ = Drag::Frame;
  } else if (const int hit = model_.HitTest(x, y); hit >= 0) {
    if (hit != model_.selected || model_.HasMulti()) {
      model_.SelectElements({hit});
      if (onChanged) onChanged();
    }
    const LayoutElement& el = model_.area.elements[static_cast<size_t>(hit)];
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
  if (now_ != press_) moved_ = true;
  update();
}

void EditorCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (drag_ == Drag::None) return;
  now_ = event->position().toPoint();
  if (now_ != press_) moved_ = true;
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
        const Rect r = ResizeByHandle(model_.area.elements[static_cast<size_t>(i)], handle_, dx, dy, model_.gridStep);
        changed = model_.SetElementHorizontal(i, std::max(0, r.x), std::min(r.width, kMaxTwips));
        changed = model_.SetElementVertical(i, std::max(0, r.y), std::min(r.height, kMaxTwips)) || changed;
        const LayoutElement& el = model_.area.elements[static_cast<size_t>(i)];
        if (static_cast<int64_t>(el.y) + el.height > model_.area.height)
          model_.SetAreaHeight(static_cast<double>(el.y) + el.height);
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
      const QRect band = QRect(press_, now_).normalized();
      const double l = ToTwipsX(band.left()), t = ToCanvasY(band.top());
      model_.SelectElements(model_.ElementsInRect(l, t, band.width() * kTpp, band.height() * kTpp));
      changed = true;
      break;
    }
    case Drag::Width:
      if (moved_) {
        model_.SetTemplateWidth(RoundEven(SnapToGrid(ToTwipsX(now_.x()), model_.gridStep)));
        changed = true;
      }
      break;
    case Drag::Height:
      if (moved_) {
        model_.SetAreaHeight(SnapToGrid(ToCanvasY(now_.y()) + model_.viewTop, model_.gridStep));
        changed = true;
      }
      break;
    case Drag::GroupLine:
      changed = moved_ && model_.MoveGroupLine(handle_, ToCanvasY(now_.y()) + model_.viewTop);
      break;
    case Drag::None: break;
  }
  moved_ = false;
  if (changed && onChanged) onChanged();
  Invalidate();
}

}  // namespace qen::layouteditor

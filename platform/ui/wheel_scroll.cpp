/*
 * Turns wheel events on a canvas into clamped moves of a scroll bar, through an event filter the
 * canvas owns as its child.
 */
#include "platform/ui/wheel_scroll.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace qen::ui {

namespace wheel_scroll_detail {

class WheelFilter : public QObject {
 public:
  WheelFilter(QWidget& canvas, QScrollBar& bar) : QObject(&canvas), bar_(&bar) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Wheel && !bar_.isNull()) {
      ScrollBarByWheel(*bar_, static_cast<QWheelEvent*>(event)->angleDelta().y());
      // Consumed even when the bar is already at its limit or the vertical angle is 0.
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  // Becomes null when the bar is destroyed, so the canvas may outlive it.
  QPointer<QScrollBar> bar_;
};

}  // namespace wheel_scroll_detail

int WheelScrollSteps(int distance) {
  if (distance == 0) return 0;
  // The division truncates: 119 gives 1 + 1 = 2 steps.
  const int steps = std::abs(distance) / 60 + 1;
  return distance > 0 ? -steps : steps;
}

void ScrollBarByWheel(QScrollBar& bar, int distance) {
  bar.setValue(std::clamp(bar.value() + WheelScrollSteps(distance), bar.minimum(), bar.maximum()));
}

void InstallWheelScroll(QWidget& canvas, QScrollBar& bar) {
  // A later call's filter runs first, so the newest live bar takes the wheel.
  canvas.installEventFilter(new wheel_scroll_detail::WheelFilter(canvas, bar));
}

}  // namespace qen::ui

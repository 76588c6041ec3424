/*
 * Turns Qt mouse events into the button number, shift mask and twip position that handlers take.
 * mouseArgs picks the button value by event type and hands the pixel position to mouseArgsAt.
 */
#include "platform/ui/mouse.h"

#include <QMouseEvent>

#include "platform/ui/keys.h"
#include "platform/ui/units.h"

namespace qen::ui {

int mouseButton(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
  }
}

int mouseButtons(Qt::MouseButtons buttons) {
  int mask = 0;
  if (buttons & Qt::LeftButton) mask |= 1;
  if (buttons & Qt::RightButton) mask |= 2;
  if (buttons & Qt::MiddleButton) mask |= 4;
  return mask;
}

MouseArgs mouseArgsAt(const QPointF& pixelPos, int button, Qt::KeyboardModifiers modifiers) {
  MouseArgs a;
  a.button = button;
  a.shift = shiftMask(modifiers);
  // The cast drops the pixel's fraction before scaling, so x 10.7 gives 10 × 15 = 150 twips, not
  // 160.
  a.x = static_cast<int>(pixelPos.x()) * static_cast<double>(kTwipsPerPixelX);
  a.y = static_cast<int>(pixelPos.y()) * static_cast<double>(kTwipsPerPixelY);
  return a;
}

MouseArgs mouseArgs(const QMouseEvent& event) {
  const bool isMove = event.type() == QEvent::MouseMove;
  // Qt reports no button() for a move, so the held ones are read instead: left and right together
  // give 3.
  const int button = isMove ? mouseButtons(event.buttons()) : mouseButton(event.button());
  return mouseArgsAt(event.position(), button, event.modifiers());
}

}  // namespace qen::ui

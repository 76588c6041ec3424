// Mouse events as the program's handlers take them: button 1 left, 2 right, 4 middle;
// shift mask 1 Shift, 2 Ctrl, 4 Alt; the position in twips of the control.
#pragma once

#include <Qt>

class QMouseEvent;
class QPointF;

namespace qen::ui {

struct MouseArgs {
  int button = 0;  // the button that changed (press, release) or the buttons held (move)
  int shift = 0;
  double x = 0;  // twips
  double y = 0;
};

int mouseButton(Qt::MouseButton button);   // one button: 1, 2, 4; 0 for others
int mouseButtons(Qt::MouseButtons buttons);  // the held buttons as a mask
// For press and release the changed button; for a move the held buttons.
MouseArgs mouseArgs(const QMouseEvent& event);
// A pixel position to twips (pixel p spans twips 15p .. 15p+14; its left edge is taken).
MouseArgs mouseArgsAt(const QPointF& pixelPos, int button, Qt::KeyboardModifiers modifiers);

}  // namespace qen::ui

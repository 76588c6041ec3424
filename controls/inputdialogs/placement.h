// Where the input dialogs open. All values are twips; the screen is the primary screen.
#pragma once

#include <QPoint>
#include <QSize>

#include "controls/inputdialogs/input_namespace.h"

class QWidget;

namespace qen::QEN_INPUT_NS {

// Top-left corner of a dialog opened at the mouse cursor. The colour dialog (centred)
// is centred horizontally on the cursor and 500 twips above it. The dialog is pushed left
// to end 200 twips before the screen's right edge and up to end 500 twips above its
// bottom; nothing moves it right of or below the screen's left or top edge.
QPoint cursorPlacement(QPoint cursorTwips, QSize dialogTwips, QSize screenTwips, bool centred);

// Top-left corner of a dialog centred on the screen.
QPoint centredPlacement(QSize dialogTwips, QSize screenTwips);

// The cursor position and the primary screen's size, in twips.
QPoint cursorTwips();
QSize screenTwips();

// A top-level window's outer size in twips, and moving it to a point in twips.
QSize windowTwips(const QWidget& window);
void moveToTwips(QWidget& window, QPoint topLeftTwips);
QPoint windowPositionTwips(const QWidget& window);

}  // namespace qen::QEN_INPUT_NS

// The frames drawn around picture areas, in the system colours of the palette handed in:
// the flat box of one pixel and the sunken edge of two pixels. The sunken edge shows a
// line on every side, whatever lies around it: shadow and dark shadow above and to the
// left, the 3-D light inside and the highlight outside below and to the right.
#pragma once

class QPainter;
class QPalette;
class QRect;

namespace qen::ui {

// A one-pixel box in the window-text colour along the inside of `outer`.
void drawFlatBox(QPainter& painter, const QRect& outer, const QPalette& palette);
// The two-pixel sunken edge along the inside of `outer`.
void drawSunkenEdge(QPainter& painter, const QRect& outer, const QPalette& palette);

}  // namespace qen::ui

// The mouse wheel over a scrollable canvas moves the canvas's vertical scroll bar: each
// wheel distance d gives floor(|d| / 60) + 1 steps of one unit (a notch of 120 gives 3),
// towards the bar's minimum when the wheel turns away from the user.
#pragma once

class QScrollBar;
class QWidget;

namespace qen::ui {

// The signed number of bar units for a wheel distance (120 per notch): 120 gives -3,
// -240 gives +5, 59 gives -1, 0 gives 0.
int WheelScrollSteps(int distance);
// Moves the bar by the steps of the distance, kept inside its range.
void ScrollBarByWheel(QScrollBar& bar, int distance);
// Wheel events over `canvas` move `bar` (the canvas still sees the event afterwards
// only when the bar is gone). The filter lives as long as the canvas.
void InstallWheelScroll(QWidget& canvas, QScrollBar& bar);

}  // namespace qen::ui

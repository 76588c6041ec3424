// Captions that fit their control. A text wider than the control is drawn in a smaller
// size of the control's own font, down to a floor; a text that still does not fit is cut
// with an ellipsis and shown whole as the tooltip. The text is measured with the font the
// control draws with, never assumed.
#pragma once

#include <QString>

class QAbstractButton;
class QLabel;
class QWidget;

namespace qen::ui {

// The smallest point size a caption is shrunk to before it is cut.
inline constexpr double kSmallestCaptionPoints = 7.0;

void SetFittedText(QLabel* label, const QString& text);
// The least width of a window whose title a window manager is to show whole beside the
// title bar's icon and buttons (in the bar's larger, often bold font).
int TitleLeastWidth(const QWidget& window);
void SetFittedText(QAbstractButton* button, const QString& text);

}  // namespace qen::ui

// Captions that fit their control. A text wider than the control is drawn in a smaller
// size of the control's own font, down to a floor; a text that still does not fit is cut
// with an ellipsis and shown whole as the tooltip. The text is measured with the font the
// control draws with, never assumed.
#pragma once

#include <QString>

class QAbstractButton;
class QLabel;

namespace qen::ui {

// The smallest point size a caption is shrunk to before it is cut.
inline constexpr double kSmallestCaptionPoints = 7.0;

void SetFittedText(QLabel* label, const QString& text);
void SetFittedText(QAbstractButton* button, const QString& text);

}  // namespace qen::ui

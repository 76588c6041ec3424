#include "platform/ui/text_fit.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace qen::ui {

namespace text_fit_detail {

// The font, from the widget's own, in which the text fits the width: the widget's font
// when it fits, a smaller one when that fits, else the smallest with *cut set.
QFont FittingFont(QWidget& widget, const QString& text, int width, bool* cut) {
  // Sizes are tried from the control's own font, not from one an earlier text shrank.
  QFont font = widget.font();
  const QVariant base = widget.property("qenFitBasePoints");
  if (base.isValid()) {
    font.setPointSizeF(base.toDouble());
  } else if (font.pointSizeF() > 0) {
    widget.setProperty("qenFitBasePoints", font.pointSizeF());
  }
  *cut = false;
  if (text.isEmpty() || width <= 0 || QFontMetrics(font).horizontalAdvance(text) <= width) return font;
  double points = font.pointSizeF() > 0 ? font.pointSizeF() : 9.0;
  while (points > kSmallestCaptionPoints) {
    points = std::max(kSmallestCaptionPoints, points - 0.5);
    font.setPointSizeF(points);
    if (QFontMetrics(font).horizontalAdvance(text) <= width) return font;
  }
  *cut = true;
  return font;
}

// Width a button leaves for its caption: its width less what the style adds around text.
int ButtonTextWidth(const QAbstractButton& button) {
  QStyleOptionButton option;
  option.initFrom(&button);
  const QSize around = button.style()->sizeFromContents(QStyle::CT_PushButton, &option, QSize(0, 0), &button);
  return button.width() - around.width();
}

}  // namespace text_fit_detail

void SetFittedText(QLabel* label, const QString& text) {
  bool cut = false;
  const int width = label->contentsRect().width() - 2 * label->margin() - std::max(0, label->indent());
  const QFont font = text_fit_detail::FittingFont(*label, text, width, &cut);
  label->setFont(font);
  label->setText(cut ? QFontMetrics(font).elidedText(text, Qt::ElideRight, width) : text);
  label->setToolTip(cut ? text : QString());
}

void SetFittedText(QAbstractButton* button, const QString& text) {
  bool cut = false;
  const int width = text_fit_detail::ButtonTextWidth(*button);
  const QFont font = text_fit_detail::FittingFont(*button, text, width, &cut);
  button->setFont(font);
  button->setText(cut ? QFontMetrics(font).elidedText(text, Qt::ElideRight, width) : text);
  button->setToolTip(cut ? text : QString());
}

int TitleLeastWidth(const QWidget& window) {
  return window.fontMetrics().horizontalAdvance(window.windowTitle()) * 5 / 4 + 160;
}

}  // namespace qen::ui

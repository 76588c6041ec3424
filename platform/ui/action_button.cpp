/*
 * Paints the button from two stored colour integers and routes each click to the callback or to
 * the menu. The integers become QColor only while painting, so a system colour is looked up again
 * at each repaint. A mouse release first records whether the pointer is over the arrow, then lets
 * the base class emit clicked, and the handler connected in the constructor reads that record. The
 * sunken look joins three states: held down, latched and checked.
 */
#include "platform/ui/action_button.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "platform/ui/colour.h"

namespace qen::ui {

namespace action_button_detail {

// Clamping keeps each channel within 0 to 255: 250 shifted by 14 gives 255, and 40 shifted by -70
// gives 0.
QColor shifted(const QColor& c, int delta) {
  return QColor(std::clamp(c.red() + delta, 0, 255), std::clamp(c.green() + delta, 0, 255),
                std::clamp(c.blue() + delta, 0, 255));
}

}  // namespace action_button_detail

ActionButton::ActionButton(QWidget* parent)
    : QAbstractButton(parent), backColor_(systemColourValue(kSysButtonFace)), foreColor_(systemColourValue(kSysButtonText)) {
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QAbstractButton::clicked, this, [this] {
    // The arrow wins over onClick. Elsewhere the menu opens only if there is no onClick and it has
    // entries; a keyboard click takes the same path, as releaseOnArrow_ is set only during a mouse
    // release.
    if (releaseOnArrow_ || (!onClick && menu_ && !menu_->isEmpty())) {
      openMenu();
    } else if (onClick) {
      onClick();
    }
  });
}

void ActionButton::setCaption(const QString& caption) {
  setText(caption);
  update();
}

void ActionButton::setPicture(const QPixmap& picture) {
  picture_ = picture;
  update();
}

void ActionButton::setBackColor(int32_t colour) {
  backColor_ = colour;
  update();
}

void ActionButton::setForeColor(int32_t colour) {
  foreColor_ = colour;
  update();
}

void ActionButton::setDropDown(bool on) {
  dropDown_ = on;
  update();
}

void ActionButton::setPressed(bool on) {
  latched_ = on;
  update();
}

int ActionButton::AddMenuEntry(const QString& caption) {
  if (!menu_) menu_ = new QMenu(this);
  // Counted before the action is added, so the first entry gets 1. The lambda keeps that number,
  // and after ClearMenu the count starts at 1 again.
  const int entry = static_cast<int>(menu_->actions().size()) + 1;
  QAction* a = menu_->addAction(caption);
  connect(a, &QAction::triggered, this, [this, entry] {
    emit menuEntryChosen(entry);
    if (onMenuEntry) onMenuEntry(entry);
  });
  return entry;
}

void ActionButton::ClearMenu() {
  if (menu_) menu_->clear();
}

int ActionButton::MenuEntryCount() const { return menu_ ? static_cast<int>(menu_->actions().size()) : 0; }

void ActionButton::openMenu() {
  // Emitted before the menu is looked at, so a directly connected slot can still fill it. Without
  // entries the signal is all that happens.
  emit dropDownClicked();
  if (menu_ && !menu_->isEmpty()) menu_->exec(mapToGlobal(QPoint(0, height())));
}

QSize ActionButton::sizeHint() const {
  const QFontMetrics fm(font());
  int w = fm.horizontalAdvance(text()) + 16;
  if (!picture_.isNull()) w += picture_.width() + 4;
  if (dropDown_) w += kArrowWidth;
  return {w, std::max(fm.height(), picture_.height()) + 10};
}

void ActionButton::enterEvent(QEnterEvent* event) {
  hover_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void ActionButton::leaveEvent(QEvent* event) {
  hover_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void ActionButton::mouseReleaseEvent(QMouseEvent* event) {
  // The base handler emits clicked inside its own call, so the flag has to be set before it and
  // cleared after it. At a width of 100 the arrow zone starts at x = 86.
  releaseOnArrow_ = dropDown_ && event->position().x() >= width() - kArrowWidth;
  QAbstractButton::mouseReleaseEvent(event);
  releaseOnArrow_ = false;
}

void ActionButton::paintEvent(QPaintEvent*) {
  using action_button_detail::shifted;
  QPainter p(this);
  const QRect r = rect();
  const bool sunken = isDown() || latched_ || isChecked();
  QColor base = toQColor(backColor_);
  if (!isEnabled()) base = shifted(base, 10);
  const QColor face = hover_ && !sunken ? shifted(base, 12) : base;
  // Face with a soft vertical shade, then the bevel: light top-left and dark
  // bottom-right when raised, the other way round when pressed.
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, shifted(face, sunken ? -12 : 14));
  g.setColorAt(1, shifted(face, sunken ? 6 : -10));
  p.fillRect(r, g);
  const QColor light = shifted(base, 60), dark = shifted(base, -70), mid = shifted(base, -35);
  p.setPen(sunken ? dark : light);
  p.drawLine(r.left(), r.top(), r.right() - 1, r.top());
  p.drawLine(r.left(), r.top(), r.left(), r.bottom() - 1);
  p.setPen(sunken ? light : dark);
  p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
  p.drawLine(r.right(), r.top(), r.right(), r.bottom());
  p.setPen(sunken ? mid : shifted(base, -25));
  if (sunken) {
    p.drawLine(r.left() + 1, r.top() + 1, r.right() - 1, r.top() + 1);
    p.drawLine(r.left() + 1, r.top() + 1, r.left() + 1, r.bottom() - 1);
  } else {
    p.drawLine(r.left() + 1, r.bottom() - 1, r.right() - 1, r.bottom() - 1);
    p.drawLine(r.right() - 1, r.top() + 1, r.right() - 1, r.bottom() - 1);
  }

  const int shift = sunken ? 1 : 0;
  const QRect content = r.adjusted(6 + shift, 3 + shift, (dropDown_ ? -kArrowWidth : -6) + shift, -3 + shift);
  const QFontMetrics fm(font());
  const int textW = fm.horizontalAdvance(text());
  const int picW = picture_.isNull() ? 0 : picture_.width();
  const int gap = picW && !text().isEmpty() ? 4 : 0;
  // Centres picture, gap and text as one block: room 80, picture 16, gap 4 and text 40 leave 20,
  // so the block starts 10 in. When the block is too wide, max pins it to the left edge and the
  // text is elided below.
  int x = content.left() + std::max(0, (content.width() - (picW + gap + textW)) / 2);
  if (picW) {
    p.drawPixmap(x, content.top() + (content.height() - picture_.height()) / 2, picture_);
    x += picW + gap;
  }
  const QColor fore = isEnabled() ? toQColor(foreColor_) : shifted(base, -80);
  p.setPen(fore);
  p.drawText(QRect(x, content.top(), content.right() - x + 1, content.height()), Qt::AlignLeft | Qt::AlignVCenter,
             fm.elidedText(text(), Qt::ElideRight, content.right() - x + 1));
  if (dropDown_) {
    // At a width of 100, right() is 99 and the divider falls on 86, the first pixel
    // mouseReleaseEvent counts as the arrow.
    const int ax = r.right() - kArrowWidth + 1;
    p.setPen(shifted(base, -30));
    p.drawLine(ax, r.top() + 4, ax, r.bottom() - 4);
    p.setPen(shifted(base, 40));
    p.drawLine(ax + 1, r.top() + 4, ax + 1, r.bottom() - 4);
    const int cx = ax + kArrowWidth / 2 + shift, cy = r.center().y() + shift;
    p.setPen(Qt::NoPen);
    p.setBrush(fore);
    const QPoint tri[3] = {QPoint(cx - 3, cy - 1), QPoint(cx + 4, cy - 1), QPoint(cx, cy + 3)};
    p.setRenderHint(QPainter::Antialiasing, false);
    p.drawPolygon(tri, 3);
  }
  if (hasFocus()) {
    p.setPen(QPen(shifted(base, -90), 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    // The outline is drawn one pixel beyond the rectangle at the right and bottom, so -4 there
    // gives the same inset of 3 as on the other sides.
    p.drawRect(r.adjusted(3, 3, -4, -4));
  }
}

}  // namespace qen::ui

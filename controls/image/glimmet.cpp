/*
 * Shows a picture by composing it into an off-screen image that the picture surface then paints.
 * relayout is the one place where that image is built: resizing, focus changes and the setters
 * that affect layout, picture or colour all go through it, and it starts afresh each time from the
 * stored properties. Input takes the other direction, from the surface to the control, which emits
 * the host's signals. Once selectionBox_ is set, relayout and surfaceMouse do nothing and
 * paintEvent draws just a frame.
 */
#include "controls/image/glimmet.h"

#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>

#include "platform/ui/colour.h"
#include "platform/ui/edges.h"
#include "platform/ui/keys.h"
#include "platform/ui/mouse.h"
#include "platform/ui/units.h"

namespace qen::glimmet {

namespace glimmet_control {

enum MouseKind { kDown, kUp, kMove };

// Numbers without a case, 4 among them, give the arrow. setMousePointer deals with 0 itself, and
// with 99 when there is an icon; 99 without an icon ends up here as an arrow.
Qt::CursorShape cursorShape(int pointer) {
  switch (pointer) {
    case 1: return Qt::ArrowCursor;
    case 2: return Qt::CrossCursor;
    case 3: return Qt::IBeamCursor;
    case 5: case 15: return Qt::SizeAllCursor;
    case 6: return Qt::SizeBDiagCursor;
    case 7: return Qt::SizeVerCursor;
    case 8: return Qt::SizeFDiagCursor;
    case 9: return Qt::SizeHorCursor;
    case 10: return Qt::UpArrowCursor;
    case 11: return Qt::WaitCursor;
    case 12: return Qt::ForbiddenCursor;
    case 13: return Qt::BusyCursor;
    case 14: return Qt::WhatsThisCursor;
    default: return Qt::ArrowCursor;
  }
}

}  // namespace glimmet_control

// Pic1: the visible picture area. It keeps what was drawn and passes its input on.
class PictureSurface : public QWidget {
 public:
  // Opaque painting spares Qt the background, since the image covers the whole surface. Mouse
  // tracking brings move events even with no button down.
  explicit PictureSurface(Glimmet* owner) : QWidget(owner), owner_(owner) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
  }
  // Rebuilt by relayout at the size of the surface, but at least 1 by 1.
  QImage image;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawImage(0, 0, image);
  }
  void mousePressEvent(QMouseEvent* e) override { forward(glimmet_control::kDown, *e); }
  void mouseReleaseEvent(QMouseEvent* e) override { forward(glimmet_control::kUp, *e); }
  void mouseMoveEvent(QMouseEvent* e) override { forward(glimmet_control::kMove, *e); }
  // Takes the place of the second press: QWidget's own handler would call mousePressEvent, and
  // MouseDown would be raised as well.
  void mouseDoubleClickEvent(QMouseEvent*) override { emit owner_->DblClick(); }
  // Keys without text go to QWidget, which leaves them to the parent widget.
  void keyPressEvent(QKeyEvent* e) override {
    const QString text = e->text();
    if (text.isEmpty()) return QWidget::keyPressEvent(e);
    int keyAscii = text.at(0).unicode();
    emit owner_->KeyPress(keyAscii);
  }
  void focusInEvent(QFocusEvent*) override { owner_->surfaceFocus(true); }
  void focusOutEvent(QFocusEvent*) override { owner_->surfaceFocus(false); }

 private:
  // The position stays in pixels of the surface; surfaceMouse converts it.
  void forward(int kind, const QMouseEvent& e) {
    const ui::MouseArgs args = ui::mouseArgs(e);
    owner_->surfaceMouse(kind, args.button, args.shift, e.position());
  }
  Glimmet* owner_;
};

// The border around the picture area: the flat box, or the sunken edge with a line on
// every side.
class BorderFrame : public QFrame {
 public:
  using QFrame::QFrame;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (frameShadow() == QFrame::Sunken)
      ui::drawSunkenEdge(p, rect(), palette());
    else
      ui::drawFlatBox(p, rect(), palette());
  }
};

// The picture surface goes first, while this object is whole: losing the focus on the way
// out calls back into it.
Glimmet::~Glimmet() { delete pic1_; }

Glimmet::Glimmet(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Glimmet"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ui::toQColor(ui::systemColourValue(ui::kSysWindow)));
  setPalette(pal);
  // The border is created before the surface and so lies beneath it. Both must exist before
  // setAppearance and relayout, which use them unchecked.
  borderText_ = new BorderFrame(this);
  borderText_->setObjectName(QStringLiteral("BorderText"));
  borderText_->setAutoFillBackground(true);
  pic1_ = new PictureSurface(this);
  pic1_->setObjectName(QStringLiteral("Pic1"));
  setFocusProxy(pic1_);
  setAppearance(1);
  relayout();
}

QWidget* Glimmet::pictureArea() const { return pic1_; }
const QImage& Glimmet::pictureAreaImage() const { return pic1_->image; }

void Glimmet::resizeEvent(QResizeEvent*) { relayout(); }

void Glimmet::paintEvent(QPaintEvent*) {
  if (!selectionBox_) return;
  // The selection frame: one pixel, the window beneath showing through.
  QPainter p(this);
  p.setPen(ui::toQColor(ui::systemColourValue(ui::kSysWindowFrame)));
  // A one-pixel outline reaches one pixel past the rectangle's width and height, so both are
  // reduced: a 100 by 50 control draws its last lines at column 99 and row 49.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// The surface is placed first, because the image and the picture's position are measured from its
// new size. In the selection frame the early return also keeps the border from being shown again.
void Glimmet::relayout() {
  if (selectionBox_) return;
  const int w = width();
  const int h = height();
  borderText_->setGeometry(0, 0, w, h);
  if (borderStyle_ < 1) {
    pic1_->setGeometry(0, 0, w, h);
    borderText_->hide();
  } else {
    pic1_->setGeometry(2, 2, std::max(0, w - 4), std::max(0, h - 4));
    borderText_->show();
  }
  const int bw = pic1_->width();
  const int bh = pic1_->height();
  QImage& area = pic1_->image;
  // At least one pixel each way, since a painter cannot work on an empty image.
  area = QImage(std::max(bw, 1), std::max(bh, 1), QImage::Format_RGB32);
  area.fill(ui::toQColor(backColor_));
  // Stays empty unless a picture is drawn below.
  drawnRect_ = QRect();
  const int pw = picture_.width();
  const int ph = picture_.height();
  if (pw >= 1 && ph >= 1 && bw > 0 && bh > 0) {
    QPainter p(&area);
    if (stretch_) {
      double tw, th;
      // The side with the smaller scale fills the area. A 400 by 100 picture in a 200 by 100 area
      // has scales 0.5 and 1, so it becomes 200 by 50 at top 25; a 100 by 100 picture there is
      // bound by the height and stays 100 by 100 at left 50.
      if (static_cast<double>(bh) / ph > static_cast<double>(bw) / pw) {
        tw = bw;
        th = static_cast<double>(ph) / pw * bw;
      } else {
        tw = static_cast<double>(pw) / ph * bh;
        th = bh;
      }
      const QRect target(static_cast<int>(std::nearbyint((bw - tw) / 2)), static_cast<int>(std::nearbyint((bh - th) / 2)),
                         static_cast<int>(std::nearbyint(tw)), static_cast<int>(std::nearbyint(th)));
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.drawImage(target, picture_);
      drawnRect_ = target;
    } else {
      // A picture larger than the area starts at 0 instead of a negative offset, so its left and
      // top remain visible: width 300 in 200 would give -50, while width 50 gives 75.
      const int left = std::max(0, static_cast<int>(std::nearbyint((bw - pw) / 2.0)));
      const int top = std::max(0, static_cast<int>(std::nearbyint((bh - ph) / 2.0)));
      p.drawImage(QPoint(left, top), picture_);
      // Only the visible part counts, so a cropped picture reports the area's edge as its limit.
      drawnRect_ = QRect(left, top, pw, ph).intersected(QRect(0, 0, bw, bh));
    }
  }
  // Drawn after the picture so that it lies on top. In a 200 by 100 area its corners are (1, 1)
  // and (199, 99).
  if (focused_) {
    QPainter p(&area);
    p.setPen(Qt::white);
    // The frame's right and bottom sides stand on the area's last column and row; a
    // rectangle's outline would fall one pixel beyond them, outside the picture.
    const int right = std::max(bw - 1, 1), bottom = std::max(bh - 1, 1);
    p.drawPolyline(QPolygon({QPoint(1, 1), QPoint(right, 1), QPoint(right, bottom), QPoint(1, bottom), QPoint(1, 1)}));
  }
  pic1_->update();
}

// Emptying the picture this way sends no propertyChanged, unlike setPicture.
void Glimmet::SwitchMode(int16_t ModeI) {
  if (ModeI == 1) picture_ = QImage();
  relayout();
}

void Glimmet::actAsSelBox() {
  // Set before anything is hidden: hiding a focused surface calls surfaceFocus and with it
  // relayout, which must already stand still. Nothing sets the flag back.
  selectionBox_ = true;
  pic1_->hide();
  borderText_->hide();
  // Without its own background the control lets what lies beneath show inside the frame.
  setAutoFillBackground(false);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setFocusProxy(nullptr);
  update();
}

void Glimmet::setPicture(const QImage& picture) {
  picture_ = picture;
  relayout();
  emit propertyChanged(QStringLiteral("Picture"));
}

// The cursor is built from the icon only in setMousePointer, so the current pointer is applied
// again. The host therefore gets the MousePointer notice before the MouseIcon one.
void Glimmet::setMouseIcon(const QImage& icon) {
  mouseIcon_ = icon;
  setMousePointer(mousePointer_);
  emit propertyChanged(QStringLiteral("MouseIcon"));
}

// The shadow set here is what BorderFrame looks at to choose its edge. The picture area's inset
// depends on BorderStyle alone.
void Glimmet::setAppearance(int16_t value) {
  appearance_ = value;
  if (value == 0)
    borderText_->setFrameStyle(QFrame::Box | QFrame::Plain);
  else
    borderText_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  borderText_->setLineWidth(value == 0 ? 1 : 2);
  emit propertyChanged(QStringLiteral("Appearance"));
}

void Glimmet::setBorderStyle(int16_t value) {
  borderStyle_ = value;
  relayout();
  emit propertyChanged(QStringLiteral("BorderStyle"));
}

// A selection frame stores the value but stays unfilled. The picture area is filled with BackColor
// whatever the style.
void Glimmet::setBackStyle(int16_t value) {
  backStyle_ = value;
  if (!selectionBox_) setAutoFillBackground(value != 0);
  update();
  emit propertyChanged(QStringLiteral("BackStyle"));
}

// The surface gets the same cursor as the control because it covers most or all of it.
void Glimmet::setMousePointer(int16_t value) {
  mousePointer_ = value;
  if (value == 0) {
    unsetCursor();
    pic1_->unsetCursor();
  } else if (value == 99 && !mouseIcon_.isNull()) {
    const QCursor cursor(QPixmap::fromImage(mouseIcon_));
    setCursor(cursor);
    pic1_->setCursor(cursor);
  } else {
    setCursor(glimmet_control::cursorShape(value));
    pic1_->setCursor(glimmet_control::cursorShape(value));
  }
  emit propertyChanged(QStringLiteral("MousePointer"));
}

void Glimmet::setStretch(bool value) {
  stretch_ = value;
  relayout();
  emit propertyChanged(QStringLiteral("Stretch"));
}

// The colour is needed twice: in the border's palette for its field, and in relayout, which fills
// the image with it.
void Glimmet::setBackColor(int32_t value) {
  backColor_ = value;
  QPalette pal = borderText_->palette();
  pal.setColor(QPalette::Window, ui::toQColor(value));
  borderText_->setPalette(pal);
  relayout();
  emit propertyChanged(QStringLiteral("BackColor"));
}

void Glimmet::setCanFocused(int16_t value) {
  canFocused_ = value;
  emit propertyChanged(QStringLiteral("CanFocused"));
}

// The focus frame is part of the composed image, so taking it away means building the image again.
void Glimmet::surfaceFocus(bool in) {
  focused_ = in && canFocused_ != 0;
  relayout();
}

void Glimmet::surfaceMouse(int kind, int button, int shift, QPointF pos) {
  if (selectionBox_) return;
  // The position in twips of the whole control: the picture area's offset inside the
  // border counts in whole pixels like the position itself.
  const float x = static_cast<float>((pic1_->x() + std::floor(pos.x())) * ui::kTwipsPerPixelX);
  const float y = static_cast<float>((pic1_->y() + std::floor(pos.y())) * ui::kTwipsPerPixelY);
  switch (kind) {
    case glimmet_control::kDown: emit MouseDown(button, shift, x, y); break;
    case glimmet_control::kUp: emit MouseUp(button, shift, x, y); break;
    default: emit MouseMove(button, shift, x, y); break;
  }
}

}  // namespace qen::glimmet

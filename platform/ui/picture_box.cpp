/*
 * Implements a widget whose picture lives in an RGB32 image that the drawing verbs write and
 * paintEvent copies to the screen. Line, Box, Print and the copying verbs first call
 * ensureImageSize, so that the size follows the area inside the border, then materialize, which
 * turns a blank box into a real image; thin lines may skip that step and queue in waitingLines_.
 * Coordinates arrive in scale units and become pixels through toPixelX and toPixelY; update then
 * schedules the repaint. Mouse events go the other way, from pixels to scale units, and leave as
 * signals.
 */
#include "platform/ui/picture_box.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <cmath>
#include <cstdlib>

#include "platform/ui/colour.h"
#include "platform/ui/edges.h"
#include "platform/ui/mouse.h"
#include "platform/ui/units.h"

namespace qen::ui {

namespace picture_box_detail {

// CR LF is folded first, or the pair would count as two breaks. Empty text still gives one empty
// line, so TextHeight of it is one line high.
QStringList splitLines(const QString& text) {
  QString t = text;
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return t.split(QLatin1Char('\n'));
}

// Bresenham, so that every pixel of a one-pixel line is exactly where the model says:
// calls at(x, y) for each pixel of the line, from its start, until at answers false.
template <typename At>
void stepLine(int x1, int y1, int x2, int y2, bool includeEnd, At at) {
  // dy is kept negative, so err holds the balance of both axes. From (0,0) to (3,1) err starts at
  // 3 - 1 = 2 and the walk visits (0,0), (1,0), (2,1); (3,1) is passed to at only with includeEnd.
  // A line of no length without includeEnd visits nothing.
  const int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
  const int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  int x = x1, y = y1;
  for (;;) {
    if (x == x2 && y == y2) {
      if (includeEnd) at(x, y);
      return;
    }
    if (!at(x, y)) return;
    // Both tests use the error from before either step; when both hold, the walk moves diagonally.
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

}  // namespace picture_box_detail

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
  // Qt does not clear the background under this attribute, so paintEvent has to cover the whole
  // widget, border included.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, Qt sends moves only while a button is held.
  setMouseTracking(true);
  // Text is measured against the image's resolution even before anything is drawn.
  image_ = QImage(1, 1, QImage::Format_RGB32);
  ensureImageSize();
}

void PictureBox::Move(double left, double top, double width, double height) {
  // Edges, not sizes, go to pixels, so a box moved next to another meets it exactly.
  const QRect r = twipsRect(left, top, std::max(0.0, width), std::max(0.0, height));
  // A negative width or height, the default, keeps the present one; the zero passed to twipsRect
  // in its place is then ignored.
  setGeometry(r.x(), r.y(), width < 0 ? this->width() : r.width(), height < 0 ? this->height() : r.height());
  // Qt can hold back the resize event of a hidden widget, so the size is brought up to date here
  // for drawing that follows at once.
  ensureImageSize();
}

double PictureBox::TwipsWidth() const { return width() * static_cast<double>(kTwipsPerPixelX); }
double PictureBox::TwipsHeight() const { return height() * static_cast<double>(kTwipsPerPixelY); }
double PictureBox::ScaleWidth() const { return imageSize().width() * static_cast<double>(unitsPerPixel()); }
double PictureBox::ScaleHeight() const { return imageSize().height() * static_cast<double>(unitsPerPixel()); }

// Floor, unlike a cast, sends -1 twip to pixel -1 rather than 0. The small addend keeps a value
// that rounding left just under a pixel edge in the right pixel: 29 twips give 1, 30 give 2.
int PictureBox::toPixelX(double v) const { return static_cast<int>(std::floor(v / unitsPerPixel() + 1e-9)); }
int PictureBox::toPixelY(double v) const { return static_cast<int>(std::floor(v / unitsPerPixel() + 1e-9)); }

uint32_t PictureBox::argbOf(int32_t colour) const {
  return toQColor(colour == kForeColour ? foreColor_ : colour).rgb();
}

void PictureBox::setBackColor(int32_t colour) {
  // A new back colour erases the picture to it, as the classic control does; otherwise the
  // picture drawn at the first, default size would stay in a corner of a box grown later.
  if (colour != backColor_) {
    backColor_ = colour;
    // A blank box needs no fill here, since materialize uses the back colour current when it runs.
    if (!blank_) image_.fill(toQColor(backColor_));
    waitingLines_.clear();
  }
  update();
}

void PictureBox::setBorderStyle(int style) {
  borderStyle_ = style;
  updateMargins();
}

void PictureBox::setAppearance(int appearance) {
  appearance_ = appearance;
  updateMargins();
}

void PictureBox::updateMargins() {
  // Flat borders take one pixel a side and 3-D ones two, so a 100-pixel-wide 3-D box has 96 pixels
  // to draw on. Without a border, appearance has no effect.
  const int m = borderStyle_ == 0 ? 0 : (appearance_ == 0 ? 1 : 2);
  setContentsMargins(m, m, m, m);
  ensureImageSize();
  update();
}

void PictureBox::ensureImageSize() {
  // At least one pixel each way, so that the image is never null and stays usable for painters and
  // font metrics.
  const QSize want = contentsRect().size().expandedTo(QSize(1, 1));
  if (blank_) {
    blankSize_ = want;
    // A drawn pixel outlives a resize only inside the new size (a smaller image crops it,
    // a larger one adds back colour): the waiting lines keep the smallest size seen.
    for (WaitingLine& line : waitingLines_) line.keep = line.keep.boundedTo(want);
    return;
  }
  if (image_.size() == want) return;
  QImage next(want, QImage::Format_RGB32);
  next.fill(toQColor(backColor_));
  if (!image_.isNull()) {
    QPainter p(&next);
    p.drawImage(0, 0, image_);
  }
  image_ = std::move(next);
}

// Const because reading needs it too: image() on a const box must also yield a finished picture.
// Waiting lines are replayed oldest first, so a later line covers an earlier one as it would have
// when drawn directly. Each is clipped to its keep size.
void PictureBox::materialize() const {
  if (!blank_) return;
  if (image_.size() != blankSize_) image_ = QImage(blankSize_, QImage::Format_RGB32);
  image_.fill(toQColor(backColor_));
  for (const WaitingLine& line : waitingLines_)
    drawPixelLineOn(image_, QRect(QPoint(0, 0), line.keep), line.x1, line.y1, line.x2, line.y2, line.argb,
                    line.includeEnd);
  waitingLines_.clear();
  blank_ = false;
}

void PictureBox::Cls() {
  // Blank again: the image keeps its memory and is filled when next drawn on.
  if (!blank_) blankSize_ = image_.size();
  blank_ = true;
  waitingLines_.clear();
  ensureImageSize();
  CurrentX = 0;
  CurrentY = 0;
  update();
}

void PictureBox::setPixel(int x, int y, uint32_t argb) {
  materialize();
  // The bounds are tested after materialize, which may have just changed the image's size.
  if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) return;
  reinterpret_cast<uint32_t*>(image_.scanLine(y))[x] = argb;
}

// The image is made ready once and its rows written straight: a line is drawn pixel by
// pixel, and the bars of the window are drawn from many lines.
void PictureBox::drawPixelLine(int x1, int y1, int x2, int y2, uint32_t argb, bool includeEnd) {
  materialize();
  drawPixelLineOn(image_, image_.rect(), x1, y1, x2, y2, argb, includeEnd);
}

// Writes one 32-bit word per pixel, so the image must have a 32-bit format. Pixels outside the
// clip are stepped over, not written, and the walk goes on, so a line that starts outside still
// appears where it enters.
void PictureBox::drawPixelLineOn(QImage& image, const QRect& within, int x1, int y1, int x2, int y2, uint32_t argb,
                                 bool includeEnd) {
  const QRect clip = within.intersected(image.rect());
  const qsizetype stride = image.bytesPerLine();
  uchar* const bits = image.bits();
  picture_box_detail::stepLine(x1, y1, x2, y2, includeEnd, [&](int px, int py) {
    if (clip.contains(px, py)) reinterpret_cast<uint32_t*>(bits + static_cast<qsizetype>(py) * stride)[px] = argb;
    return true;
  });
}

void PictureBox::Line(double x1, double y1, double x2, double y2, int32_t colour) {
  ensureImageSize();
  const int px1 = toPixelX(x1), py1 = toPixelY(y1), px2 = toPixelX(x2), py2 = toPixelY(y2);
  // Up to 16 thin lines wait; the next one goes to drawPixelLine, whose materialize replays those
  // 16 before it is drawn, keeping the order. The colour is resolved now, so a later ForeColor
  // does not alter a waiting line.
  if (drawWidth_ <= 1 && blank_ && waitingLines_.size() < kMostWaitingLines) {
    // A few lines on a blank box wait for its image, which is then made at the size it is
    // shown at: a box made large, lined and then placed smaller is never filled large.
    waitingLines_.push_back({px1, py1, px2, py2, argbOf(colour), false, blankSize_});
  } else if (drawWidth_ <= 1) {
    drawPixelLine(px1, py1, px2, py2, argbOf(colour), false);
  } else {
    materialize();
    QPainter p(&image_);
    QPen pen(QColor::fromRgb(argbOf(colour)));
    pen.setWidth(drawWidth_);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    p.drawLine(px1, py1, px2, py2);
  }
  CurrentX = x2;
  CurrentY = y2;
  update();
}

void PictureBox::Box(double x1, double y1, double x2, double y2, int32_t colour, bool filled) {
  ensureImageSize();
  materialize();
  int l = toPixelX(x1), t = toPixelY(y1), r = toPixelX(x2), b = toPixelY(y2);
  // QRect and the inward-growing frame need ordered corners, but CurrentX and CurrentY below take
  // the second corner as the caller gave it.
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  const uint32_t c = argbOf(colour);
  // A filled box is painted wholly in the line colour; FillColor counts only for the outlined
  // form, where it goes down first and the frame covers its rim.
  if (filled) {
    QPainter p(&image_);
    p.fillRect(QRect(QPoint(l, t), QPoint(r, b)), QColor::fromRgb(c));
  } else {
    if (fillStyle_ == 0) {
      QPainter p(&image_);
      p.fillRect(QRect(QPoint(l, t), QPoint(r, b)), toQColor(fillColor_));
    }
    // Each round draws a frame one pixel further in: with width 2, corners 0 and 9 give frames 0
    // to 9 and 1 to 8. End pixels are included, as the corners belong to the box.
    for (int w = 0; w < drawWidth_; ++w) {
      drawPixelLine(l + w, t + w, r - w, t + w, c, true);
      drawPixelLine(l + w, b - w, r - w, b - w, c, true);
      drawPixelLine(l + w, t + w, l + w, b - w, c, true);
      drawPixelLine(r - w, t + w, r - w, b - w, c, true);
    }
  }
  CurrentX = x2;
  CurrentY = y2;
  update();
}

void PictureBox::PSet(double x, double y, int32_t colour) {
  ensureImageSize();
  materialize();
  setPixel(toPixelX(x), toPixelY(y), argbOf(colour));
  CurrentX = x;
  CurrentY = y;
  update();
}

int32_t PictureBox::Point(double x, double y) const {
  const int px = toPixelX(x), py = toPixelY(y);
  if (blank_) {
    // Read without making the image: the back colour, or the last waiting line on it.
    if (px < 0 || py < 0 || px >= blankSize_.width() || py >= blankSize_.height()) return -1;
    QRgb v = toQColor(backColor_).rgb();
    for (const WaitingLine& line : waitingLines_) {
      // The same clipping to keep as in materialize, so the answer matches the image made later.
      // The callback stops a line at its hit, but later lines are still tried and the last one
      // wins.
      if (px >= line.keep.width() || py >= line.keep.height()) continue;
      picture_box_detail::stepLine(line.x1, line.y1, line.x2, line.y2, line.includeEnd, [&](int lx, int ly) {
        if (lx != px || ly != py) return true;
        v = line.argb;
        return false;
      });
    }
    return rgb(qRed(v), qGreen(v), qBlue(v));
  }
  if (px < 0 || py < 0 || px >= image_.width() || py >= image_.height()) return -1;
  const QRgb v = image_.pixel(px, py);
  return rgb(qRed(v), qGreen(v), qBlue(v));
}

double PictureBox::TextWidth(const QString& text) const {
  const QFontMetrics fm(font(), &image_);
  int widest = 0;
  for (const QString& line : picture_box_detail::splitLines(text)) widest = std::max(widest, fm.horizontalAdvance(line));
  return widest * static_cast<double>(unitsPerPixel());
}

double PictureBox::TextHeight(const QString& text) const {
  const QFontMetrics fm(font(), &image_);
  const auto lines = picture_box_detail::splitLines(text).size();
  return static_cast<double>(lines) * fm.height() * unitsPerPixel();
}

void PictureBox::Print(const QString& text, bool newLine) {
  ensureImageSize();
  materialize();
  const QFontMetrics fm(font(), &image_);
  QPainter p(&image_);
  p.setFont(font());
  p.setPen(toQColor(foreColor_));
  const QStringList lines = picture_box_detail::splitLines(text);
  // Only the first line starts at the incoming CurrentX; each break returns to 0 and moves down
  // one line. For two lines without newLine, CurrentX ends just after the second and CurrentY at
  // its top.
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const int px = toPixelX(CurrentX), py = toPixelY(CurrentY);
    if (!fontTransparent_) p.fillRect(QRect(px, py, fm.horizontalAdvance(lines[i]), fm.height()), toQColor(backColor_));
    // drawText takes the baseline, so the ascent is added to make CurrentY the top of the line.
    p.drawText(QPoint(px, py + fm.ascent()), lines[i]);
    const bool last = i + 1 == lines.size();
    if (last && !newLine) {
      CurrentX += fm.horizontalAdvance(lines[i]) * static_cast<double>(unitsPerPixel());
    } else {
      CurrentX = 0;
      CurrentY += fm.height() * static_cast<double>(unitsPerPixel());
    }
  }
  update();
}

void PictureBox::PrintTextAt(double x, double y, const QString& text, int32_t colour) {
  // Print takes its colour from foreColor_, so the colour is lent to it and put back at the end.
  const int32_t saved = foreColor_;
  if (colour != kForeColour) foreColor_ = colour;
  CurrentY = y;
  for (const QString& line : picture_box_detail::splitLines(text)) {
    // Print leaves CurrentX at 0 after each line, so x is set again; CurrentY is left to advance
    // by itself.
    CurrentX = x;
    Print(line, true);
  }
  foreColor_ = saved;
}

void PictureBox::PaintPicture(const PictureBox& source, double destX, double destY, double srcX, double srcY,
                              double width, double height) {
  ensureImageSize();
  materialize();
  // The source's own scale converts the rectangle, this box's scale the destination, so the two
  // may differ. The size is floored too: 100 twips copy 6 pixels, unscaled.
  const int sx = source.toPixelX(srcX), sy = source.toPixelY(srcY);
  const int w = source.toPixelX(width), h = source.toPixelY(height);
  QPainter p(&image_);
  p.drawImage(QPoint(toPixelX(destX), toPixelY(destY)), source.image(), QRect(sx, sy, w, h));
  update();
}

void PictureBox::PaintImage(const QImage& image, double destX, double destY) {
  ensureImageSize();
  materialize();
  QPainter p(&image_);
  p.drawImage(QPoint(toPixelX(destX), toPixelY(destY)), image);
  update();
}

void PictureBox::DrawPixmap(const QPixmap& pixmap, double x, double y) {
  ensureImageSize();
  materialize();
  QPainter p(&image_);
  p.drawPixmap(QPoint(toPixelX(x), toPixelY(y)), pixmap);
  update();
}

void PictureBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect inner = contentsRect();
  if (borderStyle_ != 0) {
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Window));
    if (appearance_ == 0)
      drawFlatBox(p, rect(), pal);
    else
      drawSunkenEdge(p, rect(), pal);
  }
  // An untouched box is painted as a plain fill, so showing it makes no image. With lines waiting,
  // the first paint builds the image at the size shown.
  if (blank_ && waitingLines_.empty()) {
    p.fillRect(QRect(inner.topLeft(), blankSize_), toQColor(backColor_));
  } else {
    materialize();
    p.drawImage(inner.topLeft(), image_);
  }
}

void PictureBox::resizeEvent(QResizeEvent*) {
  // The size is settled before the signal, so a directly connected handler that redraws sees the
  // new ScaleWidth and ScaleHeight.
  ensureImageSize();
  emit resized();
}

namespace picture_box_detail {
// Replaces the widget-based twip position of mouseArgs by one measured from the drawing area. With
// a 2-pixel border, widget pixel 12 becomes 10, which is 150 in twips or 10 in pixels.
MouseArgs scaled(const PictureBox& pic, const QMouseEvent& e) {
  MouseArgs a = mouseArgs(e);
  const QPointF local = e.position() - QPointF(pic.contentsRect().topLeft());
  a.x = static_cast<int>(local.x()) * static_cast<double>(pic.unitsPerPixel());
  a.y = static_cast<int>(local.y()) * static_cast<double>(pic.unitsPerPixel());
  return a;
}
}  // namespace picture_box_detail

void PictureBox::mousePressEvent(QMouseEvent* event) {
  const MouseArgs a = picture_box_detail::scaled(*this, *event);
  pressedInside_ = true;
  emit mouseDown(a.button, a.shift, a.x, a.y);
}

void PictureBox::mouseMoveEvent(QMouseEvent* event) {
  const MouseArgs a = picture_box_detail::scaled(*this, *event);
  emit mouseMove(a.button, a.shift, a.x, a.y);
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
  const MouseArgs a = picture_box_detail::scaled(*this, *event);
  emit mouseUp(a.button, a.shift, a.x, a.y);
  // Qt sends the release to the widget that was pressed even when the pointer has left it, hence
  // the test of the position. Any button counts, and clicked follows mouseUp.
  if (pressedInside_ && rect().contains(event->position().toPoint())) emit clicked();
  pressedInside_ = false;
}

// Qt sends this event in place of the second press, so no mouseDown is emitted and pressedInside_
// stays false: the release that follows gives mouseUp without a second clicked.
void PictureBox::mouseDoubleClickEvent(QMouseEvent*) { emit doubleClicked(); }

}  // namespace qen::ui

// The grid behind the elements and the designer's layer above them.
#include "app/designer/design_layers.h"

#include <QDropEvent>
#include <QMimeData>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "app/commands/commands_hosts.h"
#include "app/designer/designer_form.h"
#include "app/engine/engine.h"
#include "platform/ui/colour.h"
#include "platform/ui/units.h"

namespace qen::designer {

// Draws the dot grid that lies behind the form's elements, and a see-through layer above them that
// shows the editing marks and takes the input. GridLayer only paints the picture its last Redraw
// made, so a change of grid, size or surface colour needs another Redraw. DesignLayer keeps no
// editing state: it paints what the form's overlay holds at that moment and passes mouse, key and
// drop events on, with mouse positions turned into twips from the surface's corner. The remaining
// functions make small pictures, two of them drawn once and then shared.
QImage DrawGridDots(const DesignGrid& grid, int32_t widthTwips, int32_t heightTwips, int32_t surfaceColour) {
  // GridLine includes the far edge, so one extra pixel each way gives that last dot a place; the
  // lower limit of 1 keeps the image valid for an empty surface.
  const int w = std::max(ui::twipsToPixelsX(widthTwips) + 1, 1), h = std::max(ui::twipsToPixelsY(heightTwips) + 1, 1);
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // With the grid off the image is still full size but fully transparent, so the layer shows
  // nothing.
  if (!grid.on) return image;
  const QRgb dot = ui::toQColor(GridDotColour(surfaceColour)).rgba();
  const std::vector<int32_t> xs = GridLine(widthTwips, grid.stepX), ys = GridLine(heightTwips, grid.stepY);
  // The columns are converted once and reused for each row of dots.
  std::vector<int> px;
  px.reserve(xs.size());
  for (int32_t x : xs) px.push_back(ui::twipsToPixelsX(x));
  for (int32_t y : ys) {
    const int row = ui::twipsToPixelsY(y);
    // The pixels are written straight into the image memory, so rows and columns outside it must
    // be skipped.
    if (row < 0 || row >= h) continue;
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
    for (int col : px)
      if (col >= 0 && col < w) line[col] = dot;
  }
  return image;
}

GridLayer::GridLayer(QWidget* surface) : QWidget(surface) {
  setObjectName(QStringLiteral("GridLayer"));
  // Mouse events pass through to what lies beneath, as if this layer were not there.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
}

void GridLayer::Redraw(const DesignGrid& grid, int32_t widthTwips, int32_t heightTwips) {
  // The surface's own painting at (40, 40) twips, without the elements and this layer.
  QImage spot(1, 1, QImage::Format_RGB32);
  // White stands in when there is no parent or its background paints nothing at that spot.
  spot.fill(Qt::white);
  if (QWidget* surface = parentWidget())
    surface->render(&spot, QPoint(), QRegion(ui::twipsToPixelsX(40), ui::twipsToPixelsY(40), 1, 1),
                    QWidget::DrawWindowBackground);
  // The dot colour is chosen from the colour really painted, so it contrasts with the background
  // as it shows on screen.
  picture_ = DrawGridDots(grid, widthTwips, heightTwips, ui::fromQColor(spot.pixelColor(0, 0)));
  resize(picture_.size());
  // Being a child of the surface like the elements, the layer has to go to the bottom of the stack
  // to stay behind them.
  lower();
  // A resize to the same size causes no repaint, so the new picture needs an explicit one.
  update();
}

void GridLayer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, picture_);
}

// The layer is a child of the back picture, not of the surface, so it can show and catch handles
// that lie outside the surface's edges. It keeps a reference to the form, which must outlive it.
DesignLayer::DesignLayer(DesignerForm& form, QWidget* backPic, QWidget* surface)
    : QWidget(backPic), form_(form), surface_(surface) {
  setObjectName(QStringLiteral("DesignLayer"));
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, moves would arrive only while a button is held.
  setMouseTracking(true);
  setAcceptDrops(true);
  // The filters let the layer follow the size of its parent and the place of the surface without
  // either widget knowing about it.
  backPic->installEventFilter(this);
  surface->installEventFilter(this);
  resize(backPic->size());
  raise();
}

// Only watches: the base class result is returned, so the watched widgets still get their events.
bool DesignLayer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    resize(parentWidget()->size());
    raise();
  }
  // The marks are drawn relative to the surface's position, so they have to be painted again when
  // it moves.
  if (watched == surface_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) update();
  return QWidget::eventFilter(watched, event);
}

QImage DrawPlaceHerePicture(QSize size, const QString& kindCaption, const QString& text) {
  // An empty size gives a null image, since there would be nothing to paint on.
  if (size.width() <= 0 || size.height() <= 0) return {};
  QImage img(size, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  // One line per pixel row: white at the top, RGB(200, 200, 200) at the bottom.
  for (int y = 0; y < size.height(); ++y) {
    // Whole-number steps of grey: with 100 rows, row 50 gets 255 - 2750 / 100 = 228.
    const int g = 255 - 55 * y / size.height();
    p.setPen(QColor(g, g, g));
    p.drawLine(0, y, size.width() - 1, y);
  }
  p.setPen(Qt::black);
  QFont f = p.font();
  // A size in pixels keeps the text in step with the pixel offsets used below, whatever the
  // screen's resolution.
  f.setPixelSize(12);
  p.setFont(f);
  const int lineH = QFontMetrics(f).height();
  // The kind's caption stands for its icon, 16 pixels wide, at both ends.
  p.drawText(QRect(5, 5, 16, lineH), Qt::AlignLeft | Qt::AlignTop, kindCaption);
  p.drawText(QRect(size.width() - 5 - 16, 5, 16, lineH), Qt::AlignLeft | Qt::AlignTop, kindCaption);
  p.drawText(QRect(0, 5, size.width(), lineH), Qt::AlignHCenter | Qt::AlignTop, text);
  return img;
}

const QImage& FormDemoPicture() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static const QImage picture = [] {
    QImage img(100, 60, QImage::Format_RGB32);
    img.fill(QColor(240, 240, 240));
    QPainter p(&img);
    p.fillRect(0, 0, 100, 12, QColor(0, 0, 128));
    p.fillRect(88, 2, 9, 8, QColor(192, 192, 192));
    p.setPen(QColor(128, 128, 128));
    // An outline one pixel wide covers one pixel more than the given size, so 99 by 59 runs along
    // the edge of the 100 by 60 image.
    p.drawRect(0, 0, 99, 59);
    for (int row = 0; row < 3; ++row) {
      p.fillRect(8, 18 + row * 13, 24, 8, QColor(128, 128, 128));
      p.fillRect(38, 17 + row * 13, 54, 10, Qt::white);
      p.drawRect(38, 17 + row * 13, 54, 10);
    }
    return img;
  }();
  return picture;
}

const QImage& PartIconPicture() {
  static const QImage picture = [] {
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setPen(QColor(64, 64, 64));
    // The tab on the left of the top edge, then the page below it.
    p.setBrush(QColor(255, 236, 160));
    p.drawRect(1, 2, 7, 3);
    p.setBrush(Qt::white);
    // Drawn after the tab and starting at y = 5, the tab's bottom line, so that the two share an
    // edge.
    p.drawRect(1, 5, 13, 9);
    p.setPen(QColor(160, 160, 160));
    for (int y = 8; y <= 12; y += 2) p.drawLine(4, y, 11, y);
    return img;
  }();
  return picture;
}

QImage DrawPlacementPreview(int code, QSize box, const QImage& demo) {
  QImage img(box, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  const double W = ui::pixelsToTwipsX(box.width()), H = ui::pixelsToTwipsY(box.height());
  // The picture's own units are hundredths of a millimetre; centring halves them against
  // the box's twips, so the picture sits left of and above the exact centre.
  const double pw = demo.width() * 2540.0 / 96.0, ph = demo.height() * 2540.0 / 96.0;
  // Code 0 puts the picture 50 twips in from the top left corner, 1 places it by the computed
  // offsets, and 2 stretches it to the box without keeping its proportions. Any other code leaves
  // the box white.
  switch (code) {
    case 0: p.drawImage(QPoint(ui::twipsToPixelsX(50), ui::twipsToPixelsY(50)), demo); break;
    case 1:
      p.drawImage(QPoint(ui::twipsToPixelsX(static_cast<int32_t>((W - pw / 2) / 2)),
                         ui::twipsToPixelsY(static_cast<int32_t>((H - ph / 2) / 2))),
                  demo);
      break;
    case 2: p.drawImage(QRect(QPoint(0, 0), box), demo); break;
    default: break;
  }
  return img;
}

TwipsPoint DesignLayer::ToTwips(const QPoint& px) const {
  // The surface's position is taken off first, so the twips count from its corner and turn
  // negative left of it or above it. ToLayer goes the other way, to whole pixels only.
  const QPoint s = px - surface_->pos();
  return {ui::pixelsToTwipsX(s.x()), ui::pixelsToTwipsY(s.y())};
}

QPoint DesignLayer::ToLayer(TwipsPoint t) const {
  return QPoint(ui::twipsToPixelsX(t.x), ui::twipsToPixelsY(t.y)) + surface_->pos();
}

bool DesignLayer::OnSurface(TwipsPoint twips) const {
  // Only the part of the surface that lies within this layer counts, so a point on a cut-off part
  // gives false.
  return rect().intersected(surface_->geometry()).contains(ToLayer(twips));
}

QRect DesignLayer::LayerRect(const TwipsRect& r) const {
  return ui::twipsRect(r.left, r.top, r.width, r.height).translated(surface_->pos());
}

void DesignLayer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Read afresh at each paint. The blocks below run from the bottom up: members, handles, guides,
  // the placing picture and last the band, which therefore covers the others.
  const DesignerForm::Overlay& o = form_.overlay();
  if (o.multi) {
    // The members and the frame around them.
    p.setPen(QPen(QColor(0, 0, 255), 1));
    p.setBrush(QColor(0, 0, 255, 40));
    // The outline adds a pixel to the width and height, so taking one off keeps it inside the
    // element's own pixels.
    for (const TwipsRect& r : o.selected) p.drawRect(LayerRect(r).adjusted(0, 0, -1, -1));
    // While the program shows its internal ids, each member shows its id instead of its name.
    for (size_t i = 0; i < o.ids.size() && i < o.selected.size(); ++i) {
      const QRect box = LayerRect(o.selected[i]).adjusted(1, 1, -1, -1);
      p.fillRect(box, Qt::white);
      p.setPen(Qt::black);
      p.drawText(box.adjusted(2, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop, o.ids[i]);
    }
    p.setPen(QPen(QColor(0, 0, 255), 1));
    // The frame is drawn without a fill, or it would tint the members a second time.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 0, 255), 1, Qt::DashLine));
    p.drawRect(LayerRect(o.multiRect).adjusted(0, 0, -1, -1));
  }
  if (o.handles) {
    p.setPen(QPen(QColor(0, 0, 128), 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    // Grown by one pixel on each side, so the dotted line runs just outside the element.
    p.drawRect(LayerRect(o.frame).adjusted(-1, -1, 0, 0));
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(QColor(0, 0, 128));
    // These are the same positions that HandleAt tests, so the squares seen are the ones that can
    // be hit.
    for (const TwipsPoint h : HandlePositions(o.frame))
      p.drawRect(LayerRect({h.x, h.y, kHandleSize, kHandleSize}).adjusted(0, 0, -1, -1));
  }
  if (o.guides) {
    // Where the dragged element's corner lands: lines across the surface and its outline.
    const QRect g = LayerRect(o.guideRect);
    const QRect s = surface_->geometry();
    p.setPen(QPen(QColor(255, 0, 0), 1, Qt::DotLine));
    if (o.guideRows) {
      p.drawLine(s.left(), g.top(), s.right(), g.top());
      // The bottom of a QRect is its last row, so this line lies on the element's lowest pixels,
      // not below them.
      p.drawLine(s.left(), g.bottom(), s.right(), g.bottom());
    }
    if (o.guideColumns) {
      p.drawLine(g.left(), s.top(), g.left(), s.bottom());
      p.drawLine(g.right(), s.top(), g.right(), s.bottom());
    }
    p.setPen(QPen(QColor(255, 0, 0), 1));
    if (o.guideOutline) p.drawRect(g.adjusted(0, 0, -1, -1));
  }
  // This rectangle is already in pixels from the surface's corner, so it is only shifted, not
  // converted.
  if (o.placeHere) p.drawImage(form_.PlaceHereRect().translated(surface_->pos()), form_.PlaceHerePicture());
  if (o.band) {
    p.setPen(QPen(Qt::black, 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(LayerRect(o.bandRect).adjusted(0, 0, -1, -1));
  }
}

void DesignLayer::mousePressEvent(QMouseEvent* event) {
  // Focus is taken before the form handles the press, so that the keys that follow reach
  // keyPressEvent.
  setFocus();
  form_.SurfacePress(ToTwips(event->position().toPoint()), event->button(), event->modifiers());
}

void DesignLayer::mouseMoveEvent(QMouseEvent* event) {
  // The buttons held down are passed here, since a move has no button of its own; with tracking on
  // there may be none.
  form_.SurfaceMove(ToTwips(event->position().toPoint()), event->buttons());
}

void DesignLayer::mouseReleaseEvent(QMouseEvent* event) {
  form_.SurfaceRelease(ToTwips(event->position().toPoint()), event->button());
}

void DesignLayer::keyPressEvent(QKeyEvent* event) {
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  // These keys act whether or not Ctrl is held. The first two arguments of Nudge are a direction
  // of -1, 0 or 1, not a distance.
  switch (event->key()) {
    case Qt::Key_Left: form_.Nudge(-1, 0, shift); return;
    case Qt::Key_Right: form_.Nudge(1, 0, shift); return;
    case Qt::Key_Up: form_.Nudge(0, -1, shift); return;
    case Qt::Key_Down: form_.Nudge(0, 1, shift); return;
    case Qt::Key_Delete: form_.EditorCommand(QStringLiteral("del")); return;
    case Qt::Key_Escape: form_.MakeNoElPrepared(); return;
    default: break;
  }
  if (ctrl && event->key() == Qt::Key_C) return form_.EditorCommand(QStringLiteral("copy"));
  if (ctrl && event->key() == Qt::Key_X) return form_.EditorCommand(QStringLiteral("cut"));
  if (ctrl && event->key() == Qt::Key_V) return form_.EditorCommand(QStringLiteral("paste"));
  if (ctrl && event->key() == Qt::Key_G) return form_.ToggleGrid();
  // Other keys go to the base class, which leaves them unaccepted so that the parent widget can
  // take them.
  QWidget::keyPressEvent(event);
}

namespace {

// What the main window takes from a drop: files or text, while it shows a record.
bool DropWanted(const QDropEvent& event) {
  const QMimeData* data = event.mimeData();
  // The handler is checked here as well, so dropEvent can call it without a test of its own.
  return data != nullptr && CHosts().handleDroppedData && Eng().RecordNow.id > 0 && (data->hasUrls() || data->hasText());
}

}  // namespace

void DesignLayer::dragEnterEvent(QDragEnterEvent* event) {
  // An enter event left unaccepted means that Qt sends this widget no moves and no drop for that
  // drag.
  if (DropWanted(*event)) event->acceptProposedAction();
}

void DesignLayer::dragMoveEvent(QDragMoveEvent* event) {
  if (DropWanted(*event)) event->acceptProposedAction();
}

void DesignLayer::dropEvent(QDropEvent* event) {
  // Asked again because the record or the handler may have changed since the drag came in.
  if (!DropWanted(*event)) return;
  CHosts().handleDroppedData(*event->mimeData());
  event->acceptProposedAction();
}

}  // namespace qen::designer

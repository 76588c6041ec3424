// Pictures and figures of layout elements: the background picture of any element, image
// elements, picture-field values fitted with kept proportions, the design sign of a
// picture field, and the geometric figures.
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPolygon>

#include <algorithm>
#include <cmath>

#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/core/conversions/number_text.h"
#include "app/layout/draw_target.h"
#include "app/layout/element_drawing.h"
#include "app/layout/print_job.h"
#include "app/layout/render_state.h"
#include "app/engine/stored_pictures.h"
#include "platform/picture/picture_draw.h"
#include "platform/ui/colour.h"

namespace qen {

namespace element_pictures_detail {

// Seven decimals are enough here: the error over a full turn is about 1e-7 radian, far below one
// pixel at ordinary figure sizes.
constexpr double kPi = 3.1415926;
// The most points a polygon or star is drawn with.
constexpr int kMaxFigurePoints = 4096;

// Numeric properties are stored as text, so whole values such as colours and shape codes pass
// through a double and are rounded by RoundEven.
int32_t Leading(const std::string& props, const char* key) { return RoundEven(ccTextToNumber(ParGet(props, key))); }

}  // namespace element_pictures_detail

using namespace element_pictures_detail;

void DrawBackgroundPicture(DrawTarget& target, const LayoutElement& el, int32_t x, int32_t Y, int32_t w, int32_t H) {
  const std::string key = ParGet(el.props, "pic");
  if (key.empty() || !target.painter()) return;
  const int32_t id = Eng().neGetPictureIdByName(key);
  const double rx = target.twipsPerPixelX(), ry = target.twipsPerPixelY();
  const int32_t px = TwipsToDevice(x, rx), py = TwipsToDevice(Y, ry);
  // The added 1 makes the rectangle one pixel larger than the plain conversion: at 15 twips per
  // pixel a width of 1500 gives 101 pixels, not 100.
  const int32_t pw = RoundEven(1 + w / rx), ph = RoundEven(1 + H / ry);
  if (ParGet(el.props, "picsize") == "1") {
    // The tiles keep their size relative to the element on every target: a percentage of
    // the picture's screen pixels. A tile never vanishes below one pixel.
    const int32_t sx = std::max(1, RoundEven(ccTextToNumber(ParGet(el.props, "picscx")) * kScreenTpp / rx));
    // With picscy at 100 and ry equal to kScreenTpp this gives 100; on a target with a quarter of
    // the twips per pixel it gives 400, so the tile covers the same share of the element.
    const int32_t sy = std::max(1, RoundEven(ccTextToNumber(ParGet(el.props, "picscy")) * kScreenTpp / ry));
    ffLoadEltoHDCFill(&id, target.painter(), &px, &py, &pw, &ph, &sx, &sy);
  } else {
    ffLoadEltoHDCStretch(&id, target.painter(), &px, &py, &pw, &ph);
  }
}

void DrawImageElement(DrawTarget& target, const LayoutElement& el, int32_t x, int32_t Y, int32_t w, int32_t H) {
  if (!target.painter()) return;
  // ClipToPageBand may change top and height, so the device coordinates below are taken from these
  // two and not from Y and H. The horizontal extent is not clipped.
  int32_t top = Y, height = H;
  if (!ClipToPageBand(top, height, Y, H, false)) return;
  const int32_t id = Eng().neGetPictureIdByName(ParGet(el.props, "static_image"));
  const double rx = target.twipsPerPixelX(), ry = target.twipsPerPixelY();
  const int32_t px = TwipsToDevice(x, rx), py = TwipsToDevice(top, ry);
  const int32_t pw = RoundEven(1 + w / rx), ph = RoundEven(1 + height / ry);
  ffLoadEltoHDCStretch(&id, target.painter(), &px, &py, &pw, &ph);
}

// The result tells whether the value is a stored file, not whether anything was drawn: true also
// comes back when measuring, without a painter and for an unreadable picture. False means the
// value was not handled here.
bool DrawPictureField(DrawTarget& target, const LayoutElement& el, const std::string& value, int32_t x, int32_t Y,
                      int32_t w, int32_t H, bool measureOnly) {
  if (!neHasFileValue(value)) return false;
  if (measureOnly || !target.painter()) return true;
  // Decoded afresh for this element: a picture that cannot be read draws nothing (never
  // the picture of an earlier record).
  const std::vector<uint8_t> bytes = Eng().neReadFileValueBytes(value);
  QImage picture;
  if (bytes.empty() || !picture.loadFromData(bytes.data(), static_cast<int>(bytes.size())) || picture.isNull()) return true;
  const double rx = target.twipsPerPixelX(), ry = target.twipsPerPixelY();
  // The pixel size is turned into twips at screen density so that it can be compared with w and H.
  // The check that follows keeps the divisions below away from zero.
  const double picW = picture.width() * kScreenTpp, picH = picture.height() * kScreenTpp;
  if (picW <= 0 || picH <= 0 || w <= 0 || H <= 0) return true;
  double dw, dh;
  // The side with the smaller ratio limits the size. A picture of 2000 by 1000 twips in a box of
  // 3000 by 1000 gives 1.5 against 1, so the height is filled and dw becomes 2000.
  if (w / picW > H / picH) {
    dw = picW * H / picH;
    dh = H;
  } else {
    dw = w;
    dh = picH * w / picW;
  }
  const int lw = RoundEven(ccTextToNumber(ParGet(el.props, "linew")));
  // Makes room for a border of lw pixels but never goes below 50 twips; the result equals max(50,
  // dw - lw * rx). With lw 2 and rx 15, 2000 becomes 1970 and 60 becomes 50.
  dw = std::max(0.0, dw - lw * rx - 50) + 50;
  dh = std::max(0.0, dh - lw * ry - 50) + 50;
  // Centres the reduced picture, then moves it by half of lw + 1 pixels. With x 0, w 3000, dw
  // 1970, lw 2 and rx 15 this is 515 + 22.5 = 537.5.
  const double x0 = x + (w - dw) / 2 + (lw + 1) * rx / 2;
  const double y0 = Y + (H - dh) / 2 + (lw + 1) * ry / 2;
  QPainter& p = *target.painter();
  // Saving and restoring keeps the smoothing hint from reaching whatever is drawn next with the
  // same painter.
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  p.drawImage(QRect(TwipsToDevice(x0, rx), TwipsToDevice(y0, ry), TwipsToDevice(dw, rx), TwipsToDevice(dh, ry)), picture);
  p.restore();
  return true;
}

void DrawPictureFieldMark(DrawTarget& target, int32_t x, int32_t Y, int32_t w, int32_t H) {
  const bool muted = Rs().LayoutMutedDraw;
  // The two values feed all three shapes. Normally they give a reddish box, a yellowish box and a
  // blue ellipse; muted, both are 200, so the first box becomes grey 180 and the ellipse grey 200.
  const double c1 = muted ? 200 : 100, c2 = muted ? 200 : 255;
  auto rgb = [](double r, double g, double b) { return ui::rgb(RoundEven(r), RoundEven(g), RoundEven(b)); };
  target.box(x + w / 3.0, Y + H / 4.0, x + w / 1.5, Y + H / 1.5, rgb(0.9 * c2, 0.9 * c1, 0.9 * c1), true);
  target.box(x + w / 5.0, Y + H / 3.0, x + w / 2.0, Y + H / 1.1, rgb(0.8 * c2, 0.8 * c2, 0.7 * c1), true);
  // The two boxes go through the target and are issued even without a painter; only the ellipse
  // needs one.
  if (!target.painter()) return;
  const QColor fill = ui::toQColor(rgb(c1, c1, c2));
  // Here rx and ry are the ellipse's radii in twips, not the twips per pixel that these names hold
  // in the other functions, so they are divided by the target's scale below.
  const double cx = x + w / 1.5, cy = Y + H / 1.4, rx = w / 4.0, ry = H / 4.0;
  QPainter& p = *target.painter();
  p.save();
  p.setPen(fill);
  p.setBrush(fill);
  p.drawEllipse(QPointF(target.devX(cx), target.devY(cy)), rx / target.twipsPerPixelX(), ry / target.twipsPerPixelY());
  p.restore();
}

// Places the points evenly on the ellipse inscribed in the box, starting at the bottom when the
// rotation is 0. Four vertices in a box of 100 by 100 at the origin give (50,100), (100,50),
// (50,0) and (0,50). No vertices, or too many, give an empty list.
std::vector<std::pair<int, int>> FigurePoints(double X, double Y, double W, double H, int shape, int vertices,
                                              double star, double rotationDegrees) {
  std::vector<std::pair<int, int>> points;
  if (vertices <= 0) return points;
  // A star needs an inner and an outer point for each vertex. The product is formed in 64 bits so
  // that doubling a huge count cannot overflow before the limit is tested.
  const int64_t n = static_cast<int64_t>(vertices) * (shape == 4 ? 2 : 1);
  if (n > kMaxFigurePoints) return points;  // a damaged count draws nothing
  const double rot = rotationDegrees * kPi / 180;
  for (int64_t i = 0; i < n; ++i) {
    const double a = 2 * kPi * static_cast<double>(i) / static_cast<double>(n) + rot;
    // Even points of a star are scaled by the star ratio and odd ones lie on the full ellipse.
    // With a ratio of 0.5 in the 100 by 100 box, the first point is (50,75) instead of (50,100).
    const double r = (shape == 4 && i % 2 == 0) ? star : 1;
    points.emplace_back(RoundEven(X + W / 2 + r * W * std::sin(a) / 2), RoundEven(Y + H / 2 + r * H * std::cos(a) / 2));
  }
  return points;
}

void DrawFigure(DrawTarget& target, int32_t x, int32_t y, int32_t w, int32_t h, const std::string& props) {
  const bool muted = Rs().LayoutMutedDraw;
  const int32_t bc = muted ? ui::rgb(150, 150, 150) : Leading(props, "bordercol");
  int32_t fc = Leading(props, "bkcol");
  // White stays white when muted, and values of 0 or below are kept because they mean no fill
  // further down.
  if (muted && fc != 16777215 && fc > 0) fc = ui::rgb(230, 230, 230);
  int lw = RoundEven(ccTextToNumber(ParGet(props, "linew")));
  const double rx = target.twipsPerPixelX(), ry = target.twipsPerPixelY();
  if (target.isPrinter()) lw = RoundEven(lw * rx);
  // The region is built in device pixels. The line shape uses the unconverted x, y, w and h
  // instead, as it draws through the target.
  const double X = x / rx, Y = y / ry, W = w / rx, H = h / ry;
  const int shape = Leading(props, "fig_i");
  QPainterPath region;
  region.setFillRule(Qt::OddEvenFill);
  switch (shape) {
    case 0:
      region.addEllipse(QRectF(QPointF(RoundEven(X), RoundEven(Y)), QPointF(RoundEven(X + W), RoundEven(Y + H))));
      break;
    case 1:
      region.addRect(QRectF(QPointF(RoundEven(X), RoundEven(Y)), QPointF(RoundEven(X + W), RoundEven(Y + H))));
      break;
    case 2: {
      // A width of 0 leaves the target's current width in place. After the line the width is set
      // back to 1, so that a thick line does not affect later drawing.
      if (lw != 0) target.drawWidth = lw;
      switch (Leading(props, "fig_line_pos")) {
        case 0: target.line(x, y, x + w, y + h, bc); break;
        case 1: target.line(x + w, y, x, y + h, bc); break;
        case 2: target.line(x + w, y, x, y, bc); break;
        case 3: target.line(x, y, x, y + h, bc); break;
        default: break;
      }
      target.drawWidth = 1;
      return;
    }
    case 3:
    case 4: {
      const auto pts = FigurePoints(X, Y, W, H, shape, Leading(props, "fig_vertex"),
                                    ccTextToNumber(ParGet(props, "fig_star")) / 10, ccTextToNumber(ParGet(props, "fig_rot")));
      if (pts.empty()) return;
      QPolygon poly;
      for (const auto& [px, py] : pts) poly << QPoint(px, py);
      region.addPolygon(poly);
      // addPolygon leaves the outline open; without closing it, the stroke below would miss the
      // edge from the last point to the first.
      region.closeSubpath();
      break;
    }
    default: return;
  }
  if (!target.painter()) return;
  QPainter& p = *target.painter();
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  if (fc > 0) p.fillPath(region, ui::toQColor(fc));
  if (lw > 0) {
    // A frame lw pixels wide inside the region's edge.
    QPainterPathStroker stroker;
    // A stroke is centred on the outline, so half of it falls outside. It is made twice as wide
    // and cut with the region: for lw 3, a stroke of 6 leaves a frame of 3 inside.
    stroker.setWidth(2.0 * lw);
    const QPainterPath frame = stroker.createStroke(region).intersected(region);
    p.fillPath(frame, ui::toQColor(bc));
  }
  p.restore();
}

}  // namespace qen

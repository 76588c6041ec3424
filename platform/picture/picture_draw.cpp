// Stored pictures drawn with QPainter: the BMP is decoded by our own bounds-checked
// reader, so a damaged element fails plainly instead of reaching an image decoder.
#include "platform/picture/picture_draw.h"

#include <QImage>
#include <QPainter>
#include <vector>

#include "platform/picture/bmp_reader.h"

namespace platform::picture {
namespace picture_draw_detail {

QImage ToImage(const BmpPixels& px) {
  QImage image(px.width, px.height, QImage::Format_RGB32);
  for (int r = 0; r < px.height; ++r) {
    auto* line = reinterpret_cast<uint32_t*>(image.scanLine(r));
    const uint32_t* src = px.argb.data() + static_cast<size_t>(r) * static_cast<size_t>(px.width);
    for (int c = 0; c < px.width; ++c) line[c] = src[c];
  }
  return image;
}

// The image repeated from (x, y) in steps of its own size at every offset below width and
// height; with cut, each tile is cut at the area's right and bottom edges, otherwise tiles
// are whole (the painter's own clip bounds them). Zero-sized tiles draw nothing.
void Tile(QPainter* p, const QImage& tile, int x, int y, int width, int height, bool cut) {
  const int tw = tile.width(), th = tile.height();
  if (tw <= 0 || th <= 0) return;
  for (int64_t r = 0; r < height; r += th)
    for (int64_t c = 0; c < width; c += tw) {
      const int w = cut ? static_cast<int>(std::min<int64_t>(tw, width - c)) : tw;
      const int h = cut ? static_cast<int>(std::min<int64_t>(th, height - r)) : th;
      p->drawImage(QPoint(x + static_cast<int>(c), y + static_cast<int>(r)), tile, QRect(0, 0, w, h));
    }
}

}  // namespace picture_draw_detail

using namespace picture_draw_detail;

bool DrawBmp(const uint8_t* bytes, size_t len, QPainter* painter, const DrawRequest& rq, std::string* why) {
  if (painter == nullptr || !painter->isActive()) {
    if (why) *why = "No active painter.";
    return false;
  }
  BmpPixels px;
  if (!DecodeBmp(bytes, len, &px, why)) return false;
  const QImage image = ToImage(px);
  const int w = image.width(), h = image.height();
  painter->save();
  // Stretching uses a smoothing filter (the halftone mode of the original device contexts).
  painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
  switch (rq.mode) {
    case DrawMode::kNatural:
      painter->drawImage(QPoint(0, 0), image);
      break;
    case DrawMode::kTiled:
      // The picture once at (0, 0), then whole copies at every multiple of its size below
      // the area's width and height; an area smaller than the picture shows it once.
      painter->drawImage(QPoint(0, 0), image);
      Tile(painter, image, 0, 0, rq.width, rq.height, false);
      break;
    case DrawMode::kStretched:
      if (rq.width > 0 && rq.height > 0 && w > 0 && h > 0)
        painter->drawImage(QRect(rq.x, rq.y, rq.width, rq.height), image);
      break;
    case DrawMode::kScaledTiled: {
      // Drawn size by the percentages (whole numbers); a tile larger than the rectangle
      // takes only the part of the picture that fits, from its top-left corner.
      int64_t tw = int64_t{w} * rq.percent_x / 100, th = int64_t{h} * rq.percent_y / 100;
      int64_t sw = w, sh = h;
      if (tw > rq.width) {
        sw = tw > 0 ? int64_t{w} * rq.width / tw : 0;
        tw = rq.width;
      }
      if (th > rq.height) {
        sh = th > 0 ? int64_t{h} * rq.height / th : 0;
        th = rq.height;
      }
      if (tw <= 0 || th <= 0 || sw <= 0 || sh <= 0) break;
      const QImage tile =
          image.copy(0, 0, static_cast<int>(sw), static_cast<int>(sh))
              .scaled(static_cast<int>(tw), static_cast<int>(th), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      Tile(painter, tile, rq.x, rq.y, rq.width, rq.height, true);
      break;
    }
  }
  painter->restore();
  return true;
}

}  // namespace platform::picture

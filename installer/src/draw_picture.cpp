#include "draw_picture.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <cstring>

namespace pakstow {

namespace draw_picture {

// The kind of picture by its first bytes, as the system's picture loader tells them; empty
// for anything else.
QByteArray KindOf(const std::vector<uint8_t>& bytes) {
  const struct {
    const char* kind;
    const char* magic;
    size_t length;
  } kinds[] = {{"bmp", "BM", 2}, {"gif", "GIF8", 4}, {"jpeg", "\xff\xd8\xff", 3}, {"png", "\x89PNG", 4},
               {"ico", "\0\0\1\0", 4}};
  for (const auto& k : kinds)
    if (bytes.size() >= k.length && std::memcmp(bytes.data(), k.magic, k.length) == 0) return k.kind;
  return {};
}

}  // namespace draw_picture

bool DrawPicture(const std::vector<uint8_t>& bytes, void* painter_in, int32_t x, int32_t y, int32_t width,
                 int32_t height) {
  // Only the decoder of the kind the bytes announce sees them; no other is asked to guess.
  const QByteArray kind = draw_picture::KindOf(bytes);
  if (kind.isEmpty()) return false;
  QBuffer buffer;
  buffer.setData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, kind);
  reader.setAutoDetectImageFormat(false);
  const QImage image = reader.read();
  if (image.isNull()) return false;
  // Stretched pixel by pixel, without smoothing, as a device context stretches.
  auto* painter = static_cast<QPainter*>(painter_in);
  if (painter != nullptr && painter->isActive()) painter->drawImage(QRect(x, y, width, height), image);
  return true;
}

}  // namespace pakstow

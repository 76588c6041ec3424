#include "draw_picture.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>

namespace pakstow {

bool DrawPicture(const std::vector<uint8_t>& bytes, void* painter_in, int32_t x, int32_t y, int32_t width,
                 int32_t height) {
  // Only the kinds of picture a setup program shows; other decoders never see the bytes.
  const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<qsizetype>(bytes.size()));
  QBuffer buffer;
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QByteArray format = reader.format();
  if (format != "bmp" && format != "gif" && format != "jpeg" && format != "ico" && format != "png") return false;
  const QImage image = reader.read();
  if (image.isNull()) return false;
  auto* painter = static_cast<QPainter*>(painter_in);
  // Stretched pixel by pixel, without smoothing, as a device context stretches.
  if (painter != nullptr && painter->isActive()) painter->drawImage(QRect(x, y, width, height), image);
  return true;
}

}  // namespace pakstow

/*
 * Decodes pictures from memory or from a file through one shared reader. Both entry points set
 * Qt's process-wide allocation limit before decoding. Failure gives a null image and, if the
 * caller passed an error string, a message; success clears that string.
 */
#include "controls/image/picture_file.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace qen::glimmet {

namespace picture_file {

QImage read(QIODevice& device, QString* error) {
  const auto fail = [error](const QString& why) {
    if (error) *error = why;
    return QImage();
  };
  QImageReader reader(&device);
  reader.setAutoTransform(false);
  if (!reader.canRead())
    return fail(QStringLiteral("The picture cannot be read: it is damaged or of a kind this program does not know."));
  // The size is checked before the pixels are decoded, so an oversized picture costs no memory for
  // them. Formats that do not state a size pass on to the allocation limit.
  const QSize size = reader.size();
  if (size.isValid() && (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide))
    return fail(QStringLiteral("The picture is too large to show (%1 × %2 pixels).").arg(size.width()).arg(size.height()));
  QImage image;
  if (!reader.read(&image) || image.isNull())
    return fail(QStringLiteral("The picture cannot be read: %1.").arg(reader.errorString()));
  if (error) error->clear();
  return image;
}

}  // namespace picture_file

QImage LoadPictureData(const QByteArray& bytes, QString* error) {
  QImageReader::setAllocationLimit(kAllocationLimitMb);
  // QBuffer needs a non-const array that outlives it.
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  return picture_file::read(buffer, error);
}

QImage LoadPictureFile(const QString& path, QString* error) {
  QImageReader::setAllocationLimit(kAllocationLimitMb);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("The picture file %1 cannot be opened: %2.").arg(path, file.errorString());
    return QImage();
  }
  return picture_file::read(file, error);
}

}  // namespace qen::glimmet

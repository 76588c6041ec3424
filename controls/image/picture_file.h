// Reading pictures for the image control from files or bytes that come from outside
// (a database, a disk). A damaged or unknown picture gives a null image and a plain
// reason; no picture larger than the limits below is decoded.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace qen::glimmet {

// Pictures wider or taller than this, or needing more memory than the allocation limit,
// are refused before decoding.
inline constexpr int kMaxPictureSide = 20000;
inline constexpr int kAllocationLimitMb = 256;

QImage LoadPictureData(const QByteArray& bytes, QString* error = nullptr);
QImage LoadPictureFile(const QString& path, QString* error = nullptr);

}  // namespace qen::glimmet

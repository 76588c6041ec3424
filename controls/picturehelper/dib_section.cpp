/*
 * Converts pictures into the padded blue, green, red rows of a cDIBSection and back, and draws,
 * copies and resamples them. Create sizes the buffer for both CreateFromPicture and Resample.
 * LoadPictureBlt and toImage swap the colour order in opposite directions, and PaintPicture and
 * CopyToClipboard go through toImage, so each use builds a full temporary picture. Loops count
 * rows from the top and leave the bottom-up flip to pixel().
 */
#include "controls/picturehelper/dib_section.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace qen::pictavo {

// The old bitmap is dropped before the size is checked, so a refused size leaves the object empty
// rather than unchanged.
bool cDIBSection::Create(int width, int height) {
  ClearUp();
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
  width_ = width;
  height_ = height;
  // Multiplied as size_t because the largest bitmap, 90000 bytes a row times 30000 rows, is 2.7
  // billion bytes and would overflow an int.
  bits_.assign(static_cast<size_t>(BytesPerScanLine()) * height, 0);
  return true;
}

void cDIBSection::ClearUp() {
  bits_.clear();
  bits_.shrink_to_fit();
  width_ = 0;
  height_ = 0;
}

bool cDIBSection::CreateFromPicture(const QImage& picture) {
  if (picture.isNull() || !Create(picture.width(), picture.height())) {
    ClearUp();
    return false;
  }
  LoadPictureBlt(picture);
  return true;
}

void cDIBSection::LoadPictureBlt(const QImage& source, int sourceLeft, int sourceTop, int width, int height) {
  if (bits_.empty() || source.isNull()) return;
  if (width < 0) width = width_;
  if (height < 0) height = height_;
  const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
  // The copy is cut to the smallest of the request, the bitmap and what remains of the source: 10
  // columns asked from column 6 of an 8-wide picture give 2. A start beyond the source gives a
  // count of zero or less, and the loops do not run.
  const int w = std::min({width, width_, rgb.width() - sourceLeft});
  const int h = std::min({height, height_, rgb.height() - sourceTop});
  if (sourceLeft < 0 || sourceTop < 0) return;
  for (int y = 0; y < h; ++y) {
    const uchar* src = rgb.constScanLine(y + sourceTop) + sourceLeft * 3;
    uint8_t* dst = pixel(0, y);
    for (int x = 0; x < w; ++x) {
      dst[x * 3 + 0] = src[x * 3 + 2];
      dst[x * 3 + 1] = src[x * 3 + 1];
      dst[x * 3 + 2] = src[x * 3 + 0];
    }
  }
}

QImage cDIBSection::toImage() const {
  if (bits_.empty()) return QImage();
  QImage img(width_, height_, QImage::Format_RGB888);
  for (int y = 0; y < height_; ++y) {
    const uint8_t* src = pixel(0, y);
    uchar* dst = img.scanLine(y);
    for (int x = 0; x < width_; ++x) {
      dst[x * 3 + 0] = src[x * 3 + 2];
      dst[x * 3 + 1] = src[x * 3 + 1];
      dst[x * 3 + 2] = src[x * 3 + 0];
    }
  }
  return img;
}

void cDIBSection::PaintPicture(QPainter& painter, int left, int top, int width, int height, int sourceLeft,
                               int sourceTop) const {
  if (bits_.empty()) return;
  if (width < 0) width = width_;
  if (height < 0) height = height_;
  painter.drawImage(QRect(left, top, width, height), toImage(), QRect(sourceLeft, sourceTop, width, height));
}

bool cDIBSection::CopyToClipboard(bool asDib) const {
  // The clipboard takes pictures, not raw bitmap memory.
  if (asDib || bits_.empty()) return false;
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;
  clipboard->setImage(toImage());
  // setImage reports nothing, so reading the picture back is how a clipboard that did not take it
  // is noticed.
  return !clipboard->image().isNull();
}

void cDIBSection::RandomiseBits(bool gray) {
  // Seeded with the milliseconds since midnight: two calls within the same millisecond produce the
  // same pattern.
  QRandomGenerator random(static_cast<quint32>(QTime::currentTime().msecsSinceStartOfDay()));
  for (int y = 0; y < height_; ++y) {
    uint8_t* p = pixel(0, y);
    for (int x = 0; x < width_; ++x, p += 3) {
      if (gray) {
        const auto v = static_cast<uint8_t>(random.bounded(256));
        p[0] = p[1] = p[2] = v;
      } else {
        p[0] = 0;
        p[1] = static_cast<uint8_t>(random.bounded(256));
        p[2] = static_cast<uint8_t>(random.bounded(256));
      }
    }
  }
}

// The height comes before the width, the reverse of Create.
std::unique_ptr<cDIBSection> cDIBSection::Resample(int newHeight, int newWidth) const {
  auto out = std::make_unique<cDIBSection>();
  if (!out->Create(newWidth, newHeight) || bits_.empty()) return nullptr;
  if (newWidth == width_ && newHeight == height_) {
    out->bits_ = bits_;
    return out;
  }
  // Dividing by the new size keeps the last column short of the source's last one: 4 columns to 2
  // gives a step of 1.5, sampling at 0 and 1.5.
  const double stepX = static_cast<double>(width_ - 1) / newWidth;
  const double stepY = static_cast<double>(height_ - 1) / newHeight;
  const auto clampByte = [](double v) { return static_cast<uint8_t>(std::clamp(std::nearbyint(v), 0.0, 255.0)); };
  for (int ty = 0; ty < newHeight; ++ty) {
    const double sy = ty * stepY;
    const int y0 = static_cast<int>(sy);
    const int y1 = std::min(y0 + 1, height_ - 1);
    const double fy = sy - y0;
    for (int tx = 0; tx < newWidth; ++tx) {
      const double sx = tx * stepX;
      const int x0 = static_cast<int>(sx);
      // The limit matters for a source one pixel wide, where x0 + 1 would lie outside the row.
      const int x1 = std::min(x0 + 1, width_ - 1);
      const double fx = sx - x0;
      uint8_t* dst = out->pixel(tx, ty);
      for (int c = 0; c < 3; ++c) {
        // Rows first, each to a whole value, then the columns.
        const double left = std::nearbyint(pixel(x0, y0)[c] * (1 - fy) + pixel(x0, y1)[c] * fy);
        const double right = std::nearbyint(pixel(x1, y0)[c] * (1 - fy) + pixel(x1, y1)[c] * fy);
        dst[c] = clampByte(left * (1 - fx) + right * fx);
      }
    }
  }
  return out;
}

}  // namespace qen::pictavo

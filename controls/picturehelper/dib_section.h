// cDIBSection: a picture held as a 24-bit bitmap the way the JPEG writer takes it:
// rows bottom-up, 3 bytes per pixel in blue, green, red order, each row padded to a
// multiple of 4 bytes. Empty (no bits, 0 × 0) until Create succeeds.
#pragma once

#include <QImage>

#include <cstdint>
#include <memory>
#include <vector>

class QPainter;

namespace qen::pictavo {

class cDIBSection {
 public:
  // Bitmaps above this many pixels a side are refused (Create gives false).
  static constexpr int kMaxSide = 30000;

  // A bitmap of that size, black; false (and empty) when the size is not positive or too large.
  bool Create(int width, int height);
  // Makes the bitmap the picture's size and copies the picture into it; false (empty)
  // for a null picture.
  bool CreateFromPicture(const QImage& picture);
  void ClearUp();

  int Width() const { return width_; }
  int Height() const { return height_; }
  int BytesPerScanLine() const { return (width_ * 3 + 3) & ~3; }
  uint8_t* DIBSectionBitsPtr() { return bits_.empty() ? nullptr : bits_.data(); }
  const uint8_t* DIBSectionBitsPtr() const { return bits_.empty() ? nullptr : bits_.data(); }

  // Copies a rectangle of a picture into the bitmap at 0, 0; a negative width or height
  // stands for the bitmap's own.
  void LoadPictureBlt(const QImage& source, int sourceLeft = 0, int sourceTop = 0, int width = -1, int height = -1);
  // Draws the bitmap (or a part of it) with a painter; negative sizes as above.
  void PaintPicture(QPainter& painter, int left, int top, int width = -1, int height = -1, int sourceLeft = 0,
                    int sourceTop = 0) const;
  // The bitmap as a picture.
  QImage toImage() const;
  // Puts the bitmap on the clipboard as a picture. As a DIB it is refused (false).
  bool CopyToClipboard(bool asDib) const;
  // Fills every pixel with random values: grey (one value in all three bytes), or blue 0
  // with random green and red.
  void RandomiseBits(bool gray);
  // A new bitmap of another size: a plain copy for the same size, else bilinear.
  // Null when it cannot be created.
  std::unique_ptr<cDIBSection> Resample(int newHeight, int newWidth) const;

 private:
  uint8_t* pixel(int x, int y) { return bits_.data() + static_cast<size_t>(height_ - 1 - y) * BytesPerScanLine() + x * 3; }
  const uint8_t* pixel(int x, int y) const {
    return bits_.data() + static_cast<size_t>(height_ - 1 - y) * BytesPerScanLine() + x * 3;
  }

  std::vector<uint8_t> bits_;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace qen::pictavo

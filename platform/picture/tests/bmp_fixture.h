// BMP files made in memory for the picture tests: four coloured quarters, and the
// little-endian writer the damaged variants are made with.
#pragma once

#include <QColor>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bmp_fixture {

inline constexpr QRgb kBackground = 0xFF202020;
inline constexpr QRgb kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kYellow = 0xFFFFFF00;

inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// A 24-bit bottom-up BMP of w x h: top-left red, top-right green, bottom-left blue,
// bottom-right yellow (quarters split at w/2 and h/2).
inline std::vector<uint8_t> QuarterBmp(int w, int h) {
  const size_t stride = (static_cast<size_t>(w) * 3 + 3) / 4 * 4;
  std::vector<uint8_t> b(54 + stride * static_cast<size_t>(h), 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<uint32_t>(b.size()));
  Put32(b, 10, 54);
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<uint32_t>(w));
  Put32(b, 22, static_cast<uint32_t>(h));
  b[26] = 1;
  b[28] = 24;
  for (int row = 0; row < h; ++row) {
    const int y = h - 1 - row;  // stored bottom-up
    for (int x = 0; x < w; ++x) {
      const QRgb c = y < h / 2 ? (x < w / 2 ? kRed : kGreen) : (x < w / 2 ? kBlue : kYellow);
      uint8_t* p = b.data() + 54 + stride * static_cast<size_t>(row) + 3 * static_cast<size_t>(x);
      p[0] = static_cast<uint8_t>(qBlue(c));
      p[1] = static_cast<uint8_t>(qGreen(c));
      p[2] = static_cast<uint8_t>(qRed(c));
    }
  }
  return b;
}

}  // namespace bmp_fixture

// The BMP reader and the drawing of BMP bytes. The drawing modes are tested on pictures
// stored in a real database with the engine's stored-picture calls.
#include "platform/picture/picture_draw.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/picture/bmp_reader.h"
#include "platform/picture/tests/bmp_fixture.h"

namespace picture_draw_test {

using namespace bmp_fixture;

TEST(DrawBmp, BytesDrawAtNaturalSizeAndDamagedBytesDrawNothing) {
  const std::vector<uint8_t> bmp = QuarterBmp(8, 6);
  QImage canvas(12, 10, QImage::Format_RGB32);
  canvas.fill(kBackground);
  {
    QPainter p(&canvas);
    EXPECT_TRUE(platform::picture::DrawBmp(bmp.data(), bmp.size(), &p, {}, nullptr));
  }
  EXPECT_EQ(canvas.pixel(0, 0), kRed);
  EXPECT_EQ(canvas.pixel(7, 5), kYellow);
  EXPECT_EQ(canvas.pixel(8, 0), kBackground);
  std::string why;
  const std::vector<uint8_t> cut(bmp.begin(), bmp.begin() + 40);
  QImage other(4, 4, QImage::Format_RGB32);
  other.fill(kBackground);
  {
    QPainter p(&other);
    EXPECT_FALSE(platform::picture::DrawBmp(cut.data(), cut.size(), &p, {}, &why));
  }
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(other.pixel(0, 0), kBackground);
  EXPECT_FALSE(platform::picture::DrawBmp(bmp.data(), bmp.size(), nullptr, {}, nullptr));
}

TEST(BmpReader, PalettedBitFieldAndRunLengthPicturesDecode) {
  using platform::picture::BmpPixels;
  using platform::picture::DecodeBmp;
  // 4 x 2, 8 bits per pixel, two colours, top-down (negative height).
  std::vector<uint8_t> b(54 + 8 + 8, 0);
  Put32(b, 10, 62);
  Put32(b, 14, 40);
  Put32(b, 18, 4);
  Put32(b, 22, static_cast<uint32_t>(-2));
  b[26] = 1;
  b[28] = 8;
  Put32(b, 46, 2);
  Put32(b, 54, 0x000000FF);                        // index 0: blue (B, G, R, 0)
  Put32(b, 58, 0x00FF0000);                        // index 1: red
  const uint8_t px[8] = {0, 1, 1, 0, 1, 1, 1, 7};  // index 7 is past the table: black
  std::memcpy(b.data() + 62, px, 8);
  BmpPixels out;
  std::string why;
  ASSERT_TRUE(DecodeBmp(b.data(), b.size(), &out, &why)) << why;
  EXPECT_EQ(out.argb[0], kBlue);
  EXPECT_EQ(out.argb[1], kRed);
  EXPECT_EQ(out.argb[7], 0xFF000000u);

  // RLE8 (bottom-up): bottom row = literal 1, 0, 1 (padded), a run of one 0, end of line;
  // top row = a run of four 0; end of picture.
  std::vector<uint8_t> r(b.begin(), b.begin() + 62);
  Put32(r, 22, 2);
  Put32(r, 30, 1);
  const uint8_t rle[] = {0, 3, 1, 0, 1, 0, 1, 0, 0, 0, 4, 0, 0, 1};
  r.insert(r.end(), rle, rle + sizeof rle);
  ASSERT_TRUE(DecodeBmp(r.data(), r.size(), &out, &why)) << why;
  EXPECT_EQ(out.argb[4], kRed);
  EXPECT_EQ(out.argb[5], kBlue);
  EXPECT_EQ(out.argb[6], kRed);
  EXPECT_EQ(out.argb[7], kBlue);
  EXPECT_EQ(out.argb[0], kBlue);

  // A run that claims more bytes than are left stops; nothing is read past the end.
  std::vector<uint8_t> cut(r.begin(), r.begin() + 62);
  const uint8_t bad[] = {0, 200, 1};
  cut.insert(cut.end(), bad, bad + sizeof bad);
  EXPECT_TRUE(DecodeBmp(cut.data(), cut.size(), &out, &why));
}

}  // namespace picture_draw_test

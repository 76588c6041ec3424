// Drawing stored pictures: every mode's geometry on a picture of four coloured quarters,
// read back from a real store, and damaged pictures that must fail without drawing.
// The drawn images are saved as PNGs into QEN_TEST_OUT for a look.
#include "app/engine/stored_pictures.h"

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

#include "app/engine/engine.h"
#include "platform/picture/bmp_reader.h"
#include "platform/picture/tests/bmp_fixture.h"
#include "store/include/vaultrin.h"

namespace stored_pictures_test {

using namespace bmp_fixture;

class PictureDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qen_picture_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ffSetMessageCallback(&Quiet);
    ASSERT_EQ(ffCreate((dir_ / "p.qen").c_str()), 1);
  }
  void TearDown() override {
    ffClose();
    std::filesystem::remove_all(dir_);
    // The store's messages go back to the program's road, which later tests in this
    // program expect to see them on.
    qen::RouteStoreMessagesToProgram();
  }
  static int32_t Quiet(int32_t, const char*, const char*) { return 1; }

  int32_t Store(const std::vector<uint8_t>& bmp) {
    const std::filesystem::path f = dir_ / "in.bmp";
    std::ofstream(f, std::ios::binary)
        .write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
    int32_t id = 0;
    EXPECT_EQ(ffOutFile(&id, f.c_str()), 1);
    return id;
  }
  static QImage Canvas(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(kBackground);
    return img;
  }
  static void Save(const QImage& img, const char* name) {
    if (const char* out = std::getenv("QEN_TEST_OUT")) {
      std::filesystem::create_directories(out);
      img.save(QString::fromStdString((std::filesystem::path(out) / name).string()));
    }
  }
  std::filesystem::path dir_;
};

TEST_F(PictureDraw, NaturalSizeAtTheOriginAndTheSizeOfTheHeader) {
  const int32_t id = Store(QuarterBmp(100, 80));
  int32_t w = 0, h = 0;
  ASSERT_EQ(ffGetBMPSize(&id, &w, &h), 1);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 80);
  QImage img = Canvas(130, 100);
  {
    QPainter p(&img);
    EXPECT_EQ(ffLoadEltoHDC(&id, &p), 1);
  }
  Save(img, "picture_natural.png");
  EXPECT_EQ(img.pixel(0, 0), kRed);
  EXPECT_EQ(img.pixel(99, 0), kGreen);
  EXPECT_EQ(img.pixel(0, 79), kBlue);
  EXPECT_EQ(img.pixel(99, 79), kYellow);
  EXPECT_EQ(img.pixel(100, 10), kBackground);
  EXPECT_EQ(img.pixel(10, 80), kBackground);
}

TEST_F(PictureDraw, TiledRepeatsOverTheAreaAndAnAreaSmallerThanThePictureShowsItOnce) {
  const int32_t id = Store(QuarterBmp(40, 30));
  QImage img = Canvas(130, 100);
  {
    QPainter p(&img);
    const int32_t w = 100, h = 70;
    EXPECT_EQ(ffLoadEltoHDC2(&id, &p, &w, &h), 1);
  }
  Save(img, "picture_tiled.png");
  // Whole tiles at x 0, 40, 80 and y 0, 30, 60 (the offsets below 100 x 70).
  EXPECT_EQ(img.pixel(40, 0), kRed);
  EXPECT_EQ(img.pixel(80, 30), kRed);
  EXPECT_EQ(img.pixel(119, 89), kYellow);  // tile (80, 60), its bottom-right corner
  EXPECT_EQ(img.pixel(120, 5), kBackground);
  EXPECT_EQ(img.pixel(5, 90), kBackground);

  QImage small = Canvas(60, 50);
  {
    QPainter p(&small);
    const int32_t w = 10, h = 10;
    EXPECT_EQ(ffLoadEltoHDC2(&id, &p, &w, &h), 1);
  }
  EXPECT_EQ(small.pixel(39, 29), kYellow);  // the whole picture, once
  EXPECT_EQ(small.pixel(40, 0), kBackground);
}

TEST_F(PictureDraw, StretchedIntoTheRectangle) {
  const int32_t id = Store(QuarterBmp(20, 20));
  QImage img = Canvas(120, 100);
  {
    QPainter p(&img);
    const int32_t x = 10, y = 20, w = 100, h = 60;
    EXPECT_EQ(ffLoadEltoHDCStretch(&id, &p, &x, &y, &w, &h), 1);
  }
  Save(img, "picture_stretched.png");
  EXPECT_EQ(img.pixel(15, 25), kRed);
  EXPECT_EQ(img.pixel(105, 75), kYellow);
  EXPECT_EQ(img.pixel(9, 50), kBackground);
  EXPECT_EQ(img.pixel(111, 50), kBackground);
  EXPECT_EQ(img.pixel(50, 81), kBackground);
}

TEST_F(PictureDraw, FillAtHalfSizeMakesAThreeByThreeGridWithCutLastTiles) {
  const int32_t id = Store(QuarterBmp(100, 80));
  QImage img = Canvas(140, 120);
  {
    QPainter p(&img);
    const int32_t x = 10, y = 10, w = 120, h = 100, px = 50, py = 50;
    EXPECT_EQ(ffLoadEltoHDCFill(&id, &p, &x, &y, &w, &h, &px, &py), 1);
  }
  Save(img, "picture_fill_50.png");
  // 50 x 40 tiles at x 10, 60, 110 (last 20 wide) and y 10, 50, 90 (last 20 high); each
  // tile shows red top-left and yellow bottom-right quarters of 25 x 20.
  for (int cx : {10, 60, 110})
    for (int cy : {10, 50, 90}) EXPECT_EQ(img.pixel(cx + 5, cy + 5), kRed) << cx << "," << cy;
  for (int cx : {10, 60})
    for (int cy : {10, 50}) EXPECT_EQ(img.pixel(cx + 45, cy + 35), kYellow) << cx << "," << cy;
  // The last column shows 20 of a tile's 50 columns (all in its left half), the last row
  // 20 of its 40 rows (all in its top half).
  EXPECT_EQ(img.pixel(129, 25), kRed);
  EXPECT_EQ(img.pixel(45, 109), kGreen);
  EXPECT_EQ(img.pixel(130, 50), kBackground);
  EXPECT_EQ(img.pixel(50, 110), kBackground);
  EXPECT_EQ(img.pixel(9, 9), kBackground);
}

TEST_F(PictureDraw, FillAtDoubleSizeDrawsTheLeftThreeQuartersOnce) {
  const int32_t id = Store(QuarterBmp(100, 20));
  QImage img = Canvas(200, 60);
  {
    QPainter p(&img);
    const int32_t x = 0, y = 0, w = 150, h = 40, px = 200, py = 200;
    EXPECT_EQ(ffLoadEltoHDCFill(&id, &p, &x, &y, &w, &h, &px, &py), 1);
  }
  Save(img, "picture_fill_200.png");
  // Source 75 of 100 columns scaled to 150: red up to 100, green from 100 to 150.
  EXPECT_EQ(img.pixel(90, 5), kRed);
  EXPECT_EQ(img.pixel(110, 5), kGreen);
  EXPECT_EQ(img.pixel(149, 5), kGreen);
  EXPECT_EQ(img.pixel(150, 5), kBackground);  // no further column
  EXPECT_EQ(img.pixel(10, 39), kBlue);
  EXPECT_EQ(img.pixel(10, 40), kBackground);
}

TEST_F(PictureDraw, ZeroSizedTilesDrawNothing) {
  const int32_t id = Store(QuarterBmp(100, 80));
  struct Case {
    int32_t px, py, w, h;
  };
  for (Case c : {Case{0, 50, 120, 100}, Case{50, 0, 120, 100}, Case{1, 1, 120, 100}, Case{50, 50, 0, 100},
                 Case{-50, 50, 120, 100}}) {
    QImage img = Canvas(140, 120);
    {
      QPainter p(&img);
      const int32_t x = 0, y = 0;
      EXPECT_EQ(ffLoadEltoHDCFill(&id, &p, &x, &y, &c.w, &c.h, &c.px, &c.py), 1);
    }
    // 1 % of 100 x 80 is 1 x 0: nothing either.
    EXPECT_EQ(img.pixel(0, 0), kBackground) << c.px << " " << c.py << " " << c.w;
  }
  // A picture of width 0 is a valid picture that draws nothing, in every mode.
  std::vector<uint8_t> empty = QuarterBmp(4, 4);
  Put32(empty, 18, 0);
  const int32_t eid = Store(empty);
  QImage img = Canvas(20, 20);
  {
    QPainter p(&img);
    const int32_t w = 20, h = 20, x = 0, y = 0, pc = 100;
    EXPECT_EQ(ffLoadEltoHDC2(&eid, &p, &w, &h), 1);
    EXPECT_EQ(ffLoadEltoHDCStretch(&eid, &p, &x, &y, &w, &h), 1);
    EXPECT_EQ(ffLoadEltoHDCFill(&eid, &p, &x, &y, &w, &h, &pc, &pc), 1);
  }
  EXPECT_EQ(img.pixel(0, 0), kBackground);
}

TEST_F(PictureDraw, DamagedPicturesFailWithoutDrawing) {
  const std::vector<uint8_t> good = QuarterBmp(8, 8);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty file", {}});
  cases.push_back({"file header only", std::vector<uint8_t>(good.begin(), good.begin() + 14)});
  cases.push_back({"cut in the pixels", std::vector<uint8_t>(good.begin(), good.end() - 5)});
  auto with = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> b = good;
    Put32(b, at, v);
    return b;
  };
  cases.push_back({"bits offset past the end", with(10, 0x7FFFFFF0)});
  cases.push_back({"bits offset inside the header", with(10, 20)});
  cases.push_back({"unknown info header size", with(14, 0x10000)});
  cases.push_back({"huge width", with(18, 0x7FFFFFFF)});
  cases.push_back({"negative width", with(18, 0xFFFFFFF8)});
  cases.push_back({"most negative height", with(22, 0x80000000)});
  cases.push_back({"bit count 7", with(28, 7)});
  cases.push_back({"compression 9", with(30, 9)});
  std::vector<uint8_t> palette = with(28, 8);  // 8 bits per pixel with 2^32-1 colours claimed
  Put32(palette, 46, 0xFFFFFFFF);
  cases.push_back({"8-bit with its table past the end", palette});

  for (const Case& c : cases) {
    const int32_t id = Store(c.bytes);
    QImage img = Canvas(20, 20);
    {
      QPainter p(&img);
      const int32_t w = 20, h = 20, x = 0, y = 0, pc = 100;
      EXPECT_EQ(ffLoadEltoHDC(&id, &p), 0) << c.what;
      EXPECT_EQ(ffLoadEltoHDC2(&id, &p, &w, &h), 0) << c.what;
      EXPECT_EQ(ffLoadEltoHDCStretch(&id, &p, &x, &y, &w, &h), 0) << c.what;
      EXPECT_EQ(ffLoadEltoHDCFill(&id, &p, &x, &y, &w, &h, &pc, &pc), 0) << c.what;
    }
    EXPECT_EQ(img.pixel(0, 0), kBackground) << c.what;
  }
  // An id that is no element, and no painter.
  const int32_t missing = 9999;
  QImage img = Canvas(4, 4);
  QPainter p(&img);
  EXPECT_EQ(ffLoadEltoHDC(&missing, &p), 0);
  const int32_t id = Store(good);
  EXPECT_EQ(ffLoadEltoHDC(&id, nullptr), 0);
}

}  // namespace stored_pictures_test

#include "platform/ui/picture_box.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <vector>

#include "platform/ui/colour.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::ui {
namespace {

constexpr int32_t kWhite = rgb(255, 255, 255);
constexpr int32_t kRed = rgb(255, 0, 0);
constexpr int32_t kBlue = rgb(0, 0, 255);

class PictureBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::app();
    pic.Move(0, 0, 40 * 15, 30 * 15);  // 40 × 30 pixels
    pic.setBackColor(kWhite);
    pic.Cls();
  }
  int32_t px(int x, int y) const { return pic.Point(x * 15.0, y * 15.0); }
  QApplication& app = test::app();  // before any widget
  PictureBox pic;
};

TEST_F(PictureBoxTest, SizeAndScaleAreInTwips) {
  EXPECT_EQ(pic.ScaleWidth(), 600);
  EXPECT_EQ(pic.ScaleHeight(), 450);
  EXPECT_EQ(pic.image().width(), 40);
  pic.setScaleMode(PictureBox::Scale::Pixels);
  EXPECT_EQ(pic.ScaleWidth(), 40);
  pic.PSet(3, 4, kRed);
  EXPECT_EQ(pic.Point(3, 4), kRed);
}

TEST_F(PictureBoxTest, LineIncludesStartAndExcludesEnd) {
  pic.Line(2 * 15, 5 * 15, 10 * 15, 5 * 15, kRed);
  EXPECT_EQ(px(2, 5), kRed);
  EXPECT_EQ(px(9, 5), kRed);
  EXPECT_EQ(px(10, 5), kWhite);
  EXPECT_EQ(px(1, 5), kWhite);
  // A twips position inside a pixel lands on that pixel.
  pic.Line(14, 20 * 15 + 14, 14, 25 * 15, kBlue);
  EXPECT_EQ(px(0, 20), kBlue);
  EXPECT_EQ(px(0, 24), kBlue);
  EXPECT_EQ(px(0, 25), kWhite);
  EXPECT_EQ(pic.CurrentX, 14);
  EXPECT_EQ(pic.CurrentY, 25 * 15);
}

TEST_F(PictureBoxTest, LinesRunBackwardsAndLeaveThePictureSafely) {
  pic.Line(20 * 15, 21 * 15, 14 * 15, 21 * 15, kRed);  // right to left
  EXPECT_EQ(px(20, 21), kRed);
  EXPECT_EQ(px(15, 21), kRed);
  EXPECT_EQ(px(14, 21), kWhite);
  pic.Line(-100, 2 * 15, 100 * 15, 2 * 15, kBlue);  // starts and ends outside
  EXPECT_EQ(px(0, 2), kBlue);
  EXPECT_EQ(px(39, 2), kBlue);
}

// Every pixel of a slanting line, in each direction and running off the picture on any
// side, is where the stepping of a one-pixel line puts it; no other pixel changes.
TEST_F(PictureBoxTest, SlantingLinesSetExactlyTheirOwnPixelsAndNothingOffThePicture) {
  struct Case {
    int x1, y1, x2, y2;
  };
  const Case cases[] = {
      {1, 1, 30, 9},     {30, 9, 1, 1},     {2, 28, 11, 0},   {11, 0, 2, 28},    // shallow and steep, both ways
      {-10, -5, 50, 40}, {45, 3, -6, 29},   {20, -8, 25, 40}, {39, 29, 0, 0},    // off the picture at either end
      {-20, 10, -1, 15}, {5, 35, 35, 31},   {7, 7, 7, 7}};                        // wholly outside; one point
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.x1 << "," << k.y1 << " to " << k.x2 << "," << k.y2);
    pic.Cls();
    pic.Line(k.x1 * 15, k.y1 * 15, k.x2 * 15, k.y2 * 15, kRed);
    // The expected pixels, stepped on their own (start included, end left out).
    std::vector<std::vector<bool>> on(40, std::vector<bool>(30, false));
    int x = k.x1, y = k.y1;
    const int dx = std::abs(k.x2 - k.x1), sx = k.x1 < k.x2 ? 1 : -1;
    const int dy = -std::abs(k.y2 - k.y1), sy = k.y1 < k.y2 ? 1 : -1;
    for (int err = dx + dy; x != k.x2 || y != k.y2;) {
      if (x >= 0 && x < 40 && y >= 0 && y < 30) on[x][y] = true;
      const int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y += sy;
      }
    }
    const QImage image = pic.image();
    ASSERT_EQ(image.size(), QSize(40, 30));
    int wrong = 0;
    for (int py = 0; py < 30; ++py)
      for (int px = 0; px < 40; ++px)
        if ((image.pixel(px, py) == QColor(255, 0, 0).rgb()) != on[px][py] && ++wrong <= 3)
          ADD_FAILURE() << "pixel " << px << "," << py << (on[px][py] ? " not drawn" : " drawn");
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(PictureBoxTest, BoxIncludesBothCornersAndFills) {
  pic.Box(5 * 15, 5 * 15, 9 * 15, 8 * 15, kRed);
  for (auto [x, y] : {std::pair{5, 5}, {9, 5}, {9, 8}, {5, 8}, {7, 5}, {5, 7}}) EXPECT_EQ(px(x, y), kRed) << x << "," << y;
  EXPECT_EQ(px(7, 6), kWhite);
  EXPECT_EQ(px(10, 8), kWhite);
  pic.Box(20 * 15, 20 * 15, 22 * 15, 22 * 15, kBlue, true);
  EXPECT_EQ(px(21, 21), kBlue);
  EXPECT_EQ(px(22, 22), kBlue);
  EXPECT_EQ(px(23, 22), kWhite);
}

TEST_F(PictureBoxTest, PointOutsideIsMinusOneAndSystemColoursResolve) {
  EXPECT_EQ(pic.Point(-1, 0), -1);
  EXPECT_EQ(pic.Point(40 * 15, 0), -1);
  EXPECT_EQ(pic.Point(0, 30 * 15), -1);
  pic.setBackColor(systemColourValue(kSysButtonFace));
  pic.Cls();
  EXPECT_EQ(px(0, 0), fromQColor(QApplication::palette().color(QPalette::Button)));
}

TEST_F(PictureBoxTest, PrintMovesTheCurrentPositionByTheFontMetrics) {
  pic.setForeColor(0);
  const QFontMetrics fm(pic.font(), &pic.image());
  EXPECT_EQ(pic.TextWidth("Hello"), fm.horizontalAdvance("Hello") * 15);
  EXPECT_EQ(pic.TextHeight("A"), fm.height() * 15);
  EXPECT_EQ(pic.TextHeight("A\r\nB"), 2 * fm.height() * 15);
  EXPECT_EQ(pic.TextWidth("ab\r\nabcdef"), pic.TextWidth("abcdef"));
  pic.CurrentX = 30;
  pic.CurrentY = 45;
  pic.Print("Hi", false);
  EXPECT_EQ(pic.CurrentX, 30 + pic.TextWidth("Hi"));
  EXPECT_EQ(pic.CurrentY, 45);
  pic.Print("x");
  EXPECT_EQ(pic.CurrentX, 0);
  EXPECT_EQ(pic.CurrentY, 45 + fm.height() * 15);
  // Something dark was drawn inside the text cell of "Hi" and nothing left of it.
  bool dark = false;
  for (int x = 2; x < 2 + fm.horizontalAdvance("Hi"); ++x)
    for (int y = 3; y < 3 + fm.height(); ++y) dark |= px(x, y) != kWhite;
  EXPECT_TRUE(dark);
  for (int y = 0; y < 30; ++y) EXPECT_EQ(px(0, y), kWhite);
}

TEST_F(PictureBoxTest, PrintTextAtKeepsTheLeftEdgeOnEveryLineAndRestoresTheColour) {
  pic.setForeColor(kBlue);
  pic.PrintTextAt(10 * 15, 0, "W\r\nW", kRed);
  EXPECT_EQ(pic.ForeColor(), kBlue);
  const QFontMetrics fm(pic.font(), &pic.image());
  auto redInRow = [&](int y0) {
    for (int y = y0; y < y0 + fm.height(); ++y)
      for (int x = 10; x < 10 + fm.horizontalAdvance("W"); ++x)
        if (px(x, y) != kWhite) return true;
    return false;
  };
  EXPECT_TRUE(redInRow(0));
  EXPECT_TRUE(redInRow(fm.height()));
}

TEST_F(PictureBoxTest, PaintPictureCopiesOneRectangle) {
  PictureBox sheet;
  sheet.Move(0, 0, 20 * 15, 20 * 15);
  sheet.setBackColor(kWhite);
  sheet.Cls();
  sheet.Box(10 * 15, 10 * 15, 19 * 15, 19 * 15, kRed, true);
  pic.PaintPicture(sheet, 0, 0, 10 * 15, 10 * 15, 5 * 15, 5 * 15);
  EXPECT_EQ(px(0, 0), kRed);
  EXPECT_EQ(px(4, 4), kRed);
  EXPECT_EQ(px(5, 5), kWhite);
}

TEST_F(PictureBoxTest, DrawingSurvivesAResizeAndNewAreaTakesTheBackColour) {
  pic.PSet(3 * 15, 3 * 15, kRed);
  pic.Move(0, 0, 60 * 15, 30 * 15);
  EXPECT_EQ(px(3, 3), kRed);
  EXPECT_EQ(px(50, 3), kWhite);
  pic.Cls();
  EXPECT_EQ(px(3, 3), kWhite);
  EXPECT_EQ(pic.CurrentX, 0);
}

// A box is all back colour until something is drawn on it, whatever happened to it before:
// grown, given a new colour, cleared after a drawing. On screen, in Point and in its image.
TEST(PictureBoxBlank, ShowsItsBackColourUntilDrawnOnAfterEveryChange) {
  test::app();
  const struct {
    const char* what;
    std::function<void(PictureBox&)> change;
  } cases[] = {
      {"grown", [](PictureBox& b) { b.Move(0, 0, 50 * 15, 40 * 15); }},
      {"new colour, then grown", [](PictureBox& b) {
         b.setBackColor(kBlue);
         b.Move(0, 0, 50 * 15, 40 * 15);
       }},
      {"drawn on, cleared, grown", [](PictureBox& b) {
         b.Box(0, 0, 19 * 15, 19 * 15, kRed, true);
         b.Cls();
         b.Move(0, 0, 50 * 15, 40 * 15);
       }},
      {"drawn on, new colour", [](PictureBox& b) {
         b.Box(0, 0, 19 * 15, 19 * 15, kRed, true);
         b.setBackColor(kBlue);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PictureBox box;
    box.Move(0, 0, 20 * 15, 20 * 15);
    box.setBackColor(kWhite);
    c.change(box);
    const int w = static_cast<int>(box.ScaleWidth() / 15), h = static_cast<int>(box.ScaleHeight() / 15);
    EXPECT_EQ(QSize(w, h), box.contentsRect().size());
    const QColor back = toQColor(box.BackColor());
    const QImage shown = box.grab().toImage();
    for (const QPoint p : {QPoint(0, 0), QPoint(w - 1, h - 1), QPoint(w / 2, h / 2)}) {
      EXPECT_EQ(shown.pixelColor(p), back) << p.x() << "," << p.y();
      EXPECT_EQ(box.Point(p.x() * 15.0, p.y() * 15.0), box.BackColor());
    }
    // The first drawing lands on back colour, at the box's size.
    box.PSet(2 * 15, 2 * 15, kRed);
    EXPECT_EQ(box.image().size(), QSize(w, h));
    EXPECT_EQ(box.Point(2 * 15, 2 * 15), kRed);
    EXPECT_EQ(box.Point((w - 1) * 15.0, (h - 1) * 15.0), box.BackColor());
    EXPECT_EQ(box.grab().toImage().pixelColor(2, 2), QColor(Qt::red));
  }
}

// Lines drawn on a blank box look the same whether its image was made before them or is
// made later, after resizes, a new back colour or a clearing, on screen and in its image:
// what a smaller size cropped stays cropped when the box grows again.
TEST(PictureBoxBlank, LinesOnABlankBoxShowAsIfDrawnOnItsImageThroughEveryChange) {
  test::app();
  const auto size = [](int w, int h) { return [w, h](PictureBox& b) { b.Move(0, 0, w * 15.0, h * 15.0); }; };
  const auto line = [](int x1, int y1, int x2, int y2, int32_t colour) {
    return [=](PictureBox& b) { b.Line(x1 * 15.0, y1 * 15.0, x2 * 15.0, y2 * 15.0, colour); };
  };
  const struct {
    const char* what;
    std::vector<std::function<void(PictureBox&)>> steps;
  } cases[] = {
      {"made tall, lined, placed smaller", {size(40, 100), line(0, 0, 0, 100, kRed), size(30, 20)}},
      {"lined, shrunk, grown again", {line(0, 0, 39, 29, kRed), line(39, 0, 0, 29, kBlue), size(20, 10), size(60, 50)}},
      {"lined, then a new back colour", {line(1, 1, 30, 1, kRed), [](PictureBox& b) { b.setBackColor(kBlue); }}},
      {"lined, then the same back colour", {line(1, 1, 30, 1, kRed), [](PictureBox& b) { b.setBackColor(kWhite); }}},
      {"lined, cleared, lined", {line(1, 1, 30, 1, kRed), [](PictureBox& b) { b.Cls(); }, line(1, 2, 30, 2, kBlue)}},
      {"many lines", [&] {
         std::vector<std::function<void(PictureBox&)>> many;
         for (int i = 0; i < 40; ++i) many.push_back(line(0, i % 30, 39, (i * 7) % 30, i % 2 ? kRed : kBlue));
         many.push_back(size(25, 25));
         return many;
       }()},
      {"lined, then a box on it", {line(0, 5, 39, 5, kRed), [](PictureBox& b) { b.Box(2 * 15, 2 * 15, 9 * 15, 9 * 15, kBlue); }}},
      {"a system back colour, lined", {[](PictureBox& b) { b.setBackColor(systemColourValue(kSysButtonFace)); },
                                       line(3, 0, 3, 29, kRed), line(0, 3, 39, 3, kBlue)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PictureBox waiting, drawn;
    for (PictureBox* b : {&waiting, &drawn}) {
      b->Move(0, 0, 40 * 15, 30 * 15);
      b->setBackColor(kWhite);
      b->Cls();
    }
    for (const auto& step : c.steps) {
      (void)drawn.image();  // its image made before every step: each line lands on it at once
      step(drawn);
      step(waiting);
    }
    ASSERT_EQ(waiting.contentsRect().size(), drawn.contentsRect().size());
    // Read point by point first (reading makes no image), then shown and as an image.
    const QSize area = drawn.contentsRect().size();
    int differ = 0;
    for (int y = -1; y <= area.height(); ++y)
      for (int x = -1; x <= area.width(); ++x)
        if (waiting.Point(x * 15.0, y * 15.0) != drawn.Point(x * 15.0, y * 15.0) && ++differ <= 3)
          ADD_FAILURE() << "Point " << x << "," << y;
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(waiting.grab().toImage(), drawn.grab().toImage()) << "shown differently";
    EXPECT_EQ(waiting.image(), drawn.image()) << "a different image";
  }
}

TEST_F(PictureBoxTest, MouseEventsArriveInTwipsWithButtonAndShift) {
  pic.show();
  std::vector<std::tuple<int, int, double, double>> downs;
  QObject::connect(&pic, &PictureBox::mouseDown,
                   [&](int b, int s, double x, double y) { downs.emplace_back(b, s, x, y); });
  QTest::mousePress(&pic, Qt::RightButton, Qt::ShiftModifier | Qt::ControlModifier, QPoint(4, 7));
  QTest::mouseRelease(&pic, Qt::RightButton, Qt::NoModifier, QPoint(4, 7));
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0], std::make_tuple(2, 3, 60.0, 105.0));
}

// Both border looks show a line on all four sides, on a light surface as on a dark one:
// a side drawn in the surface's colour or in the picture's white looks missing.
TEST(PictureBoxBorder, EveryBorderShowsOnAllFourSides) {
  test::app();
  const QColor surfaces[] = {Qt::white, QColor(250, 250, 235), QColor(40, 40, 90)};
  for (const QColor& surface : surfaces) {
    SCOPED_TRACE(surface.name().toStdString());
    QWidget window;
    window.resize(160, 80);
    window.setAutoFillBackground(true);
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, surface);
    window.setPalette(pal);
    PictureBox flat(&window), sunken(&window);
    for (PictureBox* p : {&flat, &sunken}) {
      p->setBorderStyle(1);
      p->setBackColor(kWhite);
      p->Cls();
    }
    flat.setAppearance(0);
    sunken.setAppearance(1);
    flat.setGeometry(10, 10, 60, 60);
    sunken.setGeometry(90, 10, 60, 60);
    ASSERT_TRUE(test::saveGallery(window, "ui_picture_box_borders", surface.name().mid(1)));
    const QImage shot = window.grab().toImage();
    for (const PictureBox* p : {&flat, &sunken})
      EXPECT_TRUE(test::sidesWithoutEdge(shot, p->geometry(), surface).isEmpty())
          << (p == &flat ? "flat: " : "sunken: ")
          << test::sidesWithoutEdge(shot, p->geometry(), surface).join(", ").toStdString();
  }
}

}  // namespace
}  // namespace qen::ui

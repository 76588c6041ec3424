/*
 * Checks the drawing of caption bars and bevels by reading single pixels back from a picture box
 * and comparing them with exact colours. A test sizes the box in coordinate units, calls one
 * drawing function on it and then probes the frame, highlight, text, icon or background. Many
 * expected colours are computed with ShiftColor from the base colour, while others are written out
 * as numbers. The menu icons and the settings live outside the picture, so the tests that change
 * them reset them before they end.
 */
#include "app/mainwindow/caption_bars.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPainter>

#include "app/core/colour_units.h"
#include "app/core/control_helpers.h"
#include "app/core/settings.h"
#include "platform/ui/colour.h"
#include "platform/ui/image_list.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::caption_bars_test {

using ui::rgb;
// Coordinate units per pixel: the 22 pixel bar height is passed as 330, and pixel (6, 3) is read
// at (90, 45).
constexpr double kPx = 15;

// A bar picture 200 × 22 pixels whose text is drawn without smoothing, so that every
// pixel of a caption has exactly the caption's colour.
struct BarPicture {
  BarPicture() {
    pic.Move(0, 0, 200 * kPx, 22 * kPx);
    QFont f = pic.font();
    f.setStyleStrategy(QFont::NoAntialias);
    pic.setFont(f);
  }
  int32_t at(int x, int y) const { return pic.Point(x * kPx, y * kPx); }
  // Must stay declared before pic: members are initialised in declaration order, and a widget
  // needs the application object to exist first.
  QApplication& app = ui::test::app();
  ui::PictureBox pic;
};

TEST(frDrawBar, HighlightFrameAndCornersByKindAndColour) {
  ui::test::app();
  const int32_t face = ui::resolveColour(ui::systemColourValue(ui::kSysButtonFace));
  for (int32_t colour : {rgb(240, 240, 240), rgb(50, 50, 255)}) {
    for (const char* kind : {"", "recbar", "statusbar"}) {
      SCOPED_TRACE(std::string("kind '") + kind + "' colour " + std::to_string(colour));
      BarPicture b;
      double top = 0;
      frDrawBar(b.pic, 22 * kPx, 200 * kPx, colour, "", "", 0, kind, -1, top);
      // The output argument receives the vertical middle of the bar, half of 22 pixels, and the
      // caption test centres its text on the same line.
      EXPECT_EQ(top, 11 * kPx);
      const int32_t frame = ShiftColor(colour, -50);
      // Highlight rows +60, +40, +20 from x = 1 px up to the frame.
      for (int i = 0; i < 3; ++i) {
        for (int x : {1, 100, 198}) EXPECT_EQ(b.at(x, i + 1), ShiftColor(colour, (3 - i) * 20)) << "row " << i << " x " << x;
      }
      EXPECT_EQ(b.at(100, 4), colour);
      EXPECT_EQ(b.at(100, 0), frame);
      EXPECT_EQ(b.at(100, 21), frame);
      EXPECT_EQ(b.at(199, 10), frame);
      EXPECT_EQ(b.at(199, 2), frame) << "the right edge covers the highlight's last pixel";
      // The comparison goes through std::string because == on two const char* would compare
      // addresses, not text.
      const bool noLeftEdge = std::string(kind) != "";
      // Without a left edge, column 0 shows the plain bar colour even at row 2, since the
      // highlight starts at x = 1. The plain kind has the frame there instead, and its two top
      // corners keep the button face colour, which rounds them off.
      EXPECT_EQ(b.at(0, 10), noLeftEdge ? colour : frame);
      EXPECT_EQ(b.at(0, 2), noLeftEdge ? colour : frame);
      EXPECT_EQ(b.at(0, 0), noLeftEdge ? frame : face);
      EXPECT_EQ(b.at(199, 0), noLeftEdge ? frame : face);
      EXPECT_EQ(b.at(0, 21), frame);
      EXPECT_EQ(b.pic.Tag, "");
    }
  }
}

// Pixels of one exact colour inside the bar's inner area.
std::vector<QPoint> pixelsOf(const BarPicture& b, int32_t colour) {
  std::vector<QPoint> out;
  // Leaves out the highlight (rows 1 to 3) and the frame (rows 0 and 21, columns 0 and 199). The
  // frame has the same colour as the caption's shadow, base -50, so including it would count frame
  // pixels as shadow.
  for (int y = 4; y < 21; ++y)
    for (int x = 1; x < 199; ++x)
      if (b.at(x, y) == colour) out.emplace_back(x, y);
  return out;
}

TEST(frDrawBar, CaptionReadsOnTheColourWithAShadowOnePixelRight) {
  struct Case {
    int32_t colour;
    int32_t expectedText;
  };
  for (const Case& c : {Case{rgb(240, 240, 240), rgb(0, 0, 0)}, Case{rgb(50, 50, 255), rgb(255, 255, 255)}}) {
    SCOPED_TRACE(c.colour);
    BarPicture b;
    // A fore colour of -1 leaves the choice to the function: black text on the light grey, white
    // on the blue.
    frDrawBar(b.pic, 22 * kPx, 200 * kPx, c.colour, "Records", "", 0, "statusbar", -1);
    EXPECT_EQ(b.pic.Tag, "Records");
    const int32_t shadow = ShiftColor(c.colour, -50);
    const std::vector<QPoint> text = pixelsOf(b, c.expectedText);
    // Has to stop the test here, because with no text pixels left and right would keep their
    // starting values of 999 and -1.
    ASSERT_FALSE(text.empty());
    // The caption cell: x from 24 px, centred on 11 px, as tall as the font's line.
    const QFontMetrics fm(b.pic.font(), &b.pic.image());
    const double th = b.pic.TextHeight("Records");
    const int top = static_cast<int>(std::floor((11 * kPx - th / 2) / kPx));
    // The shadow is drawn 1.49 pixels lower, and rounding down makes that 1 or 2 whole rows. With
    // th = 240 the tops are 3 and 4.49, so dy is 1; with th = 224 they are 3.53 and 5.02, so dy is
    // 2.
    const int shadowTop = static_cast<int>(std::floor((11 * kPx + 1.49 * kPx - th / 2) / kPx));
    const int dy = shadowTop - top;
    EXPECT_GE(dy, 1);
    EXPECT_LE(dy, 2);
    int left = 999, right = -1;
    for (const QPoint& p : text) {
      left = std::min(left, p.x());
      right = std::max(right, p.x());
      EXPECT_GE(p.y(), top);
      EXPECT_LT(p.y(), top + fm.height());
      // Under every caption pixel the shadow lies one pixel right and dy lower, unless
      // the caption itself covers that spot.
      const int32_t under = b.at(p.x() + 1, p.y() + dy);
      EXPECT_TRUE(under == shadow || under == c.expectedText) << p.x() << "," << p.y();
    }
    EXPECT_GE(left, 24);
    // The first letter's ink may begin a little right of the cell's edge, hence the 3 pixels of
    // slack.
    EXPECT_LE(left, 24 + 3);
    EXPECT_LE(right, 24 + fm.horizontalAdvance("Records"));
    EXPECT_FALSE(pixelsOf(b, shadow).empty());
  }
}

TEST(frDrawBar, IconOnlyForKeysLongerThanOneCharacterAndTheOffsetMovesEverything) {
  // A QPixmap needs a running GUI application, so this comes before the icons are made.
  ui::test::app();
  ui::ImageList icons;
  QPixmap red(16, 16);
  red.fill(Qt::red);
  icons.add("fo", red);
  icons.add("x", red);
  SetMenuIcons(&icons);
  const int32_t grey = rgb(240, 240, 240);
  {
    BarPicture b;
    frDrawBar(b.pic, 22 * kPx, 200 * kPx, grey, "", "fo", 0, "", -1);
    // The 16 pixel icon is centred in the 22 pixel bar, (22 - 16) / 2 = 3, and covers x 6 to 21
    // and y 3 to 18. The probes take two opposite corners and a pixel just outside on either side.
    EXPECT_EQ(b.at(6, 3), rgb(255, 0, 0));
    EXPECT_EQ(b.at(21, 18), rgb(255, 0, 0));
    EXPECT_NE(b.at(5, 3), rgb(255, 0, 0));
    EXPECT_NE(b.at(22, 10), rgb(255, 0, 0));
  }
  {
    BarPicture b;
    frDrawBar(b.pic, 22 * kPx, 200 * kPx, grey, "", "x", 0, "", -1);
    // The list does hold a red icon under "x", so the missing red comes from the key's length and
    // not from a failed lookup.
    EXPECT_TRUE(pixelsOf(b, rgb(255, 0, 0)).empty());
  }
  {
    // A negative offset moves icon and caption left together.
    BarPicture b;
    frDrawBar(b.pic, 22 * kPx, 200 * kPx, grey, "W", "fo", static_cast<int16_t>(-4 * kPx), "statusbar", -1);
    // Four pixels left: the icon's edge goes from 6 to 2, and the caption's cell from 24 to 20.
    EXPECT_EQ(b.at(2, 3), rgb(255, 0, 0));
    EXPECT_NE(b.at(1, 3), rgb(255, 0, 0));
    int left = 999;
    for (const QPoint& p : pixelsOf(b, 0)) left = std::min(left, p.x());
    EXPECT_GE(left, 20);
    EXPECT_LE(left, 23);
  }
  // Unregisters the list before it goes out of scope. The checks above are EXPECTs, which do not
  // return early; a failing ASSERT would skip this line.
  SetMenuIcons(nullptr);
}

TEST(frDrawBar, PanelFontOnEveryKindButTheStatusBar) {
  Settings().BarCaptionFont = FontSpec{"DejaVu Serif", 13, true, false};
  for (const char* kind : {"", "recbar", "statusbar"}) {
    BarPicture b;
    QFont before = b.pic.font();
    before.setFamily("DejaVu Sans");
    // Starts from a size and family unlike the panel font's, so that a replaced font and an
    // untouched one can be told apart.
    before.setPointSize(7);
    b.pic.setFont(before);
    frDrawBar(b.pic, 22 * kPx, 200 * kPx, rgb(200, 200, 200), "Abc", "", 0, kind, -1);
    if (std::string(kind) == "statusbar") {
      EXPECT_EQ(b.pic.font().pointSize(), 7);
      EXPECT_FALSE(b.pic.font().bold());
    } else {
      EXPECT_EQ(b.pic.font().pointSize(), 13) << kind;
      EXPECT_TRUE(b.pic.font().bold()) << kind;
      EXPECT_EQ(b.pic.font().family(), "DejaVu Serif") << kind;
    }
  }
  // Later tests in the same process would otherwise draw their bars in this font.
  Settings().BarCaptionFont = FontSpec{};
}

TEST(frDrawBar, AGivenForeColourIsUsedAndTheShadowStaysDark) {
  BarPicture b;
  frDrawBar(b.pic, 22 * kPx, 200 * kPx, rgb(240, 240, 240), "Hello", "", 0, "statusbar", rgb(200, 0, 0));
  EXPECT_FALSE(pixelsOf(b, rgb(200, 0, 0)).empty());
  // No black means the automatic text colour was not used. The shadow still derives from the bar,
  // 240 - 50 = 190, and not from the red text.
  EXPECT_TRUE(pixelsOf(b, 0).empty());
  EXPECT_FALSE(pixelsOf(b, rgb(190, 190, 190)).empty());
}

TEST(frDrawBevel, FourLinesAtTheirPixels) {
  ui::test::app();
  ui::PictureBox pic;
  pic.Move(0, 0, 40 * kPx, 40 * kPx);
  const int32_t c = rgb(240, 240, 240);
  pic.setBackColor(c);
  pic.Cls();
  frDrawBevel(pic, c);
  const int32_t dark = rgb(210, 210, 210), light = rgb(255, 255, 255);
  auto at = [&](int x, int y) { return pic.Point(x * kPx, y * kPx); };
  // The upright pair of lines, dark at x 14 and light at x 15; the level pair below it has the
  // light line at y 33 above the dark one at y 34.
  for (int y = 21; y <= 33; ++y) {
    EXPECT_EQ(at(14, y), dark) << y;
    EXPECT_EQ(at(15, y), light) << y;
  }
  for (int x = 15; x <= 20; ++x) EXPECT_EQ(at(x, 34), dark) << x;
  for (int x = 16; x <= 20; ++x) EXPECT_EQ(at(x, 33), light) << x;
  struct Untouched {
    int x, y;
  };
  // Pixels just past the line ends and beside the lines, among them (14, 34), where the two dark
  // lines would meet but neither paints.
  for (Untouched u : {Untouched{14, 34}, {14, 20}, {15, 20}, {21, 34}, {21, 33}, {13, 25}, {16, 32}, {15, 35}})
    EXPECT_EQ(at(u.x, u.y), c) << u.x << "," << u.y;
}

TEST(DrawBevelBox, RaisedSunkenAndNothing) {
  ui::test::app();
  const int32_t c = rgb(150, 150, 150);
  struct Probe {
    int x, y, delta;  // expected ShiftColor delta; 999 for the colour itself untouched
  };
  struct Case {
    // 1 is raised, with light top and left edges and dark bottom and right ones; 2 is sunken, the
    // reverse; 0 draws nothing.
    int style;
    std::vector<Probe> probes;
  };
  // A box at (2, 2) of 10 × 6 pixels: it spans x 2..12, y 2..8; the right edge's line
  // ends one pixel lower but leaves out its end pixel, like every line.
  const Case cases[] = {
      {1, {{2, 2, 0}, {12, 2, 0}, {12, 8, 0}, {2, 8, 0}, {5, 2, 60}, {2, 5, 60}, {5, 8, -60}, {12, 5, -60},
           {12, 9, 999}, {5, 3, -20}, {3, 5, -20}, {5, 5, 20}, {11, 5, -20}, {13, 5, 999}}},
      {2, {{2, 2, 0}, {12, 8, 0}, {5, 2, -30}, {2, 5, -30}, {5, 8, 30}, {12, 5, 30}, {12, 9, 999}, {5, 3, 0}, {5, 5, -20}}},
      {0, {{2, 2, 999}, {5, 5, 999}, {12, 8, 999}}},
  };
  // A green that no shift of the grey 150 can give, so a pixel left alone cannot pass for a
  // painted one.
  const int32_t back = rgb(10, 200, 10);
  for (const Case& k : cases) {
    ui::PictureBox pic;
    pic.Move(0, 0, 20 * kPx, 20 * kPx);
    pic.setBackColor(back);
    pic.Cls();
    DrawBevelBox(pic, c, 2 * kPx, 2 * kPx, 10 * kPx, 6 * kPx, k.style);
    for (const Probe& p : k.probes) {
      // 999 stands for the green background, while a delta of 0 means painted in the unshifted
      // grey. Others shift each channel: 60 gives 210, -20 gives 130.
      const int32_t want = p.delta == 999 ? back : ShiftColor(c, p.delta);
      EXPECT_EQ(pic.Point(p.x * kPx, p.y * kPx), want) << "style " << k.style << " at " << p.x << "," << p.y;
    }
  }
}

TEST(GetSkinBackColor, SamplesTheBackgroundFiveStepsLighter) {
  ui::test::app();
  ui::PictureBox back;
  back.Move(0, 0, 50 * kPx, 50 * kPx);
  back.setBackColor(rgb(100, 120, 252));
  back.Cls();
  // Only this pixel differs from the background, so the result shows that the sample is taken at
  // (2, 2).
  back.PSet(2 * kPx, 2 * kPx, rgb(10, 20, 30));
  EXPECT_EQ(GetSkinBackColor(back), rgb(15, 25, 35));
  back.Cls();
  // The blue channel stops at its maximum: 252 + 5 gives 255.
  EXPECT_EQ(GetSkinBackColor(back), rgb(105, 125, 255));
  ui::PictureBox tiny;
  // Valid pixels here are 0 and 1 in each direction, so the sampling point (2, 2) lies outside and
  // white is expected.
  tiny.Move(0, 0, 2 * kPx, 2 * kPx);
  EXPECT_EQ(GetSkinBackColor(tiny), rgb(255, 255, 255));
}

}  // namespace qen::caption_bars_test

// Text blocks and captions on a picture target: wrapping, spacing, alignment, growth.
#include <gtest/gtest.h>

#include <QPainter>

#include <map>

#include "app/layout/draw_target.h"
#include "app/layout/tests/layout_fixture.h"
#include "app/layout/text_drawing.h"

namespace qen::test {
namespace {

// A white picture at 15 twips per pixel with a painter and a target over it.
struct Canvas {
  // The members must stay in this order: they are built top down, the painter on the finished
  // image and the target on both, and destroyed bottom up.
  QImage image;
  QPainter painter;
  DrawTarget target;
  explicit Canvas(int w = 600, int h = 400)
      : image(MakeImage(w, h)), painter(&image), target(&painter, &image, 15, 15, false) {}
  static QImage MakeImage(int w, int h) {
    QImage i(w, h, QImage::Format_RGB32);
    // 3780 dots per metre is about 96 per inch, and 1440 twips over 96 gives the 15 twips per
    // pixel the target is built with.
    i.setDotsPerMeterX(3780);
    i.setDotsPerMeterY(3780);
    i.fill(Qt::white);
    return i;
  }
  // Bounding box of the inked pixels, in twips (empty when nothing was drawn).
  QRect Ink() {
    // The painter is ended before the pixels are read, so nothing more can be drawn on this canvas
    // afterwards; each further drawing needs a canvas of its own.
    painter.end();
    QRect box;
    // Pixels of grey 160 or lighter are passed over, so faint smoothed edges do not widen the box.
    // A dark pixel at x = 20 adds twips 300 to 314.
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qGray(image.pixel(x, y)) < 160) box |= QRect(x * 15, y * 15, 15, 15);
    return box;
  }
};

const std::string kProps = [] {
  std::string p;
  ParSet(p, "font", "False\rFalse\rDejaVu Sans\r10");
  ParSet(p, "linespace", "1");
  return p;
}();

TEST_F(LayoutTest, BlockNarrowerThanThreeLettersDrawsNothing) {
  Canvas c;
  const double narrow = c.target.textWidth("aaa") - 20;
  c.target.setFont(LayoutFont(ParGet(kProps, "font")));
  const auto r = DrawTextBlock(c.target, kProps, 0, 0, narrow, 3000, "abc def", kAlignLeft, 0, false);
  EXPECT_EQ(r, std::make_pair(0, 0));
  EXPECT_TRUE(c.Ink().isEmpty());
  // With "varx" set the least-width check is skipped and the whole text becomes one line, so the
  // same narrow width now gives ink.
  std::string grows = kProps;
  ParSet(grows, "varx", "1");
  Canvas g;
  const auto r2 = DrawTextBlock(g.target, grows, 0, 0, narrow, 3000, "abc def", kAlignLeft, 0, false);
  EXPECT_GT(r2.first, narrow);
  EXPECT_FALSE(g.Ink().isEmpty());
}

TEST_F(LayoutTest, LinesThatDoNotFitEntirelyAreLeftOut) {
  Canvas c;
  c.target.setFont(LayoutFont(ParGet(kProps, "font")));
  const double H = c.target.textHeight("aAbBwWjH12{}");
  std::string props = kProps;
  ParSet(props, "linespace", "1.5");
  // Every word on a line of its own; room for 1.5 H + H but not 3 H + H.
  const auto r = DrawTextBlock(c.target, props, 0, 0, c.target.textWidth("word word") - 30, 2.9 * H,
                               "word word word word word", kAlignLeft, 0, false);
  EXPECT_EQ(r.second, RoundEven(1.5 * H * 2));
  const QRect ink = c.Ink();
  EXPECT_LT(ink.bottom(), 3 * H);
  // The first line ends at about H, so ink below 1.5 H shows that the second one was drawn.
  EXPECT_GT(ink.bottom(), 1.5 * H);
  std::string grows = props;
  ParSet(grows, "vary", "1");
  Canvas g;
  g.target.setFont(LayoutFont(ParGet(kProps, "font")));
  const auto r2 = DrawTextBlock(g.target, grows, 0, 0, g.target.textWidth("word word") - 30, 2.9 * H,
                                "word word word word word", kAlignLeft, 0, true);
  // With "vary" the height no longer stops the block: five words make five lines, 7.5 H in all,
  // counted without drawing.
  EXPECT_EQ(r2.second, RoundEven(1.5 * H * 5));
}

TEST_F(LayoutTest, AWordTooWideIsCutOneCharacterShortOfWhatFits) {
  Canvas c;
  c.target.setFont(LayoutFont(ParGet(kProps, "font")));
  const QString word(26, QLatin1Char('a'));
  const double width = c.target.textWidth(QString(10, QLatin1Char('a'))) + 3;  // ten letters fit
  const auto r = DrawTextBlock(c.target, kProps, 0, 0, width, 100000, word, kAlignLeft, 0, true);
  // The break is sought one character short of what fits, so with no blank to break at, ten
  // fitting letters are cut after nine.
  EXPECT_EQ(r.first, RoundEven(c.target.textWidth(QString(9, QLatin1Char('a')))));
  // Lines of nine letters: 9, 9 and 8.
  EXPECT_EQ(r.second, RoundEven(c.target.textHeight("aAbBwWjH12{}") * 3));
}

TEST_F(LayoutTest, AlignmentAndJustification) {
  const QString text = "one two three four five six seven eight nine ten";
  const double width = 4000;
  std::map<int, QRect> ink;
  for (int align : {kAlignLeft, kAlignRight, kAlignCentre, kAlignJustify}) {
    Canvas c;
    DrawTextBlock(c.target, kProps, 300, 300, width, 600, text, align, 0, false);  // first line only
    ink[align] = c.Ink();
  }
  // The block runs from 300 to 300 + 4000 = 4300, so its middle is 2300. The tolerance of 60 twips
  // is four pixels.
  EXPECT_NEAR(ink[kAlignLeft].left(), 300, 60);
  EXPECT_NEAR(ink[kAlignRight].right(), 4300, 60);
  EXPECT_NEAR((ink[kAlignCentre].left() + ink[kAlignCentre].right()) / 2.0, 2300, 60);
  // A justified line that is not the last fills the width; a last line stays left.
  EXPECT_NEAR(ink[kAlignJustify].left(), 300, 60);
  EXPECT_NEAR(ink[kAlignJustify].right(), 4300, 60);
  Canvas last;
  DrawTextBlock(last.target, kProps, 300, 300, width, 600, "one two", kAlignJustify, 0, false);
  EXPECT_LT(last.Ink().right(), 2500);
}

TEST_F(LayoutTest, AJustifiedLineOfManyWordsIsDrawnWhole) {
  Canvas c(2000, 200);
  QString text;
  for (int i = 0; i < 400; ++i) text += "a ";
  text += "end";
  std::string props = kProps;
  ParSet(props, "font", "False\rFalse\rDejaVu Sans\r4");
  // A line is stretched while text of its paragraph remains after it, so the text has to overflow
  // the 29000 twips.
  const auto r = DrawTextBlock(c.target, props, 0, 0, 29000, 2900, text + " " + text, kAlignJustify, 0, false);
  EXPECT_GT(r.first, 0);
  // Word starts are rounded to whole twips one after another, up to half a twip each, which can
  // add up over hundreds of words; the tolerance leaves room for it.
  EXPECT_NEAR(c.Ink().right(), 29000, 300);
}

TEST_F(LayoutTest, CaptionsLineByLineAndAlignedRight) {
  Canvas c(200, 100);
  c.target.setFont(LayoutFont(ParGet(kProps, "font")));
  PrintTextAt(c.target, 0, 0, "A\r\nB", "", 0, 0);
  const QRect two = c.Ink();
  // B starts one text height below A, so ink taller than 1.5 heights needs both lines.
  EXPECT_GT(two.height(), c.target.textHeight("A") * 1.5);
  Canvas r(200, 100);  // 3000 twips wide
  r.target.setFont(LayoutFont(ParGet(kProps, "font")));
  const double w = r.target.textWidth("WWW");
  PrintTextAt(r.target, 0, 0, "WWW", "", 0, 100);
  // Alignment 100 ends the text 75 twips, five pixels, before the target's right edge.
  EXPECT_NEAR(r.Ink().left(), 3000 - w - 75, 40);
}

}  // namespace
}  // namespace qen::test

/*
 * Drives the control helpers on real widgets and compares the visible outcome: text and cursor,
 * border properties, or single pixels. A Qt application must exist before the first widget, so
 * each test or its fixture calls ui::test::app() first. Some helpers work through shared state:
 * the number filter raises the SuppressChangeEvents() flag while it rewrites, icons come from the
 * list handed to SetMenuIcons, and LoadPictureToBuffer leaves its result in RealBufferPic().
 */
#include "app/core/control_helpers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/core/language_texts.h"
#include "platform/ui/image_list.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::control_helpers_test {

constexpr double kPx = 15;

TEST(FilterNumericKey, RewritesTypedTextIntoANumberWithinLimits) {
  ui::test::app();
  struct Case {
    const char* typed;
    int cursor;
    bool integerOnly;
    double min, max;
    const char* text;
    int cursorAfter;
  };
  // Limits of ±1e9 keep clamping out of the rows that test editing alone. Clamped rows replace the
  // whole text and leave the cursor one before the end: 150 with maximum 100 gives "100" at 2.
  const Case cases[] = {
      {"12-", 3, false, -1e9, 1e9, "-12", 3},     // a minus anywhere goes to the front
      {"-1-2", 3, false, -1e9, 1e9, "12", 1},     // a second minus: positive, cursor back by two
      {"1.2", 2, true, -1e9, 1e9, "12", 1},       // no point in whole numbers
      {"1,2", 2, true, -1e9, 1e9, "12", 1},
      {"1,5", 2, false, -1e9, 1e9, "1.5", 2},     // the first comma becomes a point
      {"1.5.2", 4, false, -1e9, 1e9, "1.52", 3},  // a later separator goes
      {"12a", 3, false, -1e9, 1e9, "12.", 3},     // a letter becomes the point
      {"1.2a", 4, false, -1e9, 1e9, "1.2", 3},    // … or goes when there is one
      {"007", 3, false, -1e9, 1e9, "7", 1},       // leading zeros go
      {"0.5", 1, false, -1e9, 1e9, "0.5", 1},     // but not the one before the point
      {"0", 1, false, -1e9, 1e9, "0", 1},
      {"150", 3, false, 0, 100, "100", 2},        // above the maximum: the maximum
      {"-9", 2, false, -5, 100, "-5", 1},
      {"42", 1, false, 0, 100, "42", 1},          // valid: untouched
      {"", 0, false, 0, 100, "0", 1},
      {"0-", 2, false, -100, 100, "-0", 2},
  };
  for (const Case& c : cases) {
    QLineEdit box;
    box.setText(c.typed);
    // setText moves the cursor to the end, so the position is set afterwards.
    box.setCursorPosition(c.cursor);
    FilterNumericKey(box, c.integerOnly, c.min, c.max);
    EXPECT_EQ(box.text(), c.text) << c.typed;
    EXPECT_EQ(box.cursorPosition(), c.cursorAfter) << c.typed;
    EXPECT_FALSE(box.hasSelectedText());
    EXPECT_FALSE(SuppressChangeEvents()) << "restored after " << c.typed;
  }
}

TEST(FilterNumericKey, RewritesWithChangeEventsSuppressedAndHugeNumbersAreCapped) {
  ui::test::app();
  QLineEdit box;
  std::vector<std::pair<QString, bool>> changes;
  // Each change is stored with the flag's value at the moment of the signal, which a check after
  // the call could not see.
  QObject::connect(&box, &QLineEdit::textChanged, [&](const QString& t) { changes.emplace_back(t, SuppressChangeEvents()); });
  box.setText("1.2");
  // Filling the box has already emitted a change of its own, which must not be counted.
  changes.clear();
  FilterNumericKey(box, true, -1e9, 1e9);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0], std::make_pair(QString("12"), true));

  // A rewrite that leaves the box empty shows 0, this time with the events live.
  box.setText(".");
  changes.clear();
  FilterNumericKey(box, true, -1e9, 1e9);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0], std::make_pair(QString(""), true));
  EXPECT_EQ(changes[1], std::make_pair(QString("0"), false));

  // Sixty nines are far below 1e300, so the shortening comes from a cap of 50 digits and not from
  // the limit.
  box.setText(QString(60, '9'));
  FilterNumericKey(box, false, -1e300, 1e300);
  EXPECT_EQ(box.text(), QString(50, '9'));
  // Sixty nines would be about 1E+60; -1E+50 shows that fifty digits remain behind the minus.
  box.setText("-" + QString(60, '9'));
  FilterNumericKey(box, false, -1e300, 1e300);
  EXPECT_EQ(box.text(), "-1E+50");
}

TEST(SetControlBorder, StylesOnPicturesFramesAndTextBoxes) {
  ui::test::app();
  ui::PictureBox pic;
  // Style 2 means a border with appearance 1, style 1 a border with appearance 0, and 0 no border;
  // the repeated 2 checks that a removed border comes back.
  for (auto [style, border, appearance] : {std::tuple{2, 1, 1}, {1, 1, 0}, {0, 0, 0}, {2, 1, 1}}) {
    EXPECT_TRUE(SetControlBorder(&pic, static_cast<int16_t>(style)));
    EXPECT_EQ(pic.BorderStyle(), border) << style;
    if (border) {
      EXPECT_EQ(pic.Appearance(), appearance) << style;
    }
  }
  // The result tells whether the kind of control is supported, not whether the style changed
  // anything: 7 on a picture gives true, a plain widget gives false.
  EXPECT_TRUE(SetControlBorder(&pic, 7));  // other values do nothing
  EXPECT_EQ(pic.BorderStyle(), 1);
  QFrame frame;
  SetControlBorder(&frame, 2);
  EXPECT_EQ(frame.frameShadow(), QFrame::Sunken);
  SetControlBorder(&frame, 0);
  EXPECT_EQ(frame.frameShape(), QFrame::NoFrame);
  QLineEdit edit;
  SetControlBorder(&edit, 0);
  EXPECT_FALSE(edit.hasFrame());
  QWidget plain;
  EXPECT_FALSE(SetControlBorder(&plain, 1));
}

class IconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::test::app();
    QPixmap red(16, 16), blue(10, 6);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    icons.add("open", red);
    icons.add("down", blue);
    SetMenuIcons(&icons);
    ASSERT_TRUE(Texts().LoadBytes("00848  Choose...\r\n", false));
  }
  // The registered pointer refers to the fixture's own list, so it is withdrawn before that member
  // is destroyed.
  void TearDown() override { SetMenuIcons(nullptr); }
  ui::ImageList icons;
};

TEST_F(IconTest, ShowIconInPictureSetsIconAndTheWideCaption) {
  QPushButton wide("Old"), square("Old");
  // Both buttons are 20 high; the width decides that the first gets the caption and the second
  // keeps "Old".
  wide.resize(100, 20);
  square.resize(20, 20);
  EXPECT_TRUE(ShowIconInPicture(&wide, "open"));
  EXPECT_FALSE(wide.icon().isNull());
  EXPECT_EQ(wide.text(), "Choose...");
  EXPECT_TRUE(ShowIconInPicture(&square, "open"));
  EXPECT_EQ(square.text(), "Old");
  // An empty key clears the icon and succeeds, whereas an unknown key fails.
  EXPECT_TRUE(ShowIconInPicture(&square, ""));
  EXPECT_TRUE(square.icon().isNull());
  EXPECT_EQ(square.text(), "Old");
  EXPECT_FALSE(ShowIconInPicture(&square, "missing"));

  ui::PictureBox pic;
  pic.Move(0, 0, 20 * kPx, 20 * kPx);
  EXPECT_TRUE(ShowIconInPicture(&pic, "open"));
  // 255 is pure red, because red sits in the low byte.
  EXPECT_EQ(pic.Point(15 * kPx, 15 * kPx), 255);
}

TEST_F(IconTest, DrawColorButtonOutlinesAndArrow) {
  ui::PictureBox pic;
  pic.Move(0, 0, 40 * kPx, 20 * kPx);
  const int32_t green = 0x00C000;
  // At the tested corners the black outline lies on the outermost pixel and the white one just
  // inside it. For 40 × 20 pixels the arrow starts at x 40 - 14 = 26, y 10 - 2 = 8.
  DrawColorButton(pic, green, false);
  auto at = [&](int x, int y) { return pic.Point(x * kPx, y * kPx); };
  EXPECT_EQ(at(0, 0), 0);
  EXPECT_EQ(at(39, 19), 0);
  EXPECT_EQ(at(1, 1), 0xFFFFFF);
  EXPECT_EQ(at(38, 18), 0xFFFFFF);
  EXPECT_EQ(at(5, 10), green);
  EXPECT_EQ(at(26, 8), 0xFF0000);  // the blue "down" icon at (W − 14 px, H / 2 − 2 px)
  EXPECT_EQ(at(25, 8), green);
  // With true the arrow is left out and its place shows the fill.
  DrawColorButton(pic, green, true);
  EXPECT_EQ(at(26, 8), green);
  EXPECT_EQ(pic.BorderStyle(), 0);
}

TEST(PictureBuffer, LoadsPicturesOnWhiteAndSavesThemAsBmp) {
  ui::test::app();
  QTemporaryDir dir;
  QImage img(8, 4, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  img.setPixel(1, 1, qRgb(0, 0, 255));
  const QString png = dir.filePath("p.png");
  ASSERT_TRUE(img.save(png));
  ASSERT_TRUE(LoadPictureToBuffer(png));
  // Point returns blue in the high byte, while qRgb takes red, green, blue in that order, so
  // qRgb(0, 0, 255) reads back as 0xFF0000.
  EXPECT_EQ(RealBufferPic().Point(1 * kPx, 1 * kPx), 0xFF0000);
  EXPECT_EQ(RealBufferPic().Point(3 * kPx, 3 * kPx), 0xFFFFFF);  // transparency on white
  const QString bmp = PictureFileToBmp(png);
  ASSERT_FALSE(bmp.isEmpty());
  EXPECT_TRUE(bmp.endsWith("ttt.bmp"));
  const QImage back(bmp);
  EXPECT_EQ(back.size(), QSize(8, 4));
  EXPECT_EQ(back.pixel(1, 1), qRgb(0, 0, 255));
  QFile::remove(bmp);

  // The name promises a picture, so the refusal must come from the content. The file is closed
  // before loading so that its bytes are written out.
  const QString junk = dir.filePath("junk.jpg");
  QFile f(junk);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not a picture");
  f.close();
  EXPECT_FALSE(LoadPictureToBuffer(junk));
  EXPECT_EQ(PictureFileToBmp(dir.filePath("missing.bmp")), "");
}

}  // namespace qen::control_helpers_test

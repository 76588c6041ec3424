/*
 * Checks the painted panels by reading single pixels and comparing them with computed colours.
 * Panels share colours through SkinRegistry(), a property string that maps "pic" plus a control's
 * handle to a colour: AddFrameSkinPicture enters the skin picture, and captions and separators
 * placed inside it adopt that entry. The registry is shared, so the skin test empties it first.
 * Icons reach SetSeparator through SetMenuIcons, which the separator fixture sets and withdraws
 * around each test.
 */
#include "app/core/skin_panels.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QGuiApplication>
#include <QScreen>

#include "app/core/control_helpers.h"
#include "app/core/property_string.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/colour.h"
#include "platform/ui/image_list.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::skin_panels_test {

// Pixels times 15 gives the twips that Move and Point work in.
constexpr double kPx = 15;

int32_t grey(int v) { return ui::rgb(v, v, v); }

TEST(ApplyColorScheme, FiveShadesAlongTheRightOrBottomEdge) {
  ui::test::app();
  ui::PictureBox pic;
  pic.Move(0, 0, 30 * kPx, 10 * kPx);
  pic.setBackColor(grey(255));
  ApplyColorScheme(pic);
  // The image is as tall as the screen although the box is 10 pixels high, so the shades reach
  // beyond the box; row 100 below is read for that reason.
  EXPECT_EQ(pic.image().height(), QGuiApplication::primaryScreen()->geometry().height());
  // From the inside outwards: white (held), white (held), 215, 235, 245.
  const int expected[] = {255, 255, 215, 235, 245};
  // k is the distance from the right edge, 5 being the innermost: column 25 takes expected[0]. The
  // offsets from the background are +10, +20, -40, -20 and -10, so 255 gives 265 and 275, both
  // held at 255, then 215, 235 and 245.
  for (int k = 5; k >= 1; --k) {
    for (int y : {0, 100}) EXPECT_EQ(pic.Point((30 - k) * kPx, y * kPx), grey(expected[5 - k])) << "k " << k;
  }
  EXPECT_EQ(pic.Point(24 * kPx, 5 * kPx), grey(255));

  ui::PictureBox bottom;
  bottom.Move(0, 0, 10 * kPx, 20 * kPx);
  bottom.setBackColor(grey(100));
  ApplyColorScheme2(bottom);
  EXPECT_EQ(bottom.image().width(), QGuiApplication::primaryScreen()->geometry().width());
  // The same offsets applied to 100, where no channel reaches a limit.
  const int shades[] = {110, 120, 60, 80, 90};
  for (int k = 5; k >= 1; --k) EXPECT_EQ(bottom.Point(300 * kPx, (20 - k) * kPx), grey(shades[5 - k])) << "k " << k;
  EXPECT_EQ(bottom.Point(300 * kPx, 14 * kPx), grey(100));
}

TEST(SkinPictures, FramesAndSeparatorsOnASkinTakeItsColour) {
  ui::test::app();
  SkinRegistry().clear();
  QWidget window;
  window.resize(400, 300);
  QGroupBox frame(&window);
  frame.setGeometry(20, 20, 200, 150);
  ui::PictureBox skin(&window);
  // The frame starts at 20 pixels, or 300 twips: 300 + 30 = 330 gives x 22, and 300 + 330 = 630
  // gives y 42. The width is 3000 - 90 = 2910 twips, or 194 pixels.
  AddFrameSkinPicture(skin, frame);
  // +30, +330, −90, −395 twips; the bottom edge (2485 twips) lies in pixel 165.
  EXPECT_EQ(skin.geometry(), QRect(22, 42, 194, 123));
  EXPECT_EQ(skin.BackColor(), PanelBackColor());
  const std::string key = "pic" + std::to_string(ControlHandle(&skin));
  EXPECT_EQ(ParGet(SkinRegistry(), key), std::to_string(PanelBackColor()));

  // A frame inside the skin picture takes its colour; one on the window does not.
  ParSet(SkinRegistry(), key, std::to_string(ui::rgb(200, 220, 240)));
  // The registry entry was changed but not the picture's own back colour, so the colour expected
  // below must come from the registry.
  QGroupBox inner(&skin);
  SetFrameCaption(inner, "Inner");
  EXPECT_EQ(inner.title(), "Inner");
  EXPECT_EQ(inner.palette().color(QPalette::Window), QColor(200, 220, 240));
  SetFrameCaption(frame, "Outer");
  EXPECT_NE(frame.palette().color(QPalette::Window), QColor(200, 220, 240));

  // A separator inside it takes the colour and registers it for itself.
  ui::PictureBox sep(&skin);
  sep.Move(0, 0, 100 * kPx, 20 * kPx);
  SetSeparator(sep, "", false, true, false, "");
  // Row 15 lies below the groove, so it shows the background.
  EXPECT_EQ(sep.Point(0, 15 * kPx), ui::rgb(200, 220, 240));
  EXPECT_EQ(ParGet(SkinRegistry(), "pic" + std::to_string(ControlHandle(&sep))), std::to_string(ui::rgb(200, 220, 240)));

  // A skin registered with colour 0 is not taken over.
  ParSet(SkinRegistry(), key, "0");
  ui::PictureBox keeps(&skin);
  keeps.Move(0, 0, 100 * kPx, 20 * kPx);
  keeps.setBackColor(ui::rgb(1, 2, 3));
  SetSeparator(keeps, "", true, true, false, "");
  EXPECT_EQ(keeps.BackColor(), ui::rgb(1, 2, 3));
}

class SeparatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::test::app();
    QPixmap red(16, 16);
    red.fill(Qt::red);
    icons.add("info", red);
    icons.add("arsel", red);
    SetMenuIcons(&icons);
    pic.Move(0, 0, 120 * kPx, 30 * kPx);
    pic.setBackColor(ui::rgb(255, 255, 255));
  }
  void TearDown() override { SetMenuIcons(nullptr); }
  int32_t at(int x, int y) const { return pic.Point(x * kPx, y * kPx); }
  // Members are constructed in order and before SetUp, so this one must stay ahead of pic: a
  // widget needs the application.
  QApplication& app = ui::test::app();
  ui::ImageList icons;
  ui::PictureBox pic;
  const int32_t shadow = ui::resolveColour(ui::systemColourValue(ui::kSysButtonShadow));
  const int32_t light = ui::resolveColour(ui::systemColourValue(ui::kSysButtonHighlight));
};

TEST_F(SeparatorTest, EmptyCaptionWithoutIconDrawsOnlyTheGroove) {
  SetSeparator(pic, "", false, true, false, "");
  // The groove is a dark row 5 over a light row 6; it ends at 118, one pixel short of the
  // 120-pixel width.
  EXPECT_EQ(at(0, 5), shadow);
  EXPECT_EQ(at(118, 5), shadow);
  EXPECT_EQ(at(119, 5), ui::rgb(255, 255, 255));
  EXPECT_EQ(at(0, 6), light);
  EXPECT_EQ(at(0, 4), ui::rgb(255, 255, 255));
  // With the frame flag the groove starts 5 pixels in and a sunken frame runs round.
  SetSeparator(pic, "", false, true, true, "");
  EXPECT_EQ(at(5, 5), shadow);
  // The frame is a double line, light on the inner side: dark 2 and light 3 at the left, dark 27
  // and light 26 at the bottom.
  EXPECT_EQ(at(2, 20), shadow);
  EXPECT_EQ(at(3, 20), light);
  EXPECT_EQ(at(119, 20), shadow);
  EXPECT_EQ(at(60, 27), shadow);
  EXPECT_EQ(at(60, 26), light);
}

TEST_F(SeparatorTest, CaptionAndIconPlaceTheGroove) {
  SetSeparator(pic, "Section", false, false, false, "info");
  EXPECT_EQ(at(1, 1), ui::rgb(255, 0, 0));
  const double w = pic.TextWidth("Section"), h = pic.TextHeight("Section");
  // The groove runs at half the caption height, cut to whole twips and then to a pixel: 195 twips
  // would give 97 and so row 6.
  const int y = static_cast<int>(std::floor(std::floor(h / 2) / kPx));
  // 18 pixels to the caption, its width, then a gap of 4; a width of 600 twips would give (270 +
  // 600 + 60) / 15 = 62.
  const int start = static_cast<int>((18 * kPx + w + 4 * kPx) / kPx);
  EXPECT_EQ(at(start, y), shadow);
  EXPECT_EQ(at(start - 1, y), ui::rgb(255, 255, 255));
  EXPECT_EQ(at(start, y + 1), light);
  // "arsel" puts the caption 14 pixels after the icon instead of 18.
  SetSeparator(pic, "Section", false, false, false, "arsel");
  const int start2 = static_cast<int>((14 * kPx + w + 4 * kPx) / kPx);
  EXPECT_EQ(at(start2, y), shadow);
  EXPECT_EQ(at(start2 - 1, y), ui::rgb(255, 255, 255));
}

TEST_F(SeparatorTest, AMissingIconIsReportedAndTheWindowGoesOn) {
  // The script must exist before the call, since it presses OK in the message box that the call
  // opens.
  platform::dialogs::ScriptedAnswers script;
  script.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
  SetSeparator(pic, "Section", false, false, false, "nosuchicon");
  ASSERT_EQ(script.Log().size(), 1u);
  EXPECT_TRUE(script.Log()[0].text.startsWith("SetSeparator Error: ")) << script.Log()[0].text.toStdString();
}

}  // namespace qen::skin_panels_test

// The colour dialog: palette pixels and picks, sliders, system colours, cancel, layout.
#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>

#include "controls/inputdialogs/color_form.h"
#include "controls/inputdialogs/input_control.h"
#include "controls/inputdialogs/tests/input_test_support.h"
#include "platform/ui/colour.h"
#include "platform/ui/text_fit.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::entrafix {
namespace {

using input_test::whenShown;

// Checks the colour dialog both as a bare form fed with mouse events and through InputControl,
// whose InputColor blocks while the dialog is open. For the second kind, whenShown has to arm an
// action before the call; the action works the form and closes it, and the returned colour and
// GetCancel are checked afterwards. The form and the cancel flag are shared between controls, so
// SetUp resets them to keep one test's layout or colours out of the next. TearDown fails a test if
// the dialog driver recorded a failure.
class ColourDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::test::app();
    InputControl::ResetShared();
  }
  void TearDown() override { input_test::expectNoDriverFailures(); }
};

// The event is delivered synchronously, so a caller can check the form right after it. A move
// names no button of its own and carries the drag only in held, which is why a release passes
// NoButton there.
void sendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButtons held) {
  QMouseEvent event(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                    held, Qt::NoModifier);
  QApplication::sendEvent(w, &event);
}

TEST_F(ColourDialogTest, PaletteMatchesItsTable) {
  const QImage& img = paletteImage();
  // 16 columns and 8 rows of 12 pixels plus one closing grid line give 193 × 97. A wrong size
  // stops the test before pixels outside the image are read.
  ASSERT_EQ(img.size(), QSize(193, 97));
  // A few cells from the table, by row and column, checked over all their 11 × 11 pixels.
  struct Cell { int row, col; QRgb rgb; };
  const Cell cells[] = {{0, 0, 0xFFFFFF}, {1, 1, 0xFECBC2}, {3, 7, 0x3AFFA6}, {4, 10, 0x0337ED}, {7, 15, 0x3A000C}, {7, 0, 0x000000}, {5, 13, 0x9A00A9}};
  for (const Cell& c : cells) {
    // Starting at 1 and stopping before 12 leaves out the grid lines: row 3 covers y 37 to 47,
    // column 7 x 85 to 95.
    for (int y = c.row * 12 + 1; y < c.row * 12 + 12; ++y)
      for (int x = c.col * 12 + 1; x < c.col * 12 + 12; ++x)
        ASSERT_EQ(img.pixel(x, y) & 0xFFFFFF, c.rgb) << c.row << "," << c.col << " at " << x << "," << y;
  }
  // The fixed coordinate 50 lies inside row 4 and column 4 (49 to 59), so each sample hits only
  // the crossing line.
  for (int i = 0; i <= 192; i += 12) EXPECT_EQ(img.pixel(i, 50) & 0xFFFFFF, 0u) << "grid column " << i;
  for (int i = 0; i <= 96; i += 12) EXPECT_EQ(img.pixel(50, i) & 0xFFFFFF, 0u) << "grid row " << i;
}

TEST_F(ColourDialogTest, PaletteClicksAndDrags) {
  ColorForm form;
  form.SetCurCol(ui::rgb(1, 2, 3));
  struct Case { int x, y; int32_t want; const char* what; };
  // Picked colours hold red in the low byte, the reverse of the table's order: cell 1,1 is
  // 0xFECBC2 there and 0x00C2CBFE here.
  const Case cases[] = {
      {13, 13, 0x00C2CBFE, "row 1, column 1"},
      {12, 30, ui::rgb(1, 2, 3), "grid line x = 12"},
      {30, 24, ui::rgb(1, 2, 3), "grid line y = 24"},
      {0, 5, ui::rgb(1, 2, 3), "x = 0"},
      {190, 95, 0x000C003A, "row 7, column 15"},
  };
  for (const Case& c : cases) {
    // Starting each case from the same colour shows that a click on a grid line changed nothing,
    // rather than repeating the previous pick.
    form.SetCurCol(ui::rgb(1, 2, 3));
    sendMouse(form.ColorPic, QEvent::MouseButtonPress, QPoint(c.x, c.y), Qt::LeftButton);
    sendMouse(form.ColorPic, QEvent::MouseButtonRelease, QPoint(c.x, c.y), Qt::NoButton);
    EXPECT_EQ(form.newColour(), c.want) << c.what;
  }
  // Dragging with the left button held picks each colour under the pointer; a move
  // without a button held picks nothing.
  sendMouse(form.ColorPic, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
  EXPECT_EQ(form.newColour(), 0x00FFFFFF);
  sendMouse(form.ColorPic, QEvent::MouseMove, QPoint(5, 17), Qt::LeftButton);
  EXPECT_EQ(form.newColour(), 0x00F5F5F5);
  sendMouse(form.ColorPic, QEvent::MouseMove, QPoint(17, 29), Qt::LeftButton);
  EXPECT_EQ(form.newColour(), 0x008797FB);
  sendMouse(form.ColorPic, QEvent::MouseButtonRelease, QPoint(17, 29), Qt::NoButton);
  // Position 5,5 is the white cell, so a move wrongly taken as a drag would show up as 0x00FFFFFF.
  sendMouse(form.ColorPic, QEvent::MouseMove, QPoint(5, 5), Qt::NoButton);
  EXPECT_EQ(form.newColour(), 0x008797FB);
  // The sliders follow the picked colour.
  EXPECT_EQ(form.SliderRGB[0]->value(), 0xFB);
  EXPECT_EQ(form.SliderRGB[1]->value(), 0x97);
  EXPECT_EQ(form.SliderRGB[2]->value(), 0x87);
}

TEST_F(ColourDialogTest, ResultsOfOkAndCancel) {
  const int32_t windowRgb = ui::resolveColour(ui::systemColourValue(ui::kSysWindow));
  // The high bit makes this a negative int32_t. Cancel has to give back this very value, while OK
  // gives the RGB it resolves to.
  const int32_t sysWindow = static_cast<int32_t>(0x80000005u);
  struct Case {
    int32_t def;
    std::function<void(ColorForm&)> act;
    bool cancel;
    int32_t want;
    const char* what;
  };
  const Case cases[] = {
      {-1, [](ColorForm& f) { f.pressOk(); }, false, windowRgb, "no default, OK: the window background of the first call"},
      {-1, [](ColorForm& f) { f.pressCancel(); }, true, -1, "no default, cancel"},
      {sysWindow, [](ColorForm& f) { f.pressOk(); }, false, windowRgb, "system colour, OK: its RGB value"},
      {sysWindow, [](ColorForm& f) { QTest::keyClick(&f, Qt::Key_Escape); }, true, sysWindow, "system colour, Escape"},
      {0x123456,
       [](ColorForm& f) {
         f.SliderRGB[0]->setValue(255);
         f.SliderRGB[1]->setValue(0);
         f.SliderRGB[2]->setValue(0);
         EXPECT_EQ(f.newColour(), 0x000000FF);
         ui::DialogDriver::clickButton(f, QStringLiteral("OkButt"));
       },
       false, 0x000000FF, "red slider to 255"},
      {0x123456,
       [](ColorForm& f) {
         f.SetCurCol(0x00ABCDEF);
         QTest::mouseClick(f.OldPic, Qt::LeftButton);  // back to the old colour
         f.pressOk();
       },
       false, 0x123456, "old swatch click restores"},
      {0x123456, [](ColorForm& f) { ui::test::doubleClick(f.TestPic); }, false, 0x123456, "double click on the new swatch is OK"},
      {0x123456, [](ColorForm& f) { f.close(); }, true, 0x123456, "close box"},
  };
  // One control serves all rows in order. The row without a default that presses OK stays first,
  // since its result is stated for the first call after the reset.
  InputControl control;
  for (const Case& c : cases) {
    // Capturing c by reference works because the action runs inside InputColor, within the same
    // pass of the loop.
    whenShown<ColorForm>([&c](ColorForm& form) { c.act(form); });
    EXPECT_EQ(control.InputColor(c.def), c.want) << c.what;
    EXPECT_EQ(control.GetCancel(), c.cancel) << c.what;
  }
}

TEST_F(ColourDialogTest, LayoutCarriesOverBetweenCalls) {
  InputControl control;
  whenShown<ColorForm>([](ColorForm& form) {
    EXPECT_FALSE(form.wide());
    // Narrow, but wide enough for the title beside a title bar's buttons; the sliders of
    // the wide layout are not shown.
    EXPECT_EQ(form.width(), std::max(208, ui::TitleLeastWidth(form)));
    EXPECT_GE(form.width(), QFontMetrics(form.font()).horizontalAdvance(form.windowTitle()) + 150);
    for (QSlider* slider : form.SliderRGB) EXPECT_FALSE(slider->isVisible());
    input_test::savePicture(form, QStringLiteral("colour_dialog_narrow"));
    form.MoreButt->click();
    EXPECT_TRUE(form.wide());
    EXPECT_EQ(form.width(), 312);
    EXPECT_EQ(form.MoreButt->width(), 121);
    // QRect::right() is left + width - 1, so the strict comparison keeps the last pixel column of
    // the form free.
    for (QSlider* slider : form.SliderRGB) EXPECT_LT(slider->geometry().right(), form.width() - 1);  // inside the edge
    form.pressOk();
  });
  control.InputColor(0x00336699);
  whenShown<ColorForm>([](ColorForm& form) {
    EXPECT_TRUE(form.wide());
    EXPECT_EQ(form.oldColour(), 0x00336699);
    input_test::savePicture(form, QStringLiteral("colour_dialog_wide"));
    form.MoreButt->click();
    EXPECT_FALSE(form.wide());
    EXPECT_EQ(form.MoreButt->width(), 17);
    form.pressCancel();
  });
  // Cancel was pressed after the layout switch, so the default comes back unchanged.
  EXPECT_EQ(control.InputColor(0x00336699), 0x00336699);
}

}  // namespace
}  // namespace qen::entrafix

// The input dialogs control: placement at the cursor, captions, state shared between
// instances.
#include <QCursor>
#include <QLabel>
#include <QPushButton>

#include "controls/inputdialogs/color_form.h"
#include "controls/inputdialogs/date_form.h"
#include "controls/inputdialogs/input_control.h"
#include "controls/inputdialogs/placement.h"
#include "controls/inputdialogs/tests/input_test_support.h"

namespace qen::entrafix {
namespace {

using input_test::whenShown;

// Tests what belongs to the control rather than to one dialog: where dialogs open, which captions
// they carry and what several controls have in common. The date and colour forms and the cancel
// flag are shared by all instances, while spelling captions stay with each control. SetUp
// therefore resets the shared state before every test. Tests that open a dialog arm whenShown
// first, since the Input calls return only after the dialog has closed.
class InputControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::test::app();
    InputControl::ResetShared();
  }
  void TearDown() override { input_test::expectNoDriverFailures(); }
};

TEST_F(InputControlTest, PlacementAtTheCursor) {
  // Placement is computed in twips, 15 to the pixel, so 1024 × 15 = 15360.
  const QSize screen(15360, 11520);  // 1024 × 768 pixels
  const QSize date(3945, 3030);
  const QSize colour(3210, 2445);
  struct Case { QPoint cursor; QSize dialog; bool centred; QPoint want; const char* what; };
  // A dialog that would cross the right or bottom edge is placed back from that edge: the cursor
  // at 15210 leaves no room for 3945, so x becomes 15360 - 3945 - 200 = 11215. Centred placement
  // may run off the screen at the left or top. In the last row half of 3211 is 1605.5, and 6001 -
  // 1605.5 = 4395.5 rounds to 4396.
  const Case cases[] = {
      {{3000, 3000}, date, false, {3000, 3000}, "room on every side: at the cursor"},
      {{(1024 - 10) * 15, 3000}, date, false, {15360 - 3945 - 200, 3000}, "near the right edge: ends 200 twips before it"},
      {{3000, (768 - 10) * 15}, date, false, {3000, 11520 - 3030 - 500}, "near the bottom: ends 500 twips above it"},
      {{0, 3000}, colour, true, {-1605, 2500}, "colour at the left edge: half its width off the screen"},
      {{6000, 300}, colour, true, {6000 - 1605, -200}, "colour near the top: 500 twips above the cursor"},
      {{6001, 3000}, QSize(3211, 2445), true, {4396, 2500}, "half twips round to even"},
  };
  for (const Case& c : cases) EXPECT_EQ(cursorPlacement(c.cursor, c.dialog, screen, c.centred), c.want) << c.what;
  // Half of the free space goes on each side: (15360 - 7440) / 2 = 3960 and (11520 - 3360) / 2 =
  // 4080.
  EXPECT_EQ(centredPlacement(QSize(7440, 3360), screen), QPoint(3960, 4080));
}

TEST_F(InputControlTest, DateDialogOpensAtTheCursor) {
  InputControl control;
  QCursor::setPos(100, 120);
  // Some platforms ignore a request to move the cursor; the position is read back so that the test
  // is skipped there instead of failing.
  if (QCursor::pos() != QPoint(100, 120)) GTEST_SKIP() << "this platform cannot move the cursor";
  whenShown<DateForm>([](DateForm& form) {
    EXPECT_EQ(form.pos(), QPoint(100, 120));
    form.pressOk();
  });
  control.InputDate(1, 1, 2020);
}

TEST_F(InputControlTest, GetCancelBeforeAnyDialogAndAfterSpelling) {
  InputControl control;
  EXPECT_FALSE(control.GetCancel());
  // Cancelling a colour first sets the flag, so a spelling call that cleared it would fail the
  // last check.
  whenShown<ColorForm>([](ColorForm& form) { form.pressCancel(); });
  control.InputColor(0);
  EXPECT_TRUE(control.GetCancel());
  // The spelling dialog leaves the flag alone, even when cancelled.
  whenShown<QDialog>([](QDialog& form) { form.close(); });
  control.InputSpell(QStringLiteral("x"), {});
  EXPECT_TRUE(control.GetCancel());
}

TEST_F(InputControlTest, CaptionListsApplyLineByLine) {
  InputControl control;
  control.InitTexts(QStringLiteral("OK\r\nCancel\r\nInput date:\r\nextra\r\nlines"),
                    QStringLiteral("OK\r\nCancel\r\nColour\r\nRed, Green, Blue:\r\nOld colour\r\nNew colour\r\nMore\r\nextra"),
                    QString());
  // InitTexts alone must have created both shared forms, as no dialog has been shown yet. The
  // pointers stay in use after the second InitTexts, which changes the same forms.
  DateForm* date = InputControl::dateForm();
  ColorForm* colour = InputControl::colorForm();
  ASSERT_NE(date, nullptr);
  ASSERT_NE(colour, nullptr);
  EXPECT_EQ(date->OkButt->text(), QStringLiteral("OK"));
  EXPECT_EQ(date->CancelButt->text(), QStringLiteral("Cancel"));
  EXPECT_EQ(date->windowTitle(), QStringLiteral("Input date:"));
  EXPECT_EQ(colour->windowTitle(), QStringLiteral("Colour"));
  EXPECT_EQ(colour->Label1->text(), QStringLiteral("Red, Green, Blue:"));
  EXPECT_EQ(colour->OldPic->toolTip(), QStringLiteral("Old colour"));
  EXPECT_EQ(colour->TestPic->toolTip(), QStringLiteral("New colour"));
  EXPECT_EQ(colour->MoreButt->toolTip(), QStringLiteral("More"));
  // A short list changes the lines it has and keeps the rest.
  control.InitTexts(QStringLiteral("Fine"), QStringLiteral("Good\r\nBack"), QString());
  EXPECT_EQ(date->OkButt->text(), QStringLiteral("Fine"));
  EXPECT_EQ(date->CancelButt->text(), QStringLiteral("Cancel"));
  EXPECT_EQ(colour->CancelButt->text(), QStringLiteral("Back"));
  EXPECT_EQ(colour->Label1->text(), QStringLiteral("Red, Green, Blue:"));
}

// The built-in captions show only on forms that no InitTexts has touched, so this test depends on
// the reset in SetUp.
TEST_F(InputControlTest, BuiltInCaptionsBeforeInitTexts) {
  InputControl control;
  whenShown<DateForm>([](DateForm& form) {
    EXPECT_EQ(form.OkButt->text(), QStringLiteral("Ok"));
    EXPECT_EQ(form.CancelButt->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Select a date"));
    form.pressOk();
  });
  control.InputDate(1, 1, 2020);
  whenShown<ColorForm>([](ColorForm& form) {
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Select a color"));
    EXPECT_EQ(form.Label1->text(), QStringLiteral("Red, Green, Blue"));
    EXPECT_EQ(form.MoreButt->toolTip(), QStringLiteral("Additional Options..."));
    form.pressOk();
  });
  control.InputColor(0);
}

TEST_F(InputControlTest, TwoControlsShareDialogsAndTheCancelFlag) {
  InputControl first;
  InputControl second;
  first.InitTexts(QStringLiteral("A\r\nB\r\nFirst"), QStringLiteral("a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng"), QStringLiteral("0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\nFirst spelling"));
  second.InitTexts(QStringLiteral("A\r\nB\r\nSecond"), QStringLiteral("a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng"), QStringLiteral("0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\nSecond spelling"));
  DateForm* shared = InputControl::dateForm();
  whenShown<DateForm>([shared](DateForm& form) {
    EXPECT_EQ(&form, shared);
    form.pressCancel();
  });
  first.InputDate(1, 1, 2020);
  // The dialog was opened through the first control, yet the second one reports the cancel.
  EXPECT_TRUE(second.GetCancel());
  // Each keeps its own spelling captions.
  whenShown<QDialog>([](QDialog& form) {
    EXPECT_EQ(form.windowTitle(), QStringLiteral("First spelling"));
    form.close();
  });
  first.InputSpell(QStringLiteral("x"), {});
  whenShown<QDialog>([](QDialog& form) {
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Second spelling"));
    form.close();
  });
  second.InputSpell(QStringLiteral("x"), {});
}

TEST_F(InputControlTest, FaceAtDesignTime) {
  InputControl control;
  EXPECT_EQ(control.size(), QSize(149, 66));
  const QImage face = control.grab().toImage();
  // The sampled point lies near the lower right corner of the 149 × 66 face and must show its
  // background colour.
  EXPECT_EQ(face.pixelColor(140, 60), QColor(255, 255, 128));
  input_test::savePicture(control, QStringLiteral("input_control_face"));
}

}  // namespace
}  // namespace qen::entrafix

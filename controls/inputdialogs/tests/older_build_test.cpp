// The older build of the input dialogs control: fixed English captions, the year list of
// 1980 to 2020 and dialogs rebuilt for every call.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "controls/inputdialogs/color_form.h"
#include "controls/inputdialogs/date_form.h"
#include "controls/inputdialogs/input_control.h"
#include "controls/inputdialogs/tests/input_test_support.h"

namespace qen::entrafold {
namespace {

using input_test::whenShown;

// Runs the other build's mInput through the same kind of armed dialog actions. It takes no caption
// list here, so the captions and the year range are checked as fixed values. Its forms live for
// one call, so nothing about the layout may carry over to the next, while the cancel flag can
// still be read after the dialog is gone.
class OlderBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::test::app();
    InputControl::ResetShared();
  }
  void TearDown() override { input_test::expectNoDriverFailures(); }
};

TEST_F(OlderBuildTest, FixedCaptionsAndYearList) {
  mInput control;
  EXPECT_FALSE(control.GetCancel());
  whenShown<DateForm>([](DateForm& form) {
    EXPECT_EQ(form.OkButt->text(), QStringLiteral("Ok"));
    EXPECT_EQ(form.CancelButt->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Select a date"));
    // 1980 to 2020 with both ends counted makes 41 entries, the last at index 40.
    EXPECT_EQ(form.YCombo->count(), 41);
    EXPECT_EQ(form.YCombo->itemText(0), QStringLiteral("1980"));
    EXPECT_EQ(form.YCombo->itemText(40), QStringLiteral("2020"));
    input_test::savePicture(form, QStringLiteral("older_date_dialog"));
    form.pressOk();
  });
  // The 31st is cut to the last day of February 2007 when OK is pressed, not carried into March.
  EXPECT_EQ(control.InputDate(31, 2, 2007), QDate(2007, 2, 28));
  EXPECT_FALSE(control.GetCancel());
  whenShown<ColorForm>([](ColorForm& form) {
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Select a color"));
    EXPECT_EQ(form.Label1->text(), QStringLiteral("Red, Green, Blue"));
    EXPECT_EQ(form.OldPic->toolTip(), QStringLiteral("Old Color"));
    EXPECT_EQ(form.TestPic->toolTip(), QStringLiteral("New Color"));
    EXPECT_EQ(form.MoreButt->toolTip(), QStringLiteral("Additional Options..."));
    form.MoreButt->click();
    input_test::savePicture(form, QStringLiteral("older_colour_dialog"));
    form.pressCancel();
  });
  EXPECT_EQ(control.InputColor(0x00112233), 0x00112233);
  EXPECT_TRUE(control.GetCancel());
}

TEST_F(OlderBuildTest, EveryCallStartsFresh) {
  mInput control;
  whenShown<ColorForm>([](ColorForm& form) {
    EXPECT_FALSE(form.wide());
    form.MoreButt->click();
    form.pressOk();
  });
  control.InputColor(0);
  // Once the call has returned no form is kept, so both accessors give null.
  EXPECT_EQ(mInput::colorForm(), nullptr);
  EXPECT_EQ(mInput::dateForm(), nullptr);
  whenShown<ColorForm>([](ColorForm& form) {
    // The first call left its form wide; a narrow one here shows that it was built anew.
    EXPECT_FALSE(form.wide());
    form.pressOk();
  });
  control.InputColor(0);
}

}  // namespace
}  // namespace qen::entrafold

// The date dialog: start values, the calendar's hit test and keys, OK and cancel.
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>

#include "controls/control_error.h"
#include "controls/inputdialogs/date_form.h"
#include "controls/inputdialogs/date_rules.h"
#include "controls/inputdialogs/input_control.h"
#include "controls/inputdialogs/tests/input_test_support.h"

namespace qen::entrafix {
namespace {

using input_test::whenShown;

// Covers the date dialog from its arithmetic up to whole calls of InputDate. The free functions
// buildDate, leadingNumber and roundHalfEven are tested on tables of values; calendar drawing, hit
// test and keys on a DateForm made locally, whose DNow, MNow and YNow are set directly and taken
// up by ReDraw. Tests of start values, OK and Cancel go through InputControl, with whenShown armed
// before each call that opens the dialog. SetUp resets the shared dialogs and the default locale,
// because the locale decides the first day of the week and the month names.
class DateDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::test::app();
    InputControl::ResetShared();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  void TearDown() override { input_test::expectNoDriverFailures(); }
};

TEST_F(DateDialogTest, BuildDateCarriesAndMapsTwoDigitYears) {
  struct Case { long long y, m, d; QDate want; };
  // Days and months out of range carry over: 31 February 2007 is three days past the 28th, so 3
  // March, and month -1 of 2000 is November 1999. Years up to 29 belong to 2000 and later, 30 to
  // 99 to the 1900s, and 100 is taken as it is.
  const Case cases[] = {
      {2007, 2, 31, QDate(2007, 3, 3)},   {2007, 13, 1, QDate(2008, 1, 1)}, {2007, 0, 15, QDate(2006, 12, 15)},
      {2007, 3, 0, QDate(2007, 2, 28)},   {7, 3, 10, QDate(2007, 3, 10)},   {29, 1, 1, QDate(2029, 1, 1)},
      {30, 1, 1, QDate(1930, 1, 1)},      {99, 12, 31, QDate(1999, 12, 31)}, {100, 1, 1, QDate(100, 1, 1)},
      {2000, -1, 1, QDate(1999, 11, 1)},  {9999, 12, 31, QDate(9999, 12, 31)},
  };
  for (const Case& c : cases) {
    const auto date = buildDate(c.y, c.m, c.d);
    ASSERT_TRUE(date.has_value()) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(*date, c.want) << c.y << "-" << c.m << "-" << c.d;
  }
  // One day past 31 December 9999, one day before 1 January 100 and a year far too large each give
  // an empty result instead of a wrapped date.
  EXPECT_FALSE(buildDate(9999, 12, 32).has_value());
  EXPECT_FALSE(buildDate(100, 1, 0).has_value());
  EXPECT_FALSE(buildDate(1LL << 40, 1, 1).has_value());
}

TEST_F(DateDialogTest, LeadingNumberReadsAsAPersonWould) {
  struct Case { const char* text; double want; bool found; };
  // Leading blanks are skipped and reading stops at the first character that no longer fits a
  // number, so "12abc" gives 12. The found flag tells a text without a number from one that reads
  // as 0.
  const Case cases[] = {{"07", 7, true}, {"  2007.6", 2007.6, true}, {"-3x", -3, true}, {"abc", 0, false},
                        {"", 0, false},  {"1e3", 1000, true},        {"12abc", 12, true}, {".5", 0.5, true}};
  for (const Case& c : cases) {
    bool found = false;
    EXPECT_DOUBLE_EQ(leadingNumber(QString::fromLatin1(c.text), &found), c.want) << c.text;
    EXPECT_EQ(found, c.found) << c.text;
  }
  // Ties go to the even neighbour: 2.5 falls to 2 but 3.5 rises to 4.
  EXPECT_EQ(roundHalfEven(2.5), 2);
  EXPECT_EQ(roundHalfEven(3.5), 4);
  EXPECT_EQ(roundHalfEven(-2.5), -2);
}

// Each start, what the dialog shows, and what OK or Cancel returns.
TEST_F(DateDialogTest, StartValuesShownAndReturned) {
  const QDate today = QDate::currentDate();
  struct Case {
    QVariant dd, mm, yy;
    bool cancel;
    int shownDay, shownMonthIndex, shownYear;  // DNow, MCombo index, YNow
    QString yearText;
    QDate want;
  };
  // What is shown and what is returned may differ. For 31 February the dialog shows the 28th and
  // OK returns it, while Cancel returns the carried start, 3 March. Month 0 selects no entry in
  // the month list, yet OK gives December of the year before. Month 13 makes the dialog start from
  // today. The year "07" stays 7 on screen and becomes 2007 only in the result.
  const Case cases[] = {
      {31, 2, 2007, false, 28, 1, 2007, "2007", QDate(2007, 2, 28)},
      {15, 0, 2007, false, 15, -1, 2007, "2007", QDate(2006, 12, 15)},
      {10, 13, 2007, false, today.day(), today.month() - 1, today.year(), QString::number(today.year()), today},
      {QStringLiteral("10"), QStringLiteral("3"), QStringLiteral("07"), false, 10, 2, 7, "7", QDate(2007, 3, 10)},
      {31, 2, 2007, true, 28, 1, 2007, "2007", QDate(2007, 3, 3)},
  };
  InputControl control;
  for (const Case& c : cases) {
    whenShown<DateForm>([&c](DateForm& form) {
      EXPECT_EQ(form.DNow, c.shownDay);
      EXPECT_EQ(form.MCombo->currentIndex(), c.shownMonthIndex);
      EXPECT_EQ(form.YNow, c.shownYear);
      EXPECT_EQ(form.YCombo->currentText(), c.yearText);
      ui::DialogDriver::clickButton(form, c.cancel ? QStringLiteral("CancelButt") : QStringLiteral("OkButt"));
    });
    EXPECT_EQ(control.InputDate(c.dd, c.mm, c.yy), c.want) << c.dd.toString().toStdString();
    EXPECT_EQ(control.GetCancel(), c.cancel);
  }
}

TEST_F(DateDialogTest, DecemberBeforeShownForMonthZero) {
  InputControl control;
  whenShown<DateForm>([](DateForm& form) {
    EXPECT_EQ(form.monthLength(), 31);
    // 1 December 2006 was a Friday: column 6 of a week starting on Sunday.
    EXPECT_EQ(form.firstWeekday(), 6);
    form.pressOk();
  });
  control.InputDate(15, 0, 2007);
}

TEST_F(DateDialogTest, CancelAfterChoosingAnotherDayReturnsStart) {
  InputControl control;
  whenShown<DateForm>([](DateForm& form) {
    // Setting DNow and redrawing stands in for a click on the 20th; Escape must still return the
    // 5th.
    form.DNow = 20;
    form.ReDraw(false);
    QTest::keyClick(&form, Qt::Key_Escape);
  });
  EXPECT_EQ(control.InputDate(5, 3, 2007), QDate(2007, 3, 5));
  EXPECT_TRUE(control.GetCancel());
  // The close box cancels too and keeps the window for the next call.
  DateForm* first = InputControl::dateForm();
  whenShown<DateForm>([](DateForm& form) { form.close(); });
  EXPECT_EQ(control.InputDate(6, 3, 2007), QDate(2007, 3, 6));
  EXPECT_TRUE(control.GetCancel());
  // The same pointer shows that the close box only hid the shared form and did not replace it.
  EXPECT_EQ(InputControl::dateForm(), first);
}

TEST_F(DateDialogTest, EnterInTheFieldsConfirms) {
  InputControl control;
  for (const char* field : {"MCombo", "YCombo", "DatePic"}) {
    whenShown<DateForm>([field](DateForm& form) {
      form.DNow = 9;
      QWidget* w = form.findChild<QWidget*>(QString::fromLatin1(field));
      // A failed ASSERT leaves only this lambda. whenShown then finds the dialog still open,
      // reports that and hides it, so InputDate returns.
      ASSERT_NE(w, nullptr);
      // In an editable combo box the inner line edit has the keyboard focus, so the key has to go
      // there. A box without one gets the key itself.
      if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit()) w = static_cast<QWidget*>(combo->lineEdit());
      w->setFocus();
      QTest::keyClick(w, Qt::Key_Return);
      // If Enter did not confirm, this cancel makes InputDate return 1 March, and the checks after
      // the call fail.
      if (form.isVisible()) form.pressCancel();  // keeps the test from hanging
    });
    EXPECT_EQ(control.InputDate(1, 3, 2007), QDate(2007, 3, 9)) << field;
    EXPECT_FALSE(control.GetCancel()) << field;
  }
}

TEST_F(DateDialogTest, StartBeyondSixteenBitsFailsBeforeShowing) {
  InputControl control;
  // A signed 16-bit number ends at -32768 and 32767, so each row has one part outside it; 32768 is
  // the first value too large. No action is armed, as no dialog may open.
  for (const auto& [d, m, y] : {std::tuple{40000, 1, 2007}, std::tuple{1, -40000, 2007}, std::tuple{1, 1, 32768}}) {
    EXPECT_THROW(control.InputDate(d, m, y), controls::ControlError);
  }
  // Both outcomes are allowed: the shared form was never created, or it exists but is hidden.
  EXPECT_TRUE(InputControl::dateForm() == nullptr || !InputControl::dateForm()->isVisible());
}

// A cancelled dialog gives back its start; a start that is no number cannot be given
// back as a date, and the host hears of it as an error rather than as a made-up date.
TEST_F(DateDialogTest, CancelledStartThatIsNoDateIsAnError) {
  InputControl control;
  whenShown<DateForm>([](DateForm& form) { form.pressCancel(); });
  // The error comes only after the dialog was shown and cancelled, so the cancel flag is already
  // set when the exception reaches the caller.
  EXPECT_THROW(control.InputDate(QString(), QStringLiteral("abc"), QVariant()), controls::ControlError);
  EXPECT_TRUE(control.GetCancel());
  // With OK the dialog's own day, month and year make the date.
  whenShown<DateForm>([](DateForm& form) { form.pressOk(); });
  // With no number for the day the dialog falls back to the 1st and keeps the month and year it
  // was given.
  EXPECT_EQ(control.InputDate(QString(), 5, 2010), QDate(2010, 5, 1));
}

// Hit test and keys on March 2007 (starts on a Thursday; the week starts on Sunday).
TEST_F(DateDialogTest, CalendarHitTestAndKeys) {
  DateForm form;
  form.resize(form.size());
  form.DNow = 1;
  form.MNow = 3;
  form.YNow = 2007;
  form.ReDraw(false);
  // The cells below are worked out from this offset, so a wrong first weekday ends the test here.
  ASSERT_EQ(form.firstWeekday(), 5);
  const double cw = form.cellWidth();
  const double ch = form.cellHeight();
  struct Case { double x, y; int day; const char* what; };
  // With four empty cells before the 1st, day 31 is cell 34 counted from 0, thus row 5 (below the
  // weekday row), column 6. Column 7 of row 1 counts on as cell 7, which is day 7 - 4 + 1 = 4.
  const Case cases[] = {
      {4 * cw + 5, ch + 5, 1, "first day, row 1 column 4"},
      {3 * cw + 5, ch + 5, 0, "before the first day"},
      {6 * cw + 5, 5 * ch + 5, 31, "last day"},
      {0 * cw + 5, 6 * ch + 5, 0, "after the last day"},
      {2 * cw + 5, 5, 0, "weekday row"},
      {7 * cw + 5, ch + 5, 4, "strip right of the grid: first day of the next row"},
  };
  for (const Case& c : cases) EXPECT_EQ(form.dayAt(c.x, c.y), c.day) << c.what;

  form.calendarClicked(6 * cw + 5, 5 * ch + 5);
  EXPECT_EQ(form.DNow, 31);
  // The weekday row yields day 0, which must leave the selection where it was.
  form.calendarClicked(2 * cw + 5, 5);
  EXPECT_EQ(form.DNow, 31);

  // Down adds a week and Up takes one off, held within the month: 30 + 7 stops at 31 and 3 - 7
  // stops at 1. Only the key release is sent, so that is the event the calendar must act on.
  form.DNow = 30;
  QTest::keyRelease(form.DatePic, Qt::Key_Down);
  EXPECT_EQ(form.DNow, 31);
  QTest::keyRelease(form.DatePic, Qt::Key_Down);
  EXPECT_EQ(form.DNow, 31);
  form.DNow = 3;
  QTest::keyRelease(form.DatePic, Qt::Key_Up);
  EXPECT_EQ(form.DNow, 1);
  QTest::keyRelease(form.DatePic, Qt::Key_Right);
  EXPECT_EQ(form.DNow, 2);
  QTest::keyRelease(form.DatePic, Qt::Key_Left);
  QTest::keyRelease(form.DatePic, Qt::Key_Left);
  EXPECT_EQ(form.DNow, 1);
}

// The calendar's colours: weekday row, selected day, days of the month, empty cells.
TEST_F(DateDialogTest, CalendarColours) {
  DateForm form;
  form.DNow = 10;
  form.MNow = 3;
  form.YNow = 2007;
  form.ReDraw(false);
  const QImage shot = form.DatePic->grab().toImage();
  // Cell sizes are in twips, 15 to the pixel, while the grabbed image is in pixels, hence the
  // division.
  const auto cellColour = [&](int row, int column) {
    // A point inside the cell, clear of its number and outline.
    const int x = static_cast<int>((column + 0.85) * form.cellWidth() / 15);
    const int y = static_cast<int>((row + 0.85) * form.cellHeight() / 15);
    return shot.pixelColor(x, y);
  };
  EXPECT_EQ(cellColour(0, 3), QColor(225, 225, 255)) << "weekday row";
  // Day 10 follows four empty cells, so it is cell 13 from 0: the second week row, column 6.
  EXPECT_EQ(cellColour(2, 6), QColor(255, 100, 100)) << "day 10, selected";
  EXPECT_EQ(cellColour(2, 5), QColor(255, 255, 215)) << "day 9";
  EXPECT_EQ(cellColour(1, 0), QColor(Qt::white)) << "before the first day";
  EXPECT_EQ(cellColour(6, 6), QColor(Qt::white)) << "after the last day";
  // Today is yellow when its month is shown and it is not the selected day.
  const QDate today = QDate::currentDate();
  form.MNow = today.month();
  form.YNow = today.year();
  // The selected day's colour would cover today's yellow, so another day is selected; both 1 and 2
  // exist in every month.
  form.DNow = today.day() == 1 ? 2 : 1;
  form.ReDraw(false);
  // The 7 skips the weekday row. With a first weekday of 5 and the 10th as today this gives 7 + 4
  // + 9 = 20, which is row 2, column 6.
  const int index = 7 + form.firstWeekday() - 1 + today.day() - 1;  // cells counted from row 0
  const QImage now = form.DatePic->grab().toImage();
  const int x = static_cast<int>((index % 7 + 0.85) * form.cellWidth() / 15);
  const int y = static_cast<int>((index / 7 + 0.85) * form.cellHeight() / 15);
  EXPECT_EQ(now.pixelColor(x, y), QColor(255, 255, 0));
}

TEST_F(DateDialogTest, YearFieldRule) {
  DateForm form;
  struct Case { const char* typed; int year; const char* shown; };
  // Numbers are held between 0 and 3000 and the text is rewritten to match; a fraction is cut off,
  // not rounded. Text without a number counts as year 0 but stays as typed.
  const Case cases[] = {{"20000", 3000, "3000"}, {"2007.6", 2007, "2007"}, {"abc", 0, "abc"}, {"-5", 0, "0"}, {"1999", 1999, "1999"}};
  for (const Case& c : cases) {
    form.YCombo->setEditText(QString::fromLatin1(c.typed));
    EXPECT_EQ(form.YNow, c.year) << c.typed;
    EXPECT_EQ(form.YCombo->currentText(), QString::fromLatin1(c.shown)) << c.typed;
  }
  // The year list runs from 1900 to twenty years ahead.
  EXPECT_EQ(form.YCombo->itemText(0), QStringLiteral("1900"));
  EXPECT_EQ(form.YCombo->itemText(form.YCombo->count() - 1), QString::number(QDate::currentDate().year() + 20));
}

TEST_F(DateDialogTest, WeekStartingOnMonday) {
  // The locale has to be set before the form is built, which takes its month names from it. SetUp
  // puts the US locale back for the next test.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  DateForm form;
  // April 2007 begins on a Sunday: the last column of the first row.
  form.DNow = 17;
  form.MNow = 4;
  form.YNow = 2007;
  form.MCombo->setCurrentIndex(3);
  form.YCombo->setEditText(QStringLiteral("2007"));
  form.ReDraw(false);
  // The same Sunday would be column 1 in a week that starts on Sunday. Six empty cells come first,
  // so the seventh cell of row 1 is day 1.
  EXPECT_EQ(form.firstWeekday(), 7);
  EXPECT_EQ(form.dayAt(6 * form.cellWidth() + 5, form.cellHeight() + 5), 1);
  EXPECT_EQ(form.MCombo->itemText(2), QStringLiteral("März"));
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  input_test::savePicture(form, QStringLiteral("date_dialog_monday_first"));
}

TEST_F(DateDialogTest, PictureWithTodayAndFocus) {
  InputControl control;
  control.InitTexts(QStringLiteral("OK\r\nCancel\r\nChoose a date"), QStringLiteral("a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng"), {});
  const QDate today = QDate::currentDate();
  whenShown<DateForm>([](DateForm& form) {
    form.DatePic->setFocus();
    form.ReDraw(true);
    input_test::savePicture(form, QStringLiteral("date_dialog"));
    form.pressOk();
  });
  // Choosing a day other than today lets the picture show today's mark and the selection side by
  // side.
  const int otherDay = today.day() == 1 ? 2 : 1;
  EXPECT_EQ(control.InputDate(otherDay, today.month(), today.year()), QDate(today.year(), today.month(), otherDay));
}

}  // namespace
}  // namespace qen::entrafix

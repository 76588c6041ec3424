// The number format dialog and the chart options dialog, driven as a user would.
#include <gtest/gtest.h>

#include <functional>

#include <QGroupBox>
#include <QPushButton>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTabBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include "platform/dialogs/dialogs.h"
#include "platform/ui/dialog_driver.h"
#include "platform/ui/tests/ui_test_support.h"
#include "plotvane/chart_control.h"
#include "plotvane/chart_dialogs.h"
#include "plotvane/chart_props.h"

namespace qen::plotvane {
namespace {

using platform::dialogs::Answer;
using platform::dialogs::ScriptedAnswers;

// Puts both dialogs through simulated clicks, keys and widget changes, then checks the text or
// state they end in. A form is either built in the test, filled with Init or SetPicParSS and read
// back through GetFS, OptGetPar or GetPicParSS, or it is run modally. A modal run does not return
// until the dialog closes, so its script has to be queued with ScriptedAnswers or DialogDriver
// before the call that opens it. Child looks widgets up by object name, Grab stores a picture for
// viewing, and the fixture counts beeps.
template <typename T>
T* Child(QWidget& w, const char* name) {
  // EXPECT and not ASSERT, because gtest's ASSERT macros return void and cannot stand in a
  // function that returns a value. A wrong name is reported here, and the caller still receives
  // the null.
  T* c = w.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(c, nullptr) << name;
  return c;
}

// Showing the widget and running the event loop lets pending layout and paint work finish before
// the picture is taken. The widget stays shown afterwards, and the picture is saved without being
// compared.
void Grab(QWidget& w, const QString& file) {
  w.show();
  QCoreApplication::processEvents();
  w.grab().save(ui::test::outputFolder() + "/" + file);
}

class ChartDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs its application object before the first widget is built, and the test bodies build
    // widgets at once.
    ui::test::app();
    beeps = 0;
    // The lambda holds the address of this fixture, and gtest builds a new fixture per test, so
    // the hook has to be set again in SetUp.
    BeepHook() = [this] { ++beeps; };
  }
  // A test that measures a later step sets this back to zero itself.
  int beeps = 0;
};

TEST_F(ChartDialogs, NumberFormatReadsAndWrites) {
  // Keys are read in either letter case and written back in one spelling and one order. Missing
  // keys get defaults: the empty text yields GroupLen 1 and DecLen 5. In the last row the unknown
  // pair "junk*9" is skipped, and the closing "declen", having no value, leaves the 4 read earlier
  // in place.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"start**end**grouplen*0*declen*2*decsymb*.", "Start**End**GroupLen*0*GroupSymb**DecLen*2*DecSymb*."},
      {"START*$*END*x*GROUPLEN*3*GROUPSYMB*'*DECLEN*1*DECSYMB*,", "Start*$*End*x*GroupLen*3*GroupSymb*'*DecLen*1*DecSymb*,"},
      {"", "Start**End**GroupLen*1*GroupSymb**DecLen*5*DecSymb*"},
      {"declen*4*junk*9*declen", "Start**End**GroupLen*1*GroupSymb**DecLen*4*DecSymb*"},
  };
  for (const Case& c : cases) {
    NFForm form;
    form.Init(c.in);
    // Init leaves the text as given; it is rebuilt from the fields when OK is clicked, hence the
    // second check after the click.
    EXPECT_EQ(form.GetFS(), c.in);
    QTest::mouseClick(Child<QPushButton>(form, "OkButt"), Qt::LeftButton);
    EXPECT_EQ(form.GetFS(), c.out) << c.in;
  }
  NFForm form;
  form.Init("start*a*end*b");
  Child<QLineEdit>(form, "StartText")->setText("x*y");  // a typed star cannot break the pairing
  QTest::mouseClick(Child<QPushButton>(form, "OkButt"), Qt::LeftButton);
  EXPECT_EQ(form.GetFS(), "Start*xy*End*b*GroupLen*1*GroupSymb**DecLen*5*DecSymb*");
}

TEST_F(ChartDialogs, NumberFormatCancelAndLook) {
  const QString text = "start**end**grouplen*0*declen*2*decsymb*.";
  ScriptedAnswers answers;
  // Queued before EditNumberFormat runs. The script makes an edit first, so that an unchanged
  // result proves the edit was dropped.
  answers.Add(Answer::Modal(QDialog::Rejected, [](QDialog& d) {
    Child<QLineEdit>(d, "StartText")->setText("changed");
    QTest::keyClick(&d, Qt::Key_Escape);
  }));
  EXPECT_EQ(EditNumberFormat(text), text);
  NFForm form;
  form.Init("Start*$ *End* net*GroupLen*3*GroupSymb* *DecLen*2*DecSymb*.");
  // The sliders' values are shown beside them, whole, and follow the sliders.
  QLabel* decimals = Child<QLabel>(form, "DLenValue");
  EXPECT_EQ(Child<QLabel>(form, "GLenValue")->text(), "3");
  EXPECT_EQ(decimals->text(), "2");
  Child<QSlider>(form, "DLenSlider")->setValue(6);
  EXPECT_EQ(decimals->text(), "6");
  // The label must be at least as wide as the digit it shows, and the next two checks keep slider,
  // label and separator field side by side without overlap.
  EXPECT_GE(decimals->width(), decimals->fontMetrics().horizontalAdvance("6"));
  EXPECT_LE(Child<QSlider>(form, "DLenSlider")->geometry().right(), decimals->geometry().left());
  EXPECT_LE(decimals->geometry().right(), Child<QLineEdit>(form, "DSepText")->geometry().left());
  // Back to the value given to Init, so the picture shows that format.
  Child<QSlider>(form, "DLenSlider")->setValue(2);
  Grab(form, "NFForm.png");
}

// Four rounds on one control: three that must leave the property string exactly as it was, then
// one that changes it. The order matters, since "before" is compared until the last round.
TEST_F(ChartDialogs, ShowSetupCancelOkAndCloseBox) {
  Xq_ChartCtl ctl;
  const QString before = ctl.GetProperties();
  ScriptedAnswers answers;
  answers.Add(Answer::Modal(QDialog::Rejected, [](QDialog& d) {
    QTest::mouseClick(Child<QRadioButton>(d, "TypeOpt(3)"), Qt::LeftButton);
    QTest::mouseClick(Child<QPushButton>(d, "CancelButt"), Qt::LeftButton);
  }));
  ctl.ShowSetup(1);
  EXPECT_EQ(ctl.GetProperties(), before);
  answers.Add(Answer::Modal(QDialog::Rejected, [](QDialog& d) {
    QTest::mouseClick(Child<QRadioButton>(d, "TypeOpt(3)"), Qt::LeftButton);
    d.close();
  }));
  ctl.ShowSetup(1);
  EXPECT_EQ(ctl.GetProperties(), before);
  answers.Add(Answer::Modal(QDialog::Accepted, [](QDialog& d) {
    // OK without an edit must give back the identical string, so filling the dialog and reading it
    // out may not reformat or reorder anything.
    QTest::mouseClick(Child<QPushButton>(d, "OkButt"), Qt::LeftButton);
  }));
  ctl.ShowSetup(1);
  EXPECT_EQ(ctl.GetProperties(), before);
  answers.Add(Answer::Modal(QDialog::Accepted, [](QDialog& d) {
    QTest::mouseClick(Child<QRadioButton>(d, "TypeOpt(1)"), Qt::LeftButton);
    QTest::mouseClick(Child<QPushButton>(d, "OkButt"), Qt::LeftButton);
  }));
  ctl.ShowSetup(1);
  // One radio button stands for two keys: TypeOpt(1) is "bar" with bar_orient 0, while TypeOpt(2)
  // is "bar" with bar_orient 1.
  EXPECT_EQ(PicParGet(ctl.GetProperties(), "type"), "bar");
  EXPECT_EQ(PicParGet(ctl.GetProperties(), "bar_orient"), "0");
}

// Grouping switched on in the number format dialog with its separator field left empty, as
// the dialog offers it: the digits of the value texts stay together, with nothing between
// the groups (not a box for an unprintable character).
TEST_F(ChartDialogs, GroupingWithAnEmptySeparatorJoinsTheDigits) {
  Xq_ChartCtl ctl;
  // Loads the data again and renders into a new image on each call, so the two pictures can differ
  // only through the control's properties.
  auto draw = [&] {
    ctl.WkqSerSetN(1, 3);
    // The values are 1234, 2468 and 3702. With four digits, groups of three would split them after
    // the first digit.
    for (int i = 0; i < 3; ++i) ctl.WkqValAdd(QString::number(i), QString::number(i), {1234.0 * (i + 1)});
    QImage image(480, 320, QImage::Format_RGB32);
    // A new QImage has undefined pixels, which would spoil the comparison of the two pictures.
    image.fill(Qt::white);
    QPainter p(&image);
    ctl.WkqDataToDll(-1);
    ctl.Render(&p, 0, 0, image.width(), image.height());
    return image;
  };
  const QImage ungrouped = draw();
  ScriptedAnswers answers;
  // Two answers are queued, outer dialog first: the number format dialog opens from the AxisNFButt
  // click inside this script. That click returns once the inner dialog has closed, and then OK is
  // clicked here.
  answers.Add(Answer::Modal(QDialog::Accepted, [](QDialog& d) {
    QTabBar* tabs = Child<QTabBar>(d, "TabStrip1");
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(4).center());  // Axis Y
    QTest::mouseClick(Child<QPushButton>(d, "AxisNFButt"), Qt::LeftButton);
    QTest::mouseClick(Child<QPushButton>(d, "OkButt"), Qt::LeftButton);
  }));
  answers.Add(Answer::Modal(QDialog::Accepted, [](QDialog& d) {
    EXPECT_EQ(Child<QLineEdit>(d, "GSepText")->text(), "");
    Child<QSlider>(d, "GLenSlider")->setValue(3);
    QTest::mouseClick(Child<QPushButton>(d, "OkButt"), Qt::LeftButton);
  }));
  ctl.ShowSetup(1);
  // ASSERT, because if the format had not reached the control both pictures would be equal anyway
  // and the comparison below would prove nothing.
  ASSERT_EQ(PicParGet(ctl.GetProperties(), "axisy_vformat"), "Start**End**GroupLen*3*GroupSymb**DecLen*2*DecSymb*.");
  const QImage grouped = draw();
  grouped.save(ui::test::outputFolder() + "/chartcontrol_grouping_empty_separator.png");
  EXPECT_EQ(grouped, ungrouped);
}

// Escape leaves the dialog as "Cancel" does: a caller that asks IsCancel after the modal
// run drops the edits, as it does after "Cancel" and the close box.
TEST_F(ChartDialogs, EscapeCancelsLikeCancel) {
  const struct {
    const char* how;
    std::function<void(QDialog&)> leave;
  } ways[] = {
      {"escape", [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
      {"cancel", [](QDialog& d) { QTest::mouseClick(Child<QPushButton>(d, "CancelButt"), Qt::LeftButton); }},
      {"close box", [](QDialog& d) { d.close(); }},
  };
  for (const auto& way : ways) {
    OptForm form;
    form.SetPicParSS(DefaultChartProperties());
    // Registered before RunModal, which blocks until the dialog is left. The script changes the
    // type first, so there is an edit to be dropped.
    ui::DialogDriver::onNextDialog([&](QDialog& d) {
      Child<QRadioButton>(d, "TypeOpt(3)")->click();
      way.leave(d);
    });
    EXPECT_EQ(platform::dialogs::RunModal(form), QDialog::Rejected) << way.how;
    // The form itself keeps the edit after a cancel. A caller therefore has to look at the result
    // or at IsCancel before it takes the string.
    EXPECT_EQ(form.OptGetPar("type"), "pie") << way.how;
    EXPECT_TRUE(form.IsCancel()) << way.how;
    EXPECT_FALSE(form.isVisible()) << way.how;
  }
}

TEST_F(ChartDialogs, TypeOptionsFollowTheString) {
  struct Case {
    const char* type;
    const char* orient;
    // Index of the button that must be checked. For "donut" it is -1, which equals no i in the
    // loop below, so all four buttons must be unchecked.
    int option;
  } cases[] = {{"line", "0", 0}, {"bar", "0", 1}, {"bar", "1", 2}, {"pie", "0", 3}, {"donut", "0", -1}};
  for (const Case& c : cases) {
    QString s = DefaultChartProperties();
    PicParSet(s, "type", c.type);
    PicParSet(s, "bar_orient", c.orient);
    OptForm form;
    form.SetPicParSS(s);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(Child<QRadioButton>(form, QString("TypeOpt(%1)").arg(i).toLatin1())->isChecked(), i == c.option) << c.type;
    EXPECT_EQ(form.GetPicParSS(), s);  // filling writes nothing
  }
}

TEST_F(ChartDialogs, AxisEditsAreCheckedAndAutoscaleLocksTheFields) {
  OptForm form;
  QString s = DefaultChartProperties();
  PicParSet(s, "axisx_autoscale", "0");  // fixed limits, typed by the user
  PicParSet(s, "axisx_min", "10");
  PicParSet(s, "axisx_max", "20");
  form.SetPicParSS(s);
  form.SelectPage(3);
  QLineEdit* max = Child<QLineEdit>(form, "AxisText(1)");
  max->clear();
  // With the minimum at 10, "5" is refused: it beeps and the stored maximum stays 20. The beep
  // check is a lower bound, since clearing the field and typing the digit are separate changes.
  QTest::keyClicks(max, "5");
  EXPECT_GE(beeps, 1);
  EXPECT_EQ(form.OptGetPar("axisx_max"), "20");
  // With the minimum at 0, typing "50" can pass through "5", which is now above the minimum, and
  // the full number is stored.
  PicParSet(s, "axisx_min", "0");
  form.SetPicParSS(s);
  // The string was replaced while page 3 was open, so the page is left and selected again before
  // its field is used.
  form.SelectPage(4);
  form.SelectPage(3);
  beeps = 0;
  max = Child<QLineEdit>(form, "AxisText(1)");
  max->clear();
  QTest::keyClicks(max, "50");
  EXPECT_EQ(form.OptGetPar("axisx_max"), "50");
  QTest::mouseClick(Child<QCheckBox>(form, "AutoScaleCheck"), Qt::LeftButton);
  EXPECT_EQ(form.OptGetPar("axisx_autoscale"), "1");
  EXPECT_EQ(max->text(), "auto");
  EXPECT_FALSE(max->isEnabled());
  Grab(form, "chartcontrol_options_axisx.png");
  QTest::mouseClick(Child<QCheckBox>(form, "AutoScaleCheck"), Qt::LeftButton);
  // Autoscale replaces the shown text with "auto" but does not lose the typed limit, which returns
  // when the box is cleared.
  EXPECT_EQ(max->text(), "50");
}

TEST_F(ChartDialogs, BarAxesShowTheirOwnControls) {
  QString s = DefaultChartProperties();
  PicParSet(s, "type", "bar");
  OptForm form;
  form.SetPicParSS(s);
  // isVisible is true only while the window itself is shown, so without this the visibility checks
  // would fail.
  form.show();
  form.SelectPage(3);
  // For a bar chart, page 3 offers this combo and hides autoscale and the number format button.
  // Page 4 shows autoscale and hides the combo.
  EXPECT_TRUE(Child<QComboBox>(form, "AxisVCSCombo")->isVisible());
  EXPECT_FALSE(Child<QCheckBox>(form, "AutoScaleCheck")->isVisible());
  EXPECT_FALSE(Child<QPushButton>(form, "AxisNFButt")->isVisible());
  EXPECT_FALSE(Child<QCheckBox>(form, "AxisCheck(2)")->isVisible());
  Grab(form, "chartcontrol_options_bar_axisx.png");
  form.SelectPage(4);
  EXPECT_FALSE(Child<QComboBox>(form, "AxisVCSCombo")->isVisible());
  EXPECT_TRUE(Child<QCheckBox>(form, "AutoScaleCheck")->isVisible());
  EXPECT_TRUE(Child<QCheckBox>(form, "AxisCheck(4)")->isVisible());
}

TEST_F(ChartDialogs, PieHidesAxesAndShowsThePalette) {
  QString s = DefaultChartProperties();
  PicParSet(s, "type", "pie");
  // Sixteen different colours: the low byte rises by 15 per sector while the next byte falls by
  // 15. Sector 6 gets 90 + 256 * 165 = 42330.
  for (int i = 0; i < 16; ++i) PicParSet(s, QString("pie_sector_col%1").arg(i), QString::number(i * 15 + 256 * (255 - i * 15)));
  OptForm form;
  form.SetPicParSS(s);
  form.show();
  form.SelectPage(3);
  EXPECT_TRUE(Child<QWidget>(form, "NoticeFrame")->isVisible());
  EXPECT_FALSE(Child<QWidget>(form, "AxesFrame")->isVisible());
  Grab(form, "chartcontrol_options_pie_axis.png");
  form.SelectPage(6);
  EXPECT_TRUE(Child<QWidget>(form, "PieColPic")->isVisible());
  // A pie has one series to name, so the first name field stays and the second is hidden.
  EXPECT_FALSE(Child<QWidget>(form, "SerNamText(1)")->isVisible());
  EXPECT_TRUE(Child<QWidget>(form, "SerNamText(0)")->isVisible());
  Grab(form, "chartcontrol_options_pie_series.png");
  // Second row, third column: sector 6. The colour dialog is cancelled: same colour back.
  ui::DialogDriver::onNextDialog([](QDialog& d) { d.reject(); });
  QWidget* palette = Child<QWidget>(form, "PieColPic");
  const QString before = form.OptGetPar("pie_sector_col6");
  PicParSet(s, "pie_sector_col6", "");
  // In a grid of four by four cells, 5/8 of the width is the middle of the third column and 3/8 of
  // the height the middle of the second row: 1 * 4 + 2 = 6.
  QTest::mouseClick(palette, Qt::LeftButton, {}, QPoint(palette->width() * 5 / 8, palette->height() * 3 / 8));
  EXPECT_EQ(form.OptGetPar("pie_sector_col6"), before);
  EXPECT_TRUE(ui::DialogDriver::takeFailures().isEmpty());
}

TEST_F(ChartDialogs, APieLegendNamesItsSectors) {
  OptForm form;
  form.SetPicParSS(DefaultChartProperties());
  form.show();
  form.SelectPage(0);
  Child<QRadioButton>(form, "TypeOpt(3)")->click();
  EXPECT_EQ(form.OptGetPar("type"), "pie");
  // The legend text follows the type while it still holds a default: DataName for a pie, SerName
  // for bars.
  EXPECT_EQ(form.OptGetPar("leg_custom"), "DataName");
  Grab(form, "chartcontrol_options_pie_defaults.png");
  Child<QRadioButton>(form, "TypeOpt(1)")->click();
  EXPECT_EQ(form.OptGetPar("leg_custom"), "SerName");
  // A legend text the user chose stays whatever the type.
  form.SelectPage(5);
  Child<QComboBox>(form, "LegCustomCombo")->setEditText("ValY");
  form.SelectPage(0);
  Child<QRadioButton>(form, "TypeOpt(3)")->click();
  EXPECT_EQ(form.OptGetPar("leg_custom"), "ValY");
  form.SelectPage(5);
  EXPECT_EQ(Child<QComboBox>(form, "LegCustomCombo")->currentText(), "ValY");
}

TEST_F(ChartDialogs, LegendCellsSymbolsAndBackColour) {
  OptForm form;
  form.SetPicParSS(DefaultChartProperties());
  form.show();
  form.SelectPage(5);
  QTest::mouseClick(Child<QWidget>(form, "LegPosPic(6)"), Qt::LeftButton);
  EXPECT_EQ(form.OptGetPar("leg_pos"), "6");
  Child<QComboBox>(form, "LegSymbCombo")->setCurrentIndex(2);
  EXPECT_EQ(form.OptGetPar("leg_symbol"), "2");
  QTest::mouseClick(Child<QCheckBox>(form, "LegBackCheck"), Qt::LeftButton);
  // Switching the background off also writes leg_border as 0 and disables LegCheck(1), so one
  // click changes two keys.
  EXPECT_EQ(form.OptGetPar("leg_back"), "0");
  EXPECT_EQ(form.OptGetPar("leg_border"), "0");
  EXPECT_FALSE(Child<QCheckBox>(form, "LegCheck(1)")->isEnabled());
  Grab(form, "chartcontrol_options_legend.png");
}

TEST_F(ChartDialogs, PreviewClicksCycle) {
  OptForm form;
  form.SetPicParSS(DefaultChartProperties());
  QWidget* preview = Child<QWidget>(form, "PreviewPic");
  std::vector<int> series, cats;
  for (int i = 0; i < 4; ++i) {
    QTest::mouseClick(preview, Qt::LeftButton);
    series.push_back(form.sampleSeries());
  }
  for (int i = 0; i < 5; ++i) {
    QTest::mouseClick(preview, Qt::RightButton);
    cats.push_back(form.sampleCategories());
  }
  // Left clicks step the series count from 2 to 4 and wrap to 1. Right clicks step the categories
  // separately, and five of them reach 5 without wrapping.
  EXPECT_EQ(series, (std::vector<int>{2, 3, 4, 1}));
  EXPECT_EQ(cats, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(ChartDialogs, TestCodeShowsHiddenButtonsAndSaveWritesTheCopy) {
  QTemporaryDir dir;
  // A static setting shared by the forms, pointed at a temporary folder that is deleted when "dir"
  // goes out of scope.
  OptForm::SaveFolder() = dir.path();
  OptForm form;
  form.SetPicParSS(DefaultChartProperties());
  form.show();
  QLineEdit* text = Child<QLineEdit>(form, "DataLimitText");
  text->clear();
  QTest::keyClicks(text, "zorpmix");
  EXPECT_TRUE(Child<QPushButton>(form, "SaveButt")->isVisible());
  // The buttons, once revealed, must stay visible after the text is gone.
  text->clear();
  EXPECT_TRUE(Child<QPushButton>(form, "MemoryButt")->isVisible());
  ScriptedAnswers answers;
  // Queued before the click, because SaveButt asks for a name while the click is being handled.
  // The name gets ".txt" added.
  answers.Add(Answer::Text("chart777"));
  QTest::mouseClick(Child<QPushButton>(form, "SaveButt"), Qt::LeftButton);
  QFile file(dir.filePath("chart777.txt"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(file.readAll()), form.GetPicParSS() + "\n");
}

TEST_F(ChartDialogs, TheButtonRowStaysBelowThePagesAtEverySize) {
  OptForm form;
  form.SetPicParSS(DefaultChartProperties());
  form.show();
  // Too small, middling and large. Qt's resize raises a size below the minimum to that minimum, so
  // the checks use the size the form took, and the messages give the size asked for.
  for (const QSize asked : {QSize(200, 120), QSize(637, 368), QSize(1400, 900)}) {
    form.resize(asked);
    QCoreApplication::processEvents();
    EXPECT_GE(form.width(), form.minimumWidth());
    EXPECT_GE(form.height(), form.minimumHeight());
    const QRect page = Child<QGroupBox>(form, "GeneralFrame")->geometry();
    for (const char* name : {"OkButt", "CancelButt"}) {
      const QRect button = Child<QPushButton>(form, name)->geometry();
      // QRect::bottom() is the last row inside the rectangle, so strictly greater means no shared
      // row.
      EXPECT_GT(button.top(), page.bottom()) << name << " at " << asked.width() << "x" << asked.height();
      EXPECT_TRUE(form.rect().contains(button)) << name;
    }
    if (asked.width() > 1000) Grab(form, "OptForm_large.png");
  }
}

TEST_F(ChartDialogs, EveryPageLooksRight) {
  OptForm form;
  QString s = DefaultChartProperties();
  PicParSet(s, "ser0_text", "Sales");
  PicParSet(s, "ser0_col", "255");
  PicParSet(s, "text_limit", "10");
  form.SetPicParSS(s);
  form.show();
  const char* names[] = {"general", "3d", "labels", "axisx", "axisy", "legend", "series", "fonts"};
  for (int i = 0; i < 8; ++i) {
    form.SelectPage(i);
    Grab(form, QString("chartcontrol_options_%1.png").arg(names[i]));
  }
  // Visiting and drawing the pages must not write to the string.
  EXPECT_EQ(form.GetPicParSS(), s);
}

}  // namespace
}  // namespace qen::plotvane

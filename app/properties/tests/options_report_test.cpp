// The report style pages of the options dialog on a print layout template: every key comes
// back as it was when the pages are confirmed untouched (in centimetres and in inches), and
// each page's changes reach the property string the caller gets.
#include <QTest>

#include "app/commands/commands_hosts.h"
#include "app/commands/input_form.h"
#include "app/core/language_texts.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/engine/engine.h"
#include "app/layout/print_job.h"
#include "app/properties/options_controls.h"
#include "app/properties/options_form.h"
#include "app/properties/tests/options_test_support.h"
#include "app/properties/tests/properties_fixture.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/tab_strip.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;

// The pairs go through ParSet in list order, so a test can compare whole strings without spelling
// out the separators itself.
std::string StyleProps(std::initializer_list<std::pair<const char*, std::string>> pairs) {
  std::string text;
  for (const auto& [name, value] : pairs) ParSet(text, name, value);
  return text;
}

// Fixture with one form to point styles at: a label with id 10 and two value fields, Name with id
// 11 and Room with id 12. The measuring unit and the host hooks are shared program state, so what
// a test changes there has to be put back afterwards.
class OptionsReportTest : public PropertiesTest {
 protected:
  // The base SetUp runs first, because the form's id is not assigned here but read from slot 1 of
  // the table.
  void SetUp() override {
    PropertiesTest::SetUp();
    savedInches_ = Settings().MeasureInInches;
    UserForm& form = Eng().FormTable[1];
    form.name = "Guests";
    // The elements must exist before they are filled by index below. Element ids differ from
    // positions on purpose: the label does not count as a value field, so Name is entry 0 and Room
    // entry 1 of the grouping list, while the property string holds 11 or 12.
    form.elements.resize(3);
    form.elementCount = 3;
    form.elements[0].id = 10, form.elements[0].kind = kElLabel, form.elements[0].name = "Title";
    form.elements[1].id = 11, form.elements[1].kind = kElText, form.elements[1].name = "Name";
    form.elements[2].id = 12, form.elements[2].kind = kElCombo, form.elements[2].name = "Room";
    formId_ = std::to_string(form.id);
  }
  // The hooks are cleared because a test may set a lambda that captures the fixture, which must
  // not be called once the fixture is gone. The base class is torn down last, in reverse order of
  // SetUp.
  void TearDown() override {
    Settings().MeasureInInches = savedInches_;
    LHosts().printerDialogToProps = nullptr;
    CHosts().sortDialog = nullptr;
    PropertiesTest::TearDown();
  }

  int16_t savedInches_ = 0;
  // Kept as text since it is used both as the formid value and as the start of a sort value.
  std::string formId_;
};

TEST_F(OptionsReportTest, ConfirmingUnchangedKeepsNameAndEveryKey) {
  // The margins do not survive a trip through the boxes in centimetres: at 567 twips to the
  // centimetre, 1234 twips show as about 2.176, which gives 1233.8 back. An untouched margin must
  // therefore keep its stored number. The last key is not one of the dialog's own and must come
  // through as well.
  const std::string full = StyleProps({{"formid", formId_},
                                  {"width", "9638"},
                                  {"use_by_default", "1"},
                                  {"is_system", "0"},
                                  {"group_by", "12"},
                                  {"sort_on", "1"},
                                  {"sort", formId_ + ";11;0"},
                                  {"title_as_front", "1"},
                                  {"one_rec_per_page", "0"},
                                  {"col_n", "2"},
                                  {"col_order", "1"},
                                  {"margin0", "1000"},
                                  {"margin1", "567"},
                                  {"margin2", "1234"},
                                  {"margin3", "1"},
                                  {"prn_name", "Office"},
                                  {"prn_orient", "2"},
                                  {"prn_size", "9"},
                                  {"other", "kept"}});
  const std::string cases[] = {
      full,
      // Only the form: nothing is added.
      StyleProps({{"formid", formId_}}),
      // Values outside their choices and a grouping field the form does not have stay stored.
      StyleProps({{"formid", formId_}, {"col_n", "7"}, {"col_order", "3"}, {"group_by", "99"}, {"sort_on", "2"}}),
      // One record per page with a column choice; a style of no form.
      StyleProps({{"formid", formId_}, {"one_rec_per_page", "1"}, {"col_n", "3"}}),
      StyleProps({{"formid", "777"}, {"group_by", "5"}, {"margin0", "3"}}),
  };
  for (int16_t inches : {0, 1}) {
    Settings().MeasureInInches = inches;
    for (const std::string& props : cases) {
      std::string name = "Guest list", edited = props;
      // The answer is queued before the dialog is run, because the call is modal and returns only
      // after the queued answer has pressed its button.
      answers_.Add(PressOptionsButton("OkButt"));
      EXPECT_TRUE(RunReportStyleDialog(name, edited));
      // Whole strings are compared, so an added, dropped or reordered key fails just as a changed
      // value does.
      EXPECT_EQ(edited, props) << inches;
      EXPECT_EQ(name, "Guest list");
    }
  }
}

// Three runs of the dialog share one name and one property string, so each run opens with what the
// run before it stored.
TEST_F(OptionsReportTest, GeneralPageNameFlagsGroupingAndSorting) {
  std::string name = "Guest list";
  std::string props = StyleProps({{"formid", formId_}, {"sort", formId_ + ";11;0"}});
  // Takes the place of the sort dialog: it checks the order and form id it is handed, then returns
  // a new order with true, which means accepted.
  CHosts().sortDialog = [this](const std::string& text, int32_t formId, std::string& result) {
    EXPECT_EQ(text, formId_ + ";11;0");
    EXPECT_EQ(std::to_string(formId), formId_);
    result = formId_ + ";12z";
    return true;
  };
  answers_.Add(PressOptionsButton("OkButt", [this](OptionsForm& form) {
    OptionsControls& c = form.controls();
    EXPECT_EQ(form.TabKeys(), QStringList({"rs_gen", "rs_lay", "rs_prn"}));
    EXPECT_FALSE(c.ApplyButt->isEnabled());
    EXPECT_EQ(form.windowTitle(), FillPlaceholder(txtGet(1550, 1), "Guest list"));
    EXPECT_TRUE(c.RSDefCheck->text().contains("Guests"));
    // The value fields of the form, the first shown for a style without grouping.
    ASSERT_EQ(c.prnGroupCombo->ListCount(), 2);
    // Title is a label and is left out, so the list starts with Name.
    EXPECT_EQ(c.prnGroupCombo->List(0), "Name");
    EXPECT_FALSE(c.prnGroupCombo->isEnabled());
    EXPECT_FALSE(c.RSSortButt->isEnabled());
    c.RSText->setText("Guests by room");
    c.RSDefCheck->setValue(1);
    c.RSSysCheck->setValue(1);
    c.RSGroupCheck->setValue(1);
    EXPECT_TRUE(c.prnGroupCombo->isEnabled());
    // Entry 1 is Room, whose element id 12 is what group_by must hold afterwards, not the list
    // position.
    c.prnGroupCombo->setListIndex(1);
    c.RSSortCheck->setValue(1);
    // A failed ASSERT leaves only this lambda; PressOptionsButton still presses the button
    // afterwards, so the dialog closes and the test goes on.
    ASSERT_TRUE(c.RSSortButt->isEnabled());
    EXPECT_EQ(c.RSSortButt->Caption(), "Name");
    // Setting the value acts as a click and runs the sort hook before returning, so the new
    // caption can be checked at once.
    c.RSSortButt->setValue(true);
    EXPECT_EQ(c.RSSortButt->Caption(), "Room desc");
    ui::test::saveGallery(form, "OptionsForm", "report");
  }));
  ASSERT_TRUE(RunReportStyleDialog(name, props));
  EXPECT_EQ(name, "Guests by room");
  EXPECT_EQ(ParGet(props, "use_by_default"), "1");
  EXPECT_EQ(ParGet(props, "is_system"), "1");
  EXPECT_EQ(ParGet(props, "group_by"), "12");
  EXPECT_EQ(ParGet(props, "sort_on"), "1");
  EXPECT_EQ(ParGet(props, "sort"), formId_ + ";12z");

  // Switching grouping and sorting off; a cancelled sort dialog keeps the sort order.
  CHosts().sortDialog = [](const std::string&, int32_t, std::string&) { return false; };
  answers_.Add(PressOptionsButton("OkButt", [](OptionsForm& form) {
    OptionsControls& c = form.controls();
    EXPECT_EQ(c.prnGroupCombo->ListIndex(), 1);
    // The click has to come before sorting is switched off, since the button is disabled after
    // that.
    c.RSSortButt->setValue(true);
    c.RSGroupCheck->setValue(0);
    c.RSSortCheck->setValue(0);
    EXPECT_FALSE(c.RSSortButt->isEnabled());
  }));
  ASSERT_TRUE(RunReportStyleDialog(name, props));
  // Switching off writes 0 instead of removing the key, and the sort order stays stored beside
  // sort_on 0.
  EXPECT_EQ(ParGet(props, "group_by"), "0");
  EXPECT_EQ(ParGet(props, "sort_on"), "0");
  EXPECT_EQ(ParGet(props, "sort"), formId_ + ";12z");

  // Cancel hands nothing back.
  const std::string before = props;
  answers_.Add(PressOptionsButton("CancelButt", [](OptionsForm& form) {
    form.controls().RSText->setText("Other");
    form.controls().RSSysCheck->setValue(0);
  }));
  EXPECT_FALSE(RunReportStyleDialog(name, props));
  EXPECT_EQ(name, "Guests by room");
  EXPECT_EQ(props, before);
}

TEST_F(OptionsReportTest, LayoutPageColumnsAndOneRecordPerPage) {
  std::string name = "List";
  std::string props = StyleProps({{"formid", formId_}, {"col_n", "2"}, {"col_order", "1"}});
  answers_.Add(PressOptionsButton("OkButt", [](OptionsForm& form) {
    OptionsControls& c = form.controls();
    form.controls().MainTab->setSelectedIndex(1);
    EXPECT_TRUE(c.RSFrame3->isVisibleTo(&form));
    // col_n holds the list position, not a number of columns: position 0 is the single column.
    EXPECT_EQ(c.RSColCombo->ListIndex(), 2);
    EXPECT_TRUE(c.ColOpt[1]->Value());
    // One record per page: the columns are off and keep their choice.
    c.OneRecPageCheck->setValue(1);
    EXPECT_FALSE(c.RSColCombo->isEnabled());
    EXPECT_FALSE(c.ColOpt[0]->isEnabled());
    EXPECT_EQ(c.RSColCombo->ListIndex(), 2);
    c.TitleCheck->setValue(1);
    ui::test::saveGallery(form, "OptionsForm", "report_layout");
  }));
  ASSERT_TRUE(RunReportStyleDialog(name, props));
  EXPECT_EQ(ParGet(props, "one_rec_per_page"), "1");
  EXPECT_EQ(ParGet(props, "col_n"), "2");
  EXPECT_EQ(ParGet(props, "title_as_front"), "1");

  // Clearing it again starts from one column; the order is the user's choice.
  answers_.Add(PressOptionsButton("OkButt", [](OptionsForm& form) {
    OptionsControls& c = form.controls();
    // The style now has one_rec_per_page 1, so the column choice is already disabled when the page
    // opens.
    EXPECT_FALSE(c.RSColCombo->isEnabled());
    c.OneRecPageCheck->setValue(0);
    EXPECT_TRUE(c.RSColCombo->isEnabled());
    EXPECT_EQ(c.RSColCombo->ListIndex(), 0);
    c.ColOpt[0]->setValue(true);
  }));
  ASSERT_TRUE(RunReportStyleDialog(name, props));
  EXPECT_EQ(ParGet(props, "one_rec_per_page"), "0");
  EXPECT_EQ(ParGet(props, "col_n"), "0");
  EXPECT_EQ(ParGet(props, "col_order"), "0");
}

TEST_F(OptionsReportTest, MarginsInTheUnitAndThePrinter) {
  struct Case {
    int16_t inches;
    QString shown;  // margin0 of 1440 twips
    QString typed;
    QString kept;   // what the box holds after typing
    std::string stored;
  };
  // Worked through: 1440 twips are 1 inch, and 1440 / 567 = 2.5397 shows as 2.539 cm. Typing 2.54
  // gives 2.54 * 567 = 1440.18, stored as 1440; 250 is held to 100, and 100 * 567 = 56700.
  const Case cases[] = {
      {1, "1", "0.5", "0.5", "720"},
      {0, "2.539", "2.54", "2.54", "1440"},
      {0, "2.539", "250", "100", "56700"},  // held to 0..100 of the unit
      {1, "1", "-2", "0", "0"},  // no negative margin
  };
  for (const Case& k : cases) {
    Settings().MeasureInInches = k.inches;
    std::string name = "List";
    std::string props = StyleProps({{"formid", formId_}, {"margin0", "1440"}, {"margin2", "1000"}});
    answers_.Add(PressOptionsButton("OkButt", [&k](OptionsForm& form) {
      OptionsControls& c = form.controls();
      EXPECT_EQ(c.marText[0]->text(), k.shown);
      // The same 0 or 1 that sets the unit also picks the text of the unit in the label.
      EXPECT_TRUE(c.marLab[0]->Caption().endsWith("(" + txtGet(1661, k.inches) + ")"));
      c.marText[0]->setText(k.typed);
      // The box corrects its text as soon as it is set, without waiting for OK.
      EXPECT_EQ(c.marText[0]->text(), k.kept) << k.typed.toStdString();
    }));
    ASSERT_TRUE(RunReportStyleDialog(name, props));
    EXPECT_EQ(ParGet(props, "margin0"), k.stored) << k.typed.toStdString();
    // The margin not touched keeps its twips.
    EXPECT_EQ(ParGet(props, "margin2"), "1000");
  }

  // The printer dialog writes its keys into the style; the information shows them.
  Settings().MeasureInInches = 0;
  LHosts().printerDialogToProps = [](std::string& props) {
    ParSet(props, "prn_orient", "2");
    ParSet(props, "prn_size", "9");
  };
  std::string name = "List";
  std::string props = StyleProps({{"formid", formId_}});
  answers_.Add(PressOptionsButton("OkButt", [](OptionsForm& form) {
    OptionsControls& c = form.controls();
    form.controls().MainTab->setSelectedIndex(2);
    // Runs the hook above on the style being edited, after which the information text is read
    // again.
    c.PrinterButt->setValue(true);
    const QStringList lines = c.prnInfoText->Caption().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << c.prnInfoText->Caption().toStdString();
    EXPECT_TRUE(lines[0].startsWith(txtGet(1564, 0) + ": "));
    EXPECT_TRUE(lines[1].endsWith(" dpi"));
    // A4 across: 29.7 cm wide, 21 cm high.
    EXPECT_TRUE(lines[2].contains("29.")) << lines[2].toStdString();
    // Either value is accepted, because converting the paper height can end just below 21 cm.
    EXPECT_TRUE(lines[3].contains("20.9") || lines[3].contains("21.0")) << lines[3].toStdString();
    ui::test::saveGallery(form, "OptionsForm", "report_printer");
  }));
  ASSERT_TRUE(RunReportStyleDialog(name, props));
  EXPECT_EQ(ParGet(props, "prn_orient"), "2");
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace {

// The report style and a one-line name prompt opened from another window of the program
// (the layout editor) stand over that window, not over the main window behind it.
TEST_F(OptionsReportTest, DialogsStandOverTheWindowThatOpenedThem) {
  QWidget main;
  main.setWindowTitle(QStringLiteral("main"));
  QWidget editor;
  editor.setWindowTitle(QStringLiteral("layout editor"));
  // The main window is offered as an owner too, so a dialog that fell back on it would fail the
  // checks below.
  CHosts().mainWindow = [&main]() -> QWidget* { return &main; };
  main.show();
  editor.show();
  editor.activateWindow();
  // Activation is up to the window system and takes time; the dialogs must not open before the
  // editor is the active window.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
  QWidget* reportOwner = nullptr;
  // The owner is noted while the dialog is open, as the dialog cannot be reached from here once
  // the call returns.
  answers_.Add(PressOptionsButton("OkButt", [&reportOwner](OptionsForm& form) { reportOwner = form.parentWidget(); }));
  std::string name = "Guest list", props = StyleProps({{"formid", formId_}});
  EXPECT_TRUE(RunReportStyleDialog(name, props));
  EXPECT_EQ(reportOwner, &editor);
  QWidget* promptOwner = nullptr;
  answers_.Add(Answer::Modal(QDialog::Rejected, [&promptOwner](QDialog& d) { promptOwner = d.parentWidget(); }));
  AskText("Name of the copy", "Guest list");
  EXPECT_EQ(promptOwner, &editor);
  // The hook refers to a local window and TearDown does not reset it, so it is cleared before that
  // window goes away.
  CHosts().mainWindow = nullptr;
}

}  // namespace
}  // namespace qen::test

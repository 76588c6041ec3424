// The value dialogs: dates, colours, fonts, library icons, table sheets, formulas.
#include <QFontDialog>
#include <QPushButton>

#include "app/commands/tests/commands_test_support.h"
#include "app/commands/value_dialogs.h"
#include "app/core/language_texts.h"
#include "app/core/property_string.h"
#include "app/engine/queries.h"
#include "controls/inputdialogs/color_form.h"
#include "controls/inputdialogs/date_form.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;

class ValueDialogsTest : public CommandsTest {};

// Has to be called before the dialog opens, since it registers what happens to the next one. The
// check runs before the click, while the dialog still shows its starting state, and a dialog still
// visible afterwards is hidden so that the test goes on. The button name is captured as a bare
// pointer, so pass a literal.
void NextDialogPress(const char* button, std::function<void(QDialog&)> check = {}) {
  ui::DialogDriver::onNextDialog([button, check](QDialog& d) {
    if (check) check(d);
    EXPECT_TRUE(ui::DialogDriver::clickButton(d, button));
    if (d.isVisible()) d.hide();
  });
}

TEST_F(ValueDialogsTest, Dates) {
  NextDialogPress("OkButt", [](QDialog& d) {
    // The dialog speaks the program's language, not its built-in captions.
    const auto& form = dynamic_cast<QEN_INPUT_NS::DateForm&>(d);
    EXPECT_EQ(form.windowTitle(), txtGet(112, 2));
    EXPECT_NE(form.windowTitle(), QStringLiteral("Select a date"));
    EXPECT_EQ(form.CancelButt->text(), txtGet(112, 1));
  });
  // February 2007 has no day 31, so the last day of that month comes back.
  EXPECT_EQ(AskDate("31", "2", "2007"), (DateParts{2007, 28, 2}));  // year, day, month
  EXPECT_FALSE(Dialogs().gInputCtlCancel);

  NextDialogPress("CancelButt", [](QDialog& d) {
    const auto& form = dynamic_cast<QEN_INPUT_NS::DateForm&>(d);
    EXPECT_EQ(form.YNow, QDate::currentDate().year());  // not a date: today
  });
  // On a cancel the caller's own text comes back, even when it was never a date.
  EXPECT_EQ(AskDateText("xyz"), "xyz");
  EXPECT_TRUE(Dialogs().gInputCtlCancel);
  NextDialogPress("OkButt");
  // The text is split into day 04, month 03 and year 2026 for the dialog and put together again
  // from its answer.
  EXPECT_EQ(AskDateText("2026-03-04"), "2026-03-04");
  EXPECT_FALSE(Dialogs().gInputCtlCancel);

  // A dialog that cannot run is a cancel of the start date, never a date of its own.
  Dialogs().gInputCtlCancel = false;
  // The day 70000 is limited to 32767, the largest int16_t, in the start date that is handed back.
  // The flag is cleared beforehand, so the true checked below comes from this call.
  EXPECT_EQ(AskDate("70000", "1", "2007"), (DateParts{2007, 32767, 1}));
  EXPECT_TRUE(Dialogs().gInputCtlCancel);
}

TEST_F(ValueDialogsTest, ColoursAndFonts) {
  NextDialogPress("CancelButt");
  EXPECT_EQ(PickColor(0x00336699), 0x00336699);
  EXPECT_TRUE(Dialogs().gInputCtlCancel);

  const FontSpec start{QStringLiteral("DejaVu Sans"), 10, true, false};
  // The result 2 is not QDialog::Accepted, so it counts as a cancel.
  script_.Add(Answer::Modal(2));
  EXPECT_EQ(PickFont(start), start);
  EXPECT_EQ(Dialogs().gFontDialogCancel, "1");
  script_.Add(Answer::Modal(1, [](QDialog& d) {
    auto& dialog = static_cast<QFontDialog&>(d);
    EXPECT_EQ(dialog.currentFont().pointSize(), 10);
    QFont f = dialog.currentFont();
    // FontSpec keeps whole points, so 12.4 is expected back as 12.
    f.setPointSizeF(12.4);
    dialog.setCurrentFont(f);
  }));
  const FontSpec picked = PickFont(start);
  EXPECT_EQ(picked.size, 12);
  // Where the font is not installed, Qt resolves the name to another family, so the expected name
  // is resolved the same way.
  EXPECT_EQ(picked.name, QFontInfo(QFont(start.name)).family());
  EXPECT_EQ(Dialogs().gFontDialogCancel, "");
}

TEST_F(ValueDialogsTest, LibrariesSheetsAndFormulas) {
  // The head is stored even when the picker changes nothing.
  Engine& e = Eng();
  // The marker is set in memory only. Finding it in the raw head below proves that PickIcon saved
  // the head, though no picker is set.
  ParSet(e.HeadData.props, "marker", "picked");
  EXPECT_EQ(PickIcon("bed", 0), "bed");
  EXPECT_TRUE(Contains(ReadRaw(kHeadElementId), "picked"));
  CHosts().iconPicker = [](const std::string&, int16_t, bool pictures) { return std::string(pictures ? "pic" : "ico"); };
  EXPECT_EQ(PickPicture("x"), "pic");

  // A user without full rights gets no sheet dialog.
  e.Groups.clear();
  e.Groups.push_back(DbGroup{"", 20, 2, "Clerks", ""});
  e.Users.clear();
  e.Users.push_back(DbUser{1, "", 20, 30, "clerk", "", "", false});
  e.groupCount = e.userCount = 1;
  e.CurrentUserIndex = 0;
  int shown = 0;
  CHosts().tableSheetDialog = [&shown](std::string& s, const std::string&, const std::string&, const std::string&) {
    ++shown;
    s = "edited";
    return true;
  };
  // Answers the message of the rights check, which runs before the sheet dialog is tried.
  script_.Add(Answer::Press(1));
  EXPECT_EQ(ShowTableSheetDialog("sheet", "", "", ""), "sheet");
  EXPECT_TRUE(Dialogs().gSheetDialogCancel);
  EXPECT_EQ(shown, 0);
  // With no current user the rights check passes, and the dialog opens.
  e.CurrentUserIndex = -1;
  EXPECT_EQ(ShowTableSheetDialog("sheet", "", "", ""), "edited");
  EXPECT_FALSE(Dialogs().gSheetDialogCancel);

  // No editor is set, which counts as a cancel: the text comes back and the mark is "1".
  EXPECT_EQ(EditTextFormula("[Name]", 0, "", ""), "[Name]");
  EXPECT_EQ(Dialogs().gInputCancel, "1");
  EXPECT_EQ(EditFormulaText("1+2"), "1+2");
  for (const auto& [typed, source] : std::vector<std::pair<std::string, std::string>>{
           {"3,75", "3.75"}, {"3.75 EUR", "3.75"}, {"12", "12"}, {"", "0"}}) {
    const std::string formula = EditValueFormula(typed);
    EXPECT_TRUE(neIsFormulaValue(formula)) << typed;
    EXPECT_EQ(neGetFormulaSource(formula), source) << typed;
    // A value that is already a formula passes through unchanged and is not wrapped a second time.
    EXPECT_EQ(EditValueFormula(formula), formula);
  }
}

}  // namespace
}  // namespace qen::test

// The page of a user function's result and parameters: what OK hands back and what the
// close box keeps.
#include <gtest/gtest.h>

#include <QDialog>
#include <QTest>

#include "app/commands/user_functions.h"
#include "app/scripteditor/user_function_page.h"
#include "app/scripteditor/tests/scripteditor_fixture.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;

class UserFunctionPageTest : public ScriptEditorTest {};

// Makes the same edits twice and ends once with OK and once with the close box, so the only
// difference between the rounds is how the page was left.
TEST_F(UserFunctionPageTest, OkHandsTheEditedPageBackAndTheCloseBoxNothing) {
  UserFunctionPage start;
  start.name = "nights";
  start.retval = 1;
  start.retdesc = "the number of nights";
  start.rows[0] = {"arrival", "the day of arrival"};
  for (const bool ok : {true, false}) {
    // Each round edits a fresh copy, so what OK wrote in the first round cannot show up in the
    // second.
    UserFunctionPage page = start;
    platform::dialogs::ScriptedAnswers answers;
    answers.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
      auto& form = dynamic_cast<UserFunctionPageForm&>(d);
      EXPECT_EQ(form.ParName[0]->Text(), QStringLiteral("arrival"));
      EXPECT_EQ(form.RetCheck->Value(), 1);
      form.ParName[1]->setText(QStringLiteral("departure"));
      form.ParDesc[1]->setText(QStringLiteral("the day of departure"));
      // The return value is switched off in both rounds. After the close box it must still be 1,
      // which proves that the edit was dropped and not merely never made.
      form.RetCheck->setValue(0);
      if (ok) {
        ui::test::saveGallery(form, QStringLiteral("UserFunctionPageForm"));
        QTest::mouseClick(form.OkButt, Qt::LeftButton);
      } else {
        form.close();
      }
    }));
    EXPECT_EQ(RunUserFunctionPage(page), ok);
    EXPECT_EQ(answers.Unanswered(), 0);
    if (ok) {
      EXPECT_EQ(page.rows[1].name, "departure");
      EXPECT_EQ(page.rows[1].description, "the day of departure");
      EXPECT_EQ(page.retval, 0);
      // The row that was not edited has to come back too, beside the new one.
      EXPECT_EQ(page.rows[0].name, "arrival");
    } else {
      EXPECT_EQ(page.rows[1].name, "");
      EXPECT_EQ(page.retval, 1);
    }
  }
}

}  // namespace
}  // namespace qen::test

// The login dialog: what it lists and how it ends, alone and as the engine's login.
#include <QTest>

#include "app/core/property_string.h"
#include "app/engine/password_hash.h"
#include "app/properties/login_dialog.h"
#include "app/properties/tests/properties_fixture.h"
#include "platform/ui/form_controls.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;

class LoginDialogTest : public PropertiesTest {
 protected:
  // A scripted showing of the login dialog that types the name and password and then
  // presses Enter in the password box (or clicks OK).
  static Answer TypeLogin(const QString& name, const QString& password, bool enter = true) {
    return Answer::Modal(QDialog::Rejected, [=](QDialog& dialog) {
      auto& form = dynamic_cast<LoginForm&>(dialog);
      form.UserCombo->setEditText(name);
      form.PassText->setText(password);
      if (enter)
        QTest::keyClick(form.PassText, Qt::Key_Return);
      else
        form.OkButt->click();
    });
  }
};

TEST_F(LoginDialogTest, ListsActiveUsersUnlessHiddenAndShowsTheGreeting) {
  Engine& e = Eng();
  e.Users[2].active = 0;
  ParSet(e.HeadData.props, "login_greeting", "Hello there");
  LoginForm form;
  form.Trigger();
  EXPECT_EQ(form.lLab[2]->Caption(), "Hello there");
  ASSERT_EQ(form.UserCombo->ListCount(), 2);
  EXPECT_EQ(form.UserCombo->List(0).toStdString(), e.Users[0].name);
  EXPECT_EQ(form.UserCombo->List(1).toStdString(), e.Users[1].name);
  EXPECT_EQ(form.PassText->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(form.Cancelled()) << "a showing ended any other way than OK is a cancel";
  ui::test::saveGallery(form, "LoginForm");

  ParSet(e.HeadData.props, "login_hide_list", "1");
  ParSet(e.HeadData.props, "login_greeting", "");
  form.Trigger();
  EXPECT_EQ(form.UserCombo->ListCount(), 0);
  EXPECT_TRUE(form.lLab[2]->Caption().isEmpty());
}

TEST_F(LoginDialogTest, ConfirmedTextsAreTrimmedAndACancelKeepsTheProposal) {
  answers_.Add(TypeLogin("  Someone ", " secret  ", false));
  std::string name = "proposed", password = "old";
  EXPECT_TRUE(RunLoginDialog(name, password));
  EXPECT_EQ(name, "Someone");
  EXPECT_EQ(password, "secret");

  // The close box and a scripted answer without a button both count as a cancel; the
  // proposed texts are in the boxes while it shows.
  answers_.Add(Answer::Modal(QDialog::Rejected, [](QDialog& dialog) {
    auto& form = dynamic_cast<LoginForm&>(dialog);
    EXPECT_EQ(form.UserCombo->currentText(), "Someone");
    EXPECT_EQ(form.PassText->text(), "secret");
    dialog.close();
  }));
  EXPECT_FALSE(RunLoginDialog(name, password));
  EXPECT_EQ(name, "Someone");
}

TEST_F(LoginDialogTest, EachUserLogsInThroughTheDialog) {
  Engine& e = Eng();
  // Three users of the default tables, with passwords; the third one's group gets no access.
  for (int i = 0; i < 3; ++i) e.Users[static_cast<size_t>(i)].password = MakeUserPasswordHash("pw" + std::to_string(i));
  const int16_t noAccess = e.neGroupIndexById(e.Users[2].groupId);
  ASSERT_GE(noAccess, 0);
  ASSERT_TRUE(e.neSaveHead());
  const std::string names[3] = {e.Users[0].name, e.Users[1].name, e.Users[2].name};

  for (int i = 0; i < 2; ++i) {
    ReloadHead();
    // A wrong password first: the dialog comes back with what was typed.
    answers_.Add(TypeLogin(QString::fromStdString(names[i]), "nope"));
    answers_.Add(Answer::Press(platform::dialogs::kOk));
    answers_.Add(Answer::Modal(QDialog::Rejected, [&, i](QDialog& dialog) {
      auto& form = dynamic_cast<LoginForm&>(dialog);
      EXPECT_EQ(form.PassText->text(), "nope");
      form.UserCombo->setEditText(QString::fromStdString(" " + names[i]).toUpper());
      form.PassText->setText(QString::fromStdString("PW" + std::to_string(i)));
      form.OkButt->click();
    }));
    ASSERT_TRUE(e.neLogin()) << names[i];
    EXPECT_EQ(e.CurrentUserIndex, i);
    EXPECT_TRUE(e.Users[static_cast<size_t>(i)].loggedIn);
    EXPECT_EQ(BoxTexts().back().toStdString(), EngineText(2479));
  }

  ReloadHead();
  e.Groups[static_cast<size_t>(e.neGroupIndexById(e.Users[2].groupId))].accessLevel = 0;
  answers_.Add(TypeLogin(QString::fromStdString(names[2]), "pw2"));
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  EXPECT_FALSE(e.neLogin());
  EXPECT_EQ(BoxTexts().back().toStdString(), EngineText(2473));

  // Cancelling the dialog ends the login.
  ReloadHead();
  answers_.Add(Answer::Modal(QDialog::Rejected));
  EXPECT_FALSE(e.neLogin());
}

}  // namespace
}  // namespace qen::test

// The login dialog: what it lists and how it ends, alone and as the engine's login.
#include <QTest>

#include "app/core/property_string.h"
#include "app/engine/login_guard.h"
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

// Wrong passwords typed into the login dialog slow further tries of that name: the first
// three cost nothing, then each further try waits before its password is looked at, 0.5 s,
// twice as long each time, never more than 4 s; so the right password still gets in. The
// name counts in any letter case; another name is not slowed; a right login clears the
// count. The waits are taken from the pacing's own clock and waiter, not from the time the
// test took.
TEST_F(LoginDialogTest, WrongPasswordsSlowFurtherTriesOfTheNameButNeverKeepItsUserOut) {
  Engine& e = Eng();
  for (int i = 0; i < 2; ++i) e.Users[static_cast<size_t>(i)].password = MakeUserPasswordHash("pw" + std::to_string(i));
  ASSERT_TRUE(e.neSaveHead());
  const QString first = QString::fromStdString(e.Users[0].name), second = QString::fromStdString(e.Users[1].name);
  LocalLoginGuard() = LoginGuard{};
  LoginGuard::Clock::time_point clock{};
  std::vector<long> waits;
  int tries = 0;
  LocalLoginPacing() = LoginPacing{[&] { return clock; },
                                   [&](std::chrono::milliseconds d) {
                                     waits.push_back(static_cast<long>(d.count()));
                                     clock += d;
                                   }};
  // Each try: the dialog typed, the wait it earned, and the warning of a wrong password.
  auto wrongTry = [&](const QString& name) {
    ++tries;
    answers_.Add(TypeLogin(name, "wrong " + QString::number(tries)));
    answers_.Add(Answer::Press(platform::dialogs::kOk));
  };
  struct Case {
    const char* what;
    std::function<void()> script;
    std::vector<long> waits;
    int user;  // who is logged in after it; -1 for a cancel
  };
  const std::vector<Case> cases = {
      {"seven wrong tries of one name in changing case, then the right password",
       [&] {
         for (int k = 0; k < 7; ++k) wrongTry(k % 2 == 0 ? first : first.toUpper());
         answers_.Add(TypeLogin(first.toLower(), "PW0"));
       },
       {500, 1000, 2000, 4000, 4000},
       0},
      {"after a right login the name starts afresh; another name was never slowed",
       [&] {
         for (int k = 0; k < 3; ++k) wrongTry(first);
         answers_.Add(TypeLogin(second, "pw1"));
       },
       {},
       1},
      {"a name of no user is slowed alike",
       [&] {
         for (int k = 0; k < 5; ++k) wrongTry("Nobody here");
         answers_.Add(Answer::Modal(QDialog::Rejected));
       },
       {500, 1000},
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReloadHead();
    waits.clear();
    c.script();
    const bool in = e.neLogin();
    EXPECT_EQ(waits, c.waits);
    EXPECT_EQ(answers_.Remaining(), 0);
    EXPECT_EQ(in, c.user >= 0);
    if (in) {
      EXPECT_EQ(e.CurrentUserIndex, c.user);
    }
    clock += std::chrono::seconds(30);  // no wait left over from the case before
  }
  // The wait a name earned passes with time: after a while the first user's right password
  // is checked at once.
  ReloadHead();
  waits.clear();
  answers_.Add(TypeLogin(first, "pw0"));
  ASSERT_TRUE(e.neLogin());
  EXPECT_TRUE(waits.empty());
  LocalLoginPacing() = LoginPacing{};
}

}  // namespace
}  // namespace qen::test

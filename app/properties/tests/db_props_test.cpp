// The database properties dialog driven through its controls against a new database: the
// users and groups page, the login options, the backup settings and switches, and what
// OK and the close box write into the file.
#include <QTest>

#include "app/core/property_string.h"
#include "app/engine/password_hash.h"
#include "app/properties/db_props.h"
#include "app/properties/db_props_controls.h"
#include "app/properties/tests/properties_fixture.h"
#include "app/properties/users_editing.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/tab_strip.h"
#include "platform/ui/tree_view.h"
#include "store/include/vaultrin.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;
using platform::dialogs::kNo;
using platform::dialogs::kOk;
using platform::dialogs::kYes;

// Fixture for tests that drive a real dialog without a user. A box or prompt opens inside the call
// that causes it, so its answer has to be in answers_ before that call; answers queued in a row
// are used in that order.
class DBPropsTest : public PropertiesTest {
 protected:
  // Builds the new dialog before the assignment destroys the one held so far, so pointers to the
  // earlier dialog's controls must not be used after Open. The mode is set before Trigger because
  // the tabs depend on it.
  void Open(const QString& mode) {
    dialog_ = std::make_unique<DBProps>();
    dialog_->SetMode(mode);
    dialog_->Trigger();
  }
  DBPropsControls& c() { return dialog_->controls(); }
  // A masked prompt of the password change, answered with the text.
  static Answer Typed(const QString& text) {
    // The text is captured by value because the lambda runs later, when the prompt appears, and by
    // then the caller's temporary string is gone.
    return Answer::Modal(QDialog::Accepted, [text](QDialog& dialog) {
      ui::DialogDriver::setField(dialog, QStringLiteral("Text1"), text);
    });
  }

  std::unique_ptr<DBProps> dialog_;
};

// Opens each mode in turn and compares the tab keys in order. "7" stands for a mode the dialog
// does not know: it must give the tabs of "1", and Mode() must report "1" too, not the text passed
// in.
TEST_F(DBPropsTest, ModesChooseTabsAndAnUnknownModeIsTheUsersMode) {
  struct Case {
    QString mode;
    QStringList tabs;
    QString help;
  };
  const Case cases[] = {{"1", {"users", "login"}, "users.htm"},
                        {"2", {"stat", "security", "advanced"}, "dbprops.htm"},
                        {"7", {"users", "login"}, "users.htm"}};
  for (const Case& k : cases) {
    Open(k.mode);
    QStringList tabs;
    for (int i = 0; i < c().MainTab->count(); ++i) tabs << c().MainTab->TabKey(i);
    EXPECT_EQ(tabs, k.tabs) << k.mode.toStdString();
    EXPECT_FALSE(c().ApplyButt->isEnabled());
    EXPECT_EQ(dialog_->Mode(), k.mode == "7" ? "1" : k.mode);
    EXPECT_TRUE(c().MainTab->count() > 0 && dialog_->SelectedTabKey() == k.tabs.first());
  }
  // The first page of mode 1 shows the system group.
  Open("1");
  EXPECT_TRUE(c().gPic->isVisibleTo(c().UsersFrame));
  EXPECT_EQ(dialog_->ShownGroupIndex, 0);
  EXPECT_FALSE(c().gNameText->isEnabled());
  EXPECT_TRUE(c().gDescText->isEnabled());
  EXPECT_TRUE(c().gLab[2]->isVisibleTo(c().gPic));
  // The tree holds one node for each group and each user and no extra root node, so the two counts
  // add up exactly.
  EXPECT_EQ(c().ugList->NodeCount(), Eng().groupCount + Eng().userCount);
  ui::test::saveGallery(*dialog_, "DBProps", "users");
}

TEST_F(DBPropsTest, TheAdvancedTabAsksFirstAndItsSwitchesGoIntoTheHeadAtOnce) {
  Open("2");
  ui::test::saveGallery(*dialog_, "DBProps", "statistics");
  // The question comes up within setSelectedIndex itself. After No the dialog has to go back to
  // the first page, so the selected key and the visible frame are both checked.
  answers_.Add(Answer::Press(kNo));
  c().MainTab->setSelectedIndex(2);
  EXPECT_EQ(dialog_->SelectedTabKey(), "stat");
  EXPECT_TRUE(c().StatFrame->isVisibleTo(dialog_.get()));

  answers_.Add(Answer::Press(kYes));
  c().MainTab->setSelectedIndex(2);
  ASSERT_EQ(dialog_->SelectedTabKey(), "advanced");
  EXPECT_TRUE(c().AdvFrame->isVisibleTo(dialog_.get()));
  // A real mouse click near the left edge at half height; without a position QTest would click the
  // middle of the widget.
  QTest::mouseClick(c().NoMessagesCheck, Qt::LeftButton, {}, QPoint(5, c().NoMessagesCheck->height() / 2));
  EXPECT_EQ(ParGet(Eng().HeadData.props, "nomessages"), "1");
  c().NoAutoUpdateCheck->setValue(1);
  EXPECT_EQ(ParGet(Eng().HeadData.props, "norealtimeupdate"), "1");
  ui::test::saveGallery(*dialog_, "DBProps", "advanced");

  c().MainTab->setSelectedIndex(1);
  c().BackCheck1->setValue(1);
  // Position 4 is the choice for no interval: it sets 0 in memory at once, before OK.
  c().BackCombo1->setListIndex(4);
  EXPECT_EQ(Eng().HeadData.backupOnOpen, 1);
  EXPECT_EQ(Eng().HeadData.backupInterval, 0);
  // Replaces the 0 just checked. Position 2 stands for 30, the value expected after the reload
  // below.
  c().BackCombo1->setListIndex(2);
  ui::test::saveGallery(*dialog_, "DBProps", "security");
  c().OkButt->click();
  EXPECT_TRUE(dialog_->Saved());

  // Reads the head back from the file, so the checks that follow prove what OK wrote and not what
  // was still in memory.
  ReloadHead();
  EXPECT_EQ(ParGet(Eng().HeadData.props, "nomessages"), "1");
  EXPECT_EQ(Eng().HeadData.backupOnOpen, 1);
  EXPECT_EQ(Eng().HeadData.backupInterval, 30);
  // A stored interval that the list does not offer leaves the list as it stands.
  Eng().HeadData.backupInterval = 15;
  Open("2");
  // -1 means that no entry is selected: 15 has no position in the list. A stored 0 does have one,
  // as the next case shows, and must not be taken for a missing value.
  EXPECT_EQ(c().BackCombo1->ListIndex(), -1);
  Eng().HeadData.backupInterval = 0;
  Open("2");
  EXPECT_EQ(c().BackCombo1->ListIndex(), 4);
}

TEST_F(DBPropsTest, LoginOptionsAreStoredAndThePreviewShowsTheGreetingTypedNow) {
  Open("1");
  c().MainTab->setSelectedIndex(1);
  EXPECT_TRUE(c().LoginFrame->isVisibleTo(dialog_.get()));
  c().lCheck[1]->setValue(1);
  c().lCheck[0]->setValue(1);
  c().lText->setText("Good morning");
  ui::test::saveGallery(*dialog_, "DBProps", "login");
  // The lambda runs while the preview is open and OK has not been pressed yet, so the greeting and
  // the empty user list it sees come from settings not yet written to the file.
  answers_.Add(Answer::Modal(QDialog::Rejected, [](QDialog& dialog) {
    EXPECT_EQ(dialog.findChild<ui::Label*>("lLab(2)")->Caption(), "Good morning");
    EXPECT_EQ(dialog.findChild<ui::ComboBox*>("UserCombo")->ListCount(), 0);
  }));
  c().lPreviewButt->click();
  c().OkButt->click();
  ReloadHead();
  EXPECT_EQ(ParGet(Eng().HeadData.props, "login_show_always"), "1");
  EXPECT_EQ(ParGet(Eng().HeadData.props, "login_hide_list"), "1");
  EXPECT_EQ(ParGet(Eng().HeadData.props, "login_greeting"), "Good morning");
}

TEST_F(DBPropsTest, NewGroupsAndUsersGetFreshIdsAndDefaultNames) {
  Engine& e = Eng();
  Open("1");
  // New entries are appended, so the old counts are also the indexes of the first new user and the
  // first new group.
  const int32_t users = e.userCount, groups = e.groupCount;
  // Through the New button's menu.
  ui::DialogDriver::onNextPopup([](QMenu& menu) { ui::DialogDriver::chooseEntry(menu, "grou"); });
  c().uButt[0]->click();
  ASSERT_EQ(e.groupCount, groups + 1);
  dialog_->NewEntry("grou");
  // Both references are taken after the second group has been added, so the growth of Groups
  // cannot invalidate them.
  const DbGroup& a = e.Groups[static_cast<size_t>(groups)];
  const DbGroup& b = e.Groups[static_cast<size_t>(groups + 1)];
  EXPECT_EQ(b.id, a.id + 1);
  EXPECT_EQ(a.name, "New Group " + std::to_string(a.id));
  EXPECT_EQ(a.accessLevel, 2);
  EXPECT_EQ(dialog_->ShownGroupIndex, groups + 1);

  // A new user joins the group shown.
  dialog_->NewEntry("user");
  const DbUser& u = e.Users[static_cast<size_t>(users)];
  EXPECT_EQ(u.groupId, b.id);
  EXPECT_EQ(u.name, "Noname" + std::to_string(u.id));
  EXPECT_EQ(u.active, 1);
  EXPECT_TRUE(c().uPic->isVisibleTo(c().UsersFrame));
  EXPECT_TRUE(c().ugList->Exists(QStringLiteral("user%1").arg(u.id)));

  // Without the counters the ids still never repeat.
  for (const char* key : {"fmuserlastid", "fmgrouplastid"}) ParSet(e.HeadData.props, key, "");
  // With both counters emptied, the next id can only come from the rows themselves. It has to be
  // above every id in use, or a new user or group would share one with an old entry.
  const int32_t userId = TakeNextUserId(e), groupId = TakeNextGroupId(e);
  for (size_t i = 0; i < UserRows(e); ++i) EXPECT_LT(e.Users[i].id, userId);
  for (size_t i = 0; i < GroupRows(e); ++i) EXPECT_LT(e.Groups[i].id, groupId);
}

TEST_F(DBPropsTest, NamesAreCorrectedAsTheyAreTyped) {
  Engine& e = Eng();
  Open("1");
  dialog_->SetU(1);
  const std::string other = e.Users[2].name;
  // Setting the text runs the change handler at once: the user's name and the tree node follow
  // without OK.
  c().uLogText->setText("Ann");
  EXPECT_EQ(e.Users[1].name, "Ann");
  EXPECT_EQ(c().ugList->Node(QStringLiteral("user%1").arg(e.Users[1].id))->text(0), "Ann");
  // Another user's name exactly (case counts): a numbered name, announced.
  answers_.Add(Answer::Press(kOk));
  c().uLogText->setText(QString::fromStdString(other));
  EXPECT_NE(e.Users[1].name, other);
  // rfind with position 0 only tests for a prefix: the corrected name must begin with the name
  // typed and have something added to it.
  EXPECT_EQ(e.Users[1].name.rfind(other, 0), 0u);
  EXPECT_EQ(answers_.Log().back().style, 48);
  // The same name in capitals counts as a different one, so it is taken unchanged and no answer is
  // queued for a box.
  c().uLogText->setText(QString::fromStdString(other).toUpper());
  EXPECT_EQ(e.Users[1].name, QString::fromStdString(other).toUpper().toStdString());
  // Characters a name may not hold.
  answers_.Add(Answer::Press(kOk));
  c().uLogText->setText("a;b");
  EXPECT_EQ(e.Users[1].name, "a_b");
  EXPECT_EQ(c().uLogText->text(), "a;b") << "the box keeps what was typed";
}

TEST_F(DBPropsTest, EditsOfUsersAndGroupsReachTheStoredHead) {
  Engine& e = Eng();
  Open("1");
  dialog_->NewEntry("grou");
  // The id is kept rather than the index, because after the reload the group is looked up again by
  // id.
  const int32_t groupId = e.Groups.back().id;
  c().gNameText->setText("Readers");
  c().gAccessCombo->setListIndex(1);
  c().gOwnerCheck->setValue(1);
  c().gDescText->setText("people who read");
  ui::test::saveGallery(*dialog_, "DBProps", "group");
  dialog_->SetU(1);
  // The combo lists the groups in the order of Groups, so the last position is the group just
  // created. The stored groupId below confirms it.
  c().uGroupCombo->setListIndex(static_cast<int>(e.groupCount) - 1);
  c().uActiveCheck->setValue(0);
  c().uDescText->setText("moved");
  // Fails only if a user with a password is shown with an empty password box; a user without one
  // passes either way.
  EXPECT_FALSE(c().uPassText->text().isEmpty() && !e.Users[1].password.empty());
  ui::test::saveGallery(*dialog_, "DBProps", "user");
  // The first user's group and active flag are fixed.
  dialog_->SetU(0);
  EXPECT_FALSE(c().uGroupCombo->isEnabled());
  EXPECT_FALSE(c().uActiveCheck->isEnabled());
  c().OkButt->click();

  ReloadHead();
  const int16_t g = e.neGroupIndexById(groupId);
  // Stops the test when the group is not found: a negative index cast to size_t would become a
  // huge one and read far outside Groups.
  ASSERT_GE(g, 0);
  EXPECT_EQ(e.Groups[static_cast<size_t>(g)].name, "Readers");
  EXPECT_EQ(e.Groups[static_cast<size_t>(g)].accessLevel, 1);
  EXPECT_EQ(ParGet(e.Groups[static_cast<size_t>(g)].props, "owner"), "1");
  EXPECT_EQ(e.Groups[static_cast<size_t>(g)].description, "people who read");
  EXPECT_EQ(e.Users[1].groupId, groupId);
  EXPECT_EQ(e.Users[1].active, 0);
  EXPECT_EQ(e.Users[1].description, "moved");
}

TEST_F(DBPropsTest, DeletionsAreRefusedWhereTheyMustBeAndTheSessionKeepsItsUser) {
  Engine& e = Eng();
  // Logged in as the third user.
  e.CurrentUserIndex = 2;
  e.CurrentGroupIndex = e.neGroupIndexById(e.Users[2].groupId);
  const int32_t currentId = e.Users[2].id;
  Open("1");

  answers_.Add(Answer::Press(kOk));
  dialog_->SetU(0);
  c().uButt[1]->click();  // the principal user
  answers_.Add(Answer::Press(kOk));
  dialog_->SetU(2);
  c().uButt[1]->click();  // the user logged in now
  EXPECT_EQ(e.userCount, 3);

  dialog_->SetU(1);
  const int32_t groupOfDeleted = e.Users[1].groupId;
  answers_.Add(Answer::Press(kNo));
  c().uButt[1]->click();
  EXPECT_EQ(e.userCount, 3);
  answers_.Add(Answer::Press(kYes));
  c().uButt[1]->click();
  ASSERT_EQ(e.userCount, 2);
  // The session follows its own user, whose index moved down.
  EXPECT_EQ(e.CurrentUserIndex, 1);
  EXPECT_EQ(e.Users[static_cast<size_t>(e.CurrentUserIndex)].id, currentId);
  EXPECT_EQ(e.Groups[static_cast<size_t>(e.CurrentGroupIndex)].id, e.Users[1].groupId);
  // The page shows the group the deleted user belonged to.
  EXPECT_TRUE(c().gPic->isVisibleTo(c().UsersFrame));
  EXPECT_EQ(e.Groups[static_cast<size_t>(dialog_->ShownGroupIndex)].id, groupOfDeleted);

  // Groups: the system group, a group with users, an empty one.
  answers_.Add(Answer::Press(kOk));
  dialog_->SetG(0);
  c().uButt[1]->click();
  const int16_t used = e.neGroupIndexById(e.Users[1].groupId);
  answers_.Add(Answer::Press(kOk));
  dialog_->SetG(used);
  c().uButt[1]->click();
  const int32_t groups = e.groupCount;
  dialog_->NewEntry("grou");
  answers_.Add(Answer::Press(kYes));
  // NewEntry has left the new group as the one shown, so the delete button acts on it without a
  // call of SetG.
  c().uButt[1]->click();
  EXPECT_EQ(e.groupCount, groups);
  EXPECT_EQ(dialog_->ShownGroupIndex, 0);
  const QStringList boxes = BoxTexts();
  // One box for each press of the delete button, in order: principal user, current user, the No,
  // the Yes, system group, group in use, empty group.
  ASSERT_EQ(boxes.size(), 7);
  EXPECT_TRUE(boxes[0].contains(QString::fromStdString(e.Users[0].name)));
  // The current user was at index 2 when this box appeared, but is at index 1 now that the user
  // before it has been deleted.
  EXPECT_EQ(boxes[1], txtGet(2454, 4).replace("[*]", QString::fromStdString(e.Users[1].name)));
  EXPECT_EQ(boxes[5], txtGet(2454, 3));
}

TEST_F(DBPropsTest, PasswordChangeAsksOldNewAndRepeatAndKeepsTheOldOneOnAnyFailure) {
  Engine& e = Eng();
  Open("1");
  dialog_->SetU(1);
  ASSERT_TRUE(e.Users[1].password.empty());
  // No password yet: no old one is asked; the repetition may differ in case only.
  answers_.Add(Typed("Secret")).Add(Typed("SECRET"));
  c().uButt2->click();
  // "Secret" was typed first, yet "secret" is accepted: the check of a password ignores case, as
  // the repetition does.
  EXPECT_TRUE(VerifyUserPassword(e.Users[1].password, "secret"));
  EXPECT_EQ(c().uPassText->echoMode(), QLineEdit::Password);
  // Searching for "ecret" catches the password with either a capital or a small first letter.
  EXPECT_EQ(c().uPassText->text().toStdString().find("ecret"), std::string::npos);
  const std::string kept = e.Users[1].password;

  struct Case {
    std::vector<Answer> answers;
    bool boxShown;
  };
  std::vector<Case> cases;
  cases.push_back({{Typed("wrong")}, true});                                       // wrong old password
  cases.push_back({{Answer::Modal(QDialog::Rejected)}, false});                     // old one cancelled
  cases.push_back({{Typed("secret"), Typed("new1"), Typed("new2")}, true});         // repetition differs
  cases.push_back({{Typed("secret"), Typed("new1"), Answer::Modal(QDialog::Rejected)}, false});
  // Each case must leave the stored password exactly as it was. A cancelled prompt ends the change
  // silently, while a wrong entry brings one box, whose answer is queued after the prompts because
  // it appears last.
  for (Case& k : cases) {
    const size_t before = BoxTexts().size();
    for (Answer& a : k.answers) answers_.Add(a);
    if (k.boxShown) answers_.Add(Answer::Press(kOk));
    c().uButt2->click();
    EXPECT_EQ(e.Users[1].password, kept);
    EXPECT_EQ(BoxTexts().size(), before + (k.boxShown ? 1 : 0));
  }
  // An empty new password removes it, without a repetition.
  answers_.Add(Typed("secret")).Add(Typed(""));
  c().uButt2->click();
  EXPECT_TRUE(e.Users[1].password.empty());
  EXPECT_TRUE(c().uPassText->text().isEmpty());
}

TEST_F(DBPropsTest, NothingIsWrittenIntoAFileWhoseHeadCheckFails) {
  Engine& e = Eng();
  Open("1");
  c().lText->setText("changed in memory");
  // The file now claims another format version.
  int32_t a = 0, b = 0, cc = 0, version = 0;
  // All four values are read so that a, b and cc can be written back unchanged; only the version
  // differs, by one, which is enough to make the head check fail.
  ASSERT_NE(ffReadHeadBytes(&a, &b, &cc, &version), 0);
  const int32_t otherVersion = version + 1;
  ASSERT_NE(ffWriteHeadBytes(&a, &b, &cc, &otherVersion), 0);
  answers_.Add(Answer::Press(kOk));
  c().OkButt->click();
  EXPECT_FALSE(dialog_->Saved());
  EXPECT_EQ(BoxTexts().back(), txtGet(1068, 1));
  // The close box writes nothing either, and says nothing.
  Open("1");
  dialog_->close();
  EXPECT_FALSE(dialog_->Saved());
  // The edit made before the failed OK is still in memory, even in a newly opened dialog; only the
  // file was left alone.
  EXPECT_EQ(ParGet(e.HeadData.props, "login_greeting"), "changed in memory");

  // Puts the true version back before the reload. The greeting is then no longer the one typed,
  // which shows that neither OK nor the close box had written it.
  ASSERT_NE(ffWriteHeadBytes(&a, &b, &cc, &version), 0);
  ReloadHead();
  EXPECT_NE(ParGet(e.HeadData.props, "login_greeting"), "changed in memory");
  // With a sound head the close box saves.
  Open("1");
  c().MainTab->setSelectedIndex(1);
  c().lText->setText("saved by the close box");
  dialog_->close();
  EXPECT_TRUE(dialog_->Saved());
  ReloadHead();
  EXPECT_EQ(ParGet(e.HeadData.props, "login_greeting"), "saved by the close box");
}

}  // namespace
}  // namespace qen::test

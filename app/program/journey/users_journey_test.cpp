// The house's logins, walked through the program's own menus: the administrator's password
// and a reception group with read rights only, with a user of its own, set up in the users
// window; after a new start each logs in through the login window and can do what the
// rights allow, and only that.
#include "app/properties/db_props.h"
#include "app/properties/login_dialog.h"

#include "app/program/journey/journey_fixture.h"

namespace qen::test {
namespace users_journey_test_detail {

using platform::dialogs::kOk;

const QString kAdminPassword = QStringLiteral("Sonnblick-2026");
const QString kDeskUser = QStringLiteral("Iñes Peña");
const QString kDeskPassword = QStringLiteral("Rezeption-ß");

class UsersJourney : public JourneyTest {
 protected:
  // Clicks the node of the users window's tree with the key ("user<id>", "grou<id>").
  static void ClickNode(ui::TreeView& tree, const QString& key) {
    QTreeWidgetItem* node = tree.Node(key);
    ASSERT_NE(node, nullptr) << "the tree has no " << key.toStdString();
    tree.scrollToItem(node);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(node).center());
    QCoreApplication::processEvents();
  }

  // Types over what the name box holds: all of it selected, then the keys, so that the box
  // is never empty on the way (an emptied name is replaced and announced at once).
  static void TypeOver(QWidget& root, const QString& name, const QString& text) {
    auto* box = Find<QLineEdit>(root, name);
    ASSERT_NE(box, nullptr);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    Keys(*box, text);
    QCoreApplication::processEvents();
    EXPECT_EQ(box->text(), text);
  }

  // The database again from File's list of recent databases, the login window answered
  // with the name and password (a first try with a wrong password, when given, is refused
  // with a message and the window asked again); its picture taken in the state `picture`.
  void OpenAs(const QString& name, const QString& password, const QString& picture,
              const QString& wrongFirst = QString()) {
    const auto login = [this](const QString& n, const QString& p, const QString& picture) {
      OnModal<LoginForm>([n, p, picture](LoginForm& f) {
        f.show();
        QCoreApplication::processEvents();
        TypeInto(*f.UserCombo->lineEdit(), n);
        TypeInto(*f.PassText, p);
        if (!picture.isEmpty()) Picture(f, QStringLiteral("LoginForm"), picture);
        Click(f, QStringLiteral("OkButt"));
      });
    };
    if (!wrongFirst.isEmpty()) {
      login(name, wrongFirst, QString());
      OnBox(kOk);
    }
    login(name, password, picture);
    ASSERT_TRUE(Choose(QStringLiteral("mnuRecent(0)")));
    ASSERT_FALSE(Eng().NoDatabaseOpen) << "the database did not open; shown: " << ShownSoFar().toStdString();
    if (!wrongFirst.isEmpty()) {
      EXPECT_TRUE(ShownSoFar().contains(QStringLiteral("The user name or the password is wrong.")))
          << "the wrong password was not refused: " << ShownSoFar().toStdString();
    }
    const Engine& e = Eng();
    ASSERT_GE(e.CurrentUserIndex, 0);
    EXPECT_EQ(platform::codepage::Q(e.Users[static_cast<size_t>(e.CurrentUserIndex)].name), name);
  }

  // The note on the record bar, as the user sees it: empty when it does not show there.
  QString RecordBarNote() {
    ui::Label& note = *c().RecInfoLab;
    const QRect bar = c().RecordBarPic->rect();
    if (!note.isVisibleTo(window_.get()) || !bar.contains(note.geometry())) return QString();
    return note.text();
  }
};

// File > Users and login: the administrator's password, a new group "Reception" that may
// only read, and its user with a password. After a restart the reception's user logs in
// (a wrong password first refused): the Design menu is not offered, the users window is
// refused with a message, and a guest's city typed over is not changed in the file. After
// another restart the administrator logs in and has all of it.
TEST_F(UsersJourney, AReadOnlyUserAndTheAdministratorLogInAndGetTheirRights) {
  const QString file = documents_ + QStringLiteral("Pension Peña.qen");
  NewLodgingDatabase(file);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
  OnNewRecordWindow("Guest", {{"Name", QStringLiteral("Zoë Müller")}, {"City", QStringLiteral("Köln")}});
  ASSERT_TRUE(AddRecord(QStringLiteral("Guest")));

  bool shown = false;
  OnModal<DBProps>([&](DBProps& d) {
    shown = true;
    d.show();
    QCoreApplication::processEvents();
    auto* tree = Find<ui::TreeView>(d, QStringLiteral("ugList"));
    ASSERT_NE(tree, nullptr);
    // The administrator's password.
    ClickNode(*tree, QStringLiteral("user%1").arg(Eng().Users[0].id));
    OnInput(kAdminPassword);
    OnInput(kAdminPassword);
    Click(d, QStringLiteral("uButt2(0)"));
    // New > Group: "Reception", read only.
    OnPopup(QStringLiteral("Group"));
    Click(d, QStringLiteral("uButt(0)"));
    TypeOver(d, QStringLiteral("gNameText"), QStringLiteral("Reception"));
    auto* access = Find<QComboBox>(d, QStringLiteral("gAccessCombo"));
    ASSERT_NE(access, nullptr);
    ChooseEntry(*access, QStringLiteral("Read only"));
    Picture(d, QStringLiteral("DBProps"), QStringLiteral("journey_reception_group"));
    // New > User, in the group shown: its name and password.
    OnPopup(QStringLiteral("User"));
    Click(d, QStringLiteral("uButt(0)"));
    TypeOver(d, QStringLiteral("uLogText"), kDeskUser);
    OnInput(kDeskPassword);
    OnInput(kDeskPassword);
    Click(d, QStringLiteral("uButt2(0)"));
    Picture(d, QStringLiteral("DBProps"), QStringLiteral("journey_reception_user"));
    Click(d, QStringLiteral("OkButt"));
  });
  ASSERT_TRUE(Choose(QStringLiteral("mnuDBOpt(0)")));
  ASSERT_TRUE(shown) << "File > Users and login opened no window; shown: " << ShownSoFar().toStdString();

  // The reception's user.
  Restart();
  ASSERT_FALSE(HasFatalFailure());
  OpenAs(kDeskUser, kDeskPassword, QStringLiteral("journey_login_reception"), QStringLiteral("wrong"));
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_FALSE(Unreachable(ActionNamed(QStringLiteral("mnuDesigner(0)"))).isEmpty()) << "the form designer is offered";
  EXPECT_FALSE(Unreachable(ActionNamed(QStringLiteral("mnuDesigner(2)"))).isEmpty()) << "the script editor is offered";
  OnBox(kOk);
  ASSERT_TRUE(Choose(QStringLiteral("mnuDBOpt(0)")));
  EXPECT_EQ(LastShown(), QStringLiteral("You need full rights on the database for this."));
  EXPECT_EQ(Showing<DBProps>(), nullptr);
  ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
  ASSERT_EQ(c().MainGrid->rowCount(), 1) << "the guests may be read";
  c().MainGrid->setCurrentRow(0);
  QCoreApplication::processEvents();
  EXPECT_EQ(FieldText("Name"), QStringLiteral("Zoë Müller"));
  // The record bar tells the user, in red, that the guest is theirs to read only.
  EXPECT_EQ(RecordBarNote(), QStringLiteral("You may only view this record."));
  EXPECT_EQ(c().RecInfoLab->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  Picture(*window_, QStringLiteral("MainForm"), QStringLiteral("journey_read_only_user"));
  // A read-only field takes no typing: the city stays as it was.
  TypeIntoField("City", QStringLiteral("Wien"));
  EXPECT_EQ(FieldText("City"), QStringLiteral("Köln")) << "the read-only user typed over the city";
  ASSERT_TRUE(OpenFolder(QStringLiteral("Rooms")));

  // The administrator.
  Restart();
  ASSERT_FALSE(HasFatalFailure());
  OpenAs(QStringLiteral("Administrator"), kAdminPassword, QStringLiteral("journey_login_administrator"));
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(Unreachable(ActionNamed(QStringLiteral("mnuDesigner(0)"))).isEmpty());
  EXPECT_TRUE(Unreachable(ActionNamed(QStringLiteral("mnuDesigner(2)"))).isEmpty());
  bool users = false;
  OnModal<DBProps>([&](DBProps& d) {
    users = true;
    Click(d, QStringLiteral("OkButt"));
  }, QDialog::Rejected);
  ASSERT_TRUE(Choose(QStringLiteral("mnuDBOpt(0)")));
  EXPECT_TRUE(users) << "the users window is refused to the administrator";
  ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
  c().MainGrid->setCurrentRow(0);
  QCoreApplication::processEvents();
  EXPECT_EQ(FieldText("City"), QStringLiteral("Köln")) << "the read-only user changed the guest";
  EXPECT_EQ(RecordBarNote(), QStringLiteral("You may edit this record."));
  EXPECT_EQ(c().RecInfoLab->palette().color(QPalette::WindowText), QColor(0, 0, 0));
  ASSERT_TRUE(TypeIntoField("City", QStringLiteral("Innsbruck")));
  ASSERT_TRUE(OpenFolder(QStringLiteral("Rooms")));
  Picture(*window_, QStringLiteral("MainForm"), QStringLiteral("journey_administrator"));
  // The file, read with the administrator's login: the administrator's change only.
  qendbLogin_ = QStringLiteral("Administrator\n") + kAdminPassword + QLatin1Char('\n');
  EXPECT_TRUE(HoldsRecord(file, "Guest", {{"Name", QStringLiteral("Zoë Müller")}, {"City", QStringLiteral("Innsbruck")}}));
  EXPECT_FALSE(HoldsRecord(file, "Guest", {{"City", QStringLiteral("Wien")}})) << "the read-only user's typing is in the file";
}

}  // namespace users_journey_test_detail
}  // namespace qen::test

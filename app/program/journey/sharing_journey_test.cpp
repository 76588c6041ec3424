// The house's database made and shared through the program's own menus: File > New database
// with the rooms the house has, the administrator's password set in the users window,
// File > Share the database, and a second copy of the program, in a process of its own and
// driven through its own menus, connected and logged in as the administrator; a change made
// in either copy is seen in the other.
//
// The second copy is this test program started again on the disabled test below, which the
// first copy drives through its standard input and output.
#include <QComboBox>
#include <QElapsedTimer>

#include <poll.h>
#include <unistd.h>

#include <iostream>

#include "app/core/property_string.h"
#include "app/mainwindow/folder_tree_view.h"
#include "app/network/net_module.h"
#include "app/properties/about_window.h"
#include "app/properties/db_props.h"
#include "app/wizards/new_database_wizard.h"

#include "app/program/journey/journey_fixture.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::test {
namespace sharing_journey_test_detail {

using platform::dialogs::kOk;
using platform::dialogs::kYes;

const QString kAdminPassword = QStringLiteral("Sonnblick-2026");

// The second copy of the program as the first one sees it: a process that answers a line
// for each line it is sent. While it waits, this copy's events run: it serves the share.
class SecondCopy {
 public:
  // role: the disabled test the copy runs (the connecting copy by default).
  explicit SecondCopy(const QProcessEnvironment& env, const QString& role = QStringLiteral("SecondCopyOfTheProgram")) {
    proc_.setProgram(QCoreApplication::applicationFilePath());
    proc_.setArguments({QStringLiteral("--gtest_also_run_disabled_tests"),
                        QStringLiteral("--gtest_filter=*DISABLED_%1*").arg(role)});
    proc_.setProcessEnvironment(env);
    // An earlier journey may have left this process in a folder since removed.
    proc_.setWorkingDirectory(QCoreApplication::applicationDirPath());
    proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    proc_.start();
  }
  ~SecondCopy() {
    if (proc_.state() != QProcess::NotRunning) {
      proc_.write("quit\n");
      Wait([this] { return proc_.state() == QProcess::NotRunning; }, 60);
      if (proc_.state() != QProcess::NotRunning) proc_.kill();
    }
  }
  // The next line of the second copy that starts with "> " (its answers; gtest's own lines
  // are passed over).
  QString Line(int seconds = 180) {
    while (true) {
      if (!Wait([this] { return proc_.canReadLine() || proc_.state() == QProcess::NotRunning; }, seconds)) return {};
      if (!proc_.canReadLine()) return {};
      const QString line = QString::fromUtf8(proc_.readLine()).trimmed();
      if (line.startsWith(QLatin1String("> "))) return line.mid(2);
    }
  }
  QString Ask(const QString& command) {
    proc_.write((command + QLatin1Char('\n')).toUtf8());
    return Line();
  }
  // The copy's process dies at once, as when the machine it runs on is switched off.
  void Kill() {
    proc_.kill();
    proc_.waitForFinished(10000);
  }
  int ExitCode() {
    Wait([this] { return proc_.state() == QProcess::NotRunning; }, 60);
    return proc_.state() == QProcess::NotRunning && proc_.exitStatus() == QProcess::NormalExit ? proc_.exitCode() : -1;
  }

 private:
  bool Wait(const std::function<bool()>& done, int seconds) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < seconds * 1000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      proc_.waitForReadyRead(10);
    }
    return done();
  }
  QProcess proc_;
};

class SharingJourney : public JourneyTest {
 protected:
  // A modal window shows on the screen while the user works in it.
  static void ShowAsModal(QDialog& d) {
    d.show();
    QCoreApplication::processEvents();
  }

  // The records of the form in the file on disk, read by qendb in a process of its own
  // with the administrator's login (the database asks for one once it has a password).
  std::vector<std::map<QString, QString>> RecordsWithLogin(const QString& file, const std::string& form) {
    std::map<int32_t, QString> names;
    const int index = Eng().FindFormIndex(FormId(form));
    if (index < 0) return {};
    for (const FormElement& el : Eng().FormTable[static_cast<size_t>(index) + 1].elements)
      if (el.kind != kElLabel) names[el.id] = QString::fromStdString(el.name);
    int code = 0;
    const QString text = Run(QCoreApplication::applicationDirPath() + QStringLiteral("/qendb"),
                             {QStringLiteral("--program-folder"), program_, QStringLiteral("--login-stdin"),
                              QStringLiteral("dump"), file, QStringLiteral("records"), QString::number(kTopFolderId)},
                             &code, (QStringLiteral("Administrator\n") + kAdminPassword + QStringLiteral("\n")).toUtf8());
    EXPECT_EQ(code, 0) << text.toStdString();
    std::vector<std::map<QString, QString>> out;
    bool ofForm = false;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
      if (line.startsWith(QLatin1String("record "))) {
        ofForm = line.split(QLatin1Char(' ')).value(5).toInt() == FormId(form);
        if (ofForm) out.emplace_back();
      } else if (ofForm && line.startsWith(QLatin1String("  "))) {
        const qsizetype eq = line.indexOf(QLatin1String(" = \""));
        if (eq < 0 || !line.endsWith(QLatin1Char('"'))) continue;
        const int32_t id = line.left(eq).trimmed().toInt();
        if (names.count(id))
          out.back()[names[id]] = Unprintable(line.mid(eq + 4, line.size() - eq - 5));
      }
    }
    return out;
  }

  // File > New database, all four steps typed: the house, its prices, the rooms of each
  // type (Single, Double and Family (1D+2S) as typed), the file.
  void NewHouseWithRooms(const QString& file) {
    bool walked = false;
    OnModal<NewDatabaseWizard>([&](NewDatabaseWizard& w) {
      walked = true;
      ShowAsModal(w);
      TypeInto(*w.NewText[0], QStringLiteral("Pension Sonnblick"));
      TypeInto(*w.AddressText, QStringLiteral("Dorfstraße 4, 6580 St. Anton"));
      Press(*w.NextButt);
      TypeInto(*w.NewText[3], QStringLiteral("80"));
      Press(*w.NextButt);
      TypeInto(*w.NewCombo[2]->lineEdit(), QStringLiteral("3"));
      TypeInto(*w.NewCombo[3]->lineEdit(), QStringLiteral("2"));
      TypeInto(*w.NewCombo[9]->lineEdit(), QStringLiteral("1"));
      Picture(w, "NewDatabaseWizard", "journey_rooms");
      Press(*w.NextButt);
      TypeInto(*w.FileText, file);
      Press(*w.FinButt);
    });
    ASSERT_TRUE(Choose("mnuFile2(0)"));
    ASSERT_TRUE(walked) << "File > New database opened no wizard; shown: " << ShownSoFar().toStdString();
    ASSERT_FALSE(Eng().NoDatabaseOpen) << ShownSoFar().toStdString();
    ASSERT_EQ(DatabaseFile(), file);
  }

  // File > Users and login..., the administrator chosen in the list, Change password: the
  // new password typed twice; OK.
  void SetAdministratorPassword(const QString& password) {
    bool shown = false;
    OnModal<DBProps>([&](DBProps& d) {
      shown = true;
      ShowAsModal(d);
      auto* tree = Find<ui::TreeView>(d, QStringLiteral("ugList"));
      if (tree == nullptr) return;
      QTreeWidgetItem* admin = tree->Node(QStringLiteral("user%1").arg(Eng().Users[0].id));
      ASSERT_NE(admin, nullptr);
      tree->scrollToItem(admin);
      QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(admin).center());
      QCoreApplication::processEvents();
      OnInput(password);
      OnInput(password);
      Click(d, QStringLiteral("uButt2(0)"));
      Picture(d, "DBProps", "journey_admin_password");
      Click(d, QStringLiteral("OkButt"));
    });
    ASSERT_TRUE(Choose("mnuDBOpt(0)"));
    ASSERT_TRUE(shown) << "File > Users and login opened no window; shown: " << ShownSoFar().toStdString();
  }

  // File > Share the database..., the port typed, Finish. The database's other users have
  // no password yet: the program asks, and is told to share anyway.
  void ShareOn(int port) {
    bool shown = false;
    OnModal<WizardForm>([&](WizardForm& w) {
      shown = true;
      ShowAsModal(w);
      TypeInto(*w.netSPort->lineEdit(), QString::number(port));
      w.netSBackUpCheck->setValue(0);
      Picture(w, "WizardForm", "journey_share");
      Press(*w.FinButt);
    }, QDialog::Rejected);
    OnBox(kYes);
    ASSERT_TRUE(Choose("mnuFile2(5)"));
    ASSERT_TRUE(shown) << "File > Share the database opened no wizard; shown: " << ShownSoFar().toStdString();
  }

  // File > Connect to a shared database: the address, the port, the user and the password
  // typed into the wizard, Finish. True when this copy works as a connected copy then.
  bool ConnectThroughTheWizard(const QString& port, const QString& user, const QString& password) {
    bool shown = false;
    OnModal<WizardForm>([&](WizardForm& w) {
      shown = true;
      ShowAsModal(w);
      TypeInto(*w.netCCombo[0]->lineEdit(), QStringLiteral("127.0.0.1"));
      TypeInto(*w.netCCombo[1]->lineEdit(), port);
      TypeInto(*w.NetCText[1], user);
      TypeInto(*w.NetCText[0], password);
      Picture(w, "WizardForm", "journey_connect");
      Press(*w.FinButt);
    }, QDialog::Accepted);
    return Choose("mnuFile2(2)") && shown && Eng().NetMode == 2;
  }

  // What a copy started by a journey says to it: a line that starts with "> ".
  static void Say(const QString& text) { std::cout << "> " << text.toStdString() << std::endl; }

  // The next line the journey sends to this copy, with this copy's events running while it
  // waits (so what it serves or is sent arrives); false when the input ends.
  static bool NextLine(std::string& line) {
    pollfd in{0, POLLIN, 0};
    while (::poll(&in, 1, 20) == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return static_cast<bool>(std::getline(std::cin, line));
  }

  // The first record of the folder shown in the form: the folder opened and the grid's first
  // row clicked, after the other copy's notices had a moment to arrive.
  void ShowFirstRecordOf(const QString& folder) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1500) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(OpenFolder(folder));
    ASSERT_GE(c().MainGrid->rowCount(), 1);
    c().MainGrid->setCurrentRow(0);
    QCoreApplication::processEvents();
  }
};

// A new house with its rooms, shared through the File menu; a second copy of the program
// logs in as the administrator; a change made in either copy shows in the other, and the
// share stops from the File menu with the database still open.
TEST_F(SharingJourney, ASharedHouseTakesAChangeFromASecondCopyLoggedInAsTheAdministrator) {
  const QString file = documents_ + QStringLiteral("Pension Sonnblick.qen");
  NewHouseWithRooms(file);
  // The rooms asked for exist: three single, two double and one family room.
  ASSERT_TRUE(OpenFolder(QStringLiteral("Rooms")));
  EXPECT_EQ(c().MainGrid->rowCount(), 6);
  std::map<QString, QString> rooms;
  for (auto& room : FormRecordsOnDisk(file, "Room")) rooms[room["Number"]] = room["Room type"];
  const std::map<QString, QString> expectedRooms = {{"101", "Single"}, {"102", "Single"}, {"103", "Single"},
                                                    {"201", "Double"}, {"202", "Double"}, {"801", "Family (1D+2S)"}};
  EXPECT_EQ(rooms, expectedRooms);
  // Only the house's own forms are offered in the Add menu.
  for (QAction* a : window_->findChildren<QAction*>()) {
    if (a->objectName().startsWith(QLatin1String("mnuAddRec2(")) && a->isVisible()) {
      EXPECT_NE(a->text(), QStringLiteral("New Form"));
    }
  }
  Picture(*window_, "MainForm", "journey_rooms");

  ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
  OnNewRecordWindow("Guest", {{"Name", QStringLiteral("Zoë Müller")}, {"City", QStringLiteral("Köln")}});
  ASSERT_TRUE(AddRecord(QStringLiteral("Guest")));
  SetAdministratorPassword(kAdminPassword);

  const int port = FreePort();
  ASSERT_GT(port, 0);
  ShareOn(port);
  ASSERT_EQ(Eng().NetMode, 1) << ShownSoFar().toStdString();
  EXPECT_TRUE(window_->windowTitle().contains(QStringLiteral("Server(%1):127.0.0.1").arg(port)))
      << window_->windowTitle().toStdString();
  Picture(*window_, "MainForm", "journey_shared");
  // What only a copy holding the database alone may do is not offered while it is shared.
  const QStringList aloneOnly{QStringLiteral("mnuDBOpt(0)"), QStringLiteral("mnuDBOpt(1)"), QStringLiteral("mnuImAccess"),
                              QStringLiteral("mnuExAccess")};
  for (const QString& entry : aloneOnly)
    EXPECT_TRUE(Unreachable(ActionNamed(entry)).contains(QStringLiteral("disabled"))) << entry.toStdString() << " is offered while shared";
  EXPECT_TRUE(Unreachable(ActionNamed(QStringLiteral("mnuDBOpt(2)"))).isEmpty()) << "the database log is not offered";

  // The second copy: the same program, started anew in a process of its own.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QEN_JOURNEY_PORT"), QString::number(port));
  env.insert(QStringLiteral("QEN_JOURNEY_USER"), QStringLiteral("Administrator"));
  env.insert(QStringLiteral("QEN_JOURNEY_PASSWORD"), kAdminPassword);
  SecondCopy second(env);
  const QString connected = second.Line();
  ASSERT_EQ(connected, QStringLiteral("connected as Administrator")) << "the second copy said: " << connected.toStdString();
  net::NetModule& net = net::NetModule::Instance();
  ASSERT_EQ(net.ClientTable.size(), 1u);
  EXPECT_EQ(net.ClientTable[0].userIndex, 0) << "the second copy works as the administrator";

  // The second copy changes the guest's city in its form: this copy shows it.
  EXPECT_EQ(second.Ask(QStringLiteral("set Guests City Graz")), QStringLiteral("ok"));
  ShowFirstRecordOf(QStringLiteral("Guests"));
  EXPECT_EQ(FieldText("Name"), QStringLiteral("Zoë Müller"));
  EXPECT_EQ(FieldText("City"), QStringLiteral("Graz"));
  // Letters the character set cannot hold, typed in the second copy, are told there before
  // they are stored; both copies then show what the file keeps.
  EXPECT_EQ(second.Ask(QStringLiteral("set Guests City Łódź")), QStringLiteral("ok, told Ł ź"));
  ShowFirstRecordOf(QStringLiteral("Guests"));
  EXPECT_EQ(FieldText("City"), QStringLiteral("?ód?"));
  // This copy changes it back in its own form: the second copy shows that.
  ASSERT_TRUE(TypeIntoField("City", QStringLiteral("Düsseldorf")));
  EXPECT_EQ(second.Ask(QStringLiteral("get Guests City")), QStringLiteral("Düsseldorf"));
  EXPECT_EQ(second.Ask(QStringLiteral("quit")), QStringLiteral("bye"));
  EXPECT_EQ(second.ExitCode(), 0);

  // File > Stop sharing: local again, with the database open and the change in the file.
  QElapsedTimer t;
  t.start();
  while (!net.ClientTable.empty() && t.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(ActionNamed(QStringLiteral("mnuFile2(5)"))->text(), QStringLiteral("Stop sharing"));
  ASSERT_TRUE(Choose("mnuFile2(5)"));
  EXPECT_EQ(Eng().NetMode, 0);
  EXPECT_FALSE(Eng().NoDatabaseOpen);
  for (const QString& entry : aloneOnly)
    EXPECT_TRUE(Unreachable(ActionNamed(entry)).isEmpty()) << entry.toStdString() << " is not offered again";
  bool kept = false;
  for (auto& guest : RecordsWithLogin(file, "Guest"))
    kept = kept || (guest["Name"] == QStringLiteral("Zoë Müller") && guest["City"] == QStringLiteral("Düsseldorf"));
  EXPECT_TRUE(kept) << "the last change is in the file";
}

// Sharing and stopping it set the menus by what the window shows: on a folder without
// records the Record menu stays closed (it would offer the record of the folder shown
// before), and the form designer is offered only while no other copy uses the forms.
TEST_F(SharingJourney, SharingAndStoppingKeepTheMenusOfTheFolderShown) {
  NewLodgingDatabase(documents_ + QStringLiteral("Pension Sonnblick.qen"));
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
  OnNewRecordWindow("Guest", {{"Name", QStringLiteral("Zoë Müller")}});
  ASSERT_TRUE(AddRecord(QStringLiteral("Guest")));
  ASSERT_TRUE(OpenFolder(QStringLiteral("Rooms")));
  ASSERT_EQ(c().MainGrid->rowCount(), 0);
  QAction* record = window_->findChild<QMenu*>(QStringLiteral("mnuRecord"))->menuAction();
  QAction* design = window_->findChild<QMenu*>(QStringLiteral("mnuMod"))->menuAction();
  EXPECT_FALSE(Unreachable(record).isEmpty()) << "the Record menu opens on a folder without records";
  EXPECT_TRUE(Unreachable(design).isEmpty()) << Unreachable(design).toStdString();

  const int port = FreePort();
  ASSERT_GT(port, 0);
  ShareOn(port);
  ASSERT_EQ(Eng().NetMode, 1) << ShownSoFar().toStdString();
  Picture(*window_, "MainForm", "journey_shared_empty_folder");
  EXPECT_FALSE(Unreachable(record).isEmpty()) << "sharing opened the Record menu on a folder without records";
  EXPECT_FALSE(Unreachable(design).isEmpty()) << "the designer is offered while the database is shared";

  ASSERT_TRUE(Choose("mnuFile2(5)"));
  ASSERT_EQ(Eng().NetMode, 0);
  EXPECT_FALSE(Unreachable(record).isEmpty()) << "stopping the share opened the Record menu";
  EXPECT_TRUE(Unreachable(design).isEmpty()) << Unreachable(design).toStdString();
  // A folder with a record opens it again.
  ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
  EXPECT_TRUE(Unreachable(record).isEmpty()) << Unreachable(record).toStdString();
}

// Two folders deleted into the recycle bin with the Delete key of the tree make it a folder
// with sub-folders to sort. While the house is shared, Folder > Sort sub-folders > A to Z
// says that this is not available while the database is shared, and keeps the order.
TEST_F(SharingJourney, SortingSubFoldersOfASharedHouseIsRefusedWithTheReason) {
  NewLodgingDatabase(documents_ + QStringLiteral("Pension Sonnblick.qen"));
  ASSERT_FALSE(HasFatalFailure());
  ui::TreeView& tree = *c().MainList;
  const QString binNode = FolderNodeKey(Eng().HeadData.recycleBinId);
  ASSERT_NE(tree.Node(binNode), nullptr);
  const QString bin = tree.Node(binNode)->text(0);
  for (const QString& name : {QStringLiteral("Rooms"), QStringLiteral("Bookings")}) {
    ASSERT_TRUE(OpenFolder(name));
    tree.setFocus();
    QTest::keyClick(&tree, Qt::Key_Delete);
    QCoreApplication::processEvents();
  }
  ASSERT_TRUE(OpenFolder(bin));
  const std::vector<int32_t> before = Eng().RootNow.subFolderIds;
  ASSERT_EQ(before.size(), 2u) << "the Delete key did not put both folders into the recycle bin";

  const int port = FreePort();
  ASSERT_GT(port, 0);
  ShareOn(port);
  ASSERT_EQ(Eng().NetMode, 1) << ShownSoFar().toStdString();
  const size_t shown = answers_.Log().size();
  OnBox();
  ASSERT_TRUE(Choose("mnuSubRootSort(0)"));
  ASSERT_EQ(answers_.Log().size(), shown + 1) << "the refusal was not told; shown: " << ShownSoFar().toStdString();
  EXPECT_EQ(LastShown(), QStringLiteral("This is not available while the database is shared or used through the network."));
  EXPECT_EQ(Eng().RootNow.subFolderIds, before);
  ASSERT_TRUE(Choose("mnuFile2(5)"));
}

// This copy connects to a house that another copy of the program shares, and the user has
// the About window up when the serving copy dies: the database closes, the main window
// shows no database, and the About window closes with it.
TEST_F(SharingJourney, WhenTheServingCopyDiesTheConnectedCopyClosesTheDatabaseAndItsWindows) {
  const int port = FreePort();
  ASSERT_GT(port, 0);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QEN_JOURNEY_PORT"), QString::number(port));
  SecondCopy server(env, QStringLiteral("ServingCopyOfTheProgram"));
  const QString shared = server.Line();
  ASSERT_EQ(shared, QStringLiteral("shared")) << "the serving copy said: " << shared.toStdString();
  ASSERT_TRUE(ConnectThroughTheWizard(QString::number(port), QStringLiteral("Administrator"), kAdminPassword))
      << ShownSoFar().toStdString();
  ASSERT_FALSE(Eng().NoDatabaseOpen);
  ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));

  // Help > About, and while the user reads it the serving copy's process dies.
  bool dialogClosed = false;
  OnModal<IntroForm>([&](IntroForm& about) {
    ShowAsModal(about);
    server.Kill();
    QElapsedTimer t;
    t.start();
    while (!Eng().NoDatabaseOpen && t.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    dialogClosed = !about.isVisible();
  }, QDialog::Rejected);
  ASSERT_TRUE(Choose("mnuHelp2(2)"));
  EXPECT_TRUE(Eng().NoDatabaseOpen) << "the database stayed open without its serving copy";
  EXPECT_EQ(Eng().NetMode, 0);
  EXPECT_TRUE(dialogClosed) << "the About window stayed up over a database that is gone";
  EXPECT_FALSE(c().MainList->isVisible()) << "the folder tree of the gone database still shows";
  Picture(*window_, "MainForm", "journey_serving_copy_gone");
}

// A connected copy hands a folder's name, colour and icon to the serving copy, but not the
// rest of the folder's properties: a double click on the description in the folder's strip,
// Folder > Access rights and the folder pop-up's Folder properties tell the user that this is
// not available here, the folder stays as it was, and the serving copy keeps the description
// it has.
TEST_F(SharingJourney, AConnectedCopyIsToldThatTheFoldersPropertiesStayWithTheServingCopy) {
  const int port = FreePort();
  ASSERT_GT(port, 0);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QEN_JOURNEY_PORT"), QString::number(port));
  SecondCopy server(env, QStringLiteral("ServingCopyOfTheProgram"));
  const QString shared = server.Line();
  ASSERT_EQ(shared, QStringLiteral("shared")) << "the serving copy said: " << shared.toStdString();
  ASSERT_TRUE(ConnectThroughTheWizard(QString::number(port), QStringLiteral("Administrator"), kAdminPassword))
      << ShownSoFar().toStdString();
  ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
  const QString before = server.Ask(QStringLiteral("info Guests"));
  const std::string propsBefore = Eng().RootNow.props;
  ui::PictureBox& strip = *c().RootInfPic;
  ASSERT_TRUE(strip.isVisible());
  size_t shown = 0;
  const struct {
    const char* what;
    std::function<void()> act;
  } roads[] = {
      {"a double click on the description",
       [&] { ui::test::doubleClick(&strip, QPoint(40, 32)); }},
      {"Folder > Access rights", [&] { ASSERT_TRUE(Choose(QStringLiteral("mnuRootAct(7)"))); }},
      {"the folder pop-up's Folder properties",
       [&] {
         ui::TreeView& tree = *c().MainList;
         QTreeWidgetItem* node = tree.Node(FolderNodeKey(Eng().RootNow.id));
         ASSERT_NE(node, nullptr);
         OnPopup(QStringLiteral("Folder properties..."));
         const QPoint at = tree.visualItemRect(node).center();
         QTest::mousePress(tree.viewport(), Qt::RightButton, {}, at);
         QTest::mouseRelease(tree.viewport(), Qt::RightButton, {}, at);
         // The pop-up timer opens the properties once the menu has closed.
         QElapsedTimer t;
         t.start();
         while (answers_.Log().size() == shown && t.elapsed() < 5000)
           QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
       }},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.what);
    shown = answers_.Log().size();
    OnBox(kOk);
    road.act();
    ASSERT_EQ(answers_.Log().size(), shown + 1) << "shown: " << ShownSoFar().toStdString();
    EXPECT_EQ(LastShown().toStdString(), "This is not available while the database is shared or used through the network.");
    EXPECT_EQ(Eng().RootNow.props, propsBefore);
  }
  EXPECT_EQ(server.Ask(QStringLiteral("info Guests")), before);
  Choose(QStringLiteral("mnuFile2(3)"));
  EXPECT_EQ(server.Ask(QStringLiteral("quit")), QStringLiteral("bye"));
}

// The serving copy for the journey above (never on its own: it is disabled): a new house,
// its administrator's password set, shared on the port it is given through the File menu;
// it says so and then waits until it is ended.
TEST_F(SharingJourney, DISABLED_ServingCopyOfTheProgram) {
  const QString port = qEnvironmentVariable("QEN_JOURNEY_PORT");
  ASSERT_FALSE(port.isEmpty()) << "started by the sharing journey only";
  NewLodgingDatabase(documents_ + QStringLiteral("Pension Sonnblick.qen"));
  ASSERT_FALSE(HasFatalFailure());
  SetAdministratorPassword(kAdminPassword);
  ShareOn(port.toInt());
  if (Eng().NetMode != 1) {
    Say(QStringLiteral("not shared: ") + ShownSoFar().replace(QLatin1Char('\n'), QLatin1String(" | ")));
    FAIL();
  }
  Say(QStringLiteral("shared"));
  // Commands: "info FOLDER" (the description of a top-level folder as this copy holds it,
  // "[none]" when it has none), "quit".
  std::string line;
  while (NextLine(line) && line != "quit") {
    const QStringList w = QString::fromUtf8(line.c_str()).split(QLatin1Char(' '));
    if (w.value(0) != QLatin1String("info")) {
      Say(QStringLiteral("unknown command"));
      continue;
    }
    RootRecord top;
    Eng().neLoadRoot(kTopFolderId, top, false, true);
    QString info = QStringLiteral("no such folder");
    for (int32_t id : top.subFolderIds) {
      RootRecord f;
      Eng().neLoadRoot(id, f, false, true);
      if (QString::fromStdString(f.name) != w.value(1)) continue;
      const std::string text = ParGet(f.props, "info");
      info = text.empty() ? QStringLiteral("[none]") : QString::fromStdString(text);
      info.replace(QStringLiteral("\r\n"), QStringLiteral(" | ")).replace(QLatin1Char('\n'), QStringLiteral(" | "));
    }
    Say(info);
  }
  ASSERT_TRUE(Choose("mnuFile2(5)"));
  Say(QStringLiteral("bye"));
}

// The second copy of the program, started by the journey above (never on its own: it is
// disabled). It connects through File > Connect to a shared database with the address,
// port, user and password it is given, says so, and then does what it is told, one line at
// a time, answering each with a line that starts with "> ".
TEST_F(SharingJourney, DISABLED_SecondCopyOfTheProgram) {
  const QString port = qEnvironmentVariable("QEN_JOURNEY_PORT");
  ASSERT_FALSE(port.isEmpty()) << "started by the sharing journey only";
  const auto say = &SharingJourney::Say;
  if (!ConnectThroughTheWizard(port, qEnvironmentVariable("QEN_JOURNEY_USER"), qEnvironmentVariable("QEN_JOURNEY_PASSWORD"))) {
    say(QStringLiteral("not connected: ") + ShownSoFar().replace(QLatin1Char('\n'), QLatin1String(" | ")));
    FAIL();
  }
  const Engine& e = Eng();
  say(QStringLiteral("connected as ") + QString::fromStdString(e.Users[static_cast<size_t>(e.CurrentUserIndex)].name));
  Picture(*window_, "MainForm", "journey_second_copy");
  // Commands: "set FOLDER FIELD TEXT", "get FOLDER FIELD", "quit". Between lines the
  // program's events run, so the serving copy's notices arrive.
  std::string line;
  while (NextLine(line)) {
    const QStringList w = QString::fromUtf8(line.c_str()).split(QLatin1Char(' '));
    if (w.value(0) == QLatin1String("quit")) {
      Choose(QStringLiteral("mnuFile2(3)"));  // File > Close database ends the connection
      say(QStringLiteral("bye"));
      break;
    }
    ShowFirstRecordOf(w.value(1));
    if (w.value(0) == QLatin1String("set")) {
      // Each letter the character set cannot hold is told once as it is typed: the box is
      // answered, and the letters told are said.
      const QString text = w.mid(3).join(QLatin1Char(' '));
      const QString notHeld = platform::codepage::Current().NotHeld(text);
      for (int i = 0; i < static_cast<int>(notHeld.toUcs4().size()); ++i) OnBox(kOk);
      const size_t before = answers_.Log().size();
      const bool typed = TypeIntoField(w.value(2).toStdString(), text);
      QStringList told;
      for (size_t k = before; k < answers_.Log().size(); ++k)
        if (answers_.Log()[k].text.contains(QStringLiteral("cannot be kept")))
          told << answers_.Log()[k].text.section(QLatin1Char(' '), 2, 2);
      say(!typed ? QStringLiteral("refused")
                 : told.isEmpty() ? QStringLiteral("ok") : QStringLiteral("ok, told ") + told.join(QLatin1Char(' ')));
    } else if (w.value(0) == QLatin1String("get")) {
      say(FieldText(w.value(2).toStdString()));
    } else {
      say(QStringLiteral("unknown command"));
    }
  }
}

}  // namespace sharing_journey_test_detail
}  // namespace qen::test

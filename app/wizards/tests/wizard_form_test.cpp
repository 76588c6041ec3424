// The wizard window's frame and its welcome, connect and share pages: the step caption
// and buttons, the cancel mark, the remembered addresses and the connection file, and
// connecting and sharing between two processes on 127.0.0.1.
#include <QListWidget>
#include <QTest>
#include <QPushButton>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <sstream>

#include "app/commands/help_texts.h"
#include "app/core/control_helpers.h"
#include "app/core/settings.h"
#include "app/engine/database_file_bytes.h"
#include "app/engine/engine_hosts.h"
#include "app/mainwindow/main_form_controls.h"
#include "app/network/net_module.h"
#include "app/runforms/form_host.h"
#include "app/wizards/tests/wizards_fixture.h"
#include "app/wizards/wizard_paint.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/image_list.h"
#include "platform/ui/menus.h"
#include "platform/ui/record_grid.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;

class WizardFormTest : public WizardsTest {
 protected:
  // Runs a kind with scripted handling of its window; the result of ShowWizard.
  bool Run(int16_t kind, const std::string& text1, std::function<void(WizardForm&)> handle,
           int result = QDialog::Rejected) {
    answers_.Add(Answer::Modal(result, [handle](QDialog& d) { handle(dynamic_cast<WizardForm&>(d)); }));
    return ShowWizard(kind, text1, std::string());
  }
  static QString PageName(const WizardForm& w) { return w.ShownPage() ? w.ShownPage()->objectName() : QString(); }
  static void Picture(WizardForm& w) {
    EXPECT_TRUE(ui::test::saveGallery(w, "WizardForm", QString::number(w.Kind) + "_" + PageName(w)));
    w.hide();
  }
};

TEST_F(WizardFormTest, OneStepKindsShowTheirPageTitleAndButtonsAndCancelAsTheCloseBoxDoes) {
  StartWithSample();
  struct Case {
    int16_t kind;
    const char* page;
  };
  for (const Case& k : {Case{9, "NetSFrame"}, Case{6, "NetCFrame"}}) {
    for (int round = 0; round < 2; ++round) {
      bool seen = false;
      const bool finished = Run(k.kind, "", [&](WizardForm& w) {
        seen = true;
        EXPECT_EQ(PageName(w), k.page);
        EXPECT_EQ(w.WizardStep, 0);
        EXPECT_FALSE(w.BackButt->isEnabled());
        EXPECT_FALSE(w.NextButt->isEnabled());
        EXPECT_TRUE(w.FinButt->isEnabled());
        EXPECT_EQ(w.StepCaptionText(), txtGet(1910, k.kind));
        EXPECT_EQ(w.windowTitle(), txtGet(1910, k.kind));
        EXPECT_TRUE(w.CancelMark().isEmpty());
        if (round == 0) {
          Picture(w);
          w.CancelButt->click();
        } else {
          w.show();
          w.close();  // the close box: refused, counted as Cancel, the window stays
          EXPECT_FALSE(w.isVisible());
        }
      });
      EXPECT_TRUE(seen);
      EXPECT_FALSE(finished) << k.kind;
    }
  }
  // A kind this window does not serve says so and ends as cancelled.
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  EXPECT_FALSE(Run(2, "", [](WizardForm& w) { EXPECT_EQ(w.ShownPage(), nullptr); }));
  ASSERT_GE(answers_.Log().size(), 2u);
  EXPECT_TRUE(answers_.Log()[answers_.Log().size() - 2].text.contains("not available"));
}

// A click on the picture column opens the maker's web page (here, with no program on the
// computer to open it, the box that names the address).
TEST_F(WizardFormTest, ThePictureColumnOpensTheMakersPage) {
  StartWithSample();
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", QByteArray("/nonexistent"));
  const bool finished = Run(9, "", [&](WizardForm& w) {
    w.show();
    answers_.Add(Answer::Press(platform::dialogs::kOk));
    QTest::mouseClick(w.WizPic, Qt::LeftButton);
    w.CancelButt->click();
  });
  qputenv("PATH", path);
  EXPECT_FALSE(finished);
  ASSERT_FALSE(answers_.Log().empty());
  EXPECT_TRUE(answers_.Log().back().text.contains(MakerHomePage())) << answers_.Log().back().text.toStdString();
}

TEST_F(WizardFormTest, WelcomePageListsRecentDatabasesAndOpensTheChoice) {
  // The welcome comes over the main window, whose pictures its list shows.
  window_ = std::make_unique<MainForm>();
  ProgramSettings& s = Settings();
  s.RecentDatabases.fill("-");
  EXPECT_FALSE(Run(0, "", [](WizardForm& w) {
    EXPECT_EQ(w.WelcomeFiles->count(), 1);  // only "open another file"
    EXPECT_TRUE(w.WelcomeOpt[1]->isChecked());  // the example
  }));
  // With recent databases they follow in slot order; an empty slot ends the list.
  const QString copy = CopyOfSample("recent.qen");
  ASSERT_FALSE(copy.isEmpty());
  s.RecentDatabases[0] = copy;
  s.RecentDatabases[1] = "/a/very/long/folder/name/that/goes/on/and/on/for/ever/db.qen";
  s.RecentDatabases[3] = "/after/the/gap.qen";
  bool finished = Run(0, "", [&](WizardForm& w) {
    ASSERT_EQ(w.WelcomeFiles->count(), 3);
    EXPECT_LE(w.WelcomeFiles->item(2)->text().size(), 45);
    // Each entry shows the main window's picture: an open folder for another file, a
    // database file for the recent ones.
    const ui::ImageList* icons = MenuIcons();
    ASSERT_NE(icons, nullptr);
    for (int row = 0; row < 3; ++row) {
      const QString key = row == 0 ? QStringLiteral("open") : QStringLiteral("filezvb");
      ASSERT_TRUE(icons->contains(key)) << key.toStdString();
      EXPECT_EQ(w.WelcomeFiles->item(row)->icon().pixmap(16, 16).toImage(), icons->pixmap(key).toImage()) << row;
    }
    EXPECT_EQ(w.windowTitle(), "Welcome to Quenmain");
    Picture(w);
    w.WelcomeOpt[2]->setValue(true);
    w.WelcomeFiles->setCurrentRow(1);
    w.FinButt->click();
  });
  EXPECT_TRUE(finished);
  EXPECT_FALSE(Eng().NoDatabaseOpen);
  EXPECT_EQ(Eng().HeadData.filePath, copy.toStdString());
}

TEST_F(WizardFormTest, RememberedAddressesMoveToTheFrontAndStayWithinTheirSlots) {
  auto list = [](std::initializer_list<const char*> names) {
    ServerAddressList l;
    for (const char* n : names) l.entries[static_cast<size_t>(l.count++)] = n;
    return l;
  };
  // Slot 3 of five comes first; the rest keep their order; the count stays.
  ServerAddressList l = list({"a", "b", "c", "d", "e"});
  l.Remember("d");
  EXPECT_EQ(l.count, 5);
  EXPECT_EQ(std::vector<std::string>(l.entries.begin(), l.entries.begin() + 5),
            (std::vector<std::string>{"d", "a", "b", "c", "e"}));
  // A new address with three remembered.
  l = list({"a", "b", "c"});
  l.Remember("z");
  EXPECT_EQ(l.count, 4);
  EXPECT_EQ(l.entries[0], "z");
  EXPECT_EQ(l.entries[3], "c");
  // A full list drops its oldest entry and never grows beyond its slots.
  l = ServerAddressList{};
  for (int i = 0; i < 40; ++i) l.Remember("host" + std::to_string(i));
  EXPECT_EQ(l.count, ServerAddressList::kSlots);
  EXPECT_EQ(l.entries[0], "host39");
  EXPECT_EQ(l.entries[16], "host23");
  // A stored count beyond the ten stored addresses is clamped when read.
  Settings().RecentServerCount = 40;
  Settings().RecentServers[0] = "10.0.0.1";
  ForgetRememberedServers();
  EXPECT_EQ(RememberedServers().count, 10);
  EXPECT_EQ(RememberedServers().entries[0], "10.0.0.1");
  // Seventeen in the run; the settings keep ten, with a count they can hold.
  for (int i = 0; i < 20; ++i) RememberedServers().Remember("h" + std::to_string(i));
  StoreRememberedServers();
  EXPECT_EQ(Settings().RecentServerCount, 10);
  EXPECT_EQ(Settings().RecentServers[0], "h19");
}

TEST_F(WizardFormTest, ConnectionLinesAndPorts) {
  struct Case {
    const char* line;
    bool ok;
    const char* address;
    const char* port;
  };
  for (const Case& c : {Case{"network|10.1.2.3|6421", true, "10.1.2.3", "6421"},
                        Case{"network|srv|0", true, "srv", "6420"},
                        Case{"network|srv|abc", true, "srv", "6420"},
                        Case{"network|srv|70000", true, "srv", "6420"},
                        Case{"network|srv|6422|extra", true, "srv", "6422"},
                        Case{"network|srv", false, "", ""}}) {
    std::string address, port;
    EXPECT_EQ(ParseConnectionLine(c.line, address, port), c.ok) << c.line;
    if (c.ok) {
      EXPECT_EQ(address, c.address) << c.line;
      EXPECT_EQ(port, c.port) << c.line;
    }
  }
  EXPECT_EQ(PortFromText("65535"), 65535);
  EXPECT_EQ(PortFromText("65536"), 0);
  EXPECT_EQ(PortFromText("-1"), 0);
  EXPECT_EQ(PortFromText("0"), 0);
}

TEST_F(WizardFormTest, AConnectionFileNamingAnUnknownHostFillsThePageButDoesNotConnect) {
  // The main window's hosts read the pointer file.
  StartWithSample();
  const QString file = dir_.filePath("Remote DB.qen");
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("network|10.9.8.7|6423\r\n");
  }
  // An earlier run left a password in the box.
  Run(6, "", [](WizardForm& w) { w.NetCText[0]->setText("secret"); });
  bool seen = false;
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    auto& w = dynamic_cast<WizardForm&>(d);
    seen = true;
    EXPECT_EQ(w.netCCombo[0]->currentText(), "10.9.8.7");
    EXPECT_EQ(w.netCCombo[1]->currentText(), "6423");
    EXPECT_FALSE(w.AutoFinishPending);
    EXPECT_TRUE(w.NetCText[0]->text().isEmpty());
    Picture(w);
  }));
  ASSERT_TRUE(Hosts().checkNetworkFile);
  Hosts().checkNetworkFile(file.toStdString());
  EXPECT_TRUE(seen);
  EXPECT_EQ(Eng().NetMode, 0);
}

TEST_F(WizardFormTest, SavesAConnectionFileThatOpensTheConnectPage) {
  const QString file = dir_.filePath("Office.qen");
  Run(6, "", [&](WizardForm& w) {
    answers_.Add(Answer::Text(file)).Add(Answer::Press(platform::dialogs::kOk));
    w.netCCombo[0]->setEditText("192.168.1.20");
    w.netCCombo[1]->setEditText("6421");
    w.netSaveButt->onClick();
  });
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "network|192.168.1.20|6421\r\n");
}

// The save dialog offers the database files, the open one among them: a connection file is
// never written over it or its redo log, Yes to replacing it included; the user is told why.
TEST_F(WizardFormTest, AConnectionFileIsNeverSavedOverTheOpenDatabase) {
  StartWithSample();
  const QString open = QString::fromStdString(Eng().HeadData.filePath);
  const auto bytes = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  for (const QString& target : {open, open + "-redo"}) {
    SCOPED_TRACE(target.toStdString());
    const bool existed = QFileInfo::exists(target);
    const QByteArray before = bytes(target), database = bytes(open);
    Run(6, "", [&](WizardForm& w) {
      // The file, Yes to replacing it, Ok to what is said.
      answers_.Add(Answer::Text(target));
      if (existed) answers_.Add(Answer::Press(platform::dialogs::kYes));
      answers_.Add(Answer::Press(platform::dialogs::kOk));
      w.netCCombo[0]->setEditText("192.168.1.20");
      w.netCCombo[1]->setEditText("6421");
      w.netSaveButt->onClick();
    });
    EXPECT_EQ(QFileInfo::exists(target), existed);
    EXPECT_EQ(bytes(target), before);
    EXPECT_EQ(bytes(open), database);
    EXPECT_EQ(answers_.Log().back().text.toStdString(), OpenDatabaseTargetMessage(QFile::encodeName(target).toStdString()));
  }
  EXPECT_EQ(Eng().HeadData.filePath, open.toStdString());
}

// ---------------------------------------------------------------- two processes

class PeerProcess {
 public:
  PeerProcess(const QString& program, const QStringList& args) {
    proc_.setProgram(program);
    proc_.setArguments(args);
    proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    proc_.start();
  }
  ~PeerProcess() {
    if (proc_.state() != QProcess::NotRunning) {
      proc_.write("quit\n");
      if (!proc_.waitForFinished(5000)) proc_.kill();
    }
  }
  // The next line, letting this copy's events run while waiting (it may be serving). The
  // limit is generous: the wait ends with the line, and a loaded machine is slow to start
  // another copy.
  std::string Line(int seconds = 120) {
    QElapsedTimer t;
    t.start();
    while (!proc_.canReadLine() && proc_.state() != QProcess::NotRunning && t.elapsed() < seconds * 1000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      proc_.waitForReadyRead(10);
    }
    return proc_.readLine().trimmed().toStdString();
  }
  void Write(const std::string& text) { proc_.write(text.c_str()); }

 private:
  QProcess proc_;
};

std::vector<int32_t> Numbers(const std::string& line) {
  std::istringstream s(line.substr(line.find(' ') + 1));
  std::vector<int32_t> v;
  for (int32_t n; s >> n;) v.push_back(n);
  return v;
}

TEST_F(WizardFormTest, ConnectsToACopyThatSharesInAnotherProcess) {
  PeerProcess peer(QStringLiteral(QEN_NET_PEER), {"--program-folder", QEN_SOURCE_DIR, "serve", dir_.filePath("shared.qen")});
  const std::string portLine = peer.Line();
  ASSERT_EQ(portLine.rfind("PORT ", 0), 0u) << portLine;
  const std::string port = portLine.substr(5);
  peer.Line();
  peer.Line();
  net::NetModule& net = net::NetModule::Instance();
  net.netInit();
  const bool finished = Run(6, "", [&](WizardForm& w) {
    w.netCCombo[0]->setEditText("127.0.0.1");
    w.netCCombo[1]->setEditText(QString::fromStdString(port));
    w.NetCText[1]->setText("User 1");
    w.NetCText[0]->setText("pw1");
    w.FinButt->click();
  });
  EXPECT_TRUE(finished);
  EXPECT_EQ(Eng().NetMode, 2);
  EXPECT_EQ(net.NetHost, "127.0.0.1");
  EXPECT_EQ(RememberedServers().entries[0], "127.0.0.1");
  EXPECT_EQ(Settings().LastConnectText, "User 1");
  peer.Write("clients\n");
  EXPECT_EQ(peer.Line().rfind("CLIENTS 1", 0), 0u);
  if (Eng().NetMode == 2) net.netDisconnect();
  // The page shows the port last used with the address it shows, and with the one chosen
  // from its list; an address never connected to gets the usual port.
  RememberedServers().Remember("10.0.0.9");
  bool shown = false;
  Run(6, "", [&](WizardForm& w) {
    shown = true;
    EXPECT_EQ(w.netCCombo[0]->currentText(), "10.0.0.9");
    EXPECT_EQ(w.netCCombo[1]->currentText(), "6420");
    const int at = w.netCCombo[0]->findText("127.0.0.1");
    ASSERT_GE(at, 0);
    w.netCCombo[0]->setCurrentIndex(at);
    emit w.netCCombo[0]->activated(at);
    EXPECT_EQ(w.netCCombo[1]->currentText(), QString::fromStdString(port));
  });
  ASSERT_TRUE(shown);
  RememberedServers().Remember("127.0.0.1");
  Run(6, "", [&](WizardForm& w) {
    EXPECT_EQ(w.netCCombo[0]->currentText(), "127.0.0.1");
    EXPECT_EQ(w.netCCombo[1]->currentText(), QString::fromStdString(port)) << "the port is forgotten";
  });
}

// A copy connected through File > Connect adds a record with the Insert key of its grid:
// the serving copy makes it, and the grid shows it once, with the new record shown and its
// first field taking the keys.
TEST_F(WizardFormTest, ARecordAddedAtAConnectedCopyShowsOnceInItsGrid) {
  PeerProcess peer(QStringLiteral(QEN_NET_PEER), {"--program-folder", QEN_SOURCE_DIR, "serve", dir_.filePath("shared.qen")});
  const std::string portLine = peer.Line();
  ASSERT_EQ(portLine.rfind("PORT ", 0), 0u) << portLine;
  const std::vector<int32_t> folders = Numbers(peer.Line());
  const std::vector<int32_t> records = Numbers(peer.Line());
  ASSERT_FALSE(folders.empty());
  ASSERT_FALSE(records.empty());
  StartWithSample();
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  net::NetModule& net = net::NetModule::Instance();
  net.netInit();
  ASSERT_TRUE(Run(6, "", [&](WizardForm& w) {
    w.netCCombo[0]->setEditText("127.0.0.1");
    w.netCCombo[1]->setEditText(QString::fromStdString(portLine.substr(5)));
    w.NetCText[1]->setText("User 1");
    w.NetCText[0]->setText("pw1");
    w.FinButt->click();
  }));
  ASSERT_EQ(Eng().NetMode, 2);
  window_->frSetRoot(folders[0], records[0], false);
  ui::RecordGrid& grid = *c().MainGrid;
  const int rowsBefore = grid.rowCount();
  ASSERT_GT(rowsBefore, 0);
  answers_.Add(Answer::Modal(QDialog::Accepted, [](QDialog& d) {
    auto* ok = d.findChild<QPushButton*>(QStringLiteral("OkButt"));
    ASSERT_NE(ok, nullptr);
    ok->click();
  }));
  grid.setFocus();
  QTest::keyClick(&grid, Qt::Key_Insert);
  const int32_t made = Eng().RecordNow.id;
  EXPECT_NE(made, records[0]);
  int rowsOfIt = 0;
  for (int r = 0; r < grid.rowCount(); ++r) rowsOfIt += grid.rowRecordId(r) == made ? 1 : 0;
  EXPECT_EQ(rowsOfIt, 1) << "the new record's rows in the grid";
  EXPECT_EQ(grid.rowCount(), rowsBefore + 1);
  QWidget* focused = window_->focusWidget();
  EXPECT_TRUE(focused != nullptr && c().FormArea->isAncestorOf(focused)) << "the keys go to the new record's form";
  if (Eng().NetMode == 2) net.netDisconnect();
}

// The status bar tells a connected copy that it works through the network, also when it
// connects again after closing the first connection (which said "neither shared nor connected").
TEST_F(WizardFormTest, TheStatusBarSaysConnectedEachTimeTheFileMenuConnects) {
  PeerProcess peer(QStringLiteral(QEN_NET_PEER), {"--program-folder", QEN_SOURCE_DIR, "serve", dir_.filePath("shared.qen")});
  const std::string portLine = peer.Line();
  ASSERT_EQ(portLine.rfind("PORT ", 0), 0u) << portLine;
  const QString port = QString::fromStdString(portLine.substr(5));
  peer.Line();
  peer.Line();
  StartWithSample();
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  net::NetModule& net = net::NetModule::Instance();
  net.netInit();  // as the program's start does
  ui::MenuEntry* connect = c().array("mnuFile2")->item(2);
  ui::MenuEntry* close = c().array("mnuFile2")->item(3);
  const QString neither = txtGet(1850, 0);
  const QString used = txtGet(1850, 1);
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    answers_.Add(Answer::Modal(QDialog::Accepted, [&](QDialog& d) {
      auto& w = dynamic_cast<WizardForm&>(d);
      w.netCCombo[0]->setEditText("127.0.0.1");
      w.netCCombo[1]->setEditText(port);
      w.NetCText[1]->setText("User 1");
      w.NetCText[0]->setText("pw1");
      w.FinButt->click();
    }));
    connect->action()->trigger();
    ASSERT_EQ(Eng().NetMode, 2);
    const QString shown = StatusBar().StatusText;
    EXPECT_TRUE(shown.startsWith(used)) << shown.toStdString();
    EXPECT_TRUE(shown.contains("127.0.0.1:" + port)) << shown.toStdString();
    ASSERT_TRUE(ui::test::saveGallery(*window_, "MainForm", "connected_" + QString::number(round)));
    close->action()->trigger();
    ASSERT_EQ(Eng().NetMode, 0);
    EXPECT_EQ(StatusBar().StatusText, neither);
  }
}

TEST_F(WizardFormTest, SharesTheOpenDatabaseForACopyInAnotherProcess) {
  // A database with a login, made by the serving tool and then opened here.
  const QString db = dir_.filePath("house.qen");
  std::vector<int32_t> folders;
  {
    PeerProcess maker(QStringLiteral(QEN_NET_PEER), {"--program-folder", QEN_SOURCE_DIR, "serve", db});
    ASSERT_EQ(maker.Line().rfind("PORT ", 0), 0u);
    folders = Numbers(maker.Line());
    maker.Line();
  }
  ASSERT_FALSE(folders.empty());
  Hosts().runLoginDialog = [](std::string& n, std::string& p) {
    n = "User 1";
    p = "pw1";
    return true;
  };
  ASSERT_TRUE(StartUp({db}, window_));
  ASSERT_FALSE(Eng().NoDatabaseOpen);
  const int port = FreePort();
  ASSERT_GT(port, 0);
  const bool finished = Run(9, "", [&](WizardForm& w) {
    EXPECT_FALSE(w.netSIPsLab[0]->text().isEmpty());
    EXPECT_FALSE(w.netSIPsLab[1]->text().isEmpty());
    EXPECT_FALSE(w.netSNoLoginLab->isVisibleTo(&w));  // it has logins
    w.netSPort->setEditText(QString::number(port));
    w.netSBackUpCheck->setValue(0);
    w.FinButt->click();
  });
  EXPECT_TRUE(finished);
  ASSERT_EQ(Eng().NetMode, 1);
  // The other copy connects, changes the records of a folder and leaves.
  PeerProcess client(QStringLiteral(QEN_NET_PEER), {"--program-folder", QEN_SOURCE_DIR, "client", QString::number(port),
                                                     "User 1", "pw1", QString::number(folders[0])});
  const std::string done = client.Line(180);
  EXPECT_EQ(done.rfind("DONE", 0), 0u) << done;
  // The copy that left is taken off the list, so stopping asks nothing.
  net::NetModule& net = net::NetModule::Instance();
  QElapsedTimer t;
  t.start();
  while (!net.ClientTable.empty() && t.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_TRUE(net.ClientTable.empty());
  net.netStop();
}


// File > Share the database... opens the share page; Finish shares on the port typed,
// which is the port the share listens on and the one the title and the status bar name,
// with the address it listens on; the same entry then stops sharing and the database stays
// open.
TEST_F(WizardFormTest, TheFileMenuSharesOnThePortShownAndStopsWithoutClosingTheDatabase) {
  StartWithSample();
  net::NetModule::Instance().netInit();  // as the program's start does
  Engine& e = Eng();
  MainFormControls& c = window_->controls();
  ui::MenuEntry* share = c.array("mnuFile2")->item(5);
  ASSERT_TRUE(share->action()->isVisible());
  ASSERT_TRUE(share->action()->isEnabled());
  EXPECT_EQ(share->Caption(), "Share the database...");
  const int port = FreePort();
  ASSERT_GT(port, 0);
  // The sample's users have no passwords: the program asks before sharing (answered Yes).
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    auto& w = dynamic_cast<WizardForm&>(d);
    EXPECT_EQ(PageName(w), "NetSFrame");
    // The share listens on this computer only (no share_address set): that is the address shown.
    EXPECT_EQ(w.netSIPsLab[1]->text(), "127.0.0.1");
    EXPECT_EQ(w.netSBackUpCheck->text(), txtGet(1852, 1));
    w.netSPort->setEditText(QString::number(port));
    w.netSBackUpCheck->setValue(0);
    EXPECT_TRUE(ui::test::saveGallery(w, "WizardForm", "9_NetSFrame_from_menu"));
    w.FinButt->click();
  }));
  answers_.Add(Answer::Press(platform::dialogs::kYes));
  share->action()->trigger();
  ASSERT_EQ(e.NetMode, 1);
  net::NetModule& net = net::NetModule::Instance();
  EXPECT_EQ(net.SharePort(), port);
  // Something else on this computer reaches the share on exactly that TCP port.
  QTcpSocket probe;
  probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
  EXPECT_TRUE(probe.waitForConnected(5000)) << "nothing listens on the port shown";
  probe.abort();
  // The store reports every address of the computer; the share listens on one.
  net.Dispatch(100, 0, "10.0.0.5|192.168.1.9");
  const QString where = "127.0.0.1:" + QString::number(port);
  EXPECT_TRUE(window_->windowTitle().contains("Server(" + QString::number(port) + "):127.0.0.1 ("))
      << window_->windowTitle().toStdString();
  EXPECT_FALSE(window_->windowTitle().contains("10.0.0.5"));
  EXPECT_TRUE(StatusBar().StatusText.contains(where)) << StatusBar().StatusText.toStdString();
  EXPECT_EQ(share->Caption(), "Stop sharing");
  EXPECT_TRUE(share->action()->isEnabled());
  // Stop sharing: local again, the database still open, the port free.
  share->action()->trigger();
  EXPECT_EQ(e.NetMode, 0);
  EXPECT_FALSE(e.NoDatabaseOpen);
  EXPECT_FALSE(window_->windowTitle().contains("Server"));
  EXPECT_EQ(share->Caption(), "Share the database...");
  // The status bar says what became of the share, not the name of the command that starts one.
  EXPECT_EQ(StatusBar().StatusText.toStdString(), "Neither shared nor connected through the network.");
  QTcpSocket after;
  after.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
  EXPECT_FALSE(after.waitForConnected(2000)) << "the share still listens";
}

}  // namespace
}  // namespace qen::test

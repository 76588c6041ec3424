// The wizards' tests run on the main window's fixture (program folder with the texts and
// the samples the build made, scripted dialog answers), with the lodging template beside
// the sample, a private home folder (its Documents folder is where new databases go) and
// the wizards' hosts registered.
#pragma once

#include <QFile>
#include <QTcpServer>

#include "app/commands/commands_hosts.h"
#include "app/commands/commands_window_hosts.h"
#include "app/commands/launchers.h"
#include "app/mainwindow/tests/main_window_fixture.h"
#include "app/wizards/new_database_wizard.h"
#include "app/wizards/wizard_form.h"
#include "app/wizards/wizard_hosts.h"

namespace qen::test {

// A free TCP port of 127.0.0.1 at the moment of asking (for a share to listen on).
inline int FreePort() {
  for (int attempt = 0; attempt < 20; ++attempt) {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    if (port >= 1024) return port;
  }
  return 0;
}

class WizardsTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationDirPath() + "/Quenmain/empty.qen", program_ + "Quenmain/empty.qen"))
        << "the build makes the lodging template (target qen_sample_databases)";
    home_ = dir_.filePath("home");
    documents_ = home_ + "/Documents/";
    QDir().mkpath(documents_);
    oldHome_ = qgetenv("HOME");
    qputenv("HOME", home_.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home_ + "/.config").toUtf8());
    CHosts() = CommandsHosts{};
    RegisterCommandsWindowHosts();
    RegisterWizardWindowHosts();
    ResetWizardPosition();
    ForgetRememberedServers();
  }
  void TearDown() override {
    NewDatabaseWizard::DropInstance();
    ResetWizardPosition();
    MainWindowTest::TearDown();
    CHosts() = CommandsHosts{};
    qputenv("HOME", oldHome_);
  }

  QString home_, documents_;
  QByteArray oldHome_;
};

}  // namespace qen::test

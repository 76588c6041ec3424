#include "app/wizards/wizard_hosts.h"

#include <QCoreApplication>
#include <QFile>

#include <memory>

#include "app/commands/commands_hosts.h"
#include "app/commands/launchers.h"
#include "app/engine/engine_hosts.h"
#include "app/mainwindow/main_window_hosts.h"
#include "app/wizards/edition_hooks.h"
#include "app/wizards/new_database_wizard.h"
#include "app/wizards/wizard_form.h"

namespace qen {

namespace wizard_hosts_detail {

// The first line of a small file; empty when it cannot be read.
std::string FirstLine(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return std::string();
  QByteArray line = file.readLine(400);
  while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
  return line.toStdString();
}

}  // namespace wizard_hosts_detail

void RegisterWizardWindowHosts() {
  CHosts().createWizardWindow = [] { return std::unique_ptr<WizardWindowBase>(new WizardForm()); };
  CHosts().editionCommand = [](const std::string& command, const std::string& argument) {
    return EditionCommand(command, argument);
  };
  Hosts().editionCommand = [](const std::string& command, const std::string& argument) {
    EditionCommand(command, argument);
  };
  Hosts().checkNetworkFile = [](const std::string& path) {
    const std::string line = wizard_hosts_detail::FirstLine(path);
    if (line.find("network") != std::string::npos) ShowWizard(6, line, std::string());
  };
  WindowHosts().showWelcomeWizard = [] { ShowWizard(0, std::string(), std::string()); };
  // The wizard windows live for the program run; they go while the application still
  // stands, not among the static objects after it.
  if (QCoreApplication* app = QCoreApplication::instance()) {
    static bool connected = false;
    if (!connected) {
      connected = true;
      QObject::connect(app, &QCoreApplication::aboutToQuit, [] { DropWizardWindows(); });
    }
  }
}

void DropWizardWindows() {
  NewDatabaseWizard::DropInstance();
  ResetWizardPosition();
}

}  // namespace qen

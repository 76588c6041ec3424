#include "app/wizards/wizard_hosts.h"

#include <QCoreApplication>

#include <memory>

#include "app/commands/commands_hosts.h"
#include "app/commands/launchers.h"
#include "app/engine/engine_hosts.h"
#include "app/mainwindow/main_window_hosts.h"
#include "app/wizards/edition_hooks.h"
#include "app/wizards/new_database_wizard.h"
#include "app/wizards/wizard_form.h"

namespace qen {

void RegisterWizardWindowHosts() {
  CHosts().createWizardWindow = [] { return std::unique_ptr<WizardWindowBase>(new WizardForm()); };
  CHosts().editionCommand = [](const std::string& command, const std::string& argument) {
    return EditionCommand(command, argument);
  };
  Hosts().editionCommand = [](const std::string& command, const std::string& argument) {
    EditionCommand(command, argument);
  };
  // A pointer file of a share is handled by the main window's hosts (the connect page).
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

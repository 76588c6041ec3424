#include "app/wizards/wizard_hosts.h"

#include <QCoreApplication>

#include <memory>

#include "app/commands/commands_hosts.h"
#include "app/commands/launchers.h"
#include "app/engine/engine_hosts.h"
#include "app/importexport/parser_form.h"
#include "app/layout/print_job.h"
#include "app/mainwindow/main_window_hosts.h"
#include "app/wizards/edition_hooks.h"
#include "app/wizards/new_database_wizard.h"
#include "app/wizards/wizard_form.h"

namespace qen {

void RegisterWizardWindowHosts() {
  CHosts().createWizardWindow = [] { return std::unique_ptr<WizardWindowBase>(new WizardForm(WizardForm::Pages())); };
  CHosts().editionCommand = [](const std::string& command, const std::string& argument) {
    return EditionCommand(command, argument);
  };
  Hosts().editionCommand = [](const std::string& command, const std::string& argument) {
    EditionCommand(command, argument);
  };
  // A pointer file of a share is handled by the main window's hosts (the connect page).
  WindowHosts().showWelcomeWizard = [] { ShowWizard(0, std::string(), std::string()); };
  WindowHosts().newDatabaseCommand = [] { ShowWizard(5, std::string(), std::string()); };
  // The printer dialog's new template: a report style for its form, never opening the editor.
  LHosts().templateWizard = [](int32_t formId) { return ShowWizard(3, std::to_string(formId), "noteditor"); };
  // The parser window's field rule: the wizard edits a copy and hands it back on Finish.
  ParserForm::FieldWizard() = [](std::string& parser, int index) {
    if (!ShowWizard(13, parser, std::to_string(index))) return false;
    parser = ParserFieldWizardResult();
    return true;
  };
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

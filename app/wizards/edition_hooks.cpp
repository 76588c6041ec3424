/*
 * Routes a command word to the designer's dispatcher or to the shared wizard, turning down an
 * unexpected argument and a wizard already on screen.
 */
#include "app/wizards/edition_hooks.h"

#include <QPointer>

#include "app/commands/commands_hosts.h"
#include "app/wizards/new_database_wizard.h"

namespace qen {

bool EditionCommand(const std::string& command, const std::string& argument) {
  if (command == "designer") {
    if (argument != "designerPrepareEditMode" || !CHosts().dispatchActionCommand) return false;
    CHosts().dispatchActionCommand(argument);
    return true;
  }
  if (command == "newdb") {
    if (!argument.empty()) return false;
    NewDatabaseWizard& wizard = NewDatabaseWizard::Instance();
    if (wizard.isVisible()) return false;
    // Goes null if the wizard is destroyed during the call, so the answer is then false instead of
    // a read from a dead object.
    QPointer<ProtocolDialog> guard(&wizard);
    ActTextTrigger(guard, QStringLiteral("0"));
    return guard && !wizard.Cancelled();
  }
  return false;
}

std::string GetEditionValue(const std::string&) { return std::string(); }

}  // namespace qen

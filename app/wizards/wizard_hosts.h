// Registers the wizards' host entries: the wizard window behind ShowWizard, the edition's
// command hook (the new-database wizard), the welcome page at start-up and the opening of
// a connection file. Called once at start-up and by the tests.
#pragma once

namespace qen {

void RegisterWizardWindowHosts();
// Deletes the wizard windows kept for the program run (done when the application quits).
void DropWizardWindows();

}  // namespace qen

// The subsystems' upward calls that the main window answers (scripts, forms at run time,
// table sheets, printing, commands), registered once at start-up.
#pragma once

namespace qen {

class MainForm;

void RegisterMainWindowSubsystemHosts(MainForm& window);

}  // namespace qen

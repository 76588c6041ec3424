#include "app/program/program_start.h"

#include "app/designer/designer_hosts.h"
#include "app/importexport/import_hosts.h"
#include "app/importexport/importexport_window_hosts.h"
#include "app/layouteditor/layouteditor_hosts.h"
#include "app/mainwindow/main_form.h"
#include "app/mainwindow/startup.h"
#include "app/mainwindow/net_form.h"
#include "app/program/waiting_windows.h"
#include "app/properties/properties_hosts.h"
#include "app/scripteditor/scripteditor_hosts.h"
#include "app/wizards/wizard_hosts.h"

namespace qen {

void RegisterAllProgramHosts(MainForm& window) {
  (void)window;
  // The windows that live in libraries of their own register their entries here, one
  // call each (their library joins app/program/CMakeLists.txt). Take the entries a window
  // now answers off the waiting list in waiting_windows.cpp. (The windows of the commands
  // sit below the main window and register with its start-up: RegisterProgramHosts.)
  RegisterImportExportWindowHosts();
  RegisterDesignerWindowHosts();
  RegisterWizardWindowHosts();
  RegisterPropertiesWindowHosts();
  RegisterLayoutEditorWindowHosts();
  RegisterScriptEditorWindowHosts();

  // Last: whatever still waits for its window says so when it is called.
  FillWaitingEntries();
}

bool StartProgram(const QStringList& arguments, std::unique_ptr<MainForm>& window) {
  RegisterImportHosts();
  RegisterImportExportHosts();
  if (!StartUp(arguments, window, &RegisterAllProgramHosts)) return false;
  // The store's network events, the engine's network calls and the communication window.
  net::StartNetworkSide(window.get());
  return true;
}

}  // namespace qen

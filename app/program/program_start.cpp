#include "app/program/program_start.h"

#include "app/designer/designer_hosts.h"
#include "app/importexport/import_hosts.h"
#include "app/importexport/importexport_window_hosts.h"
#include "app/layouteditor/layouteditor_hosts.h"
#include "app/mainwindow/main_form.h"
#include "app/mainwindow/startup.h"
#include "app/mainwindow/net_form.h"
#include "app/program/host_tables.h"
#include "app/program/waiting_windows.h"
#include "app/properties/properties_hosts.h"
#include "app/scripteditor/scripteditor_hosts.h"
#include "app/wizards/wizard_hosts.h"
#include "app/wizards/wizard_paint.h"

namespace qen {

namespace program_start_detail {

std::vector<std::string> g_setTwice;
std::vector<HostEntry> g_beforeStartUp;

// Notes the entries that the step between `before` and now answered anew.
void NoteReplaced(const std::vector<HostEntry>& before) {
  for (std::string& name : ReplacedHostEntries(before, AllHostEntries())) g_setTwice.push_back(std::move(name));
}

// One registration, watched for answers it replaces.
void Register(void (*registration)()) {
  const std::vector<HostEntry> before = AllHostEntries();
  registration();
  NoteReplaced(before);
}

}  // namespace program_start_detail

const std::vector<std::string>& HostEntriesSetTwice() { return program_start_detail::g_setTwice; }

void RegisterAllProgramHosts(MainForm& window) {
  using program_start_detail::Register;
  // The main window wears the edition's icon, as its wizards do.
  window.setWindowIcon(EditionIcon());
  // What the main window's own start-up registered over the import side's entries.
  if (!program_start_detail::g_beforeStartUp.empty()) program_start_detail::NoteReplaced(program_start_detail::g_beforeStartUp);
  // The windows that live in libraries of their own register their entries here, one
  // call each (their library joins app/program/CMakeLists.txt). Take the entries a window
  // now answers off the waiting list in waiting_windows.cpp. (The windows of the commands
  // sit below the main window and register with its start-up: RegisterProgramHosts.)
  Register(&RegisterImportExportWindowHosts);
  Register(&RegisterDesignerWindowHosts);
  Register(&RegisterWizardWindowHosts);
  Register(&RegisterPropertiesWindowHosts);
  Register(&RegisterLayoutEditorWindowHosts);
  Register(&RegisterScriptEditorWindowHosts);

  // Last: whatever still waits for its window says so when it is called.
  FillWaitingEntries();
}

bool StartProgram(const QStringList& arguments, std::unique_ptr<MainForm>& window) {
  using program_start_detail::Register;
  program_start_detail::g_setTwice.clear();
  program_start_detail::g_beforeStartUp.clear();
  Register(&RegisterImportHosts);
  Register(&RegisterImportExportHosts);
  program_start_detail::g_beforeStartUp = AllHostEntries();
  if (!StartUp(arguments, window, &RegisterAllProgramHosts)) return false;
  // The store's network events, the engine's network calls and the communication window.
  net::StartNetworkSide(window.get());
  return true;
}

}  // namespace qen

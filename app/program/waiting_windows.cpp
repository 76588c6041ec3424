/*
 * Holds the two lists that account for empty upward calls, and gives the waiting ones a message
 * box as their answer. Table() pairs the names of a waiting entry with a function that fills it;
 * WaitingEntries() hands out the names, while FillWaitingEntries() runs the functions and keeps
 * what was already answered for WaitingEntriesFoundFilled(). The fallback list is description
 * only, and nothing here touches its entries. Filling belongs after the windows have registered,
 * because an entry is judged by whether it is empty at that moment.
 */
#include "app/program/waiting_windows.h"

#include <functional>
#include <type_traits>

#include "app/commands/commands_hosts.h"
#include "app/commands/launchers.h"  // the wizard window the entry hands out
#include "app/core/messages.h"
#include "app/engine/engine_hosts.h"
#include "app/mainwindow/folder_tree_view.h"
#include "app/engine/queries.h"
#include "app/importexport/mail_template.h"
#include "app/importexport/textout_run.h"
#include "app/layout/print_job.h"
#include "app/mainwindow/main_window_hosts.h"
#include "app/network/net_module.h"
#include "app/runforms/runform_hosts.h"
#include "app/scripts/script_hosts.h"
#include "app/sheets/sheet_grid.h"

namespace qen {

namespace waiting_windows_detail {

// Fills an empty entry with the plain message; the caller gets the empty answer of the
// entry's type. True when the entry was empty.
template <class R, class... A>
bool Await(std::function<R(A...)>& entry) {
  // An answer already registered is kept; false tells FillWaitingEntries to report the entry.
  if (entry) return false;
  entry = [](A...) -> R {
    ShowMessageBox(kWindowNotAvailableText, kMbOk);
    // R{} is the empty value of the type, such as false, 0 or a null pointer; a void entry has
    // nothing to return.
    if constexpr (!std::is_void_v<R>) return R{};
  };
  return true;
}

struct Waiting {
  WaitingEntry entry;
  std::function<bool()> fill;
};

// #member makes the listed name from the member itself, so the two cannot drift apart. The lambda
// captures nothing, so `object` must be an expression that is valid at namespace scope.
#define QEN_WAITING(tableName, object, member, window) \
  Waiting { WaitingEntry{tableName, #member, window}, [] { return Await(object.member); } }

// Each entry with the window that will answer it. Take an entry off when its window
// registers it (the start-up test says which).
const std::vector<Waiting>& Table() {
  // With no rows, WaitingEntries() is empty and FillWaitingEntries() changes no entry.
  static const std::vector<Waiting> table = {
  };
  return table;
}

#undef QEN_WAITING

}  // namespace waiting_windows_detail

const std::vector<WaitingEntry>& WaitingEntries() {
  static const std::vector<WaitingEntry> list = [] {
    std::vector<WaitingEntry> out;
    for (const auto& w : waiting_windows_detail::Table()) out.push_back(w.entry);
    return out;
  }();
  return list;
}

const std::vector<FallbackEntry>& FallbackEntries() {
  static const std::vector<FallbackEntry> list = {
      {"EngineHosts", "trustDatabaseActions", "a message box asks whether the file's own actions may run"},
      {"ScriptHosts", "externalRecordset", "no external transfer is running"},
      {"ScriptHosts", "openDocument", "the desktop opens it (QDesktopServices)"},
      {"ScriptHosts", "startProgram", "the program starts detached with its arguments as a list"},
      {"ScriptHosts", "processEvents", "QCoreApplication::processEvents"},
      {"ScriptHosts", "sleep", "a wait in which window events run"},
      {"MainWindowHosts", "openDatabaseCommand", "the open-file dialog of the core services and neOpenDatabase"},
      {"MainWindowHosts", "netKeepAlive", "the network side keeps its own keep-alive timer"},
      {"QueryHosts", "askQuestion", "the plain input prompt asks"},
      {"LayoutHosts", "showProgress", "the main window's wait bar shows the print progress"},
      {"RunFormHosts", "openLink", "the desktop opens the link (QDesktopServices)"},
      {"RunFormHosts", "scan", "the SANE scanner of the forms at run time"},
      {"TextOutHosts", "openDocument", "the desktop opens the written document"},
      {"TextOutHosts", "setClipboard", "the application clipboard takes the text"},
      {"TextOutHosts", "beep", "QApplication::beep"},
      {"SheetHosts", "iconPicture", "the rows show no form icon"},
      {"SheetHosts", "progressShown", "false: the grid fills at once"},
      {"CommandsHosts", "openDocument", "the desktop opens it (QDesktopServices)"},
  };
  return list;
}

namespace waiting_windows_detail {
// A static inside the function exists from the first call on, whatever the order in which source
// files are initialised.
std::vector<WaitingEntry>& FoundFilled() {
  static std::vector<WaitingEntry> list;
  return list;
}
}  // namespace waiting_windows_detail

// Meant for one run per start: a second run would find the message boxes of the first in place and
// report those entries as answered.
std::vector<WaitingEntry> FillWaitingEntries() {
  std::vector<WaitingEntry> answered;
  for (const auto& w : waiting_windows_detail::Table()) {
    if (!w.fill()) answered.push_back(w.entry);
  }
  waiting_windows_detail::FoundFilled() = answered;
  return answered;
}

const std::vector<WaitingEntry>& WaitingEntriesFoundFilled() { return waiting_windows_detail::FoundFilled(); }

}  // namespace qen

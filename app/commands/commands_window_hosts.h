// The commands' windows joined to the tables of upward calls: the engine's questions and
// views (password, no-database view, rules) and the entries of
// CommandsHosts that the logic below the windows calls. The program registers them once
// at start-up; the headless tools do not.
#pragma once

#include <cstddef>
#include <string>

#include "app/commands/commands_hosts.h"
#include "app/commands/pick_lists.h"

namespace qen {

void RegisterCommandsWindowHosts();

// One step of the progress display on the main window (progress_panel.cpp).
void ShowProgressStep(ProgressView step, double percent, const std::string& caption);

// The list picker window on the first n entries of a pick list (pick_list_window.cpp).
std::string RunPickListWindow(PickList& list, size_t n, bool several, const std::string& currentKey,
                              const std::string& caption, const std::string& label);

}  // namespace qen

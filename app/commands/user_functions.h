// User functions: each opens in a script window of its own (never twice at once), is
// picked from a list, and has its name, return value and up to three parameters edited
// on a page of the options dialog.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app/commands/entry_pickers.h"

namespace qen {

struct UserFunctionEntry;

// The script window as the script designer of the whole database, centred over the main
// window; with nothing to show the user may read the help page instead. Afterwards the
// main window's own button bar is taken again from the database.
void OpenScriptDesigner();

// (FindUserFunction, the index of an id, is the scripts subsystem's.)
void EditUserFunction(int32_t id);
// The ids whose windows are open: "*id*" one after another.
std::string& OpenUserFunctionMarks();

// What the parameter page shows and gives back.
struct UserFunctionPage {
  std::string name;
  int retval = 0;
  std::string retdesc;
  struct Row {
    std::string name, description;
  };
  std::array<Row, 3> rows;
};
// The page of an entry; a stored parameter count outside 0..3 is taken as the nearest.
UserFunctionPage UserFunctionPageOf(const UserFunctionEntry& entry);
// Writes a confirmed page back: rows with a name become parameters 0, 1, ... in order.
void StoreUserFunctionPage(UserFunctionEntry& entry, const UserFunctionPage& page);
void EditUserFunctionParams(int16_t index);

}  // namespace qen

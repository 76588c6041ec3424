/*
 * Opens the script designer and the windows of single user functions, and moves a function's
 * parameters between its property string and the options page. EditUserFunction works by id, runs
 * the window through a host callback and then deletes the entry, stores its body or leaves it, as
 * the answer says. A shared string of marks records which functions are open, because a window can
 * open further ones while it runs. EditUserFunctionParams works by table index: it reads the entry
 * into a page, shows it and writes it back once confirmed.
 */
#include "app/commands/user_functions.h"

#include <algorithm>
#include <cmath>

#include "app/commands/commands_hosts.h"
#include "app/commands/dialog_protocol.h"
#include "app/commands/help_texts.h"
#include "app/commands/pick_lists.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/core/conversions/number_text.h"
#include "app/scripts/variables.h"
#include "platform/dialogs/dialogs.h"

namespace qen {

namespace user_functions_detail {

// The counter and the table size are kept separately, so the smaller one wins: a counter of 5 with
// 3 entries gives 3, and a negative counter gives 0.
int32_t Count() {
  const Engine& e = Eng();
  return std::clamp<int32_t>(e.userFunctionCount, 0, static_cast<int32_t>(e.UserFunctionTable.size()));
}

// The star on both sides keeps ids apart: "*1*" is not found in "*12*".
std::string Mark(int32_t id) { return "*" + std::to_string(id) + "*"; }

}  // namespace user_functions_detail

std::string& OpenUserFunctionMarks() {
  static std::string marks;
  return marks;
}

void OpenScriptDesigner() {
  CommandsHosts& h = CHosts();
  if (h.scriptWindowShown && h.scriptWindowShown()) {
    ShowMessageBox(txtGetBytes(611, 2), kMbInformation);
    return;
  }
  int32_t nodes = 0;
  QDialog* window = h.initScriptDesigner ? h.initScriptDesigner(nodes) : nullptr;
  if (window == nullptr || nodes <= 0) {
    // Both "No" and "Cancel" leave without help, and the button bar is not reloaded on this path.
    if (ShowMessageBox(txtGetBytes(2350, 1), kMbQuestion | kMbYesNoCancel) == kIdYes) ShowHelpTopic("scripts.htm");
    return;
  }
  CenterOnMainWindow(window);
  platform::dialogs::RunModal(*window);
  if (h.loadUserButtonBar) h.loadUserButtonBar();
}

void EditUserFunction(int32_t id) {
  using user_functions_detail::Mark;
  Engine& e = Eng();
  if (FindUserFunction(id) < 0) {
    ShowMessageBox(txtGetBytes(2202, 0), kMbWarning);
    return;
  }
  std::string& marks = OpenUserFunctionMarks();
  if (marks.find(Mark(id)) != std::string::npos) {
    ShowMessageBox(txtGetBytes(2202, 4), kMbInformation);
    return;
  }
  // Set before the window runs, so that a nested call for the same id is refused while another id
  // adds its own mark, as in "*1**3*".
  marks += Mark(id);
  std::string body;
  // Without a host the answer is "1", a cancel, and the entry stays as it is.
  const std::string cancel = CHosts().runUserFunctionWindow ? CHosts().runUserFunctionWindow(id, body) : "1";
  // The entry is looked up again: the window may have changed the table while it ran.
  const int32_t index = FindUserFunction(id);
  if (index >= 0 && cancel == "del") {
    std::vector<UserFunctionEntry>& table = e.UserFunctionTable;
    table.erase(table.begin() + index);
    // The counter has to follow each erase, as Count and the table's users go by it.
    --e.userFunctionCount;
  } else if (index >= 0 && cancel != "1") {
    e.UserFunctionTable[static_cast<size_t>(index)].body = body;
  }
  // Reached after every outcome of the window; a mark left behind would keep the function from
  // opening again.
  ReplaceText(marks, Mark(id), "", false);
}

UserFunctionPage UserFunctionPageOf(const UserFunctionEntry& entry) {
  UserFunctionPage page;
  page.name = entry.name;
  page.retval = static_cast<int>(std::lround(ccTextToNumber(ParGet(entry.props, "retval"))));
  page.retdesc = ParGet(entry.props, "retdesc");
  const double stored = ccTextToNumber(ParGet(entry.props, "parn"));
  // The page has three rows, so a stored 7 is read as 3 and a negative count as 0, which keeps the
  // index below inside rows.
  const int n = static_cast<int>(std::clamp(std::round(stored), 0.0, 3.0));
  for (int i = 0; i < n; ++i) {
    page.rows[static_cast<size_t>(i)].name = ParGet(entry.props, "parname" + std::to_string(i));
    page.rows[static_cast<size_t>(i)].description = ParGet(entry.props, "pardesc" + std::to_string(i));
  }
  return page;
}

void StoreUserFunctionPage(UserFunctionEntry& entry, const UserFunctionPage& page) {
  entry.name = page.name;
  ParSet(entry.props, "retval", std::to_string(page.retval));
  ParSet(entry.props, "retdesc", page.retdesc);
  // Counts the rows kept, not the rows seen, so gaps close: "Nights", a blank row and "Guests"
  // become parname0 "nights" and parname1 "guests", with parn 2. Properties of a longer earlier
  // list are not removed here; parn is what ends the reading.
  int k = 0;
  for (const UserFunctionPage::Row& row : page.rows) {
    const std::string name = TrimBlanks(row.name);
    if (name.empty()) continue;
    ParSet(entry.props, "parname" + std::to_string(k), LowerText(name));
    ParSet(entry.props, "pardesc" + std::to_string(k), TrimBlanks(row.description));
    ++k;
  }
  ParSet(entry.props, "parn", std::to_string(k));
}

void EditUserFunctionParams(int16_t index) {
  Engine& e = Eng();
  if (index < 0 || index >= user_functions_detail::Count()) return;
  UserFunctionPage page = UserFunctionPageOf(e.UserFunctionTable[static_cast<size_t>(index)]);
  // The dialog edits a copy, so a cancel leaves the entry untouched, its name included.
  if (!CHosts().userFunctionPageDialog || !CHosts().userFunctionPageDialog(page)) return;
  StoreUserFunctionPage(e.UserFunctionTable[static_cast<size_t>(index)], page);
}

}  // namespace qen

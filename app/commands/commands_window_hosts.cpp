/*
 * Fills the callback tables through which the engine, the query code and the mail store code open
 * windows. RegisterCommandsWindowHosts writes into the shared tables behind Hosts(), QHosts() and
 * CHosts(), so it has to run before the first call that goes through them. Where a signature fits,
 * the function itself is stored; elsewhere a lambda adapts arguments and results.
 */
#include "app/commands/commands_window_hosts.h"

#include <algorithm>

#include "app/commands/dialog_state.h"
#include "app/commands/engine_commands.h"
#include "app/commands/folder_picker.h"
#include "app/commands/help_window.h"
#include "app/commands/input_form.h"
#include "app/commands/launchers.h"
#include "app/commands/main_window_states.h"
#include "app/commands/pick_lists.h"
#include "app/commands/pickers.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/queries.h"
#include "app/network/mail_store_connect.h"

namespace qen {

// Turns the cancel flag into an empty optional, so a cancelled question can be told from an empty
// answer.
std::optional<std::string> AskText(const std::string& prompt, const std::string& defaultText, bool password) {
  std::string answer = AskText(prompt, defaultText, password, std::string());
  if (Dialogs().gInputCancel == "1") return std::nullopt;
  return answer;
}

void RegisterCommandsWindowHosts() {
  EngineHosts& hosts = Hosts();
  hosts.askPassword = [](const std::string& prompt) { return AskText(prompt, std::string(), true); };
  hosts.showNoDbView = &ShowNoDbView;
  hosts.unloadAllForms = &UnloadAllForms;
  // The rule is overwritten with EditRule's result in either case; the returned flag alone tells
  // whether it was edited.
  QHosts().editRule = [](Rule& rule, int32_t formIndex, bool edit) {
    rule = EditRule(rule, static_cast<int16_t>(formIndex), edit ? 1 : 0);
    return RuleWizard().edited;
  };
  CommandsHosts& c = CHosts();
  c.showHelpPage = [](const QString& path) { ShowHelpWindow(path); };
  c.progressView = &ShowProgressStep;
  c.runPickList = &RunPickListWindow;
  mail::SetMailStorePicker([](const mail::MailPickList& m, bool several, const std::string& currentKey,
                              const std::string& caption, bool* cancelled) {
    PickList list;
    // The shortest list sets the row count, so no copy reads past an end: 5 keys, 5 texts and 4
    // icons give 4 rows.
    const auto n = static_cast<int32_t>(std::min({m.keys.size(), m.texts.size(), m.icons.size()}));
    PickListResize(list, n, false);
    std::copy_n(m.keys.begin(), n, list.keys.begin());
    std::copy_n(m.texts.begin(), n, list.texts.begin());
    std::copy_n(m.icons.begin(), n, list.icons.begin());
    // Clears the mark of an earlier pick, so the test below sees this pick's outcome.
    SetListPickerCancel(std::string());
    std::string chosen = RunPickList(list, n, several, currentKey, caption, std::string());
    *cancelled = ListPickerCancel() == "1";
    return chosen;
  });
  c.askChoice2 = [](const std::string& prompt, const std::string& one, const std::string& two) {
    return AskChoice2(prompt, one, two);
  };
  c.pickFolder = &PickFolder;
  c.pickForm = &PickForm;
  c.pickQuery = &PickQuery;
  c.pickLayoutTemplate = &PickLayoutTemplate;
  c.pickTextTemplate = &PickTextTemplate;
}

}  // namespace qen

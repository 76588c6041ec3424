#include "app/commands/commands_window_hosts.h"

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

namespace qen {

std::optional<std::string> AskText(const std::string& prompt, const std::string& defaultText, bool password) {
  std::string answer = AskText(prompt, defaultText, password, std::string());
  if (Dialogs().gInputCancel == "1") return std::nullopt;
  return answer;
}

void RegisterCommandsWindowHosts() {
  EngineHosts& hosts = Hosts();
  hosts.askPassword = [](const std::string& prompt) { return AskText(prompt, std::string(), true); };
  hosts.showNoDbView = &ShowNoDbView;
  QHosts().editRule = [](Rule& rule, int32_t formIndex, bool edit) {
    rule = EditRule(rule, static_cast<int16_t>(formIndex), edit ? 1 : 0);
    return RuleWizard().edited;
  };
  CommandsHosts& c = CHosts();
  c.showHelpPage = [](const QString& path) { ShowHelpWindow(path); };
  c.progressView = &ShowProgressStep;
  c.runPickList = &RunPickListWindow;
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

// Operations over every stored action of the database: queries, element actions and
// events, relation-set change actions, user buttons, parsers, timers, user functions,
// presets and folder button bars. Each place has a script key; "get_script" and
// "set_script" address one place by its key. Keys are unique per place: an element's
// change action has its own key (" (change)"), and named objects carry their position.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qen {

// "restore_relations" treats only the objects an import added: queries, forms, parsers,
// timers and user functions at or after these positions, and the user buttons when the
// button bar was imported. Any other mode works on everything.
struct ScriptImportBaseline {
  int32_t queries = 0, forms = 0, parsers = 0, timers = 0, userFunctions = 0;
  bool buttons = true;
  // The folders whose button bars "restore_relations" visits: those the import made. The
  // database's own folders keep their ids, so their bars are not re-mapped.
  std::vector<int32_t> folders;
};
ScriptImportBaseline& ScriptRestoreBaseline();
// The rewriting of one action text for "restore_relations" (the import side fills it;
// empty: actions stay as they are).
std::function<std::string(const std::string& action)>& ScriptRestoreHook();

// Modes: "generate_list", "get_script", "set_script", "vars_to_global",
// "convert_rules_to_6", "find_wrong_ids", "restore_relations". ScriptOpText
// (ScriptRun()) carries the list, the fetched script or the script to store.
void ProcessAllScripts(const std::string& mode, const std::string& filter);
std::string ProcessScript(const std::string& mode, const std::string& action, const std::string& key,
                          const std::string& filter);

}  // namespace qen

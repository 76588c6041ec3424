#include "app/commands/engine_commands.h"

#include "app/engine/engine_hosts.h"
#include "app/scripts/action_text.h"

namespace qen {

std::string MakeSimpleActionText(const std::string& action) { return BuildActionString(action, {"", "", ""}); }

void RegisterCommandsEngineHosts() {
  EngineHosts& hosts = Hosts();
  hosts.makeSimpleActionText = &MakeSimpleActionText;
}

}  // namespace qen

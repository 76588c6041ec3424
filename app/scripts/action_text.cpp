#include "app/scripts/action_text.h"

#include <filesystem>
#include <system_error>

#include "app/core/messages.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "store/include/vaultrin.h"

namespace qen {

namespace action_text_detail {

void NoProgress(int32_t* cancel, int32_t* /*percent*/) { *cancel = 0; }

std::string BackupAction(const std::vector<std::string>& params) {
  if (params.empty() || params[0].empty()) return "0";
  const std::string& target = params[0];
  const bool always = params.size() > 2 && params[2].rfind("alw", 0) == 0;
  std::error_code ec;
  if (!always && std::filesystem::exists(target, ec)) {
    const int answer = ShowMessageBox(FillPlaceholder(EngineText(502, 1), std::filesystem::path(target).filename().string()), 35);
    if (answer != kIdYes) return "0";
  }
  int32_t result = 1;
  ffProMakeCopy(target.c_str(), &NoProgress, &result);
  return result == 0 ? "1" : "0";
}

}  // namespace action_text_detail

std::string BuildActionString(const std::string& name, const std::vector<std::string>& params) {
  std::string text = "\x08" "ACT" + name;
  for (size_t i = 0; i < params.size() && i < 4; ++i) text += "\x08" + params[i];
  return text;
}

std::string ExecuteAction(const std::string& name, const std::vector<std::string>& params) {
  if (name == "backup") return action_text_detail::BackupAction(params);
  return std::string();
}

void RegisterScriptsEngineHosts() {
  EngineHosts& hosts = Hosts();
  hosts.buildActionString = &BuildActionString;
  hosts.executeAction = &ExecuteAction;
}

}  // namespace qen

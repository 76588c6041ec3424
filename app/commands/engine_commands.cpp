#include "app/commands/engine_commands.h"

#include "app/commands/help_texts.h"
#include "app/commands/progress.h"
#include "app/engine/engine_hosts.h"
#include "app/network/ftp_transfer.h"
#include "app/scripts/action_text.h"
#include "app/scripts/script_hosts.h"

namespace qen {

std::string MakeSimpleActionText(const std::string& action) { return BuildActionString(action, {"", "", ""}); }

void RegisterCommandsEngineHosts() {
  EngineHosts& hosts = Hosts();
  hosts.makeSimpleActionText = &MakeSimpleActionText;
  hosts.showHelpTopic = [](const std::string& page) { ShowHelpTopic(page); };
  // The progress display's timing is kept here; the main window, when there is one, shows it.
  hosts.setProgress = [](int32_t value, const std::string& text) { SetProgress(std::to_string(value), text, false); };
  hosts.setPlainProgress = [](int32_t value, const std::string& text) {
    SetProgress("?" + std::to_string(value), text, false);
  };
  // The scripts' FTP actions reach the network side's transfers from here, above both.
  ScriptHosts& scripts = SHosts();
  scripts.ftpUpload = &FtpUploadFiles;
  scripts.ftpDelete = &FtpDeleteFile;
}

}  // namespace qen

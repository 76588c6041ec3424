#include "app/properties/properties_hosts.h"

#include "app/commands/commands_hosts.h"
#include "app/engine/engine_hosts.h"
#include "app/mainwindow/main_window_hosts.h"
#include "app/properties/about_window.h"
#include "app/properties/db_props.h"
#include "app/properties/login_dialog.h"
#include "app/properties/tip_window.h"

namespace qen {

void RegisterPropertiesWindowHosts() {
  // The engine's login at open and a client's login to a shared database ask through
  // the dialog; the headless tools register their own reader of standard input.
  Hosts().runLoginDialog = [](std::string& name, std::string& password) { return RunLoginDialog(name, password); };
  WindowHosts().showDatabaseProps = [](int page) { ShowDBProps(page); };
  // The store's progress while the statistics page defragments the file.
  Hosts().showDefragProgress = [](int32_t percent, const std::string& label) {
    if (DBProps* dialog = DBProps::Active()) dialog->DefragProgress(percent, label);
  };
  Hosts().defragStopRequest = []() -> int32_t {
    DBProps* dialog = DBProps::Active();
    return dialog != nullptr ? dialog->DefragStopRequest() : 0;
  };
  CHosts().showTipWindow = [](int32_t tipIndex) { ShowTipWindow(tipIndex); };
  CHosts().showIntroWindow = [](int16_t mode, bool modeless) { ShowIntroForm(mode, modeless); };
  WindowHosts().showSplash = [](bool shown) { ShowSplash(shown); };
}

}  // namespace qen

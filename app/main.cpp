// Quenmain: the program's entry point.
#include <QApplication>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/commands/commands_hosts.h"
#include "app/importexport/import_hosts.h"
#include "app/importexport/textout_templates.h"
#include "app/importexport/importexport_form.h"
#include "app/mainwindow/main_form.h"
#include "app/mainwindow/startup.h"
#include "app/network/net_form.h"
#include "app/network/net_module.h"
#include "app/network/spell_check.h"
#include "app/runforms/runform_hosts.h"
#include "app/scripts/script_hosts.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Quenmain");
  std::unique_ptr<qen::MainForm> window;
  qen::RegisterImportHosts();
  qen::RegisterImportExportHosts();
  if (!qen::StartUp(app.arguments().mid(1), window)) return 0;
  // The store's network events, the engine's network calls and the communication window.
  qen::net::StartNetworkSide(window.get());
  // The style value picker lists the area names of a text-output kind.
  qen::CHosts().textOutStyleValues = [](int16_t index) {
    const auto& kinds = qen::TextOutStyles().kinds;
    if (index < 0 || static_cast<size_t>(index) >= kinds.size()) return std::vector<std::string>();
    std::vector<std::string> names = kinds[static_cast<size_t>(index)].areaNames;
    names.resize(std::min<size_t>(names.size(), static_cast<size_t>(std::max<int16_t>(kinds[static_cast<size_t>(index)].areaCount, 0))));
    return names;
  };
  qen::runforms::FormHosts().checkSpell = [](const QString& text) { return qen::net::CheckSpellText(text); };
  qen::CHosts().showNetworkWindow = [] { qen::net::TheNetForm().Show(); };
  qen::SHosts().netShare = [](int32_t port) { return qen::net::NetModule::Instance().netShare(port); };
  qen::SHosts().resendMails = [] { qen::net::TheNetForm().ResendEmails(true); };
  const int result = app.exec();
  qen::net::SpellService::Instance().SaveTahSpell();  // the words the user added
  return result;
}

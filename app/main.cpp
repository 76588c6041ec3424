// Quenmain: the program's entry point.
#include <QApplication>

#include <memory>

#include "app/designer/designer_hosts.h"
#include "app/importexport/import_hosts.h"
#include "app/importexport/importexport_form.h"
#include "app/mainwindow/main_form.h"
#include "app/mainwindow/startup.h"
#include "app/network/net_form.h"
#include "app/network/spell_check.h"
#include "app/wizards/wizard_hosts.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Quenmain");
  std::unique_ptr<qen::MainForm> window;
  qen::RegisterImportHosts();
  qen::RegisterImportExportHosts();
  qen::RegisterDesignerWindowHosts();
  qen::RegisterWizardWindowHosts();
  if (!qen::StartUp(app.arguments().mid(1), window)) return 0;
  // The store's network events, the engine's network calls and the communication window.
  qen::net::StartNetworkSide(window.get());
  const int result = app.exec();
  qen::net::SpellService::Instance().SaveTahSpell();  // the words the user added
  return result;
}

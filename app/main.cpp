// Quenmain: the program's entry point.
#include <QApplication>

#include <memory>

#include "app/importexport/import_hosts.h"
#include "app/mainwindow/main_form.h"
#include "app/mainwindow/startup.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Quenmain");
  std::unique_ptr<qen::MainForm> window;
  qen::RegisterImportHosts();
  if (!qen::StartUp(app.arguments().mid(1), window)) return 0;
  return app.exec();
}

// Quenmain: the program's entry point.
#include <QApplication>

#include <memory>

#include "app/mainwindow/main_form.h"
#include "app/network/net_module.h"
#include "app/network/spell_check.h"
#include "app/program/first_frame_mark.h"
#include "app/program/program_start.h"

// Starts the program, runs the event loop, then stops the network side and saves the spelling
// words; a start that returns false ends with code 0 and skips all of that.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Quenmain");
  std::unique_ptr<qen::MainForm> window;
  // The callbacks capture the window pointer by reference because it is still null here.
  const qen::FirstFrameMark mark([&window] { return window.get(); },
                                 [&window] {
                                   window->close();
                                   QApplication::quit();
                                 });
  if (!qen::StartProgram(app.arguments().mid(1), window)) return 0;
  const int result = app.exec();
  qen::net::StopNetworkSide();
  qen::net::SpellService::Instance().SaveTahSpell();  // the words the user added
  return result;
}

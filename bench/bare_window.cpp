// The yardstick of the program's start-up: a bare Qt Widgets program that shows a main window
// with a menu bar and a status bar, and ends as `quenmain -close` does once its window shows;
// with QEN_FIRST_FRAME_OUT set it runs its event loop until its first frame is painted and
// marks it as the program does (app/program/first_frame_mark.h).
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>

#include "app/program/first_frame_mark.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  const qen::FirstFrameMark mark([&window] { return &window; }, [] { QApplication::quit(); });
  window.menuBar()->addMenu(QStringLiteral("&File"));
  window.statusBar()->showMessage(QStringLiteral("Ready"));
  window.resize(900, 640);
  window.show();
  if (qEnvironmentVariableIsEmpty("QEN_FIRST_FRAME_OUT")) return 0;
  return app.exec();
}

// The yardstick of the program's start-up: a bare Qt Widgets program that shows a main window
// with a menu bar and a status bar, and ends as `quenmain -close` does once its window shows.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.menuBar()->addMenu(QStringLiteral("&File"));
  window.statusBar()->showMessage(QStringLiteral("Ready"));
  window.resize(900, 640);
  window.show();
  return 0;
}

// Quenmain: the program's entry point.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Quenmain");
  // The main window is not built yet; until then a plain window says so.
  QLabel placeholder("Quenmain\n\nThe main window is still being built.");
  placeholder.setAlignment(Qt::AlignCenter);
  placeholder.resize(480, 240);
  placeholder.setWindowTitle("Quenmain");
  placeholder.show();
  return app.exec();
}

// Shared by the UI kit's tests: the application object and the folder for pictures.
#pragma once

#include <QApplication>
#include <QDir>
#include <QString>

namespace qen::ui::test {

inline QApplication& app() {
  if (!QCoreApplication::instance()) {
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
  }
  return *static_cast<QApplication*>(QCoreApplication::instance());
}

// The folder named by QEN_TEST_OUT (created when missing), else the temp folder.
inline QString outputFolder() {
  QString dir = qEnvironmentVariable("QEN_TEST_OUT");
  if (dir.isEmpty()) dir = QDir::tempPath() + QStringLiteral("/qen-test-out");
  QDir().mkpath(dir);
  return dir;
}

}  // namespace qen::ui::test

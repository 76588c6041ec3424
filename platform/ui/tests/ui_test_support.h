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

// The folder named by QEN_TEST_OUT (created when missing); without it, the build's
// test-out folder.
inline QString outputFolder() {
  QString dir = qEnvironmentVariable("QEN_TEST_OUT");
#ifdef QEN_TEST_OUT_DIR
  if (dir.isEmpty()) dir = QStringLiteral(QEN_TEST_OUT_DIR);
#endif
  if (dir.isEmpty()) dir = QDir::current().absoluteFilePath(QStringLiteral("../test-out"));
  QDir().mkpath(dir);
  return QDir::cleanPath(dir);
}

}  // namespace qen::ui::test

// Shared by the UI kit's tests: the application object and the folder for pictures.
#pragma once

#include <QApplication>
#include <QDir>
#include <QString>
#include <QTest>
#include <QWidget>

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

// Shows the widget, lets it paint and saves it as <className>[_<state>].png in the
// output folder; false when it could not be saved.
inline bool saveGallery(QWidget& widget, const QString& className, const QString& state = QString()) {
  widget.show();
  if (!QTest::qWaitForWindowExposed(&widget)) return false;
  QCoreApplication::processEvents();
  const QString name = state.isEmpty() ? className : className + QLatin1Char('_') + state;
  return widget.grab().save(outputFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

}  // namespace qen::ui::test

// Shared by the UI kit's tests: the application object and the folder for pictures.
#pragma once

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <functional>

namespace qen::ui::test {

// The test program's one application object, made on first use. Another kind made earlier
// by some other test (one without widgets) would leave every later window, picture and
// icon test broken in ways that depend on the order the tests run in: that stops the
// program with the reason.
inline QApplication& app() {
  if (!QCoreApplication::instance()) {
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
  }
  auto* widgets = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (widgets == nullptr) qFatal("a test made an application object without widgets before a widget test ran");
  return *widgets;
}

// How long a test lets events run for something it waits on. A wait ends as soon as its
// condition holds, so the limit costs time only when the test fails; it is generous
// because a test machine running many suites on few cores may take seconds for what
// takes milliseconds alone.
inline constexpr int kPatientWaitMs = 60000;

// Lets events run until `done` holds; false when it still does not after `limitMs`.
inline bool waitUntil(const std::function<bool()>& done, int limitMs = kPatientWaitMs) {
  return QTest::qWaitFor(done, limitMs);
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

// Types the text into the widget key by key, as a keyboard would; unlike QTest::keyClicks
// it takes characters outside ASCII ("é", "ß"), each sent with its text and no key code.
inline void typeText(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    const bool ascii = c.unicode() < 0x80;
    if (ascii) QTest::keyClick(widget, c.toLatin1());
    else QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

// A user's double click at a point of the widget (its middle when none is given): click,
// the second press, release. The test library's own double click on a widget leaves the
// button marked as held for the rest of the test program, so every later click reads as
// a click with a button already down, and what it opens depends on the order tests run in.
inline void doubleClick(QWidget* widget, QPoint point = QPoint(), Qt::KeyboardModifiers modifiers = {}) {
  QTest::mouseClick(widget, Qt::LeftButton, modifiers, point);
  QTest::mouseDClick(widget, Qt::LeftButton, modifiers, point);
  QTest::mouseRelease(widget, Qt::LeftButton, modifiers, point);
}

// Shows the widget, lets it paint and saves it as <className>[_<state>].png in the
// output folder; false when it could not be saved.
inline bool saveGallery(QWidget& widget, const QString& className, const QString& state = QString()) {
  widget.show();
  if (!QTest::qWaitForWindowExposed(&widget, kPatientWaitMs)) return false;
  QCoreApplication::processEvents();
  const QString name = state.isEmpty() ? className : className + QLatin1Char('_') + state;
  return widget.grab().save(outputFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The sides of the rectangle r of `shot` on which no edge line shows: a side shows one when
// its outermost or next line, at the side's middle, is neither the surface nor white.
inline QStringList sidesWithoutEdge(const QImage& shot, const QRect& r, const QColor& surface) {
  const int mx = r.center().x(), my = r.center().y();
  const struct {
    const char* side;
    QPoint outer, inner;
  } sides[] = {{"top", {mx, r.top()}, {mx, r.top() + 1}},
               {"bottom", {mx, r.bottom()}, {mx, r.bottom() - 1}},
               {"left", {r.left(), my}, {r.left() + 1, my}},
               {"right", {r.right(), my}, {r.right() - 1, my}}};
  const auto seen = [&](QPoint at) {
    const QColor px = shot.pixelColor(at);
    return px != surface && px != QColor(Qt::white);
  };
  QStringList missing;
  for (const auto& side : sides)
    if (!seen(side.outer) && !seen(side.inner)) missing << QString::fromLatin1(side.side);
  return missing;
}

}  // namespace qen::ui::test

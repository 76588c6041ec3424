/*
 * Lets a test act on a modal dialog or pop-up menu while the exec() that opened it is still
 * blocking the test's own code. Arming an action starts a short-interval timer, which the event
 * loop inside exec() keeps serving; the timer looks for the widget, leaves the shared list of
 * armed actions and runs the action. Timeouts go to a shared failure list, which the end-of-test
 * call hands over and empties after dropping the actions still armed. Arm an action before the
 * call that opens its dialog, since that call returns only when the dialog closes.
 */
#include "platform/ui/dialog_driver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace qen::ui {

namespace dialog_driver_detail {

QStringList& failures() {
  static QStringList list;
  return list;
}

// The armed actions still waiting for their dialog or menu, with what they wait for.
struct Armed {
  QPointer<QTimer> timer;
  QString what;
};
std::vector<Armed>& armed() {
  static std::vector<Armed> list;
  return list;
}
void disarm(QTimer* timer) {
  auto& list = armed();
  list.erase(std::remove_if(list.begin(), list.end(), [timer](const Armed& a) { return a.timer == timer; }),
             list.end());
  timer->stop();
  // The timer's own timeout handler calls this, so deletion is put off: deleting the timer at once
  // would destroy the lambda that is still running.
  timer->deleteLater();
}

QString plainCaption(QString text) {
  text.remove(QLatin1Char('&'));
  return text;
}

// Polls until `find` gives a widget other than `previous`, then runs `act` on it.
template <class W>
void waitFor(std::function<W*()> find, std::function<void(W&)> act, int timeoutMs, const QString& what) {
  // A widget already open at arming time does not count. The QPointer turns null if that widget is
  // destroyed, so a later dialog that happens to get the same address is still taken as new.
  QPointer<QWidget> previous = find();
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  auto* timer = new QTimer(qApp);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, timer, [=] {
    W* now = find();
    if (now && now != previous.data() && now->isVisible()) {
      // Disarmed before the action runs: the action may enter another event loop, and a timer
      // still ticking there could fire a second time.
      disarm(timer);
      act(*now);
      return;
    }
    // The limit is tested after the search, so a dialog found on a late tick is still acted on
    // instead of being reported.
    if (clock->elapsed() > timeoutMs) {
      disarm(timer);
      failures().append(QStringLiteral("no %1 opened within %2 ms").arg(what).arg(timeoutMs));
    }
  });
  armed().push_back(Armed{timer, what});
  timer->start();
}

}  // namespace dialog_driver_detail

void DialogDriver::onNextDialog(std::function<void(QDialog&)> action, int timeoutMs) {
  dialog_driver_detail::waitFor<QDialog>([] { return qobject_cast<QDialog*>(QApplication::activeModalWidget()); },
                                         std::move(action), timeoutMs, QStringLiteral("dialog"));
}

void DialogDriver::onNextPopup(std::function<void(QMenu&)> action, int timeoutMs) {
  dialog_driver_detail::waitFor<QMenu>([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
                                       std::move(action), timeoutMs, QStringLiteral("pop-up menu"));
}

bool DialogDriver::setField(QWidget& root, const QString& objectName, const QVariant& value) {
  QWidget* w = root.findChild<QWidget*>(objectName);
  if (!w) return false;
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    e->setText(value.toString());
  } else if (auto* t = qobject_cast<QTextEdit*>(w)) {
    t->setPlainText(value.toString());
  } else if (auto* pt = qobject_cast<QPlainTextEdit*>(w)) {
    pt->setPlainText(value.toString());
  } else if (auto* c = qobject_cast<QComboBox*>(w)) {
    // Text wins over position. With the items "a", "b" and "c", the number 2 matches no text and
    // selects "c" by index; if an item read "2", that item would be selected instead.
    int i = c->findText(value.toString());
    if (i < 0 && value.typeId() == QMetaType::Int) i = value.toInt();
    if (i < 0 || i >= c->count()) return false;
    c->setCurrentIndex(i);
  } else if (auto* s = qobject_cast<QSpinBox*>(w)) {
    s->setValue(value.toInt());
  } else if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->isCheckable()) {
    b->setChecked(value.toBool());
  } else {
    return false;
  }
  return true;
}

// For a missing control w is null, every cast then gives null, and the answer is an invalid
// QVariant. A combo answers with its text even when it was set by index.
QVariant DialogDriver::field(QWidget& root, const QString& objectName) {
  QWidget* w = root.findChild<QWidget*>(objectName);
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* t = qobject_cast<QTextEdit*>(w)) return t->toPlainText();
  if (auto* pt = qobject_cast<QPlainTextEdit*>(w)) return pt->toPlainText();
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
  if (auto* s = qobject_cast<QSpinBox*>(w)) return s->value();
  if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->isCheckable()) return b->isChecked();
  return {};
}

bool DialogDriver::clickButton(QWidget& root, const QString& nameOrCaption) {
  QAbstractButton* target = root.findChild<QAbstractButton*>(nameOrCaption);
  if (!target) {
    for (QAbstractButton* b : root.findChildren<QAbstractButton*>()) {
      if (dialog_driver_detail::plainCaption(b->text()) == nameOrCaption) {
        target = b;
        break;
      }
    }
  }
  // click() ignores a disabled button, so that case is reported here. An enabled one runs its
  // handlers before click() returns, so the action for any modal dialog they open must already be
  // armed.
  if (!target || !target->isEnabled()) return false;
  target->click();
  return true;
}

bool DialogDriver::chooseEntry(QMenu& menu, const QString& caption) {
  for (QAction* a : menu.actions()) {
    if (a->isSeparator() || !a->isVisible()) continue;
    if (dialog_driver_detail::plainCaption(a->text()) == caption || a->objectName() == caption) {
      // A disabled match ends the search; a later entry with the same caption is not tried.
      if (!a->isEnabled()) return false;
      menu.setActiveAction(a);
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(&menu, &press);
      return true;
    }
  }
  return false;
}

void DialogDriver::dismiss(QMenu& menu) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&menu, &press);
}

int DialogDriver::armedCount() { return static_cast<int>(dialog_driver_detail::armed().size()); }

QStringList DialogDriver::finishTest() {
  using namespace dialog_driver_detail;
  // Copied first: disarming edits the list.
  const std::vector<Armed> left = armed();
  for (const Armed& a : left) {
    if (a.timer) disarm(a.timer.data());
    failures().append(QStringLiteral("an action armed for a %1 was never used: no %1 opened").arg(a.what));
  }
  // Entries whose timer was already destroyed were not passed to disarm, so they are removed here.
  armed().clear();
  return takeFailures();
}

QStringList DialogDriver::takeFailures() {
  QStringList out = dialog_driver_detail::failures();
  dialog_driver_detail::failures().clear();
  return out;
}

}  // namespace qen::ui

// The end-of-test check that every test program runs (platform/testing): the failures of
// the driver and its unused actions as lines of text, the driver left with nothing armed.
extern "C" const char* qen_ui_finish_test_checks() {
  // Static so that the returned pointer outlives the call; it holds until the next call rewrites
  // the text. No failures give an empty string.
  static std::string text;
  text.clear();
  for (const QString& line : qen::ui::DialogDriver::finishTest()) text += line.toStdString() + "\n";
  return text.c_str();
}

// Driving modal dialogs and pop-up menus from tests. A window's code calls exec() and
// waits; the driver, armed beforehand, acts on the dialog or menu from a queued call
// once it is shown (sets fields, clicks a button, chooses an entry), so window tests
// run headless. Actions are matched to dialogs in the order they open.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class QDialog;
class QMenu;
class QWidget;

namespace qen::ui {

class DialogDriver {
 public:
  // How long an armed action waits by default. Generous: a test machine running many
  // suites on few cores may take seconds to open a dialog, and a test that ends with an
  // action still armed fails anyway (see finishTest).
  static constexpr int kDefaultTimeoutMs = 60000;

  // Runs the action on the next modal dialog that opens after this call. When none opens
  // within the time limit the action is dropped and a failure is recorded.
  static void onNextDialog(std::function<void(QDialog& dialog)> action, int timeoutMs = kDefaultTimeoutMs);
  // The same for the next pop-up menu.
  static void onNextPopup(std::function<void(QMenu& menu)> action, int timeoutMs = kDefaultTimeoutMs);

  // Sets a child control found by object name: text of a line or text edit, the item of
  // a combo (by text, else by index when the value is a number), a spin box, a check or
  // option button (bool). False when no such control or value fits.
  static bool setField(QWidget& root, const QString& objectName, const QVariant& value);
  // Reads a child control's value as setField would set it.
  static QVariant field(QWidget& root, const QString& objectName);
  // Clicks the child button with that object name, or else the one whose caption (without
  // its '&' marks) equals the text. False when none is found or it is disabled.
  static bool clickButton(QWidget& root, const QString& nameOrCaption);
  // Chooses the menu entry whose caption (without '&') or object name equals the text,
  // as the keyboard would: it becomes the active entry and Return is pressed.
  static bool chooseEntry(QMenu& menu, const QString& caption);
  // Closes the menu as Escape would: nothing is chosen.
  static void dismiss(QMenu& menu);

  // What went wrong since the last call: actions that found nothing to act on.
  static QStringList takeFailures();
  // The actions armed and still waiting for their dialog or menu.
  static int armedCount();
  // Ends a test's use of the driver: every action still armed is dropped and counts as a
  // failure (the dialog it was meant for never opened), so nothing acts on a later test's
  // dialog; answers what went wrong (as takeFailures). Every test program calls it at the
  // end of each test (platform/testing/end_of_test_checks.cpp) and fails the test on it.
  static QStringList finishTest();
};

}  // namespace qen::ui

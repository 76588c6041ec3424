// Shared by the commands' tests: the application, the language texts, a fixture with a
// real database made by the engine, and pictures of the dialogs named after their class.
#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <QImage>
#include <QTest>
#include <QWidget>

#include "app/commands/commands_hosts.h"
#include "app/commands/commands_window_hosts.h"
#include "app/commands/dialog_state.h"
#include "app/engine/tests/operations_fixture.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/dialog_driver.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::test {

// Shows the widget, lets it paint and writes <Class>[_<state>].png into the test-out folder.
inline void saveGallery(QWidget& widget, const QString& className, const QString& state = QString()) {
  widget.show();
  (void)QTest::qWaitForWindowExposed(&widget);
  QCoreApplication::processEvents();
  const QString name = state.isEmpty() ? className : className + QLatin1Char('_') + state;
  widget.grab().toImage().save(qen::ui::test::outputFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// A modal answer that clicks the named button, as the user does.
inline platform::dialogs::Answer PressButton(const char* button) {
  return platform::dialogs::Answer::Modal(1, [button](QDialog& d) { qen::ui::DialogDriver::clickButton(d, button); });
}

// An engine database with the window subsystem's state reset, and checks that every
// scripted answer was used.
class CommandsTest : public OperationsTest {
 protected:
  void SetUp() override {
    qen::ui::test::app();
    OperationsTest::SetUp();
    CHosts() = CommandsHosts{};
    RegisterCommandsWindowHosts();
    Dialogs() = DialogState{};
  }
  void TearDown() override {
    EXPECT_EQ(script_.Remaining(), 0);
    EXPECT_EQ(script_.Unanswered(), 0);
    EXPECT_TRUE(qen::ui::DialogDriver::takeFailures().isEmpty());
    CHosts() = CommandsHosts{};
    OperationsTest::TearDown();
  }
  platform::dialogs::ScriptedAnswers script_;
};

}  // namespace qen::test

// Shared by the input dialogs' tests: running a dialog with an action once it is shown,
// and saving pictures of windows for people to look at.
#pragma once

#include <QDialog>
#include <QTest>
#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

#include "platform/ui/dialog_driver.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::input_test {

inline void savePicture(QWidget& widget, const QString& name) {
  const QString path = ui::test::outputFolder() + QStringLiteral("/controls_") + name + QStringLiteral(".png");
  EXPECT_TRUE(widget.grab().save(path)) << path.toStdString();
}

// Arms the driver: once the next dialog is shown, runs the action on it as its own type.
template <typename Form>
void whenShown(std::function<void(Form&)> action) {
  ui::DialogDriver::onNextDialog([action](QDialog& dialog) {
    Form* form = dynamic_cast<Form*>(&dialog);
    ASSERT_NE(form, nullptr);
    action(*form);
    // An action that leaves the dialog open would hang the test in exec().
    if (dialog.isVisible()) {
      ADD_FAILURE() << "the dialog is still open after the test's action";
      dialog.hide();
    }
  });
}

inline void expectNoDriverFailures() { EXPECT_TRUE(ui::DialogDriver::takeFailures().isEmpty()); }

}  // namespace qen::input_test

// Boxes and file dialogs belong to the window the user works in: one asked while a modal
// window (the print window, say) is up stands over it and does not bring the main window
// up over it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QWidget>

#include "platform/dialogs/dialogs.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::ui::test {
namespace {

TEST(DialogParentTest, ABoxBelongsToTheModalWindowTheUserWorksIn) {
  app();
  QWidget main;
  platform::dialogs::SetDialogParent(&main);
  main.show();
  QCoreApplication::processEvents();
  QDialog print(&main);
  print.setModal(true);
  print.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(platform::dialogs::DialogParent(), &print);
  print.hide();
  QCoreApplication::processEvents();
  EXPECT_NE(platform::dialogs::DialogParent(), &print);
  platform::dialogs::SetDialogParent(nullptr);
}

}  // namespace
}  // namespace qen::ui::test

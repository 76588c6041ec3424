// Boxes and file dialogs belong to the window the user works in: one asked while a modal
// window (the print window, say) is up stands over it and does not bring the main window
// up over it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <QWindow>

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

// A window of its own (no parent widget) run modally is held above the window it was
// opened from while it runs: the main window, or the dialog running when it was asked
// for. Closed again it names none, so that the next opener's turn starts clean.
TEST(DialogParentTest, AModalWindowOfItsOwnStaysAboveItsOpenerWhileItRuns) {
  app();
  QWidget main;
  platform::dialogs::SetDialogParent(&main);
  main.show();
  QCoreApplication::processEvents();
  ASSERT_NE(main.windowHandle(), nullptr);
  QDialog editor, chooser, child(&main);
  auto above = [](QDialog& d) { return d.windowHandle() ? d.windowHandle()->transientParent() : nullptr; };
  QWindow* editorAbove = nullptr;
  QWindow* chooserAbove = nullptr;
  QWindow* editorAgain = nullptr;
  platform::dialogs::ScriptedAnswers script;
  script.Add(platform::dialogs::Answer::Modal(QDialog::Accepted, [&](QDialog& d) {
    editorAbove = above(d);
    platform::dialogs::RunModal(chooser);
  }));
  script.Add(platform::dialogs::Answer::Modal(QDialog::Accepted, [&](QDialog& d) {
    chooserAbove = above(d);
    // The window that opened this one is never made its child in turn.
    platform::dialogs::RunModal(editor);
  }));
  script.Add(platform::dialogs::Answer::Modal(QDialog::Accepted, [&](QDialog& d) { editorAgain = above(d); }));
  platform::dialogs::RunModal(editor);
  EXPECT_EQ(editorAbove, main.windowHandle());
  EXPECT_EQ(chooserAbove, editor.windowHandle());
  EXPECT_EQ(editorAgain, main.windowHandle()) << "the opener itself was not left as it was";
  EXPECT_EQ(above(editor), nullptr);
  EXPECT_EQ(above(chooser), nullptr);
  // A dialog with a parent widget keeps the parent Qt gives it.
  script.Add(platform::dialogs::Answer::Modal(QDialog::Accepted, [](QDialog&) {}));
  platform::dialogs::RunModal(child);
  EXPECT_EQ(script.Remaining(), 0);
  platform::dialogs::SetDialogParent(nullptr);
}

// A box about a short text is still as wide as its title needs beside a title bar's
// buttons: the window manager would cut the title.
TEST(DialogParentTest, AShortMessageBoxLeavesRoomForItsTitle) {
  app();
  int width = 0, titleWidth = 0;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    width = box->width();
    titleWidth = QFontMetrics(box->font()).horizontalAdvance(box->windowTitle());
    saveGallery(*box, QStringLiteral("MessageBox"), QStringLiteral("done"));
    box->done(0);
  });
  platform::dialogs::MessageBox(QStringLiteral("Quenmain"), QStringLiteral("Done."), 64);
  ASSERT_GT(titleWidth, 0) << "no box came up";
  EXPECT_GE(width, titleWidth + 150);
}

}  // namespace
}  // namespace qen::ui::test

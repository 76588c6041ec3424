/*
 * Tests the dialog functions in two ways. While a ScriptedAnswers object is alive, calls take
 * their answers from its queue and are logged, so no window is needed. Without one the real Qt
 * dialogs open and block their caller, so each of those tests first queues a zero-delay timer
 * whose callback inspects the dialog from inside its event loop and then closes it. The real
 * dialogs need the shared application object, which App() provides.
 */
#include "platform/dialogs/dialogs.h"
#include "platform/ui/text_fit.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTreeView>

namespace dialogs_test {

using namespace platform::dialogs;

TEST(DialogsTest, ScriptedAnswersAreConsumedInOrderAndLogged) {
  ScriptedAnswers script;
  script.Add(Answer::Press(kYes)).Add(Answer::Text("typed")).Add(Answer::Cancel()).Add(Answer::Files({"/a/x", "/a/y"}));
  // Style 36 is 4 + 32, a Yes/No box with the question icon; the log keeps the number as it was
  // passed.
  EXPECT_EQ(MessageBox("T", "question?", 36), kYes);
  EXPECT_EQ(Prompt("P", "name:", "def"), std::optional<QString>("typed"));
  EXPECT_EQ(SaveFile("S", "All|*.*", "f.txt"), std::nullopt);
  // The last argument asks for several files, and the log shows it as style 1. The ASSERT that
  // follows guards the dereference of the optional.
  auto files = OpenFile("O", "Text|*.txt", "", true);
  ASSERT_TRUE(files);
  EXPECT_EQ(*files, (QStringList{"/a/x", "/a/y"}));
  ASSERT_EQ(script.Log().size(), 4u);
  EXPECT_EQ(script.Log()[0].kind, Kind::MessageBox);
  EXPECT_EQ(script.Log()[0].text, "question?");
  EXPECT_EQ(script.Log()[0].style, 36);
  EXPECT_EQ(script.Log()[1].value, "def");
  EXPECT_EQ(script.Log()[2].kind, Kind::SaveFile);
  EXPECT_EQ(script.Log()[3].style, 1);
  EXPECT_EQ(script.Remaining(), 0);
  EXPECT_EQ(script.Unanswered(), 0);
}

// With no answer left, a box gets the most cautious button it has: No for Yes/No (4), Cancel for
// Yes/No/Cancel (3), and OK where that is the only one (64). A prompt returns nothing, as if
// cancelled. Each such call adds to Unanswered, so a test can notice a dialog it did not expect.
TEST(DialogsTest, ExhaustedScriptAnswersSafelyAndCounts) {
  ScriptedAnswers script;
  EXPECT_EQ(MessageBox("T", "delete?", 4), kNo);
  EXPECT_EQ(MessageBox("T", "sure?", 3), kCancel);
  EXPECT_EQ(MessageBox("T", "note", 64), kOk);
  EXPECT_EQ(Prompt("P", "x", ""), std::nullopt);
  EXPECT_EQ(script.Unanswered(), 4);
}

TEST(DialogsTest, NestedScriptsRestoreTheOuterOne) {
  ScriptedAnswers outer;
  outer.Add(Answer::Press(kOk));
  {
    // Construction makes this script the active one, and its end at the closing brace hands
    // control back to the outer script. The outer log therefore holds only the box opened after
    // the block.
    ScriptedAnswers inner;
    inner.Add(Answer::Press(kNo));
    EXPECT_EQ(MessageBox("T", "inner", 4), kNo);
  }
  EXPECT_EQ(ScriptedAnswers::Active(), &outer);
  EXPECT_EQ(MessageBox("T", "outer", 0), kOk);
  EXPECT_EQ(outer.Log().size(), 1u);
}

TEST(DialogsTest, FilterConversion) {
  // The input alternates captions and patterns separated by bars; the semicolons between patterns
  // become the spaces Qt expects.
  EXPECT_EQ(ToQtFilters("Databases|*.qen|Text|*.txt;*.csv"),
            (QStringList{"Databases (*.qen)", "Text (*.txt *.csv)"}));
  EXPECT_TRUE(ToQtFilters("").isEmpty());
  // A caption that names its patterns already does not name them twice.
  EXPECT_EQ(ToQtFilters("Database Files (*.qen)|*.qen|Pictures (*.jpg;*.png)|*.jpg;*.png"),
            (QStringList{"Database Files (*.qen)", "Pictures (*.jpg *.png)"}));
}

}  // namespace

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "platform/ui/tests/ui_test_support.h"

namespace dialogs_test_real {

using namespace platform::dialogs;

// The one application object of the test program: a static one of its own would be
// destroyed at the program's exit after Qt's thread storage, with the windows of other
// tests still about, and end the whole run with a crash.
QApplication& App() { return qen::ui::test::app(); }

// The real box: style numbers become Qt's icon, buttons and default button, and the
// button pressed comes back as the program's result number.
TEST(DialogsRealTest, MessageBoxMapsStyles) {
  App();
  const struct {
    int style;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton, press;
    int result;
  } cases[] = {
      {0, QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok, kOk},
      {16, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok, kOk},
      {4 + 48, QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::No, kNo},
      {3 + 32 + 256, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No,
       QMessageBox::Cancel, kCancel},
      {1 + 64, QMessageBox::Information, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, QMessageBox::Ok, kOk},
  };
  // A style is a sum of a button set, an icon and a default button. For example 3 + 32 + 256 asks
  // for Yes/No/Cancel, the question icon and the second button as default, which is No.
  for (const auto& c : cases) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton def = QMessageBox::NoButton;
    QString title;
    // The timer must be queued before MessageBox, which does not return until the box is closed.
    // The callback runs inside that call, so the locals it captures by reference are still alive.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      // The values are copied out here because the box is out of reach once MessageBox has
      // returned.
      icon = box->icon();
      buttons = box->standardButtons();
      def = box->standardButton(box->defaultButton());
      title = box->windowTitle();
      // The click comes last, as it closes the box and lets the blocked call return.
      box->button(c.press)->click();
    });
    EXPECT_EQ(MessageBox("Quenmain", "text", c.style), c.result) << c.style;
    EXPECT_EQ(icon, c.icon) << c.style;
    EXPECT_EQ(buttons, c.buttons) << c.style;
    EXPECT_EQ(def, c.defaultButton) << c.style;
    EXPECT_EQ(title, "Quenmain");
  }
}

TEST(DialogsRealTest, ScriptedModalDialogGetsItsFieldsFilled) {
  App();
  QDialog dialog;
  dialog.setWindowTitle("Options");
  auto* edit = new QLineEdit(&dialog);
  // The scripted callback finds the field by this object name.
  edit->setObjectName("name");
  ScriptedAnswers script;
  // The callback gets the dialog itself and fills it in as a user would; RunModal then returns the
  // result code given here, and the typed text stays in the field.
  script.Add(Answer::Modal(QDialog::Accepted, [](QDialog& d) { d.findChild<QLineEdit*>("name")->setText("typed"); }));
  EXPECT_EQ(RunModal(dialog), QDialog::Accepted);
  EXPECT_EQ(edit->text(), "typed");
  ASSERT_EQ(script.Log().size(), 1u);
  EXPECT_EQ(script.Log()[0].kind, Kind::Modal);
  EXPECT_EQ(script.Log()[0].title, "Options");
  // For a modal dialog the log's text is the class name, which tells dialogs with the same title
  // apart.
  EXPECT_EQ(script.Log()[0].text, "QDialog");
  EXPECT_EQ(RunModal(dialog), QDialog::Rejected);  // no answer left: rejected, not shown
  EXPECT_EQ(script.Unanswered(), 1);
}

}  // namespace dialogs_test_real

namespace dialogs_test_real {

// The real file dialogs open large enough to show their columns' captions and a long name
// whole, and wide enough for their title.
TEST(DialogsRealTest, FileDialogsShowTheirColumnsWhole) {
  App();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString longName = dir.filePath(QStringLiteral("Guest list of the summer season 2026, second floor.qen"));
  QFile file(longName);
  // Opening for writing creates the empty file, so the dialog's list has a real entry with the
  // long name. The temporary folder removes it at the end of the test.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  for (const bool save : {false, true}) {
    SCOPED_TRACE(save);
    QStringList cut;
    bool seen = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      // An ASSERT inside the callback leaves only the callback. Without this flag, a callback that
      // did not run would leave the list of cut texts empty and look like a success.
      seen = true;
      auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
      ASSERT_NE(tree, nullptr);
      dialog->setViewMode(QFileDialog::Detail);
      // The switch to the detail view has to be laid out before the column widths are read.
      QApplication::processEvents();
      QHeaderView* header = tree->header();
      for (int i = 0; i < header->count(); ++i) {
        if (header->isSectionHidden(i)) continue;
        const QString caption = tree->model()->headerData(i, Qt::Horizontal).toString();
        // Findings are collected instead of checked one by one, so a failure names every caption
        // that is too narrow. The extra 12 pixels, and the 40 for the file name below, demand room
        // beyond the bare text.
        if (header->sectionSize(i) < header->fontMetrics().horizontalAdvance(caption) + 12) cut << caption;
      }
      if (header->sectionSize(0) < tree->fontMetrics().horizontalAdvance(QFileInfo(longName).fileName()) + 40)
        cut << QStringLiteral("the name");
      if (dialog->width() < qen::ui::TitleLeastWidth(*dialog)) cut << QStringLiteral("the title");
      qen::ui::test::saveGallery(*dialog, QStringLiteral("QFileDialog"), save ? QStringLiteral("save") : QStringLiteral("open"));
      dialog->reject();
    });
    // Either call blocks until the callback rejects the dialog, so the checks after it see the
    // finished list.
    if (save)
      SaveFile(QStringLiteral("Export the records of the folder to a table"), QStringLiteral("Databases|*.qen"), longName);
    else
      OpenFile(QStringLiteral("Open a database of the program"), QStringLiteral("Databases|*.qen"), longName, false);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral(", ")).toStdString();
  }
}

}  // namespace dialogs_test_real

// Texts that arrive for a record, walked the user's way: a text dropped on the shown guest
// that no parser takes asks for a new parser, which the user makes in the parser window from
// the text itself; the same kind of text dropped later fills the guest through it.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>

#include "app/core/language_texts.h"
#include "app/importexport/parser_form.h"
#include "app/mainwindow/main_form.h"
#include "app/mainwindow/main_form_controls.h"
#include "app/program/journey/journey_fixture.h"
#include "app/wizards/wizard_form.h"

namespace qen::test {
namespace {

using platform::dialogs::kYes;

class ParsersJourney : public JourneyTest {
 protected:
  // Another program's text dragged over the shown record's form and dropped there.
  void DropOnTheRecord(const QString& text) {
    QMimeData data;
    data.setText(text);
    QWidget* surface = c().MainPic;
    const QPointF at(surface->width() / 2.0, surface->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(surface, &enter);
    ASSERT_TRUE(enter.isAccepted()) << "the form takes no text";
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(surface, &drop);
    QCoreApplication::processEvents();
  }

  // Selects the first occurrence of `what` in the test text, as the mouse drags over it.
  static void Select(QPlainTextEdit& box, const QString& what) {
    const int at = box.toPlainText().indexOf(what);
    ASSERT_GE(at, 0) << "the test text holds no " << what.toStdString();
    QTextCursor cursor = box.textCursor();
    cursor.setPosition(at);
    cursor.setPosition(at + static_cast<int>(what.size()), QTextCursor::KeepAnchor);
    box.setTextCursor(cursor);
  }

  // The right button on the test text, and the entry chosen from its menu.
  static void ChooseFromTheTestTextsMenu(QPlainTextEdit& box, const QString& entry) {
    OnPopup(entry);
    emit box.customContextMenuRequested(box.cursorRect().center());
    QCoreApplication::processEvents();
  }
};

// Texts dragged from other programs on this system end their lines with LF alone. A parser
// made and tested in the parser window on such a text takes it, and so it must fill the
// guest from it, then and for every later text of the kind, not empty the guest's name.
TEST_F(ParsersJourney, AParserMadeFromADroppedTextFillsTheGuestFromItAndFromTheNextOne) {
  const QString file = documents_ + QStringLiteral("Pension Text.qen");
  NewLodgingDatabase(file);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
  OnNewRecordWindow("Guest", {{"Name", QStringLiteral("Unknown")}});
  ASSERT_TRUE(AddRecord(QStringLiteral("Guest")));
  c().MainGrid->setCurrentRow(0);
  QCoreApplication::processEvents();

  bool made = false;
  OnBox(kYes);  // no parser takes the text: make one
  OnModal<ParserForm>([&](ParserForm& f) {
    made = true;
    f.show();
    QCoreApplication::processEvents();
    auto* text = Find<QPlainTextEdit>(f, QStringLiteral("IncomeText"));
    auto* fields = Find<QListWidget>(f, QStringLiteral("fieldsList"));
    ASSERT_TRUE(text != nullptr && fields != nullptr);
    // The name becomes a field of its own, found between the line's label and its end.
    Select(*text, QStringLiteral("Zoe Miller"));
    OnPick(QStringLiteral("Name"));
    OnModal<WizardForm>([](WizardForm& w) {
      w.show();
      QCoreApplication::processEvents();
      Press(*w.FinButt);
    });
    ChooseFromTheTestTextsMenu(*text, txtGet(2057, 4));
    ASSERT_EQ(fields->count(), 1);
    EXPECT_EQ(fields->item(0)->text().toStdString(), "From '[BR]Name:' to '[BR]' to field [Name]");
    // The blank after the label is not the name's: the left boundary takes it in.
    Select(*text, QStringLiteral("Name: "));
    ChooseFromTheTestTextsMenu(*text, txtGet(2057, 2).replace(QStringLiteral("[*]"), QStringLiteral("Name")));
    EXPECT_EQ(fields->item(0)->text().toStdString(), "From 'Name: ' to '[BR]' to field [Name]");
    // Only booking texts are for this parser.
    Select(*text, QStringLiteral("Booking"));
    ChooseFromTheTestTextsMenu(*text, txtGet(2057, 0));
    Picture(f, QStringLiteral("ParserForm"), QStringLiteral("journey_from_dropped_text"));
    Click(f, QStringLiteral("OkButt"));
  });
  DropOnTheRecord(QStringLiteral("Booking\nName: Zoe Miller\nCity: Lyon\n"));
  ASSERT_TRUE(made) << "shown: " << ShownSoFar().toStdString();
  EXPECT_EQ(FieldText("Name"), QStringLiteral("Zoe Miller")) << "shown: " << ShownSoFar().toStdString();

  // The next booking text: taken at once, no question.
  const size_t boxes = answers_.Log().size();
  DropOnTheRecord(QStringLiteral("Booking\nName: Liam Ode\nCity: Oslo\n"));
  EXPECT_EQ(answers_.Log().size(), boxes) << "asked again: " << ShownSoFar().toStdString();
  EXPECT_EQ(FieldText("Name"), QStringLiteral("Liam Ode"));
  Picture(*window_, QStringLiteral("MainForm"), QStringLiteral("journey_parsed_drop"));
  ASSERT_TRUE(OpenFolder(QStringLiteral("Rooms")));
  EXPECT_TRUE(HoldsRecord(file, "Guest", {{"Name", QStringLiteral("Liam Ode")}})) << "the parsed name is in the file";
}

}  // namespace
}  // namespace qen::test

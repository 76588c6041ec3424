// Mail into records, the user's way: a booking request waits in the user's ~/Maildir (written
// there by Python's mailbox package); the house puts a button on the guest form whose action
// imports the mails of the inbox whose subject begins with "Booking" (folders picked in
// "Select Folder"), clicks it, makes a parser for the text no parser takes yet, and the
// guest appears, while the mail moves to the Bookings folder.
#include <QDir>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>
#include <QWindow>

#include "app/core/property_string.h"
#include "app/designer/designer_form.h"
#include "app/importexport/parser_form.h"
#include "app/mainwindow/main_form.h"
#include "app/mainwindow/main_form_controls.h"
#include "app/scripteditor/script_form.h"
#include "app/scripteditor/select_act_form.h"
#include "app/wizards/wizard_form.h"
#include "controls/formulaedit/text_formula_edit.h"
#include "platform/mailstore/tests/store_fixture.h"

#include "app/program/journey/journey_fixture.h"

namespace qen::test {
namespace mail_journey_test_detail {

using platform::dialogs::kYes;

// One booking request in the inbox, unread, and an empty Bookings folder; an address book
// folder beside it. Prints nothing.
const char* kBookingMail = R"PY(
import mailbox, os, sys
from email.mime.text import MIMEText
from email.header import Header
from email import charset as cs
home = sys.argv[1]
md = mailbox.Maildir(os.path.join(home, 'Maildir'), create=True)
md.add_folder('Bookings')
os.makedirs(os.path.join(home, '.contacts'), exist_ok=True)
c = cs.Charset('utf-8'); c.body_encoding = cs.QP
m = MIMEText('', 'plain'); m.set_payload(
    'Dear house,\nwe would like a double room.\nCity: Köln\nStay: 2027-03-14 to 2027-03-18\nKind regards\n', c)
m['Subject'] = Header('Booking request: Zoë Müller', 'utf-8')
m['From'] = '%s <zoe@example.org>' % Header('Zoë Müller', 'utf-8').encode()
m['To'] = 'desk@sonnblick.example'
k = mailbox.MaildirMessage(m); k.set_subdir('new')
md.add(k)
)PY";

class MailJourney : public JourneyTest {
 protected:
  // The mail files of a folder of ~/Maildir ("" for the inbox).
  QStringList MailsIn(const QString& folder) const {
    QStringList files;
    for (const char* sub : {"cur", "new"})
      files += QDir(home_ + "/Maildir/" + folder + "/" + sub).entryList(QDir::Files);
    return files;
  }

  // The action button named `name` on the shown record's form, clicked with the mouse.
  bool ClickFormButton(const std::string& name) {
    auto* button = qobject_cast<QAbstractButton*>(FieldOnForm(name));
    if (button == nullptr) {
      ADD_FAILURE() << "the form shows no button " << name;
      return false;
    }
    return Press(*button);
  }

  // Selects `text` in the parser window's test text (the first place it stands after
  // `after`) and chooses the entry of the text's own pop-up menu, through a right click.
  static void SelectAndChoose(ParserForm& p, const QString& after, const QString& text, const QString& entry) {
    auto* box = p.findChild<QPlainTextEdit*>(QStringLiteral("IncomeText"));
    ASSERT_NE(box, nullptr);
    if (!box->isVisible()) p.SelectTab(2);
    const QString all = box->toPlainText();
    const qsizetype from = all.indexOf(after);
    ASSERT_GE(from, 0) << after.toStdString() << " is not in the test text";
    const qsizetype at = all.indexOf(text, from + after.size());
    ASSERT_GE(at, 0) << text.toStdString();
    QTextCursor cursor = box->textCursor();
    cursor.setPosition(static_cast<int>(at));
    cursor.setPosition(static_cast<int>(at + text.size()), QTextCursor::KeepAnchor);
    box->setTextCursor(cursor);
    bool chosen = false;
    ui::DialogDriver::onNextPopup([&](QMenu& menu) { chosen = ui::DialogDriver::chooseEntry(menu, entry); });
    const QRect shown = box->cursorRect(cursor);
    QTest::mouseClick(p.windowHandle(), Qt::RightButton, Qt::NoModifier,
                      box->viewport()->mapTo(&p, shown.center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return chosen; })) << "no context menu came";
    QCoreApplication::processEvents();
  }
};

TEST_F(MailJourney, ABookingMailInTheMaildirBecomesAGuestFromAButtonOfTheForm) {
  QString error;
  qen::testing::RunPython(kBookingMail, {home_}, &error);
  ASSERT_EQ(MailsIn(QString()).size(), 1) << error.toStdString();
  const QString file = documents_ + QStringLiteral("Pension Sonnblick.qen");
  NewLodgingDatabase(file);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
  OnNewRecordWindow("Guest", {{"Name", QStringLiteral("Anna Berg")}, {"City", QStringLiteral("Graz")}});
  ASSERT_TRUE(AddRecord(QStringLiteral("Guest")));

  // Design > Form designer: a button on the guest form whose action imports the mail.
  bool designed = false;
  OnModal<designer::DesignerForm>([&](designer::DesignerForm& d) {
    designed = true;
    d.resize(1100, 700);
    auto* host = d.findChild<runforms::FormHost*>(QStringLiteral("FormHost"));
    ASSERT_NE(host, nullptr);
    OnModal<ScriptForm>([&](ScriptForm& s) {
      s.resize(900, 560);
      s.show();
      QCoreApplication::processEvents();
      DeleteEveryScriptLine(s);
      OnPick(QStringLiteral("Import mail"));
      OnModal<SelectActForm>([this](SelectActForm& a) {
        a.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(a.WorkAction.Name, "import_outlook");
        // The folders, each picked in "Select Folder"; the mode from its list; the subjects typed.
        OnModal<SelectFieldForm>([](SelectFieldForm& f) {
          f.resize(480, 360);
          f.show();
          EXPECT_EQ(f.windowTitle(), QStringLiteral("Select Folder"));
          QTreeWidgetItem* inbox = nullptr;
          for (int i = 0; i < f.lv1->topLevelItemCount(); ++i)
            if (f.lv1->topLevelItem(i)->text(0) == QStringLiteral("\\\\Mail\\Inbox")) inbox = f.lv1->topLevelItem(i);
          ASSERT_NE(inbox, nullptr);
          f.lv1->setCurrentItem(inbox);
          Picture(f, QStringLiteral("SelectFieldForm"), QStringLiteral("journey_mail_folder"));
          Click(f, QStringLiteral("OkButt"));
        });
        Press(*a.parButt[0]);
        OnPick(QStringLiteral("\\\\Mail\\Bookings"));
        Press(*a.parButt[1]);
        OnPick(QStringLiteral("One"));
        Press(*a.parButt[2]);
        QTextEdit* box = a.ParTextM[3] != nullptr ? a.ParTextM[3]->richText() : nullptr;
        ASSERT_NE(box, nullptr);
        box->setFocus();
        Keys(*box, QStringLiteral("Booking*"));
        QCoreApplication::processEvents();
        Picture(a, QStringLiteral("SelectActForm"), QStringLiteral("journey_import_mail"));
        Press(*a.OkButt);
      });
      Press(*s.ActionButt);
      ASSERT_EQ(s.EditedLineCount, 1);
      OnInput(QStringLiteral("Import bookings"));  // the new button's name, asked next
      Press(*s.OkButt);
    });
    PlaceElement(d, QStringLiteral("elmb6"), QPoint(30, host->Surface()->height() - 40));
    BackToWorkMode(d);
  });
  ASSERT_TRUE(Choose(QStringLiteral("mnuDesigner(0)")));
  ASSERT_TRUE(designed) << "Design > Form designer opened no designer; shown: " << ShownSoFar().toStdString();

  // Work mode: the button clicked. No parser takes the mail yet: the user makes one from it,
  // each value picked out of the mail's text with the mouse.
  ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
  c().MainGrid->setCurrentRow(0);
  QCoreApplication::processEvents();
  const int before = c().MainGrid->rowCount();
  OnBox(kYes);  // "No parser takes this text. Make a new parser for it?"
  bool parsed = false;
  OnModal<ParserForm>([&](ParserForm& p) {
    parsed = true;
    p.resize(900, 620);
    p.show();
    QCoreApplication::processEvents();
    auto* behaviour = p.findChild<QComboBox*>(QStringLiteral("BehCombo"));
    ASSERT_NE(behaviour, nullptr);
    ChooseEntry(*behaviour, QStringLiteral("Make a new record for every text"));
    SelectAndChoose(p, QStringLiteral("#SUBJECT#"), QStringLiteral("Booking request"),
                    QStringLiteral("Add to the required keywords"));
    const struct {
      const char* after;
      QString value;
      const char* field;
    } fields[] = {{"#FROM_NAME#", QStringLiteral("Zoë Müller"), "Name"},
                  {"City: ", QStringLiteral("Köln"), "City"},
                  {"Stay: ", QStringLiteral("2027-03-14 to 2027-03-18"), "Notes"}};
    for (const auto& f : fields) {
      OnPick(QString::fromLatin1(f.field));  // the field that receives the selection
      OnModal<WizardForm>([](WizardForm& w) {  // the rule as the selection made it
        w.show();
        QCoreApplication::processEvents();
        Press(*w.FinButt);
      });
      SelectAndChoose(p, QString::fromLatin1(f.after), f.value, QStringLiteral("New field from the selection..."));
    }
    p.SelectTab(2);
    Picture(p, QStringLiteral("ParserForm"), QStringLiteral("journey_mail_parser"));
    Click(p, QStringLiteral("OkButt"));
  });
  ASSERT_TRUE(ClickFormButton("Import bookings"));
  ASSERT_TRUE(parsed) << "no parser window; shown: " << ShownSoFar().toStdString();

  EXPECT_EQ(c().MainGrid->rowCount(), before + 1) << "the new guest shows in the grid";
  Picture(*window_, "MainForm", "journey_mail_imported");
  EXPECT_TRUE(MailsIn(QString()).isEmpty()) << "the mail left the inbox";
  EXPECT_EQ(MailsIn(QStringLiteral(".Bookings")).size(), 1) << "the mail is in Bookings";
  // What the file holds, read by qendb. The parser window takes a boundary up to the label's
  // colon, so the values come with the blank after it.
  bool held = false;
  for (auto& guest : FormRecordsOnDisk(file, "Guest"))
    held = held || (guest["Name"] == QStringLiteral("Zoë Müller") && guest["City"].trimmed() == QStringLiteral("Köln") &&
                    guest["Notes"].trimmed() == QStringLiteral("2027-03-14 to 2027-03-18"));
  EXPECT_TRUE(held) << "the guest and the dates of the stay are in the file";
}

}  // namespace mail_journey_test_detail
}  // namespace qen::test

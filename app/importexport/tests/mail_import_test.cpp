// Mails of a Maildir written by Python's mailbox and email packages become guest records of a
// lodging house through its parsers: picked by subject patterns or by the user in "Select
// e-mails to import", parsed one by one or all as one text, moved to a target folder but for
// the mail a parser kept back, their attachments stored with the shown record (copied, or
// moved out of the mail). Python then reads the whole tree again and checks that no mail was
// lost, doubled or changed but for what the import did.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTreeWidget>

#include <csignal>
#include <iostream>

#include "app/commands/commands_hosts.h"
#include "app/commands/commands_window_hosts.h"
#include "app/commands/list_picker.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/engine/attachments.h"
#include "app/engine/field_changes.h"
#include "app/engine/tests/operations_fixture.h"
#include "app/importexport/import_hosts.h"
#include "app/importexport/mail_import.h"
#include "app/importexport/parser_engine.h"
#include "app/network/mail_store.h"
#include "app/scripts/action_catalog.h"
#include "app/scripts/action_runner.h"
#include "app/scripts/action_text.h"
#include "app/scripts/mail_import_switches.h"
#include "app/scripts/variables.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"
#include "platform/mailstore/mail_store.h"
#include "platform/mailstore/tests/store_fixture.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/tests/ui_test_support.h"
#include "platform/ui/tree_view.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;
using platform::dialogs::ScriptedAnswers;
using qen::testing::RunPython;

// The house's mail: the inbox holds three booking requests and a newsletter; a tree of
// sub-folders waits beside it (Bookings with 2027 below it, Archive with one old mail).
//   1 "Booking request: Zoë Müller"  UTF-8 encoded word, base64 UTF-8 body, unread
//   2 "Booking request: Jörg Weiß"   Latin-1 encoded word, quoted-printable Latin-1 body,
//                                     one attachment whose name climbs out ("../../Anreise.txt")
//   3 "Booking request: Ana Lima"    UTF-8, quoted-printable, attachments "plan.pdf" (base64)
//                                     and "Übersicht.txt"
//   4 "Newsletter"                   HTML only
// Printed: the unique name of each mail by its number, as JSON.
const char* kMakeMaildir = R"PY(
import mailbox, os, sys, json, time
from email.mime.text import MIMEText
from email.mime.multipart import MIMEMultipart
from email.mime.application import MIMEApplication
from email.header import Header
from email import charset as cs

root = sys.argv[1]
count = int(sys.argv[2]) if len(sys.argv) > 2 else 0
md = mailbox.Maildir(os.path.join(root, 'Maildir'), create=True)
os.makedirs(os.path.join(root, '.contacts'), exist_ok=True)
ids = {}

def body_text(name, arrival, departure):
    return 'Dear house,\nplease book a double room.\nName: %s\nArrival: %s\nDeparture: %s\nKind regards\n' % (name, arrival, departure)

# Each mail gets a unique name that begins with its delivery time, as delivery agents write
# it, so that the folder's order is the order of the numbers.
def add(box, msg, n, seen, stamp):
    m = mailbox.MaildirMessage(msg)
    if seen:
        m.set_subdir('cur'); m.add_flag('S')
    else:
        m.set_subdir('new')
    m.set_date(stamp)
    key = box.add(m)
    sub = box._lookup(key)
    unique = '%d.M%dP%dQ%d.sonnblick' % (stamp, n, os.getpid(), n)
    os.rename(os.path.join(box._path, sub),
              os.path.join(box._path, os.path.dirname(sub), unique + os.path.basename(sub)[len(key):]))
    ids[n] = unique

def utf8_base64(text):
    c = cs.Charset('utf-8'); c.body_encoding = cs.BASE64
    m = MIMEText('', 'plain'); m.set_payload(text, c); return m

def qp(text, charset):
    c = cs.Charset(charset); c.body_encoding = cs.QP
    m = MIMEText('', 'plain'); m.set_payload(text, c); return m

if count == 0:
    m1 = utf8_base64(body_text('Zoë Müller', '2027-03-14', '2027-03-18'))
    m1['Subject'] = Header('Booking request: Zoë Müller', 'utf-8')
    m1['From'] = '%s <zoe@example.org>' % Header('Zoë Müller', 'utf-8').encode()
    m1['To'] = 'desk@sonnblick.example'
    m1['Date'] = 'Mon, 01 Feb 2027 09:00:00 +0000'
    add(md, m1, 1, False, 1800000001)

    m2 = MIMEMultipart()
    m2['Subject'] = Header('Booking request: Jörg Weiß', 'iso-8859-1')
    m2['From'] = '%s <joerg@example.de>' % Header('Jörg Weiß', 'iso-8859-1').encode()
    m2['To'] = 'desk@sonnblick.example'
    m2['Cc'] = 'office@sonnblick.example'
    m2['Date'] = 'Tue, 02 Feb 2027 10:00:00 +0000'
    m2.attach(qp(body_text('Jörg Weiß', '2027-04-02', '2027-04-05'), 'iso-8859-1'))
    a = MIMEText('Anreise gegen 18 Uhr.\n', 'plain', 'utf-8')
    a.add_header('Content-Disposition', 'attachment', filename='../../Anreise.txt')
    m2.attach(a)
    add(md, m2, 2, True, 1800000002)

    m3 = MIMEMultipart()
    m3['Subject'] = Header('Booking request: Ana Lima', 'utf-8')
    m3['From'] = 'Ana Lima <ana@example.net>'
    m3['To'] = 'desk@sonnblick.example'
    m3['Reply-To'] = 'ana.lima@example.net'
    m3['Importance'] = 'high'
    m3['Date'] = 'Wed, 03 Feb 2027 11:00:00 +0000'
    m3.attach(qp(body_text('Ana Lima', '2027-05-20', '2027-05-27'), 'utf-8'))
    pdf = MIMEApplication(b'%PDF-1.4 plan \x00\x01\x02\xff', 'pdf')
    pdf.add_header('Content-Disposition', 'attachment', filename='plan.pdf')
    m3.attach(pdf)
    txt = MIMEText('Übersicht der Zimmer\n', 'plain', 'utf-8')
    txt.add_header('Content-Disposition', 'attachment', filename=('utf-8', '', 'Übersicht.txt'))
    m3.attach(txt)
    add(md, m3, 3, True, 1800000003)

    m4 = MIMEText('<html><body><p>Spring offers</p></body></html>', 'html', 'utf-8')
    m4['Subject'] = 'Newsletter'
    m4['From'] = 'news@example.com'
    m4['Date'] = 'Thu, 04 Feb 2027 12:00:00 +0000'
    add(md, m4, 4, True, 1800000004)

    md.add_folder('Bookings')
    md.add_folder('Bookings.2027')  # Maildir++: a sub-folder's name holds its parent's
    archive = md.add_folder('Archive')
    old = MIMEText('Last year\n', 'plain', 'utf-8')
    old['Subject'] = 'Booking request: old'
    add(archive, old, 5, True, 1700000000)
else:
    # Many small booking requests for the kill test.
    for n in range(1, count + 1):
        m = MIMEText(body_text('Guest %d' % n, '2027-06-01', '2027-06-03'), 'plain', 'utf-8')
        m['Subject'] = 'Booking request: Guest %d' % n
        m['From'] = 'Guest %d <g%d@example.org>' % (n, n)
        add(md, m, n, n % 2 == 0, 1800000000 + n)
    md.add_folder('Bookings')
print(json.dumps(ids))
)PY";

// Reads every message file of the tree and compares it with the copy kept before the import
// (argv[2], a folder of "<unique>" files). argv[3] is a JSON object: unique name ->
// {"folder": where it must be now ("" for the inbox, ".Bookings", ...), "stripped": whether
// its attachments were taken out}. Every mail of the copy must be in the tree exactly once;
// a mail not stripped must be byte for byte as it was; a stripped one must keep its headers
// and its text, and have no attachment left. Prints "ok" or the problems.
const char* kCheckMaildir = R"PY(
import os, sys, json, email
from email import policy
root, before, expected = sys.argv[1], sys.argv[2], json.loads(sys.argv[3])
found = {}
for folder in [''] + sorted(d for d in os.listdir(root) if d.startswith('.')):
    for sub in ('cur', 'new'):
        d = os.path.join(root, folder, sub)
        if not os.path.isdir(d):
            continue
        for name in os.listdir(d):
            unique = name.split(':')[0]
            found.setdefault(unique, []).append((folder, os.path.join(d, name)))
problems = []
for unique in sorted(os.listdir(before)):
    want = expected.get(unique, {'folder': None, 'stripped': False})
    places = found.pop(unique, [])
    if len(places) != 1:
        problems.append('%s is in %d places' % (unique, len(places)))
        continue
    folder, path = places[0]
    if want['folder'] is not None and folder != want['folder']:
        problems.append('%s is in "%s", not "%s"' % (unique, folder, want['folder']))
    old = open(os.path.join(before, unique), 'rb').read()
    new = open(path, 'rb').read()
    if not want.get('stripped'):
        if old != new:
            problems.append('%s was changed' % unique)
        continue
    a = email.message_from_bytes(old, policy=policy.default)
    b = email.message_from_bytes(new, policy=policy.default)
    for h in ('Subject', 'From', 'To', 'Date', 'Reply-To', 'Importance'):
        if str(a.get(h)) != str(b.get(h)):
            problems.append('%s: %s changed' % (unique, h))
    ta = a.get_body(('plain',)).get_content()
    tb = b.get_body(('plain',)).get_content()
    if ta != tb:
        problems.append('%s: its text changed' % unique)
    if list(b.iter_attachments()):
        problems.append('%s still has attachments' % unique)
for unique in found:
    problems.append('%s is new' % unique)
print('\n'.join(problems) if problems else 'ok')
)PY";

class MailImportTest : public OperationsTest {
 protected:
  void SetUp() override {
    ui::test::app();
    OperationsTest::SetUp();
    static bool catalogue = false;
    if (!catalogue) {
      ASSERT_TRUE(LoadActionCatalog(SourceRoot(), "none"));
      catalogue = true;
    }
    CHosts() = CommandsHosts{};
    RegisterCommandsWindowHosts();
    RegisterImportExportHosts();  // the actions reach the import and the store through these
    // The lodging house's guests, with the dates of their stay.
    Engine& e = Eng();
    UserForm& f = e.FormTable[1];
    f.name = "Guest";
    f.elements.clear();
    f.elementCount = 0;
    const char* names[] = {"Name", "E-mail", "Arrival", "Departure", "Notes"};
    for (int k = 0; k < 5; ++k) {
      e.neInitFormElement(0, k, kElText);
      f.elements[static_cast<size_t>(k)].name = names[k];
      field_[names[k]] = f.elements[static_cast<size_t>(k)].id;
    }
    f.elementCount = 5;
    ASSERT_TRUE(e.neSaveAllFR());
    guests_ = MakeFolder(kTopFolderId, "Guests");
    desk_ = MakeRecord(guests_, {{field_["Name"], "Front desk"}});
    e.neLoadRoot(guests_, e.RootNow, false, true);
    e.neLoadYqRec(desk_, e.RecordNow, true);
    e.HeadData.parserCount = 0;
    MailImportState() = MailImportSwitches{};

    home_ = QString::fromStdString(Path("home"));
    QDir().mkpath(home_);
    // The store's folders as the user sets them, in a data folder of the test's own.
    oldData_ = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home_ + "/.local/share"));
    ResetUserDataFolder();
    SetStore(home_ + "/Maildir");
  }
  void TearDown() override {
    mail::MailStoreRelease();
    if (oldData_.isNull()) qunsetenv("XDG_DATA_HOME");
    else qputenv("XDG_DATA_HOME", oldData_);
    ResetUserDataFolder();
    CHosts() = CommandsHosts{};
    EXPECT_EQ(answers_.Remaining(), 0);
    OperationsTest::TearDown();
  }

  void SetStore(const QString& maildir) {
    QString why;
    ASSERT_TRUE(mail::SetMailStoreSetting({maildir, home_ + "/.contacts"}, &why)) << why.toStdString();
    mail::MailStoreRelease();  // the next use connects to the folders set
  }

  // Writes the Maildir (`count` bulk mails, or the house's mail for 0) and keeps a copy of
  // every message file under its unique name; the unique names by number.
  QJsonObject MakeMaildir(int count = 0) {
    QString error;
    const QString out = RunPython(kMakeMaildir, {home_, QString::number(count)}, &error);
    EXPECT_FALSE(out.isEmpty()) << error.toStdString();
    const QJsonObject ids = QJsonDocument::fromJson(out.toUtf8()).object();
    before_ = home_ + "/before";
    QDir().mkpath(before_);
    const QString root = home_ + "/Maildir";
    QStringList folders{root};
    for (const QString& d : QDir(root).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
      if (d.startsWith('.')) folders << root + "/" + d;
    for (const QString& folder : folders)
      for (const char* sub : {"cur", "new"})
        for (const QFileInfo& file : QDir(folder + "/" + sub).entryInfoList(QDir::Files))
          EXPECT_TRUE(QFile::copy(file.filePath(), before_ + "/" + file.fileName().section(':', 0, 0)));
    return ids;
  }

  // What Python finds in the tree after the import ("ok" when all is as expected).
  QString CheckMaildir(const QJsonObject& expected) const {
    QString error;
    const QString out = RunPython(kCheckMaildir, {home_ + "/Maildir", before_,
                                                  QString::fromUtf8(QJsonDocument(expected).toJson(QJsonDocument::Compact))},
                                  &error);
    return out.isEmpty() ? error : out.trimmed();
  }

  // A parser of booking requests: it makes a guest record of the mail (name, arrival,
  // departure, the mail's id in the notes) and runs `action` when it is not empty; it takes
  // texts that hold `keyword`.
  std::string BookingParser(const std::string& keyword, const std::string& action) {
    std::string p;
    ParSet(p, "form_id", std::to_string(Eng().FormTable[1].id));
    ParSet(p, "name", "Booking " + Bytes(keyword));
    ParSet(p, "new_rec", "1");
    ParSet(p, "kw_good", Bytes(keyword));
    AddParserField(p, field_["Name"], "#FROM_NAME#", "[BR]");
    AddParserField(p, field_["Arrival"], "Arrival: ", "[BR]");
    AddParserField(p, field_["Departure"], "Departure: ", "[BR]");
    AddParserField(p, field_["Notes"], "#ENTRY_ID#", "[BR]");
    ParSet(p, "field_var3", "eid");
    if (!action.empty()) {
      ParSet(p, "act_use", "1");
      ParSet(p, "act_value", action);
    }
    return p;
  }
  void AddParser(const std::string& p) {
    DatabaseHead& h = Eng().HeadData;
    h.parsers[static_cast<size_t>(h.parserCount++)] = p;
  }

  // The guests the import made (all but the front desk), by name.
  std::map<QString, std::map<std::string, QString>> Guests() {
    std::map<QString, std::map<std::string, QString>> out;
    RootRecord folder = Folder(guests_);
    for (int32_t id : folder.recordIds) {
      if (id == desk_) continue;
      DbRecord r = Record(id);
      std::map<std::string, QString> values;
      for (const auto& [name, fieldId] : field_)
        values[name] = platform::codepage::Current().ToQString(GetRecordField(r, fieldId));
      out[values["Name"]] = values;
    }
    return out;
  }

  // The attachments of the front desk's record: name -> bytes.
  std::map<QString, QByteArray> DeskAttachments() {
    std::map<QString, QByteArray> out;
    DbRecord r = Record(desk_);
    const QString dir = QString::fromStdString(Path("saved"));
    QDir().mkpath(dir);
    for (int n = 0; n < AttachmentCount(r); ++n) {
      const std::string written =
          neSaveFileElementToDisk(AttachmentElementId(r, n), AttachmentSourcePath(r, n), dir.toStdString() + "/", "att");
      QFile f(QString::fromStdString(written));
      EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << written;
      out[QFileInfo(QString::fromStdString(AttachmentSourcePath(r, n))).fileName()] = f.readAll();
    }
    return out;
  }

  // A text of this source (UTF-8) in the database's code page.
  static std::string Bytes(const std::string& utf8) { return platform::codepage::B(QString::fromUtf8(utf8)); }

  static std::string Special(const std::string& command, const std::string& argument = {}) {
    return BuildActionString("special", {command, argument});
  }

  // The folder text the folder picker gives for a folder id.
  static std::string FolderText(const QString& id) {
    platform::mailstore::Session session;
    EXPECT_TRUE(session.Logon(mail::MailStoreLocation(), nullptr));
    auto f = session.GetFolderFromID(id);
    EXPECT_NE(f, nullptr) << id.toStdString();
    return f == nullptr ? std::string() : platform::codepage::B(f->FolderPath()) + "\r\n" + platform::codepage::B(id);
  }

  std::map<std::string, int32_t> field_;
  int32_t guests_ = 0;
  int32_t desk_ = 0;
  QString home_, before_;
  QByteArray oldData_;
  ScriptedAnswers answers_;
};

// Mode "one" with two subject patterns: the three booking requests, in both charsets, become
// three guests with their dates; Zoë's parser keeps her mail in the inbox, Jörg's copies his
// attachment to the shown record and Ana's moves hers there. The other two go to Bookings.
TEST_F(MailImportTest, OneByOneMakesGuestsMovesTheMailsAndTakesTheirAttachments) {
  const QJsonObject ids = MakeMaildir();
  ASSERT_EQ(ids.size(), 5);
  AddParser(BookingParser("Zoë", Special("outlook_mail_move_cancel", MakeVarReference("eid"))));
  AddParser(BookingParser("Jörg", Special("outlook_mail_attachments_copy_to_record")));
  AddParser(BookingParser("#SUBJECT#Booking request", Special("outlook_mail_attachments_move_to_record")));

  // Run as a script runs it: the folders and the mode as stored, the subjects expanded.
  VarStore vars;
  SetVarValue(vars, "who", Bytes("*Weiß*"), false);
  const std::string action = BuildActionString(
      "import_outlook", {"", FolderText("mail:.Bookings"), "one", Bytes("  *Zoë*|") + MakeVarReference("who") + "|Booking request: A*  "});
  DbRecord shown = Eng().RecordNow;
  bool stop = false;
  EXPECT_EQ(RunActionStringFor(action, shown, nullptr, vars, stop), "3") << "the number of mails taken";

  auto guests = Guests();
  ASSERT_EQ(guests.size(), 3u);
  const struct {
    const char* name;
    const char* arrival;
    const char* departure;
    int mail;
  } expected[] = {{"Zoë Müller", "2027-03-14", "2027-03-18", 1},
                  {"Jörg Weiß", "2027-04-02", "2027-04-05", 2},
                  {"Ana Lima", "2027-05-20", "2027-05-27", 3}};
  for (const auto& x : expected) {
    auto& g = guests[QString::fromUtf8(x.name)];
    EXPECT_EQ(g["Arrival"], x.arrival) << x.name;
    EXPECT_EQ(g["Departure"], x.departure) << x.name;
    EXPECT_EQ(g["Notes"], ids[QString::number(x.mail)].toString()) << "the mail's id, " << x.name;
  }

  // Jörg's attachment copied (under its own name only), Ana's two moved.
  auto attached = DeskAttachments();
  ASSERT_EQ(attached.size(), 3u);
  EXPECT_EQ(attached[QStringLiteral("Anreise.txt")], QByteArray("Anreise gegen 18 Uhr.\n"));
  EXPECT_EQ(attached[QStringLiteral("plan.pdf")], QByteArray("%PDF-1.4 plan \x00\x01\x02\xff", 18));
  EXPECT_EQ(attached[QStringLiteral("Übersicht.txt")], QByteArray("Übersicht der Zimmer\n"));
  EXPECT_FALSE(QFileInfo::exists(QDir::tempPath() + "/Anreise.txt"));

  QJsonObject where;
  where[ids["1"].toString()] = QJsonObject{{"folder", ""}, {"stripped", false}};
  where[ids["2"].toString()] = QJsonObject{{"folder", ".Bookings"}, {"stripped", false}};
  where[ids["3"].toString()] = QJsonObject{{"folder", ".Bookings"}, {"stripped", true}};
  where[ids["4"].toString()] = QJsonObject{{"folder", ""}, {"stripped", false}};
  where[ids["5"].toString()] = QJsonObject{{"folder", ".Archive"}, {"stripped", false}};
  EXPECT_EQ(CheckMaildir(where), "ok");
}

// Mode "all" with the user's pick: "Select e-mails to import" lists every mail of the inbox
// by position and subject; the two picked reach the parser as one text with the separator
// between them, and nothing moves without a target.
TEST_F(MailImportTest, AllAtOnceTakesTheMailsTheUserPicksAsOneText) {
  const QJsonObject ids = MakeMaildir();
  std::string p = BookingParser("#SUBJECT#", std::string());
  ParSet(p, "sep", "1");
  ParSet(p, "sep_text", "***NEW_MESSAGE***");
  AddParser(p);

  QStringList listed;
  answers_.Add(Answer::Modal(1, [&listed](QDialog& d) {
    auto& f = static_cast<SelectFieldForm&>(d);
    f.resize(560, 360);
    f.show();
    for (int i = 0; i < f.lv1->topLevelItemCount(); ++i) listed << f.lv1->topLevelItem(i)->text(0);
    f.lv1->clearSelection();
    for (int i = 0; i < f.lv1->topLevelItemCount(); ++i)
      if (f.lv1->topLevelItem(i)->text(0).contains(QStringLiteral("Zoë")) ||
          f.lv1->topLevelItem(i)->text(0).contains(QStringLiteral("Ana")))
        f.lv1->topLevelItem(i)->setSelected(true);
    EXPECT_TRUE(ui::test::saveGallery(f, QStringLiteral("SelectFieldForm"), QStringLiteral("mail_import")));
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Select e-mails to import"));
    ui::DialogDriver::clickButton(f, QStringLiteral("OkButt"));
  }));
  EXPECT_EQ(OutlookGetIncomeMail("", "", "", ""), 2);
  EXPECT_EQ(listed, (QStringList{QStringLiteral("1: Booking request: Zoë Müller"), QStringLiteral("2: Booking request: Jörg Weiß"),
                                 QStringLiteral("3: Booking request: Ana Lima"), QStringLiteral("4: Newsletter")}));
  auto guests = Guests();
  ASSERT_EQ(guests.size(), 2u);
  EXPECT_EQ(guests[QStringLiteral("Zoë Müller")]["Arrival"], "2027-03-14");
  EXPECT_EQ(guests[QStringLiteral("Ana Lima")]["Departure"], "2027-05-27");
  EXPECT_EQ(CheckMaildir(QJsonObject{}), "ok");

  // The user cancels the pick: nothing is taken.
  answers_.Add(Answer::Modal(0, [](QDialog& d) { ui::DialogDriver::clickButton(d, QStringLiteral("CancelButt")); }));
  EXPECT_EQ(OutlookGetIncomeMail("", "", "all", ""), 0);
  EXPECT_EQ(Guests().size(), 2u);
}

// The text of a mail as the parsers get it, and the joined text of mode "all".
TEST_F(MailImportTest, TheMailTextHoldsEveryTagInItsOrder) {
  const QJsonObject ids = MakeMaildir();
  platform::mailstore::Session session;
  ASSERT_TRUE(session.Logon(mail::MailStoreLocation(), nullptr));
  std::vector<platform::mailstore::Item> inbox = session.GetDefaultFolder(platform::mailstore::kFolderInbox).Items();
  ASSERT_EQ(inbox.size(), 4u);
  const std::string ana = platform::codepage::Current().ToUtf8(IncomingMailText(inbox[2]));
  const std::vector<std::string> tags = {"#SUBJECT#Booking request: Ana Lima\r\n", "#FROM_NAME#Ana Lima\r\n",
                                         "#TO#desk@sonnblick.example\r\n", "#BCC#\r\n", "#CC#\r\n", "#SIZE#",
                                         "#CREATION_TIME#", "#ENTRY_ID#" + ids["3"].toString().toStdString() + "\r\n",
                                         "#IMPORTANCE#2\r\n", "#RECEIVED_TIME#", "#RECIPIENTS#desk@sonnblick.example\r\n",
                                         "#REPLY_RECIPIENTS#ana.lima@example.net\r\n", "#UNREAD#False\r\n",
                                         "#ATTACHMENTS#2\r\n", "#BODY#\r\nDear house,\r\nplease book"};
  size_t at = 0;
  for (const std::string& tag : tags) {
    const size_t found = ana.find(tag, at);
    ASSERT_NE(found, std::string::npos) << tag << " in\n" << ana;
    at = found + tag.size();
  }
  EXPECT_EQ(ana.substr(ana.size() - 16), "\r\nKind regards\r\n") << "the body as it is, no line end added";
  EXPECT_NE(platform::codepage::Current().ToUtf8(IncomingMailText(inbox[0])).find("#UNREAD#True\r\n"), std::string::npos);
  // Jörg's Latin-1 text arrives in the database's code page.
  EXPECT_NE(IncomingMailText(inbox[1]).find("#FROM_NAME#J\xF6rg Wei\xDF\r\n"), std::string::npos);
}

// The ends without an import: each as the user meets it.
TEST_F(MailImportTest, NothingToTakeEndsWithCountZeroAndTheRightWord) {
  const QJsonObject ids = MakeMaildir();
  AddParser(BookingParser("#SUBJECT#", std::string()));
  struct Case {
    const char* what;
    std::string source, target, mode, filter;
    const char* box;  // the box shown, "" for none
  };
  const Case cases[] = {
      {"an empty folder and no filter", FolderText("mail:.Bookings.2027"), "", "one", "", "No new mails in \\\\Mail\\Bookings\\2027."},
      {"a filter that matches nothing", "", "", "one", "*Storno*", ""},
      {"a source folder that is gone", "\\\\Mail\\Gone\r\nmail:.Gone", "", "one", "", "Source folder was not found"},
      {"a mode that is neither", "", FolderText("mail:.Bookings"), "xyz", "Booking*", ""},
  };
  for (const Case& c : cases) {
    const size_t shown = answers_.Log().size();
    if (*c.box != 0) answers_.Add(Answer::Press(platform::dialogs::kOk));
    EXPECT_EQ(OutlookGetIncomeMail(c.source, c.target, c.mode, c.filter), 0) << c.what;
    if (*c.box != 0) {
      ASSERT_EQ(answers_.Log().size(), shown + 1) << c.what;
      EXPECT_EQ(answers_.Log().back().text, QString::fromUtf8(c.box)) << c.what;
    } else {
      EXPECT_EQ(answers_.Log().size(), shown) << c.what;
    }
  }
  EXPECT_TRUE(Guests().empty());
  // A target that is the source itself moves nothing; the mails are taken all the same.
  const std::string inbox = FolderText("mail:INBOX");
  EXPECT_EQ(OutlookGetIncomeMail(inbox, inbox, "one", "Booking*"), 3);
  EXPECT_EQ(Guests().size(), 3u);
  EXPECT_EQ(CheckMaildir(QJsonObject{}), "ok");

  // No store where the settings point: the connection says which folder is missing.
  SetStore(home_ + "/NoMail");
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  EXPECT_EQ(OutlookGetIncomeMail("", "", "one", "Booking*"), 0);
  EXPECT_TRUE(answers_.Log().back().text.contains(home_ + "/NoMail")) << answers_.Log().back().text.toStdString();
}

// The switches of the parsers' actions, as the actions set them.
TEST_F(MailImportTest, TheParserActionsSetTheImportSwitches) {
  VarStore vars;
  DbRecord r = Eng().RecordNow;
  bool stop = false;
  RunActionStringFor(Special("outlook_mail_move_cancel", "1800.M1"), r, nullptr, vars, stop);
  RunActionStringFor(Special("outlook_mail_move_cancel", "1800.M2"), r, nullptr, vars, stop);
  RunActionStringFor(Special("outlook_mail_attachments_delete"), r, nullptr, vars, stop);
  EXPECT_EQ(MailImportState().moveCancelIds, "\r\n1800.M1\r\n\r\n1800.M2\r\n");
  EXPECT_TRUE(MailImportState().deleteAttachments);
  EXPECT_FALSE(MailImportState().copyAttachments);
  EXPECT_FALSE(MailImportState().moveAttachments);
}

// "special|import_distr_list": the user picks a list of the address book (python3-vobject
// wrote it); the action answers its members' addresses, nested lists expanded; a cancelled
// pick answers nothing.
TEST_F(MailImportTest, ADistributionListPickedInAScriptGivesItsAddresses) {
  QString error;
  RunPython(QString::fromUtf8(qen::testing::kMakeStoreScript), {home_}, &error);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  const auto pick = [](const QString& list) {
    return Answer::Modal(1, [list](QDialog& d) {
      auto& f = static_cast<SelectFieldForm&>(d);
      EXPECT_EQ(f.windowTitle(), QStringLiteral("Select distr list"));
      for (int i = 0; i < f.lv1->topLevelItemCount(); ++i)
        if (f.lv1->topLevelItem(i)->text(0) == list) f.lv1->setCurrentItem(f.lv1->topLevelItem(i));
      ui::DialogDriver::clickButton(f, list.isEmpty() ? QStringLiteral("CancelButt") : QStringLiteral("OkButt"));
    });
  };
  VarStore vars;
  DbRecord r = Eng().RecordNow;
  bool stop = false;
  answers_.Add(pick(QStringLiteral("Team")));
  EXPECT_EQ(RunActionStringFor(Special("import_distr_list"), r, nullptr, vars, stop),
            "anna@example.org;guest@example.com;bernd@example.org");
  answers_.Add(pick(QString()));
  EXPECT_EQ(RunActionStringFor(Special("import_distr_list"), r, nullptr, vars, stop), "");
}

// A kill of the program while it moves the imported mails: every mail is afterwards in one
// place, whole. The import runs in the qendb tool against the database on disk; it is killed
// as soon as the first mail reached the target.
TEST_F(MailImportTest, AKillDuringTheMoveLosesNoMail) {
  MakeMaildir(150);
  AddParser(BookingParser("#SUBJECT#Booking request", std::string()));
  Engine& e = Eng();
  ASSERT_TRUE(e.neSaveHead());
  ASSERT_TRUE(e.neSaveAll());
  e.CloseStoreFile();  // the tool opens the file itself
  const QString target = home_ + "/Maildir/.Bookings/cur";
  const std::string action = BuildActionString("import_outlook", {"", FolderText("mail:.Bookings"), "one", "Booking*"});
  QProcess run;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", home_);
  run.setProcessEnvironment(env);
  run.start(QStringLiteral(QENDB_EXE), {QStringLiteral("--program-folder"), QString::fromStdString(SourceRoot()), QStringLiteral("run"), QString::fromStdString(path_), QString::fromStdString(action)});
  ASSERT_TRUE(run.waitForStarted());
  bool killed = false;
  while (run.state() != QProcess::NotRunning) {
    if (!QDir(target).entryList(QDir::Files).isEmpty()) {
      ::kill(static_cast<pid_t>(run.processId()), SIGKILL);
      killed = true;
      break;
    }
    run.waitForFinished(1);
  }
  run.waitForFinished();
  if (!killed) std::cout << run.readAllStandardOutput().toStdString() << run.readAllStandardError().toStdString();
  const int moved = QDir(target).entryList(QDir::Files).size();
  std::cout << "killed: " << killed << ", moved before the end: " << moved << " of 150\n";
  // A run that was not killed has ended by itself: it must have moved every mail.
  if (!killed) {
    EXPECT_EQ(moved, 150);
  }
  EXPECT_EQ(CheckMaildir(QJsonObject{}), "ok");
}

}  // namespace
}  // namespace qen::test

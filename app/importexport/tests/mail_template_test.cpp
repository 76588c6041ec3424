// Mail from templates: mails composed per record and for all records, file tags turned
// into attachments, file sets, and previews that never send.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "app/core/hosts.h"
#include "app/importexport/tests/textout_fixture.h"
#include "platform/codepage/codepage.h"
#include "network/failed_mails.h"
#include "network/mail.h"
#include "network/smtp_client.h"
#include "network/tests/smtp_test_server.h"

namespace qen::test {
namespace {

// Runs mail templates over form records and checks the composed mails. SetUp puts three recording
// callbacks into the shared MailHosts, so most tests read starts_, sent_ and ends_ and need no
// network. The SMTP tests call UseSmtpClient afterwards, which sends the mails through the real
// client to a local test server, and empty MailHosts when done. The callbacks capture this, so
// they may only be called while the test object lives.
class MailTemplateTest : public TextOutTest {
 protected:
  void SetUp() override {
    TextOutTest::SetUp();
    MailHosts().start = [this](int route, const std::string& server, const std::string&, const std::string&, bool, bool,
                               std::string&) {
      starts_.push_back(std::to_string(route) + "@" + server);
      return true;
    };
    // Stores a copy of the mail, so it can be examined after the run. Its attachments are paths,
    // so a test that checks their content reads the files from disk.
    MailHosts().send = [this](const ComposedMail& m, std::string&) {
      sent_.push_back(m);
      return true;
    };
    MailHosts().end = [this] { ++ends_; };
  }
  std::vector<std::string> starts_;
  std::vector<ComposedMail> sent_;
  int ends_ = 0;
};

// Template mails go to the program's own SMTP client; failed mails are kept in the folder.
void UseSmtpClient(const QTemporaryDir& dir) {
  // The failed-mail list is one instance for the whole program. Giving it a file in the test's own
  // temporary folder is what lets the tests expect exact counts such as 0 or 2.
  mail::FailedMailList::Instance().SetStorePath(dir.filePath("failed.json"));
  mail::MapiModule::Instance().SetHelloName("client.test");
  // This has to come after SetUp: from here on the mails go to the SMTP client and no longer into
  // sent_.
  RegisterMailHosts();
}

TEST_F(MailTemplateTest, OneMailPerRecordWithItsOwnSettingsAndAttachments) {
  // Both source paths end in same.txt, one in Windows and one in Unix notation. The folders are
  // dropped from the name, so the two attachments would collide if only the name told them apart.
  const std::string pic1 = StoredPicture("one", "C:\\a\\same.txt");
  const std::string pic2 = StoredPicture("two", "/b/same.txt");
  std::vector<DbRecord> recs = {Rec({{kFName, "ann"}, {kFPicture, pic1}}), Rec({{kFName, "bo"}, {kFPicture, pic2}}),
                                Rec({{kFName, "cy"}})};
  // The texts are, in order, recipients, copy, subject and body. A template for all records has
  // three texts in place of the body: head, the part repeated per record, and foot.
  FormTextTemplate t = Template(kTextOutMailPerRecord, {"[Name]@x.org", "cc", "Hi [Name]", "see [Picture] below"});
  ParSet(t.props, "mail_send_via", "2");
  ParSet(t.props, "smtp_server", "mail.[Name].org");
  ParSet(t.props, "smtp_from", "me+[Name]@x.org");
  ParSet(t.props, "mail_bcc", "b-[Name]@x.org");
  const TextOutResult r = RunFormTextTemplate("", recs, t, nullptr, false);
  EXPECT_EQ(r.mailsSent, 3);
  // One session serves all three mails, and its server name is filled from the first record:
  // mail.ann.org, although bo's would be mail.bo.org. Sender and blind copy are filled anew for
  // each mail, as the checks on sent_[1] show.
  EXPECT_EQ(starts_, std::vector<std::string>{"2@mail.ann.org"});
  EXPECT_EQ(ends_, 1);
  ASSERT_EQ(sent_.size(), 3u);
  EXPECT_EQ(sent_[1].recipients, "bo@x.org");
  EXPECT_EQ(sent_[1].subject, "Hi bo");
  EXPECT_EQ(sent_[1].from, "me+bo@x.org");
  EXPECT_EQ(sent_[1].bcc, "b-bo@x.org");
  // A file tag leaves no text behind: "see [Picture] below" keeps the spaces on both sides of the
  // tag, hence two in a row, and the file moves to the attachments.
  EXPECT_EQ(sent_[0].body, "see  below");
  // Two files added under the same name stay two files, each named as it was added.
  ASSERT_EQ(sent_[0].attachments.size(), 1u);
  ASSERT_EQ(sent_[1].attachments.size(), 1u);
  EXPECT_NE(sent_[0].attachments[0], sent_[1].attachments[0]);
  EXPECT_EQ(QFileInfo(QString::fromStdString(sent_[1].attachments[0])).fileName(), "att_same.txt");
  EXPECT_EQ(ReadFile(sent_[0].attachments[0]), "one");
  EXPECT_EQ(ReadFile(sent_[1].attachments[0]), "two");
  // The third record has no picture, so its tag adds no attachment and does not stop the mail.
  EXPECT_TRUE(sent_[2].attachments.empty());
}

TEST_F(MailTemplateTest, OneMailForAllRecordsJoinsBodiesAndPreviewSendsNothing) {
  std::vector<DbRecord> recs = {Rec({{kFName, "ann"}}), Rec({{kFName, "bo"}}), Rec({{kFName, "cy"}})};
  FormTextTemplate t = Template(kTextOutMailForAll, {"[Name]@x.org", "", "List", "Head;", "[Name];", "Foot"});
  TextOutResult r = RunFormTextTemplate("", recs, t, nullptr, false);
  ASSERT_EQ(sent_.size(), 1u);
  // Head and foot appear once, and the middle part once per record in the order of recs.
  EXPECT_EQ(sent_[0].body, "Head;ann;bo;cy;Foot");
  // One mail has one recipient line, so [Name] in it is taken from the first record.
  EXPECT_EQ(sent_[0].recipients, "ann@x.org");
  // The editor's preview runs in check mode: the mail is composed and shown, never sent.
  sent_.clear();
  // The recorders only ever append. Without clearing them, the mail of the first run would look
  // like one sent by the preview.
  starts_.clear();
  r = RunFormTextTemplate("", recs, t, nullptr, true);
  EXPECT_TRUE(sent_.empty());
  EXPECT_TRUE(starts_.empty());
  EXPECT_EQ(r.mailsSent, 0);
  ASSERT_EQ(r.mails.size(), 1u);
  // In check mode a field tag gives "Test Text" instead of the record's value, still once for each
  // of the three records.
  EXPECT_EQ(r.mails[0].body, "Head;Test Text;Test Text;Test Text;Foot");
}

TEST_F(MailTemplateTest, WithoutRecordsAMailForAllGoesWithHeadAndFootAndNoMailPerRecordGoes) {
  // The address is written out because there is no record to fill a tag from.
  FormTextTemplate all = Template(kTextOutMailForAll, {"office@x.org", "", "List", "Head;", "[Name];", "Foot"});
  RunFormTextTemplate("", {}, all, nullptr, false);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].body, "Head;Foot");
  EXPECT_EQ(sent_[0].recipients, "office@x.org");
  sent_.clear();
  FormTextTemplate each = Template(kTextOutMailPerRecord, {"[Name]@x.org", "", "Hi", "Body"});
  const TextOutResult r = RunFormTextTemplate("", {}, each, nullptr, false);
  EXPECT_EQ(r.mailsSent, 0);
  EXPECT_TRUE(sent_.empty());
}

TEST_F(MailTemplateTest, NoMailLayerMeansNoSession) {
  // Replaces the recorders with empty callbacks, the state of a program that has registered no
  // mail layer. The run must then return normally with no mail sent and none listed in its result.
  MailHosts() = TextOutMailHosts{};
  FormTextTemplate t = Template(kTextOutMailPerRecord, {"a@x.org", "", "s", "b"});
  const TextOutResult r = RunFormTextTemplate("", {Rec({})}, t, nullptr, false);
  EXPECT_EQ(r.mailsSent, 0);
  EXPECT_TRUE(r.mails.empty());
}

TEST_F(MailTemplateTest, OlderAttachmentKeysBecomeAFileSetAndRulesCollectFiles) {
  const std::string& sep = FileSetSeparator();
  std::string props;
  // Two lines: the first is a plain path and becomes a file rule, while the second cannot be read
  // as one and is reported in a message.
  ParSet(props, "mail_add_files", "C:\\a.pdf\r\nbad > line");
  ParSet(props, "mail_add_rec_att", "1");
  platform::dialogs::ScriptedAnswers script;
  // The answer must be queued before AddMailFiles runs, because the message about the bad line is
  // shown during that call.
  script.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
  AddMailFiles(props);
  // A rule has four parts: "-", the kind, the place and a name mask. Rules are separated by line
  // ends. For current_rec the place is empty, which leaves two separators side by side.
  EXPECT_EQ(ParGet(props, "fileset"), "-" + sep + "file" + sep + "C:\\a.pdf" + sep + "*\r\n-" + sep + "current_rec" + sep + sep + "*");
  ASSERT_EQ(script.Log().size(), 1u);
  EXPECT_TRUE(script.Log()[0].text.contains("bad"));
  // A file rule lists the folder through the mask.
  const std::string docs = out_ + "docs/";
  QDir().mkpath(QString::fromStdString(docs));
  // Each name tests one mask: r2024.pdf passes both, r2023.pdf fails *2024*, and x2024.txt fails
  // *.pdf.
  for (const char* n : {"r2024.pdf", "r2023.pdf", "x2024.txt"}) {
    QFile f(QString::fromStdString(docs + n));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  std::vector<std::string> paths;
  // The second line has no separators, so it is no rule and must add no path.
  CollectAttachmentFiles("-" + sep + "file" + sep + docs + "*.pdf" + sep + "*2024*\r\nno separator here", Rec({}), paths,
                         nullptr);
  EXPECT_EQ(paths, std::vector<std::string>{docs + "r2024.pdf"});
}

// The masks and names of a file set are database texts: a letter beyond ASCII in them
// matches the same letter in a file's name, and "?" stands for it as for any other letter,
// for files on the disk and for the record's own attachments alike.
TEST_F(MailTemplateTest, FileSetMasksMatchNamesWithLettersBeyondAscii) {
  const std::string& sep = FileSetSeparator();
  const std::string docs = out_ + "Belege/";
  QDir().mkpath(QString::fromStdString(docs));
  const QString pdf = QString::fromStdString(docs) + QStringLiteral("Rechnung M\u00fcller.pdf");
  {
    // The block ends the life of the QFile, which flushes and closes it, so the content is on disk
    // before the record takes the file in.
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("%PDF-1.4");
  }
  DbRecord record = Rec({{kFName, "Anna"}});
  ASSERT_TRUE(yqAddFileToRecord(record, pdf.toStdString()));
  // The masks hold the umlaut as the single code page byte FC, while the file name was made from
  // Unicode text, where UTF-8 needs two bytes. "M?ller" therefore matches only if letters are
  // compared, not UTF-8 bytes.
  const struct {
    const char* rule;
    std::string where, mask;
  } cases[] = {
      {"current_rec", "", "Rechnung M\xfcller*"},
      {"current_rec", "", "Rechnung M?ller.pdf"},
      {"file", docs + "Rechnung M?ller.pdf", "*"},
      {"file", docs + "*.pdf", "*M\xfcller*"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + " " + c.where + " " + c.mask);
    std::vector<std::string> paths;
    CollectAttachmentFiles("-" + sep + c.rule + sep + c.where + sep + c.mask, record, paths, nullptr);
    ASSERT_EQ(paths.size(), 1u);
    // A record's attachment is written out beside earlier copies under a numbered name.
    const QString name = QFileInfo(QString::fromStdString(paths[0])).fileName();
    EXPECT_TRUE(name.endsWith(QStringLiteral("Rechnung M\u00fcller.pdf"))) << name.toStdString();
    QFile written(QString::fromStdString(paths[0]));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "%PDF-1.4");
  }
}

TEST_F(MailTemplateTest, MailsReachAnSmtpServerWithTheirAttachments) {
  QTemporaryDir dir;
  UseSmtpClient(dir);
  mail::test::SmtpTestServer server;
  std::vector<DbRecord> recs = {Rec({{kFName, "ann"}, {kFPicture, StoredPicture("PDFBYTES", "C:\\d\\offer.pdf")}}),
                                Rec({{kFName, "bo"}})};
  FormTextTemplate t = Template(kTextOutMailPerRecord, {"[Name]@example.org", "", "Offer for [Name]", "Dear [Name], [Picture]"});
  ParSet(t.props, "mail_send_via", "2");
  ParSet(t.props, "smtp_server", server.Address());
  ParSet(t.props, "smtp_from", "office@example.org");
  const TextOutResult r = RunFormTextTemplate("", recs, t, nullptr, false);
  mail::MapiModule::Instance().mapiQuit();
  EXPECT_EQ(r.mailsSent, 2);
  ASSERT_EQ(server.mails.size(), 2u);
  EXPECT_NE(server.mails[0].find("Subject: Offer for ann"), std::string::npos);
  EXPECT_NE(server.mails[0].find("att_offer.pdf"), std::string::npos);
  EXPECT_NE(server.mails[1].find("To: bo@example.org"), std::string::npos);
  // The second record has no picture, so the attachment prefix must not occur anywhere in its raw
  // mail.
  EXPECT_EQ(server.mails[1].find("att_"), std::string::npos);
  EXPECT_EQ(mail::FailedMailCount(), 0);
  // The preview of the same template reaches no server.
  const size_t connections = static_cast<size_t>(server.connections);
  RunFormTextTemplate("", recs, t, nullptr, true);
  EXPECT_EQ(static_cast<size_t>(server.connections), connections);
  // MailHosts outlives the test, so it is emptied here and does not keep pointing at the SMTP
  // client once the temporary folder is gone.
  MailHosts() = TextOutMailHosts{};
}

// Reads each mail with Python's email package (policy.default): the header lines that
// are 8-bit or longer than 78 characters, the defects, the sender, the recipients' names
// and addresses, the subject and the attachments' names.
constexpr const char* kPythonTemplateMailReader = R"PY(
import sys, email, email.policy, json
out = []
for path in sys.argv[1:]:
    raw = open(path, 'rb').read()
    head = raw.split(b'\r\n\r\n', 1)[0]
    m = email.message_from_bytes(raw, policy=email.policy.default)
    to = m['To'].addresses
    out.append({
      'bad': [l.decode('latin-1') for l in head.split(b'\r\n') if len(l) > 78 or any(c > 127 for c in l)],
      'defects': len(m.defects) + sum(len(p.defects) for p in m.walk()) + len(m['To'].defects) + len(m['Subject'].defects),
      'from': [m['From'].addresses[0].display_name, m['From'].addresses[0].addr_spec],
      'to': [[a.display_name, a.addr_spec] for a in to],
      'subject': str(m['Subject']),
      'files': [p.get_filename() for p in m.iter_attachments()],
    })
sys.stdout.write(json.dumps(out))
)PY";

// Collects log lines as "kind: text". The constructor registers the object as the program's log
// host and the destructor sets the host to null, so it must live as long as the run it listens to,
// and only one should exist at a time.
class LogLines : public LogHost {
 public:
  LogLines() { SetLogHost(this); }
  ~LogLines() override { SetLogHost(nullptr); }
  void AddLine(const QString& text, const QString& kind) override { lines << kind + ": " + text; }
  bool IsShown() const override { return true; }
  void Show() override {}
  QStringList lines;
};

// A server that refuses the connection: the log names the server once, and the mails of
// the run are kept in the failed-mail list.
TEST_F(MailTemplateTest, AnUnreachableServerIsToldOnceAndTheMailsAreKept) {
  QTemporaryDir dir;
  UseSmtpClient(dir);
  mail::test::SmtpTestServer server;
  // Must be set before the first connection, because the greeting is the first thing an SMTP
  // server sends.
  server.greeting = "554 go away";
  LogLines log;
  FormTextTemplate t = Template(kTextOutMailPerRecord, {"[Name]@example.org", "", "Hi", "Body"});
  ParSet(t.props, "mail_send_via", "2");
  ParSet(t.props, "smtp_server", server.Address());
  ParSet(t.props, "smtp_from", "office@example.org");
  RunFormTextTemplate("", {Rec({{kFName, "ann"}}), Rec({{kFName, "bo"}})}, t, nullptr, false);
  mail::MapiModule::Instance().mapiQuit();
  // The expected line shows the server as "L_" and the length of its address: an address of 15
  // characters is logged as L_15.
  const QString told = "GENERAL: Connecting to SMTP server: L_" + QString::number(server.Address().size());
  EXPECT_EQ(log.lines.filter("Connecting to SMTP server").size(), 1) << log.lines.join("\n").toStdString();
  EXPECT_TRUE(log.lines.contains(told)) << log.lines.join("\n").toStdString();
  EXPECT_TRUE(server.mails.empty());
  EXPECT_EQ(mail::FailedMailCount(), 2);
  MailHosts() = TextOutMailHosts{};
}

TEST_F(MailTemplateTest, TemplateMailsKeepEveryNameAndReadersTakeThemAsWritten) {
  QTemporaryDir dir;
  UseSmtpClient(dir);
  mail::test::SmtpTestServer server;
  LogLines log;
  // A file whose name is not ASCII, named in the file set in the code page, as the
  // options page stores it.
  QFile pdf(dir.filePath(QString::fromUtf8("Rechnung M\xC3\xBCller.pdf")));
  ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
  pdf.write("%PDF-1.4");
  pdf.close();
  const std::string& sep = FileSetSeparator();
  // Template properties are code page texts, so the Unicode path is converted before it goes into
  // the file set.
  const std::string inCodePage = platform::codepage::Current().FromQString(pdf.fileName());
  // Subjects a reader must see exactly as written.
  struct Case {
    const char* name;
    std::string subject;  // in the code page
    QString read;
  };
  // Each subject strains the header in its own way. A word of 1,100 characters has no space to
  // fold at, yet no header line may pass 78 characters. Text shaped like an encoded word would be
  // decoded by the reader if it were sent bare. The last case mixes umlauts with a long word.
  const Case cases[] = {
      {"a word of 1,100 characters", std::string(1100, 'x'), QString(1100, 'x')},
      {"text shaped like an encoded word", "Re: =?utf-8?B?SGFsbG8=?= stays", "Re: =?utf-8?B?SGFsbG8=?= stays"},
      {"umlauts and a long word", "Gr\xFC\xDF" "e " + std::string(90, 'y'), QString::fromUtf8("Gr\xC3\xBC\xC3\x9F" "e ") + QString(90, 'y')},
  };
  std::vector<DbRecord> recs;
  // The comma in the name is deliberate: unless the name is quoted or encoded, a reader splits it
  // into two recipients. The check on "to" expects exactly two addresses.
  for (const Case& c : cases) recs.push_back(Rec({{kFName, "M\xFCller, Anna"}, {kFNote, c.subject}}));
  FormTextTemplate t = Template(kTextOutMailPerRecord, {"[Name] <anna@example.org>, bo@example.org", "", "[Note]", "Hello"});
  ParSet(t.props, "mail_send_via", "2");
  ParSet(t.props, "smtp_server", server.Address());
  ParSet(t.props, "smtp_from", "Zo\xEB M\xFCller <zoe@example.org>");
  ParSet(t.props, "fileset", "-" + sep + "file" + sep + inCodePage + sep + "*");
  const TextOutResult r = RunFormTextTemplate("", recs, t, nullptr, false);
  mail::MapiModule::Instance().mapiQuit();
  EXPECT_EQ(r.mailsSent, 3);
  ASSERT_EQ(server.mails.size(), 3u);
  QStringList files;
  for (size_t i = 0; i < server.mails.size(); ++i) {
    // The data as sent, its dots unstuffed.
    std::string data;
    size_t p = 0;
    const std::string& m = server.mails[i];
    while (p < m.size()) {
      size_t e = m.find("\r\n", p);
      // A line includes its CR LF, and a last line without one runs to the end of the data, so the
      // loop always moves forward.
      e = e == std::string::npos ? m.size() : e + 2;
      // SMTP doubles a dot that starts a line. Here "..x" becomes ".x" by starting one character
      // later and taking one fewer; other lines are copied unchanged.
      data += m.compare(p, 2, "..") == 0 ? m.substr(p + 1, e - p - 1) : m.substr(p, e - p);
      p = e;
    }
    // The files are listed in the order the mails arrived, and Python answers in that order, so
    // read[i] can be compared with cases[i].
    files << dir.filePath(QString("mail-%1.eml").arg(i));
    QFile f(files.back());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data.data(), static_cast<qint64>(data.size()));
  }
  QProcess py;
  py.start("python3", QStringList{"-c", kPythonTemplateMailReader} + files);
  ASSERT_TRUE(py.waitForFinished(30000));
  ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
  const QJsonArray read = QJsonDocument::fromJson(py.readAllStandardOutput()).array();
  // Has to stop the test on a mismatch, since the loop below indexes three results.
  ASSERT_EQ(read.size(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(cases[i].name);
    const QJsonObject m = read[i].toObject();
    EXPECT_TRUE(m["bad"].toArray().isEmpty()) << QJsonDocument(m["bad"].toArray()).toJson().toStdString();
    EXPECT_EQ(m["defects"].toInt(), 0);
    EXPECT_EQ(m["subject"].toString(), cases[i].read);
    EXPECT_EQ(m["from"].toArray(), (QJsonArray{QString::fromUtf8("Zo\xC3\xAB M\xC3\xBCller"), "zoe@example.org"}));
    EXPECT_EQ(m["to"].toArray(), (QJsonArray{QJsonArray{QString::fromUtf8("M\xC3\xBCller, Anna"), "anna@example.org"},
                                             QJsonArray{"", "bo@example.org"}}));
    EXPECT_EQ(m["files"].toArray(), QJsonArray{QString::fromUtf8("Rechnung M\xC3\xBCller.pdf")});
  }
  EXPECT_FALSE(log.lines.join("\n").contains("Incorrect")) << log.lines.join("\n").toStdString();

  // A sender without an address: no mail goes, and the log says so in readable letters.
  // A file the set names that is not there is told too.
  ParSet(t.props, "smtp_from", "Zo\xEB M\xFCller");
  // Adding ".gone" to the path names a file that does not exist, so this one run checks both
  // messages.
  ParSet(t.props, "fileset", "-" + sep + "file" + sep + inCodePage + ".gone" + sep + "*");
  // Drops the lines of the successful run, so the messages checked below can only come from this
  // one.
  log.lines.clear();
  const size_t before = server.mails.size();
  // One record is enough here: its mail must be neither counted as sent nor received by the
  // server.
  const TextOutResult none = RunFormTextTemplate("", {recs[0]}, t, nullptr, false);
  mail::MapiModule::Instance().mapiQuit();
  EXPECT_EQ(none.mailsSent, 0);
  EXPECT_EQ(server.mails.size(), before);
  const QString all = log.lines.join("\n");
  EXPECT_TRUE(all.contains(QString::fromUtf8("Error: Mail to M\xC3\xBCller, Anna <anna@example.org>, bo@example.org not sent: "
                                             "Mail was not sent because the sender has no e-mail address: Zo\xC3\xAB M\xC3\xBCller")))
      << all.toStdString();
  EXPECT_TRUE(all.contains(QString::fromUtf8("Rechnung M\xC3\xBCller.pdf.gone was not found"))) << all.toStdString();
  MailHosts() = TextOutMailHosts{};
}

}  // namespace
}  // namespace qen::test

// Template mail sent through the user's mail store: the blind copies taken from a
// distribution list of the address book, the mail handed to the SMTP server or the local
// transport, and the copy kept in the store's "Sent" folder, read back by Python's mailbox
// and email packages. The store is made by outside tools (store_fixture.h).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "app/core/hosts.h"
#include "app/core/settings.h"
#include "app/importexport/tests/textout_fixture.h"
#include "network/failed_mails.h"
#include "network/mail_session.h"
#include "network/mail_store.h"
#include "network/smtp_client.h"
#include "network/tests/smtp_test_server.h"
#include "platform/dialogs/dialogs.h"
#include "platform/mailstore/tests/store_fixture.h"

namespace qen::test {
namespace {

// The mails of a folder of the store ("Sent" or "Drafts") as Python reads them: subject,
// to, bcc, from, the plain body, the flags and the attachments' names.
constexpr const char* kReadFolder = R"PY(
import mailbox, sys, json, email.policy, os
md = mailbox.Maildir(sys.argv[1], factory=None, create=False)
out = []
if sys.argv[2] in md.list_folders():
    box = md.get_folder(sys.argv[2])
    for key in box.keys():
        msg = box.get_message(key)
        parsed = email.message_from_bytes(box.get_bytes(key), policy=email.policy.default)
        body = parsed.get_body(preferencelist=('plain',))
        out.append({'subject': str(parsed['Subject']), 'to': str(parsed['To']), 'bcc': str(parsed['Bcc'] or ''),
                    'from': str(parsed['From'] or ''), 'body': body.get_content() if body is not None else '',
                    'flags': msg.get_flags(), 'subdir': msg.get_subdir(),
                    'files': [p.get_filename() for p in parsed.iter_attachments()]})
sys.stdout.write(json.dumps(out))
)PY";

class MailStoreSendTest : public TextOutTest {
 protected:
  void SetUp() override {
    TextOutTest::SetUp();
    ASSERT_TRUE(store_.Make()) << store_.error.toStdString();
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.filePath("data")));
    ResetUserDataFolder();
    ASSERT_TRUE(mail::SetMailStoreSetting({store_.Maildir(), store_.Contacts()}));
    mail::FailedMailList::Instance().SetStorePath(dir_.filePath("failed.json"));
    mail::MapiModule::Instance().SetHelloName("client.test");
    RegisterMailHosts();
  }
  void TearDown() override {
    mail::MapiModule::Instance().mapiQuit();
    mail::MailStoreRelease();
    mail::SetSendmailProgram(QString());
    MailHosts() = TextOutMailHosts{};
    qunsetenv("XDG_DATA_HOME");
    ResetUserDataFolder();
    TextOutTest::TearDown();
  }
  QJsonArray Sent() { return Folder(QStringLiteral("Sent")); }
  QJsonArray Folder(const QString& name) {
    QString error;
    const QString out = testing::RunPython(QString::fromUtf8(kReadFolder), {store_.Maildir(), name}, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return QJsonDocument::fromJson(out.toUtf8()).array();
  }
  // A stand-in for the local transport: keeps what it was given and its arguments.
  QString FakeSendmail() {
    const QString script = dir_.filePath("sendmail");
    QFile f(script);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("#!/bin/sh\necho \"$@\" > '%1.args'\ncat > '%1'\n").arg(dir_.filePath("handed.eml")).toUtf8());
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    mail::SetSendmailProgram(script);
    return dir_.filePath("handed.eml");
  }
  FormTextTemplate Booking() {
    FormTextTemplate t = Template(kTextOutMailPerRecord, {"[Name]@example.org", "", "Booking of [Name]",
                                                          "Dear [Name],\nyour room is ready.\n"});
    ParSet(t.props, "smtp_from", "desk@lodge.example");
    return t;
  }
  QTemporaryDir dir_;
  testing::StoreFixture store_;
};

TEST_F(MailStoreSendTest, ThroughTheStoreBySmtpWithBlindCopiesFromAListAndACopyInSent) {
  mail::test::SmtpTestServer server;
  FormTextTemplate t = Booking();
  ParSet(t.props, "mail_send_via", "1");
  ParSet(t.props, "smtp_server", server.Address());
  ParSet(t.props, "mail_bcc_list", "2");
  ParSet(t.props, "mail_bcc_distr_list", "Team");
  ParSet(t.props, "mail_bcc", "template@example.org");  // replaced by the list
  const TextOutResult r = RunFormTextTemplate("", {Rec({{kFName, "ann"}}), Rec({{kFName, "bo"}})}, t, nullptr, false);
  EXPECT_EQ(r.mailsSent, 2);
  ASSERT_EQ(server.mails.size(), 2u);
  EXPECT_EQ(Sent().size(), 0) << "a copy only when asked";
  // The list's members, through its nested list, receive blind copies; none is named.
  for (const char* rcpt : {"RCPT TO:<ann@example.org>", "RCPT TO:<anna@example.org>", "RCPT TO:<guest@example.com>",
                           "RCPT TO:<bernd@example.org>"})
    EXPECT_NE(std::find(server.commands.begin(), server.commands.end(), rcpt), server.commands.end()) << rcpt;
  EXPECT_EQ(std::find(server.commands.begin(), server.commands.end(), "RCPT TO:<template@example.org>"),
            server.commands.end());
  EXPECT_EQ(server.mails[0].find("Bcc:"), std::string::npos);
  EXPECT_EQ(server.commands.back(), "QUIT");

  // The same mails by SMTP with a copy of each kept: the copies keep the blind copies.
  ParSet(t.props, "mail_send_via", "2");
  ParSet(t.props, "mail_save_outlook", "1");
  EXPECT_EQ(RunFormTextTemplate("", {Rec({{kFName, "ann"}}), Rec({{kFName, "bo"}})}, t, nullptr, false).mailsSent, 2);
  EXPECT_EQ(server.mails.size(), 4u);
  const QJsonArray sent = Sent();
  ASSERT_EQ(sent.size(), 2);
  QStringList subjects;
  for (const QJsonValue& v : sent) {
    const QJsonObject m = v.toObject();
    subjects << m["subject"].toString();
    EXPECT_EQ(m["bcc"].toString(), "anna@example.org, guest@example.com, bernd@example.org");
    EXPECT_EQ(m["from"].toString(), "desk@lodge.example");
    EXPECT_EQ(m["flags"].toString(), "S");
    EXPECT_EQ(m["subdir"].toString(), "cur");
    EXPECT_TRUE(m["body"].toString().startsWith("Dear ")) << m["body"].toString().toStdString();
    EXPECT_TRUE(m["body"].toString().contains("your room is ready.")) << m["body"].toString().toStdString();
  }
  subjects.sort();
  EXPECT_EQ(subjects, QStringList({"Booking of ann", "Booking of bo"}));
  const QJsonObject first = sent[0].toObject()["subject"].toString() == "Booking of ann" ? sent[0].toObject() : sent[1].toObject();
  EXPECT_EQ(first["to"].toString(), "ann@example.org");
  // The mails the store held before are all still there.
  EXPECT_EQ(store_.Listing().filter(QRegularExpression("^(INBOX|INBOX.Bookings|Archive|Archive.2026)\\|")).size(), 5);
}

TEST_F(MailStoreSendTest, TheCopyIsKeptOnlyWhenAskedAndOnlyForMailThatWentOut) {
  const QString handed = FakeSendmail();
  struct Case {
    const char* what;
    const char* route;
    const char* save;
    int copies;  // in Sent afterwards, counted over the cases
  };
  mail::test::SmtpTestServer server;
  const Case cases[] = {
      {"store, local transport, no copy", "1", "0", 0},
      {"system transport, copy", "0", "1", 1},
      {"SMTP, copy", "2", "1", 2},
      {"SMTP, no copy", "2", "0", 2},
  };
  for (const Case& c : cases) {
    QFile::remove(handed);
    FormTextTemplate t = Booking();
    ParSet(t.props, "mail_send_via", c.route);
    if (std::string(c.route) == "2") ParSet(t.props, "smtp_server", server.Address());
    ParSet(t.props, "mail_save_outlook", c.save);
    ParSet(t.props, "mail_bcc", "boss@example.org");
    const TextOutResult r = RunFormTextTemplate("", {Rec({{kFName, "cy"}})}, t, nullptr, false);
    EXPECT_EQ(r.mailsSent, 1) << c.what;
    if (std::string(c.route) != "2") {
      QFile f(handed);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.what;
      const QByteArray bytes = f.readAll();
      EXPECT_TRUE(bytes.contains("To: cy@example.org\n")) << c.what;
      EXPECT_TRUE(bytes.contains("Bcc: boss@example.org\n")) << c.what;  // the transport reads and drops it
    }
    EXPECT_EQ(Sent().size(), c.copies) << c.what;
  }

  // The store's own route with a copy asked for keeps the mail unsent in the drafts:
  // nothing is handed to the transport.
  QFile::remove(handed);
  {
    FormTextTemplate t = Booking();
    ParSet(t.props, "mail_send_via", "1");
    ParSet(t.props, "mail_save_outlook", "1");
    ParSet(t.props, "mail_bcc", "boss@example.org");
    RunFormTextTemplate("", {Rec({{kFName, "cy"}})}, t, nullptr, false);
    EXPECT_FALSE(QFile::exists(handed)) << "a mail kept unsent went out";
    const QJsonArray drafts = Folder(QStringLiteral("Drafts"));
    ASSERT_EQ(drafts.size(), 1);
    EXPECT_EQ(drafts[0].toObject()["to"].toString(), "cy@example.org");
    EXPECT_EQ(drafts[0].toObject()["bcc"].toString(), "boss@example.org");
    EXPECT_EQ(drafts[0].toObject()["flags"].toString(), "D");
    EXPECT_EQ(Sent().size(), 2);
  }

  // A transport that refuses the mail: nothing sent, so no copy either.
  QFile f(dir_.filePath("sendmail"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write("#!/bin/sh\ncat > /dev/null\necho 'no route' >&2\nexit 1\n");
  f.close();
  FormTextTemplate t = Booking();
  ParSet(t.props, "mail_send_via", "0");
  ParSet(t.props, "mail_save_outlook", "1");
  EXPECT_EQ(RunFormTextTemplate("", {Rec({{kFName, "dee"}})}, t, nullptr, false).mailsSent, 0);
  EXPECT_EQ(Sent().size(), 2);
}

// The route is the number the key holds however it is written: "2.0" is the SMTP route
// and a number that is no route (1.6) sends nothing, neither through the store's route
// nor by another.
TEST_F(MailStoreSendTest, TheRouteIsTheNumberTheKeyHolds) {
  const QString handed = FakeSendmail();
  enum Way { kSmtp, kLocal, kNone };
  struct Case {
    const char* route;
    Way way;
  };
  for (const Case& k : {Case{"2.0", kSmtp}, Case{"2", kSmtp}, Case{"1.6", kNone}, Case{"0.0", kLocal},
                        Case{"", kLocal}}) {
    mail::test::SmtpTestServer server;
    QFile::remove(handed);
    FormTextTemplate t = Booking();
    ParSet(t.props, "mail_send_via", k.route);
    ParSet(t.props, "smtp_server", server.Address());
    EXPECT_EQ(RunFormTextTemplate("", {Rec({{kFName, "cy"}})}, t, nullptr, false).mailsSent, k.way == kNone ? 0 : 1)
        << k.route;
    EXPECT_EQ(server.mails.size(), k.way == kSmtp ? 1u : 0u) << k.route;
    EXPECT_EQ(QFile::exists(handed), k.way == kLocal) << k.route;
  }
  // The communication window's own sending reads the route alike.
  mail::test::SmtpTestServer server;
  QFile::remove(handed);
  std::string props;
  ParSet(props, "mail_send_via", "2.0");
  ASSERT_TRUE(mail::StartMailSession(mail::kRouteSmtp, {server.Address(), "", "", false}).ok);
  mail::MailSend(props, "carla@example.com", "", "Room 5", "Breakfast at 8.\n", {}, "desk@lodge.example", "");
  mail::MailEnd(props);
  EXPECT_EQ(server.mails.size(), 1u);
  EXPECT_FALSE(QFile::exists(handed));
}

// Keeping a copy is asked by the number the key holds: "1.0" asks as "1" does, "0.0" and an
// empty key do not. On the store's own route "1.0" keeps the mail unsent in the drafts.
TEST_F(MailStoreSendTest, TheCopyIsAskedByTheNumberTheKeyHolds) {
  const QString handed = FakeSendmail();
  struct Case {
    const char* save;
    bool copy;
  };
  int copies = 0;
  for (const Case& k : {Case{"1.0", true}, Case{"1", true}, Case{"2", true}, Case{"0.0", false}, Case{"0", false},
                        Case{"", false}}) {
    mail::test::SmtpTestServer server;
    FormTextTemplate t = Booking();
    ParSet(t.props, "mail_send_via", "2");
    ParSet(t.props, "smtp_server", server.Address());
    ParSet(t.props, "mail_save_outlook", k.save);
    EXPECT_EQ(RunFormTextTemplate("", {Rec({{kFName, "cy"}})}, t, nullptr, false).mailsSent, 1) << k.save;
    EXPECT_EQ(server.mails.size(), 1u) << k.save;
    if (k.copy) ++copies;
    EXPECT_EQ(Sent().size(), copies) << k.save;
  }
  QFile::remove(handed);
  FormTextTemplate t = Booking();
  ParSet(t.props, "mail_send_via", "1");
  ParSet(t.props, "mail_save_outlook", "1.0");
  RunFormTextTemplate("", {Rec({{kFName, "dee"}})}, t, nullptr, false);
  EXPECT_FALSE(QFile::exists(handed)) << "a mail to be kept unsent went out";
  EXPECT_EQ(Folder(QStringLiteral("Drafts")).size(), 1);
  EXPECT_EQ(Sent().size(), copies);
}

TEST_F(MailStoreSendTest, AStoreThatCannotBeReachedSendsNothingAndSaysWhy) {
  mail::test::SmtpTestServer server;
  const QString missing = dir_.filePath("gone");
  ASSERT_TRUE(mail::SetMailStoreSetting({missing, store_.Contacts()}));
  platform::dialogs::ScriptedAnswers boxes;
  boxes.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
  FormTextTemplate t = Booking();
  ParSet(t.props, "mail_send_via", "1");
  ParSet(t.props, "smtp_server", server.Address());
  EXPECT_EQ(RunFormTextTemplate("", {Rec({{kFName, "ann"}})}, t, nullptr, false).mailsSent, 0);
  EXPECT_TRUE(server.mails.empty());
  ASSERT_EQ(boxes.Log().size(), 1u);
  EXPECT_EQ(boxes.Log()[0].text, "Could not connect to Outlook:\r\n\r\nThe mail folder " + missing + " does not exist");
}

}  // namespace
}  // namespace qen::test

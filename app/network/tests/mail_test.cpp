// The SMTP client, the message it writes, the failed-mail list and the system transport.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>

#include "network/failed_mails.h"
#include "network/mail.h"
#include "network/mail_mime.h"
#include "network/mail_session.h"
#include "network/mail_store.h"
#include "core/property_string.h"
#include "platform/dialogs/dialogs.h"
#include "network/net_wait.h"
#include "network/smtp_client.h"
#include "network/tests/network_test_support.h"
#include "network/tests/smtp_test_server.h"
#include "core/text_lookup.h"
#include "platform/os/clock.h"

namespace qen::mail {
namespace {

using qen::mail::test::SmtpTestServer;
using qen::net::test::LogCatcher;

class MailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    net::test::EnsureApp();
    FailedMailList::Instance().SetStorePath(dir_.filePath("failed_mails.json"));
    MapiModule::Instance().SetHelloName("client.test");
  }
  void TearDown() override {
    MapiModule::Instance().mapiQuit();
    net::SetNetClock(nullptr);
    SetSendmailProgram(QString());
  }
  static MailMessage Message() {
    MailMessage m;
    m.from = "office@example.org";
    m.to = {"anna@example.org", "Ben Bold <ben@example.org>"};
    m.subject = "Invoice 7";
    m.bodyText = "Dear guest,\nyour invoice.\n";
    return m;
  }
  int Count(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    for (const auto& l : lines) n += l.rfind(prefix, 0) == 0;
    return n;
  }
  QTemporaryDir dir_;
  LogCatcher log_;
};

TEST(MailAddressTest, RecipientEntriesCleanUpAsTheyWouldBeSent) {
  struct Case { const char* entry; const char* address; bool incorrect; } cases[] = {
      {"anna@example.org", "anna@example.org", false},
      {"  Ben Bold <ben@example.org> ", "ben@example.org", false},
      {"<>", "", false},
      {"><", "", false},
      {"no address", "", true},
      {"evil@example.org\r\nRCPT TO:<x@y>", "", true},
      {"", "", false},
  };
  for (const auto& c : cases) {
    bool incorrect = false;
    EXPECT_EQ(CleanMailAddress(c.entry, &incorrect), c.address) << c.entry;
    EXPECT_EQ(incorrect, c.incorrect) << c.entry;
  }
  EXPECT_EQ(CleanRecipientList("a@x; b@x;;c@x"), "a@x;b@x;c@x");
  EXPECT_EQ(CleanRecipientList("a@x;;;b@x"), "a@x;;b@x");
  EXPECT_EQ(SplitRecipients("a@x;b@x;").size(), 3u);
}

TEST(MailMessageTest, HeadersDeclareCharsetDateAndCannotBeInjected) {
  net::test::EnsureApp();
  OutgoingMail m;
  m.sender = "office@example.org";
  m.recipients = "anna@example.org\r\nBcc: all@example.org";
  m.subject = "Pr\xE9sentation\r\nX-Evil: 1";
  m.body = "Caf\xE9 au lait\n.\n.hidden line\n";
  m.charset = "windows-1252";
  const QDateTime when(QDate(2026, 3, 5), QTime(9, 7, 1), QTimeZone(3600));
  const std::string msg = ComposeMessage(m, when, false);
  EXPECT_NE(msg.find("Date: 5 Mar 2026 09:07:01 +0100\r\n"), std::string::npos);
  EXPECT_NE(msg.find("Content-Type: text/plain; charset=\"windows-1252\"\r\nContent-Transfer-Encoding: quoted-printable"),
            std::string::npos);
  EXPECT_NE(msg.find("Caf=E9 au lait"), std::string::npos);
  EXPECT_EQ(msg.find("\r\nBcc:"), std::string::npos);
  EXPECT_EQ(msg.find("\r\nX-Evil"), std::string::npos);
  EXPECT_NE(msg.find("Subject: =?windows-1252?B?"), std::string::npos);
  // No line of the data can end the mail early.
  const std::string data = SmtpDataBlock(msg);
  EXPECT_EQ(data.find("\r\n.\r\n"), data.size() - 5);
  EXPECT_EQ(data.find("\r\n.hidden"), std::string::npos);

  OutgoingMail plain;
  plain.recipients = "a@x.org";
  plain.body = "line one\n.\nend";
  const std::string data2 = SmtpDataBlock(ComposeMessage(plain, when, false));
  EXPECT_NE(data2.find("Content-Transfer-Encoding: 7bit"), std::string::npos);
  EXPECT_NE(data2.find("\r\n..\r\n"), std::string::npos);
  EXPECT_EQ(data2.find("\r\n.\r\n"), data2.size() - 5);
}

TEST(MailMessageTest, AttachmentsInBase64LinesAndEmptyFilesLeftOut) {
  net::test::EnsureApp();
  QTemporaryDir dir;
  const QString full = dir.filePath("r\xC3\xA9sum\xC3\xA9.bin");
  const QString empty = dir.filePath("empty.txt");
  QFile f(full);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(200, '\x01'));
  f.close();
  QFile e(empty);
  ASSERT_TRUE(e.open(QIODevice::WriteOnly));
  e.close();
  OutgoingMail m;
  m.recipients = "a@x.org";
  m.body = "see attached";
  m.attachments = {full.toStdString(), empty.toStdString(), dir.filePath("missing").toStdString()};
  const std::string msg = ComposeMessage(m, QDateTime::currentDateTime(), false);
  EXPECT_EQ(msg.find("empty.txt"), std::string::npos);
  EXPECT_EQ(msg.find("missing"), std::string::npos);
  EXPECT_NE(msg.find("filename=\"=?utf-8?B?"), std::string::npos);
  const std::string b64 = Base64Encode(std::string(200, '\x01'));
  EXPECT_NE(msg.find(b64.substr(0, 76) + "\r\n" + b64.substr(76, 76) + "\r\n"), std::string::npos);
  EXPECT_NE(msg.find("--" + std::string(kMailBoundary) + "--\r\n"), std::string::npos);
}

TEST_F(MailTest, TwoRecipientsOneCommandPerReplyAndOnly250IsSent) {
  SmtpTestServer server;
  server.splitReplies = true;  // replies arrive in pieces; multi-line EHLO replies as well
  ASSERT_TRUE(StartMailSession(kRouteSmtp, {server.Address(), "", "", false}).ok);
  MailResult r = SendSessionMail(Message());
  EXPECT_TRUE(r.ok) << r.error;
  EndMailSession();
  const std::vector<std::string> expected = {"EHLO client.test", "MAIL FROM:<office@example.org>",
                                             "RCPT TO:<anna@example.org>", "RCPT TO:<ben@example.org>",
                                             "DATA", "QUIT"};
  EXPECT_EQ(server.commands, expected);
  ASSERT_EQ(server.mails.size(), 1u);
  EXPECT_NE(server.mails[0].find("To: anna@example.org;Ben Bold <ben@example.org>\r\n"), std::string::npos);
  EXPECT_EQ(FailedMailCount(), 0);
}

TEST_F(MailTest, EveryRefusalFailsTheMailKeepsItAndLeavesTheNextMailClean) {
  struct Case {
    const char* what;
    std::string mailReply, rcpt2Reply, dataReply, afterData;
    const char* error;
    bool rset;
  } cases[] = {
      {"sender", "550 no such sender", "250 ok", "354 go", "250 ok", "E-mail sender was not accepted: 550", true},
      {"second recipient", "250 ok", "550 unknown user", "354 go", "250 ok", "Recipient was not accepted: 550", true},
      {"data", "250 ok", "250 ok", "451 try later", "250 ok", "E-mail data was not accepted: 451", true},
      {"after data", "250 ok", "250 ok", "354 go", "554 spam", "E-mail data was not accepted: 554", false},
      {"after data 4xx", "250 ok", "250 ok", "354 go", "452 full", "E-mail data was not accepted: 452", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FailedMailList::Instance().Clear();
    SmtpTestServer server;
    server.replies["MAIL"] = c.mailReply;
    server.rcptReplies = {"250 ok", c.rcpt2Reply, "250 ok", "250 ok"};
    server.replies["DATA"] = c.dataReply;
    server.afterDataReply = c.afterData;
    ASSERT_TRUE(StartMailSession(kRouteSmtp, {server.Address(), "", "", false}).ok);
    MailResult r = SendSessionMail(Message());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << r.error;
    EXPECT_EQ(Count(server.commands, "RSET"), c.rset ? 1 : 0);
    ASSERT_EQ(FailedMailCount(), 1);
    EXPECT_EQ(FailedMailList::Instance().Entries()[0].errorText, r.error);
    EXPECT_TRUE(log_.Has(QStringLiteral("Error: MAPI Error: ")));

    // The next mail of the session goes through whole, with its own commands.
    server.replies.clear();
    server.rcptReplies.clear();
    server.afterDataReply = "250 ok";
    const size_t before = server.mails.size();
    MailMessage second = Message();
    second.subject = "Second";
    MailResult r2 = SendSessionMail(second);
    EXPECT_TRUE(r2.ok) << r2.error;
    ASSERT_EQ(server.mails.size(), before + 1);
    EXPECT_NE(server.mails.back().find("Subject: Second"), std::string::npos);
    EXPECT_EQ(server.mails.back().find("MAIL FROM"), std::string::npos);
    EndMailSession();
  }
}

TEST_F(MailTest, LoginGreetingAndHelloPaths) {
  {  // login accepted: name and password in Base64, each after its 334
    SmtpTestServer server;
    ASSERT_TRUE(MapiModule::Instance().mapiConnect(server.Address(), "user", "secret", true));
    EXPECT_EQ(server.commands[1], "AUTH LOGIN");
    EXPECT_EQ(server.commands[2], Base64Encode("user"));
    EXPECT_EQ(server.commands[3], Base64Encode("secret"));
    MapiModule::Instance().mapiQuit();
  }
  {  // login refused
    SmtpTestServer server;
    server.authResult = "535 bad credentials";
    EXPECT_FALSE(MapiModule::Instance().mapiConnect(server.Address(), "user", "wrong", true));
    EXPECT_EQ(MapiModule::Instance().mapiGetLastError(), "Login to SMTP with pasword failed: 535 bad credentials");
    EXPECT_EQ(MapiModule::Instance().State(), 0);
  }
  {  // AUTH not offered: the session goes on without login
    SmtpTestServer server;
    server.replies["AUTH"] = "502 not implemented";
    EXPECT_TRUE(MapiModule::Instance().mapiConnect(server.Address(), "user", "pw", true));
    MapiModule::Instance().mapiQuit();
  }
  {  // greeting refused
    SmtpTestServer server;
    server.greeting = "554 no service";
    EXPECT_FALSE(MapiModule::Instance().mapiConnect(server.Address(), "", "", false));
    EXPECT_EQ(MapiModule::Instance().mapiGetLastError(), "SMTP server refused the connection: 554 no service");
  }
  {  // an old server: EHLO refused, HELO taken
    SmtpTestServer server;
    server.replies["EHLO"] = "500 what?";
    EXPECT_TRUE(MapiModule::Instance().mapiConnect(server.Address(), "", "", false));
    EXPECT_EQ(server.commands[1], "HELO client.test");
    MapiModule::Instance().mapiQuit();
  }
  {  // STARTTLS offered: the client encrypts first and never sends the password in clear
    SmtpTestServer server;
    server.offerStartTls = true;
    EXPECT_FALSE(MapiModule::Instance().mapiConnect(server.Address(), "user", "secret", true));
    EXPECT_EQ(Count(server.commands, "STARTTLS"), 1);
    for (const auto& c : server.commands) EXPECT_NE(c, Base64Encode("secret"));
  }
}

TEST_F(MailTest, AServerThatClosesEndsTheWaitAtOnce) {
  {
    SmtpTestServer server;
    server.closeAfterGreeting = true;
    server.greeting.clear();
    EXPECT_FALSE(MapiModule::Instance().mapiConnect(server.Address(), "", "", false));
    EXPECT_EQ(MapiModule::Instance().mapiGetLastError().rfind("Connection closed: ", 0), 0u);
  }
  SmtpTestServer server;
  server.closeOnCommand = "RCPT";
  ASSERT_TRUE(StartMailSession(kRouteSmtp, {server.Address(), "", "", false}).ok);
  MailResult r = SendSessionMail(Message());
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error.rfind("Connection closed: ", 0), 0u) << r.error;
  EXPECT_EQ(FailedMailCount(), 1);
  // Later mails of the session go straight to the list.
  EXPECT_FALSE(SendSessionMail(Message()).ok);
  EXPECT_EQ(FailedMailCount(), 2);
  EndMailSession();
}

TEST_F(MailTest, ATransactionThatNeverEndsTimesOutOnTheClock) {
  SmtpTestServer server;
  server.afterDataReply.clear();  // never answers the end of the data
  ASSERT_TRUE(StartMailSession(kRouteSmtp, {server.Address(), "", "", false}).ok);
  os::ManualClock clock(std::chrono::seconds(20));
  net::SetNetClock(&clock);
  MailResult r = SendSessionMail(Message());
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "TimeOut: 600 sec.");
  EXPECT_EQ(FailedMailCount(), 1);
  net::SetNetClock(nullptr);
}

TEST_F(MailTest, NoConnectionKeepsEveryMailAndTheListOutlivesTheProgram) {
  SmtpTestServer server;
  const std::string deadServer = server.Address();
  server.greeting = "554 go away";
  MailResult start = StartMailSession(kRouteSmtp, {deadServer, "me", "pw", true});
  EXPECT_FALSE(start.ok);
  EXPECT_EQ(MapiSendOnlyToLog(), kFailNoConnection);
  const size_t commandsBefore = server.commands.size();
  MailMessage m = Message();
  m.bcc = {"boss@example.org"};
  MailResult r = SendSessionMail(m);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "No connection");
  EXPECT_EQ(server.commands.size(), commandsBefore);
  EndMailSession();
  ASSERT_EQ(FailedMailCount(), 1);
  EXPECT_EQ(FailedMailList::Instance().Entries()[0].id, 1);
  EXPECT_EQ(FailedMailList::Instance().Entries()[0].password, "pw");

  // Read back as at the next start: everything but the password.
  const QString path = FailedMailList::Instance().StorePath();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_FALSE(file.readAll().contains("pw\""));
  file.close();
  FailedMailList::Instance().SetStorePath(path);
  ASSERT_EQ(FailedMailCount(), 1);
  const FailedMail& kept = FailedMailList::Instance().Entries()[0];
  EXPECT_EQ(kept.server, deadServer);
  EXPECT_EQ(kept.login, "me");
  EXPECT_TRUE(kept.password.empty());
  EXPECT_EQ(kept.mail.recipients, "anna@example.org;BenBold<ben@example.org>");
  EXPECT_EQ(kept.mail.bcc, "boss@example.org");
  EXPECT_EQ(kept.errorText, "No connection");
  // Ids are never reused, also across starts; removing an absent id changes nothing.
  FailedMailList::Instance().Remove(99);
  EXPECT_EQ(FailedMailCount(), 1);
  FailedMail next;
  EXPECT_EQ(FailedMailList::Instance().Add(next), 2);
  FailedMailList::Instance().Remove(1);
  EXPECT_EQ(FailedMailList::Instance().Find(2), 0);
}

TEST_F(MailTest, SystemTransportGetsTheWholeMailOrSaysWhyNot) {
  QTemporaryDir dir;
  const QString out = dir.filePath("out.eml");
  const QString script = dir.filePath("sendmail");
  QFile f(script);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QStringLiteral("#!/bin/sh\necho \"$@\" > '%1.args'\ncat > '%1'\n").arg(out).toUtf8());
  f.close();
  f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  SetSendmailProgram(script);
  MailMessage m = Message();
  m.bcc = {"boss@example.org"};
  MailResult r = SendOneMail(kRouteSystem, {}, m);
  ASSERT_TRUE(r.ok) << r.error;
  QFile sent(out);
  ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
  const QByteArray bytes = sent.readAll();
  EXPECT_TRUE(bytes.contains("Bcc: boss@example.org\n"));
  EXPECT_TRUE(bytes.contains("Subject: Invoice 7\n"));
  EXPECT_FALSE(bytes.contains('\r'));
  QFile args(out + ".args");
  ASSERT_TRUE(args.open(QIODevice::ReadOnly));
  EXPECT_EQ(args.readAll().trimmed(), "-t -oi");

  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write("#!/bin/sh\ncat > /dev/null\necho 'no route' >&2\nexit 1\n");
  f.close();
  r = SendOneMail(kRouteSystem, {}, m);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "The system mail transport refused the mail: no route");

  SetSendmailProgram(dir.filePath("none"));
  r = SendOneMail(kRouteSystem, {}, m);
  EXPECT_FALSE(r.ok);
  r = SendOneMail(kRouteMailStore, {}, m);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("no such mail store"), std::string::npos);
}

}  // namespace
}  // namespace qen::mail

namespace qen::mail {
namespace {

TEST_F(MailTest, SessionsByPropertyStringAndTheMissingMailStore) {
  SmtpTestServer server;
  std::string props;
  ParSet(props, "mail_send_via", "2");
  ParSet(props, "mail_s_recipients", "stale@example.org");
  ASSERT_TRUE(MailPrepare(props));
  EXPECT_EQ(ParGet(props, "mail_s_recipients"), "");
  ASSERT_TRUE(StartMailSession(kRouteSmtp, {server.Address(), "", "", false}).ok);
  ParSet(props, "mail_s_bcc", "boss@example.org");  // chosen once for the session
  MailSend(props, "anna@example.org", "", "Hello", "Body", {}, "office@example.org", "");
  MailEnd(props);
  ASSERT_EQ(server.mails.size(), 1u);
  EXPECT_NE(std::find(server.commands.begin(), server.commands.end(), "RCPT TO:<boss@example.org>"),
            server.commands.end());
  EXPECT_EQ(server.commands.back(), "QUIT");

  // Choices from a desktop mail store: there is none, and it is said.
  platform::dialogs::ScriptedAnswers answers;
  EXPECT_FALSE(mailConnectToOutlook());
  ASSERT_EQ(answers.Log().size(), 1u);
  EXPECT_TRUE(answers.Log()[0].text.contains("no such mail store"));
  EXPECT_EQ(OutlookContacts("Recipients"), "");
  EXPECT_EQ(OutlookGetIncomeMail("a", "b", "all", ""), 0);
  EXPECT_TRUE(log_.Has(QStringLiteral("Mails cannot be imported: no such mail store")));
  ParSet(props, "mail_bcc_list", "2");
  EXPECT_FALSE(MailPrepare(props));
}

}  // namespace
}  // namespace qen::mail

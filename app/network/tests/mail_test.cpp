// The SMTP client, the message it writes, the failed-mail list and the system transport.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <chrono>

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
#include "platform/mailstore/tests/store_fixture.h"
#include "core/settings.h"
#include "core/text_lookup.h"
#include "platform/os/clock.h"

namespace qen::mail {
namespace {

using qen::mail::test::SmtpTestServer;
using qen::net::test::LogCatcher;

// Shared ground for tests that change process-wide mail state: the failed-mail list, the MAPI
// module, the network clock and the sendmail program are global to the process, so what one test
// sets would otherwise be seen by the next. SetUp points the list at a file in a new temporary
// folder, and TearDown ends the session and puts back the defaults.
class MailTest : public ::testing::Test {
 protected:
  // The HELO name is fixed here because the tests compare whole command lines, such as "EHLO
  // client.test". The list's file does not exist yet in the new folder, and the tests that expect
  // a count of 0 or a first id of 1 rely on that.
  void SetUp() override {
    net::test::EnsureApp();
    FailedMailList::Instance().SetStorePath(dir_.filePath("failed_mails.json"));
    MapiModule::Instance().SetHelloName("client.test");
  }
  // Runs also when an ASSERT has left the test early, so a session still open or a test's own
  // sendmail script does not reach the next test.
  void TearDown() override {
    MapiModule::Instance().mapiQuit();
    net::SetNetClock(nullptr);
    SetSendmailProgram(QString());
  }
  // Several expectations hang on this mail: its two recipients give two RCPT commands and the
  // 64-second limit, the second one has a display name that belongs in the To header but not in
  // RCPT, and the subject is looked for in the system transport's output. Changing it means
  // changing those tests.
  static MailMessage Message() {
    MailMessage m;
    m.from = "office@example.org";
    m.to = {"anna@example.org", "Ben Bold <ben@example.org>"};
    m.subject = "Invoice 7";
    m.bodyText = "Dear guest,\nyour invoice.\n";
    return m;
  }
  // rfind with position 0 can match at the start of the line and nowhere else, so this is a
  // starts-with test: "AUTH" counts "AUTH LOGIN" but not a line that has AUTH further on. The
  // comparison adds 1 or 0.
  int Count(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    for (const auto& l : lines) n += l.rfind(prefix, 0) == 0;
    return n;
  }
  // Holds the failed-mail file and, in the Python server tests, the mails that the server writes
  // as mail-1.eml and so on. The folder goes away with the test object.
  QTemporaryDir dir_;
  LogCatcher log_;
};

TEST(MailAddressTest, RecipientEntriesCleanUpAsTheyWouldBeSent) {
  // An empty address has two meanings, and the flag tells them apart. An empty entry, "<>" and
  // "><" count as nothing entered, so incorrect stays false; text without an address, or an entry
  // with a line break in it, sets it. The line break matters because what follows it would be read
  // by the server as a command of its own.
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
    // Reset for each entry, so that a flag set by an earlier case cannot pass for the result of
    // this one.
    bool incorrect = false;
    EXPECT_EQ(CleanMailAddress(c.entry, &incorrect), c.address) << c.entry;
    EXPECT_EQ(incorrect, c.incorrect) << c.entry;
  }
  // A doubled separator shrinks to one, but the next line shows the limit: three in a row become
  // two, as one pass replacing ";;" by ";" leaves them. A cleaned list can therefore still hold an
  // empty entry.
  EXPECT_EQ(CleanRecipientList("a@x; b@x;;c@x"), "a@x;b@x;c@x");
  EXPECT_EQ(CleanRecipientList("a@x;;;b@x"), "a@x;;b@x");
  // The separator at the end yields a third, empty entry, so code that walks the result has to
  // cope with empty strings.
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
  // A fixed offset of 3600 seconds makes the Date header the same on every machine, whatever its
  // time zone or summer time. The expected text has the day as 5, without a leading zero, and the
  // offset as +0100.
  const QDateTime when(QDate(2026, 3, 5), QTime(9, 7, 1), QTimeZone(3600));
  const std::string msg = ComposeMessage(m, when, false);
  EXPECT_NE(msg.find("Date: 5 Mar 2026 09:07:01 +0100\r\n"), std::string::npos);
  EXPECT_NE(msg.find("Content-Type: text/plain; charset=\"windows-1252\"\r\nContent-Transfer-Encoding: quoted-printable"),
            std::string::npos);
  EXPECT_NE(msg.find("Caf=E9 au lait"), std::string::npos);
  // The text after the line break may survive inside another header's value; what must not happen
  // is that it starts a line, where a mail reader would take it for a header. That is why the
  // search includes the line end before the name.
  EXPECT_EQ(msg.find("\r\nBcc:"), std::string::npos);
  EXPECT_EQ(msg.find("\r\nX-Evil"), std::string::npos);
  EXPECT_NE(msg.find("Subject: =?windows-1252?B?"), std::string::npos);
  // No line of the data can end the mail early.
  const std::string data = SmtpDataBlock(msg);
  // The end mark is five characters long, so finding the first one at size minus 5 proves that it
  // is the one closing the data. The body has a line with a single dot, which would give an
  // earlier match if it went out as it is.
  EXPECT_EQ(data.find("\r\n.\r\n"), data.size() - 5);
  EXPECT_EQ(data.find("\r\n.hidden"), std::string::npos);

  // A body of plain ASCII goes out as 7bit, where quoted-printable cannot hide the dot. Here the
  // lone dot has to be doubled by the data block itself, so "." on a line becomes "..".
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
  // The name is given as UTF-8, in which each accented letter takes two bytes, C3 A9. The header
  // check below expects just these bytes, percent-encoded as %C3%A9.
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
  // The list mixes a file with content, an empty one and a path that does not exist. The last two
  // must not stop the mail from being composed, and not even their names may appear in it.
  m.attachments = {full.toStdString(), empty.toStdString(), dir.filePath("missing").toStdString()};
  const std::string msg = ComposeMessage(m, QDateTime::currentDateTime(), false);
  EXPECT_EQ(msg.find("empty.txt"), std::string::npos);
  EXPECT_EQ(msg.find("missing"), std::string::npos);
  EXPECT_NE(msg.find("filename*=utf-8''r%C3%A9sum%C3%A9.bin"), std::string::npos) << msg;
  // 200 bytes make 67 groups of three, the last one padded, and so 268 characters of Base64: three
  // lines of 76 and one of 40. Checking the first two lines with their line ends shows the
  // wrapping width.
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
  // Comparing the whole list also rules out a repeated or additional command, such as an AUTH
  // without a login or an RSET after success. The session is ended before the comparison so that
  // QUIT is in it.
  const std::vector<std::string> expected = {"EHLO client.test", "MAIL FROM:<office@example.org>",
                                             "RCPT TO:<anna@example.org>", "RCPT TO:<ben@example.org>",
                                             "DATA", "QUIT"};
  EXPECT_EQ(server.commands, expected);
  ASSERT_EQ(server.mails.size(), 1u);
  EXPECT_NE(server.mails[0].find("To: anna@example.org, Ben Bold <ben@example.org>\r\n"), std::string::npos);
  EXPECT_EQ(FailedMailCount(), 0);
}

TEST_F(MailTest, EveryRefusalFailsTheMailKeepsItAndLeavesTheNextMailClean) {
  // Each case refuses one step of the exchange. A refusal before the data leaves a transaction
  // open on the server, which the client must clear with RSET before the next mail. Once the data
  // has been sent, the server's reply ends the transaction whether it accepts or refuses, so no
  // RSET is expected in the last two cases.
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
    // SetUp runs once for the whole test and not for each case, so the list is emptied here;
    // otherwise the count of 1 below would hold for the first case alone.
    FailedMailList::Instance().Clear();
    SmtpTestServer server;
    server.replies["MAIL"] = c.mailReply;
    // The first recipient is accepted in all cases. In the second case the next one is refused,
    // which must fail the whole mail and not deliver it to the remaining recipient.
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
    // The second mail is counted from here because a server that refuses after the data may
    // already have recorded the first one.
    const size_t before = server.mails.size();
    MailMessage second = Message();
    second.subject = "Second";
    MailResult r2 = SendSessionMail(second);
    EXPECT_TRUE(r2.ok) << r2.error;
    ASSERT_EQ(server.mails.size(), before + 1);
    EXPECT_NE(server.mails.back().find("Subject: Second"), std::string::npos);
    // If client and server were out of step after the refusal, the commands of the second mail
    // would end up inside its data. Their absence there shows that the exchange started again
    // cleanly.
    EXPECT_EQ(server.mails.back().find("MAIL FROM"), std::string::npos);
    EndMailSession();
  }
}

TEST_F(MailTest, AServerThatNeverEndsItsReplyIsLeftSoon) {
  // With 8 the reply has 5000 lines of 14 bytes, about 70 kB; with 20000 it has 100 lines of
  // 20,006 bytes, about 2 MB. The first is long in lines, the second in bytes, so a limit on just
  // one of the two might let the other case through.
  for (const int length : {8, 20000}) {
    SmtpTestServer server;
    std::string endless;
    // Many short lines, or few long ones: either ends the wait at once.
    for (int i = 0; i < (length < 100 ? 5000 : 100); ++i) endless += "250-" + std::string(static_cast<size_t>(length), 'x') + "\r\n";
    // The reply does end, and with a success code. A client without a limit would read to the end
    // and report the mail as sent, so the failure expected below can come from nothing but the
    // limit.
    server.afterDataReply = endless + "250 ok";
    ASSERT_TRUE(StartMailSession(kRouteSmtp, {server.Address(), "", "", false}).ok);
    const auto start = std::chrono::steady_clock::now();
    MailResult r = SendSessionMail(Message());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Connection closed: the server's reply is too long");
    // Twenty seconds is well under the 64 seconds this mail is given, so a client that merely ran
    // into its time limit would not pass.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EndMailSession();
  }
}

TEST_F(MailTest, LoginGreetingAndHelloPaths) {
  {  // login accepted: name and password in Base64, each after its 334
    SmtpTestServer server;
    // The module is one shared object, so each block that connects has to quit before the next one
    // starts with a server of its own. Commands are counted from 0 with EHLO first, which puts
    // AUTH LOGIN at 1, the name at 2 and the password at 3.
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
    // A refused login must leave the module without a session, as state 0, so that the following
    // block can connect anew without calling mapiQuit.
    EXPECT_EQ(MapiModule::Instance().State(), 0);
  }
  {  // AUTH not offered while a login is configured: no session, and the reason
    SmtpTestServer server;
    server.authOffer.clear();
    EXPECT_FALSE(MapiModule::Instance().mapiConnect(server.Address(), "user", "pw", true));
    EXPECT_EQ(MapiModule::Instance().mapiGetLastError(),
              "Login to SMTP with pasword failed: the server offered no login (its greeting names no AUTH method)");
    // Neither a login attempt nor a sender was sent: the client gives up after reading the
    // server's offer, and does not go on without the login it was told to use.
    EXPECT_EQ(Count(server.commands, "AUTH"), 0);
    EXPECT_EQ(Count(server.commands, "MAIL"), 0);
  }
  {  // no login configured: the session needs none
    SmtpTestServer server;
    server.authOffer.clear();
    EXPECT_TRUE(MapiModule::Instance().mapiConnect(server.Address(), "", "", false));
    MapiModule::Instance().mapiQuit();
  }
  {  // an old server greeted with HELO names no methods: the login is tried the old way
    SmtpTestServer server;
    // Refusing EHLO makes the client fall back to HELO, whose reply carries no list of methods.
    // Unlike the empty offer above, this does not mean that there is no login, so AUTH LOGIN is
    // tried, now at index 2 after EHLO and HELO.
    server.replies["EHLO"] = "500 what?";
    EXPECT_TRUE(MapiModule::Instance().mapiConnect(server.Address(), "user", "secret", true));
    EXPECT_EQ(server.commands[2], "AUTH LOGIN");
    MapiModule::Instance().mapiQuit();
  }
  {  // AUTH offered but refused: a failed login, not a session without one
    SmtpTestServer server;
    server.replies["AUTH"] = "502 not implemented";
    EXPECT_FALSE(MapiModule::Instance().mapiConnect(server.Address(), "user", "pw", true));
    EXPECT_EQ(MapiModule::Instance().mapiGetLastError(), "Login to SMTP with pasword failed: 502 not implemented");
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
    // Connecting is expected to fail once STARTTLS has been asked for. The client must then not
    // fall back to a login over the unencrypted connection, so the password's Base64 form may not
    // turn up among the commands.
    EXPECT_FALSE(MapiModule::Instance().mapiConnect(server.Address(), "user", "secret", true));
    EXPECT_EQ(Count(server.commands, "STARTTLS"), 1);
    for (const auto& c : server.commands) EXPECT_NE(c, Base64Encode("secret"));
  }
}

TEST_F(MailTest, AServerThatClosesEndsTheWaitAtOnce) {
  {
    SmtpTestServer server;
    server.closeAfterGreeting = true;
    // With no greeting the connection ends before a single reply has arrived. The text after the
    // prefix comes from the socket layer and can differ, so only the prefix is compared.
    server.greeting.clear();
    EXPECT_FALSE(MapiModule::Instance().mapiConnect(server.Address(), "", "", false));
    EXPECT_EQ(MapiModule::Instance().mapiGetLastError().rfind("Connection closed: ", 0), 0u);
  }
  SmtpTestServer server;
  // The close comes in the middle of a transaction, after the sender was accepted. The mail has to
  // be kept, and the wait must end with the connection and not with the time limit.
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
  // Set after the session has started, so that connecting and greeting run on the usual clock and
  // only the exchange of the mail is measured by this one.
  os::ManualClock clock(std::chrono::seconds(20));
  net::SetNetClock(&clock);
  MailResult r = SendSessionMail(Message());
  EXPECT_FALSE(r.ok);
  // A short mail to two recipients is given a minute and four seconds.
  EXPECT_EQ(r.error, "TimeOut: 64 sec.");
  EXPECT_EQ(FailedMailCount(), 1);
  // Needed here although TearDown does the same: the clock is a local object and is gone when the
  // test body returns, while TearDown calls mapiQuit before it resets the clock.
  net::SetNetClock(nullptr);
}

TEST_F(MailTest, NoConnectionKeepsEveryMailAndTheListOutlivesTheProgram) {
  SmtpTestServer server;
  const std::string deadServer = server.Address();
  server.greeting = "554 go away";
  // The greeting is a refusal, so the session starts without a connection. The module remembers
  // this as kFailNoConnection, and the mail sent next goes straight to the list without reaching
  // the server again, which the unchanged command count proves.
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
  // The password stays in memory with the entry but is left out of the file. The check on the file
  // looks for it followed by a quote, as a JSON string value would end.
  EXPECT_EQ(FailedMailList::Instance().Entries()[0].password, "pw");

  // Read back as at the next start: everything but the password.
  const QString path = FailedMailList::Instance().StorePath();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_FALSE(file.readAll().contains("pw\""));
  file.close();
  // Setting the same path again makes the list drop what it has in memory and read the file. The
  // password, present before and empty now, shows that the entry really came from disk.
  FailedMailList::Instance().SetStorePath(path);
  ASSERT_EQ(FailedMailCount(), 1);
  // This refers to an entry inside the list, so it is read before the Remove and Add calls further
  // down change the list.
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
  // Find returns a position, not an id: with entry 1 removed, the entry with id 2 is the first in
  // the list, at position 0.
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
  // Here the blind copy must be in the headers: with -t, sendmail takes the recipients from the
  // mail itself. The option -oi keeps a line with a single dot from ending the input, so the mail
  // is passed on without doubled dots.
  EXPECT_TRUE(bytes.contains("Bcc: boss@example.org\n"));
  EXPECT_TRUE(bytes.contains("Subject: Invoice 7\n"));
  EXPECT_FALSE(bytes.contains('\r'));
  QFile args(out + ".args");
  ASSERT_TRUE(args.open(QIODevice::ReadOnly));
  EXPECT_EQ(args.readAll().trimmed(), "-t -oi");

  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // The script first reads its whole input, so the failure comes from its exit code and not from a
  // broken pipe. What it prints on the error output becomes the end of the reported error.
  // Rewriting the file in place keeps its execute permission.
  f.write("#!/bin/sh\ncat > /dev/null\necho 'no route' >&2\nexit 1\n");
  f.close();
  r = SendOneMail(kRouteSystem, {}, m);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "The system mail transport refused the mail: no route");

  // A program that does not exist must be reported as a failed mail too, just like one that runs
  // and refuses.
  SetSendmailProgram(dir.filePath("none"));
  r = SendOneMail(kRouteSystem, {}, m);
  EXPECT_FALSE(r.ok);
}

}  // namespace
}  // namespace qen::mail

namespace qen::mail {
namespace {

TEST_F(MailTest, SessionsByPropertyStringAndTheMissingMailStore) {
  SmtpTestServer server;
  std::string props;
  ParSet(props, "mail_send_via", "2");
  // Stands for a recipient left over from an earlier session; MailPrepare has to empty it, or it
  // would get the mails of the new one.
  ParSet(props, "mail_s_recipients", "stale@example.org");
  ASSERT_TRUE(MailPrepare(props));
  EXPECT_EQ(ParGet(props, "mail_s_recipients"), "");
  ASSERT_TRUE(StartMailSession(kRouteSmtp, {server.Address(), "", "", false}).ok);
  // The blind copy comes from the property string, as the last argument of MailSend is empty. By
  // SMTP it has to show up as a RCPT command of its own.
  ParSet(props, "mail_s_bcc", "boss@example.org");  // chosen once for the session
  MailSend(props, "anna@example.org", "", "Hello", "Body", {}, "office@example.org", "");
  MailEnd(props);
  ASSERT_EQ(server.mails.size(), 1u);
  EXPECT_NE(std::find(server.commands.begin(), server.commands.end(), "RCPT TO:<boss@example.org>"),
            server.commands.end());
  EXPECT_EQ(server.commands.back(), "QUIT");

  // Choices from a mail store that is not there: the missing folder is named.
  QTemporaryDir data;
  // Changing the variable and resetting the folder belong together, since the folder is looked up
  // anew after the reset. The same pair at the end of the test stops later tests from using this
  // temporary folder.
  qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
  ResetUserDataFolder();
  ASSERT_TRUE(SetMailStoreSetting({data.filePath("Maildir"), data.filePath("contacts")}));
  // From here on, message boxes are recorded and answered by this object, so it has to exist
  // before the call that shows one.
  platform::dialogs::ScriptedAnswers answers;
  EXPECT_FALSE(mailConnectToOutlook());
  ASSERT_EQ(answers.Log().size(), 1u);
  EXPECT_TRUE(answers.Log()[0].text.contains("The mail folder " + data.filePath("Maildir") + " does not exist"));
  EXPECT_EQ(OutlookContacts("Recipients"), "");
  // The same property string was accepted by MailPrepare at the start of the test. With this
  // choice it depends on the mail store, whose folder is missing, so it now fails.
  ParSet(props, "mail_bcc_list", "2");
  EXPECT_FALSE(MailPrepare(props));
  qunsetenv("XDG_DATA_HOME");
  ResetUserDataFolder();
}

}  // namespace
}  // namespace qen::mail

namespace qen::mail {
namespace {

// An SMTP server in Python's standard library (an independent implementation) that
// offers the login methods named on its command line, checks the login as UTF-8, refuses
// mail before a login with 530 and writes each mail it takes to a file.
// The end of every SMTP server script here: serves the Handler class on a free port of
// 127.0.0.1, prints the port and lives for two minutes.
constexpr const char* kPythonServeHandler = R"PY(
class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True
s = Server(('127.0.0.1', 0), Handler)
print(s.server_address[1], flush=True)
threading.Thread(target=s.serve_forever, daemon=True).start()
threading.Event().wait(120)
)PY";

// The first half of a script: it defines Handler and imports what the serving half uses. Its
// arguments are the login methods, the user, the password and the output folder. PLAIN is taken
// with its data on the AUTH line or after an empty 334. One leading dot is removed from each data
// line, so the file holds the message as composed. Mails are counted from 1 in each process, so a
// restarted server writes mail-1.eml again.
constexpr const char* kPythonSmtpServer = R"PY(
import base64, socketserver, sys, threading, os
mechs, user, password, outdir = sys.argv[1], sys.argv[2].encode(), sys.argv[3].encode(), sys.argv[4]
count = [0]
class Handler(socketserver.StreamRequestHandler):
    def say(self, text):
        self.wfile.write((text + '\r\n').encode()); self.wfile.flush()
    def line(self):
        return self.rfile.readline(100000).rstrip(b'\r\n')
    def check(self, u, p):
        self.authed = (u == user and p == password)
        self.say('235 ok' if self.authed else '535 5.7.8 bad credentials')
    def handle(self):
        self.authed = False
        self.say('220 py ESMTP')
        while True:
            l = self.line()
            if not l: return
            word = l.split(b' ')[0].split(b':')[0].upper()
            if word == b'EHLO':
                self.say('250-py\r\n' + ('250-AUTH ' + mechs + '\r\n' if mechs else '') + '250 8BITMIME')
            elif word == b'AUTH':
                parts = l.split(b' ')
                m = parts[1].upper()
                if m.decode() not in mechs.split():
                    self.say('504 unknown method'); continue
                if m == b'PLAIN':
                    if len(parts) > 2: data = parts[2]
                    else: self.say('334 '); data = self.line()
                    z, u, p = base64.b64decode(data).split(b'\0')
                    self.check(u, p)
                else:
                    self.say('334 VXNlcm5hbWU6'); u = base64.b64decode(self.line())
                    self.say('334 UGFzc3dvcmQ6'); p = base64.b64decode(self.line())
                    self.check(u, p)
            elif word == b'MAIL':
                self.say('250 ok' if self.authed else '530 5.7.0 authentication required')
            elif word == b'RCPT':
                self.say('250 ok')
            elif word == b'DATA':
                self.say('354 go')
                lines = []
                while True:
                    d = self.rfile.readline()
                    if d in (b'.\r\n', b''): break
                    lines.append(d[1:] if d.startswith(b'.') else d)
                data = b''.join(lines)
                count[0] += 1
                with open(os.path.join(outdir, 'mail-%d.eml' % count[0]), 'wb') as f: f.write(data)
                self.say('250 queued')
            elif word == b'QUIT':
                self.say('221 bye'); return
            else:
                self.say('250 ok')
)PY";

// Reads a mail with Python's email package and prints what a reader sees, after checking
// that every header line is 7-bit and no longer than 78 characters.
constexpr const char* kPythonMailReader = R"PY(
import sys, email, email.policy, json
raw = open(sys.argv[1], 'rb').read()
head = raw.split(b'\r\n\r\n', 1)[0]
bad = [l for l in head.split(b'\r\n') if len(l) > 78 or any(c > 127 for c in l)]
m = email.message_from_bytes(raw, policy=email.policy.default)
out = {
  'bad': [l.decode('latin-1') for l in bad],
  'from': str(m['From']),
  'to': [a.addr_spec for a in m['To'].addresses],
  'names': [a.display_name for a in m['To'].addresses],
  'cc': [a.addr_spec for a in m['Cc'].addresses] if m['Cc'] else [],
  'subject': str(m['Subject']),
  'id': str(m['Message-ID'] or ''),
  'files': [p.get_filename() for p in m.iter_attachments()],
  'defects': len(m.defects),
}
sys.stdout.write(json.dumps(out, ensure_ascii=False))
)PY";

class PythonSmtpTest : public MailTest {
 protected:
  // Starts the server; its port, or 0.
  int Start(const QString& mechanisms, const QString& user, const QString& password) {
    const QString script = QString::fromLatin1(kPythonSmtpServer) + QString::fromLatin1(kPythonServeHandler);
    // With -c, Python puts "-c" into argv[0], so the methods arrive as argv[1]. The server prints
    // its port when it is already listening, which makes the first line of output the signal that
    // a client may connect.
    server_.start("python3", {"-c", script, mechanisms, user, password, dir_.path()});
    if (!server_.waitForReadyRead(15000)) return 0;
    return server_.readLine().trimmed().toInt();
  }
  void TearDown() override {
    // The base class goes first, so that an open session can say goodbye while the server is still
    // there. The server would otherwise live on for two minutes after the test.
    MailTest::TearDown();
    server_.kill();
    server_.waitForFinished(5000);
  }
  // Takes the number of a mail counted from 1 since the server's last start. If the reader fails,
  // the test is marked as failed and an empty object comes back, so the caller's own checks fail
  // as well.
  QJsonObject Read(int n) {
    QProcess p;
    p.start("python3", {"-c", kPythonMailReader, dir_.filePath(QStringLiteral("mail-%1.eml").arg(n))});
    p.waitForFinished(15000);
    const QByteArray out = p.readAllStandardOutput();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(out).object();
  }
  QProcess server_;
};

TEST_F(PythonSmtpTest, LoginByPlainOrLoginAndHeadersEveryReaderTakes) {
  // "Jörg" and "pässwörd" in the database's code page (Windows-1252); the server checks
  // them as UTF-8.
  const QString user = QString::fromUtf8("j\xC3\xB6rg");
  // The euro sign at the end tells code pages apart: it is byte 80 in Windows-1252, and a client
  // reading that byte as Latin-1 would send C2 80 instead of E2 82 AC. The umlauts are the same in
  // both and would not reveal the mistake.
  const QString password = QString::fromUtf8("p\xC3\xA4ssw\xC3\xB6rd \xE2\x82\xAC");
  QTemporaryDir files;
  const QString attachment = files.filePath(QString::fromUtf8("Rechnung f\xC3\xBCr den langen Aufenthalt im Haus am See, "
                                                                "Sommer 2026 (Kopie f\xC3\xBCr die Akten).pdf"));
  QFile f(attachment);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("%PDF-1.4 not really");
  f.close();
  for (const char* mechanisms : {"PLAIN", "LOGIN"}) {
    SCOPED_TRACE(mechanisms);
    server_.kill();
    // A QProcess cannot be started again while its old process still runs, so the kill is followed
    // by a wait. In the first round nothing is running yet and both calls have no effect.
    server_.waitForFinished(5000);
    const int port = Start(mechanisms, user, password);
    ASSERT_GT(port, 0);
    const std::string address = "127.0.0.1:" + std::to_string(port);
    // A wrong password is a failed login, not a refused sender.
    MailResult wrong = StartMailSession(kRouteSmtp, {address, "j\xF6rg", "wrong", true}, true);
    EndMailSession();
    EXPECT_FALSE(wrong.ok);
    EXPECT_EQ(wrong.error.rfind("Login to SMTP with pasword failed: 535", 0), 0u) << wrong.error;

    MailMessage m = Message();
    m.from = "J\xF6rg M\xFCller <j@example.org>";
    m.to.clear();
    // Forty names with an umlaut do not fit on one header line, so the To header has to be encoded
    // and folded. The reader reports lines over 78 characters, and the checks on entries 7 and 39
    // show that folding lost or shifted nobody.
    for (int i = 0; i < 40; ++i) m.to.push_back("G\xE4st " + std::to_string(i) + " <guest" + std::to_string(i) + "@example.org>");
    m.cc = {"\"Doe, John\" <john@example.org>"};
    m.subject = "Best\xE4tigung Ihrer Buchung f\xFCr das Wochenende am See, mit allen Einzelheiten und Preisen";
    m.attachments = {attachment.toStdString()};
    MailResult sent = SendOneMail(kRouteSmtp, {address, "j\xF6rg", "p\xE4ssw\xF6rd \x80", true}, m);
    ASSERT_TRUE(sent.ok) << sent.error;
    // It is number 1 in both rounds, because the server is restarted for each method and the
    // second round overwrites the first one's file.
    const QJsonObject read = Read(1);
    EXPECT_TRUE(read["bad"].toArray().isEmpty()) << QJsonDocument(read["bad"].toArray()).toJson().toStdString();
    EXPECT_EQ(read["defects"].toInt(), 0);
    EXPECT_EQ(read["from"].toString(), QString::fromUtf8("J\xC3\xB6rg M\xC3\xBCller <j@example.org>"));
    const QJsonArray to = read["to"].toArray();
    ASSERT_EQ(to.size(), 40);
    EXPECT_EQ(to[39].toString(), "guest39@example.org");
    EXPECT_EQ(read["names"].toArray()[7].toString(), QString::fromUtf8("G\xC3\xA4st 7"));
    EXPECT_EQ(read["cc"].toArray()[0].toString(), "john@example.org");
    EXPECT_EQ(read["subject"].toString(), QString::fromUtf8("Best\xC3\xA4tigung Ihrer Buchung f\xC3\xBCr das Wochenende "
                                                           "am See, mit allen Einzelheiten und Preisen"));
    EXPECT_TRUE(read["id"].toString().endsWith("@example.org>")) << read["id"].toString().toStdString();
    ASSERT_EQ(read["files"].toArray().size(), 1);
    EXPECT_EQ(read["files"].toArray()[0].toString(), QFileInfo(attachment).fileName());
  }
  // A server that offers no login at all, while one is configured: the session says so
  // and no mail goes out unauthenticated.
  server_.kill();
  server_.waitForFinished(5000);
  // The loop left a file of this name behind. It has to go, or the check that no mail went out
  // would find the old one.
  QFile::remove(dir_.filePath("mail-1.eml"));
  // With no methods given, the server leaves the AUTH line out of its EHLO reply altogether, and
  // it would answer a sender with 530.
  const int bare = Start("", user, password);
  ASSERT_GT(bare, 0);
  const SmtpAccount account{"127.0.0.1:" + std::to_string(bare), "u", "p", true};
  MailResult test = StartMailSession(kRouteSmtp, account, true);
  EndMailSession();
  EXPECT_FALSE(test.ok);
  EXPECT_EQ(test.error, "Login to SMTP with pasword failed: the server offered no login (its greeting names no AUTH method)");
  // Outside a test the mail waits in the failed-mail list, and the log says why.
  log_.lines.clear();
  MailResult none = SendOneMail(kRouteSmtp, account, Message());
  EXPECT_FALSE(none.ok);
  EXPECT_TRUE(log_.Has("the server offered no login")) << log_.lines.join("\n").toStdString();
  EXPECT_FALSE(QFile::exists(dir_.filePath("mail-1.eml")));
  // A server whose only method is unknown here: the login fails and says why.
  server_.kill();
  server_.waitForFinished(5000);
  const int port = Start("CRAM-MD5", user, password);
  ASSERT_GT(port, 0);
  MailResult r = StartMailSession(kRouteSmtp, {"127.0.0.1:" + std::to_string(port), "u", "p", true}, true);
  EndMailSession();
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("none of the login methods"), std::string::npos) << r.error;
}

// A server that takes the connection and the greeting at once, then answers the sender
// one "250-" line every quarter second, a reply that takes almost forty seconds.
constexpr const char* kPythonSlowSmtpServer = R"PY(
import socketserver, threading, time
class Handler(socketserver.StreamRequestHandler):
    def say(self, text):
        self.wfile.write((text + '\r\n').encode()); self.wfile.flush()
    def handle(self):
        self.say('220 slow ESMTP')
        while True:
            l = self.rfile.readline(100000).rstrip(b'\r\n')
            if not l: return
            word = l.split(b' ')[0].split(b':')[0].upper()
            if word == b'EHLO':
                self.say('250-slow\r\n250 8BITMIME')
            elif word == b'MAIL':
                for i in range(150):
                    self.say('250-still thinking'); time.sleep(0.25)
                self.say('250 ok')
            elif word == b'QUIT':
                self.say('221 bye'); return
            else:
                self.say('250 ok')
)PY";

// Real time run twenty times faster, so that the server's pace and the client's limits
// meet within seconds.
class FastClock final : public os::Clock {
 public:
  // Begins level with the steady clock and then runs ahead: after 3.2 seconds of real time it has
  // moved on by 64 seconds. It never goes backwards, as the steady clock does not.
  TimePoint Now() override { return start_ + (std::chrono::steady_clock::now() - start_) * 20; }

 private:
  TimePoint start_ = std::chrono::steady_clock::now();
};

// The slow reply has 150 lines a quarter second apart, 37.5 seconds of real time or 750 on the
// fast clock, with a line about every 5 seconds of that clock. A client that started its wait
// afresh with each line would sit through it all and see the final 250. The expected timeout shows
// that the limit covers the whole exchange.
TEST_F(PythonSmtpTest, AServerThatAnswersALineAtATimeIsLeftAtTheExchangesDeadline) {
  server_.start("python3", {"-c", QString::fromLatin1(kPythonSlowSmtpServer) + QString::fromLatin1(kPythonServeHandler)});
  ASSERT_TRUE(server_.waitForReadyRead(15000));
  const int port = server_.readLine().trimmed().toInt();
  ASSERT_GT(port, 0);
  ASSERT_TRUE(StartMailSession(kRouteSmtp, {"127.0.0.1:" + std::to_string(port), "", "", false}).ok);
  FastClock clock;
  net::SetNetClock(&clock);
  const auto start = std::chrono::steady_clock::now();
  MailResult r = SendSessionMail(Message());
  const auto took = std::chrono::steady_clock::now() - start;
  net::SetNetClock(nullptr);
  EXPECT_FALSE(r.ok);
  // Two recipients and a short text: 64 seconds (3.2 s of real time here), not 600.
  EXPECT_EQ(r.error, "TimeOut: 64 sec.");
  // Leaves room for a slow machine above the expected 3.2 seconds, yet stays well below the 37.5
  // seconds that the server needs for its full reply.
  EXPECT_LT(took, std::chrono::seconds(15));
  EXPECT_EQ(FailedMailCount(), 1);
  EndMailSession();
}

}  // namespace
}  // namespace qen::mail

namespace qen::mail {
namespace {

// Reads a mail with Python's email package and writes its first attachment's decoded
// bytes and its text body beside it (".att", ".body"); prints the number of defects.
constexpr const char* kPythonAttachmentReader = R"PY(
import sys, email, email.policy
raw = open(sys.argv[1], 'rb').read()
m = email.message_from_bytes(raw, policy=email.policy.default)
atts = list(m.iter_attachments())
open(sys.argv[1] + '.att', 'wb').write(atts[0].get_payload(decode=True) if atts else b'')
body = m.get_body(preferencelist=('plain',))
open(sys.argv[1] + '.body', 'wb').write(body.get_payload(decode=True) if body else b'')
print(len(m.defects) + sum(len(p.defects) for p in m.walk()))
)PY";

// Bytes that no text encoding keeps as they are: every value, in an order of its own.
QByteArray Noise(int n) {
  QByteArray bytes(n, '\0');
  // A xorshift generator with a fixed start value, so the same length gives the same bytes in
  // every run and a failure can be repeated. The start value must not be 0, since shifts and
  // exclusive-ors would then yield nothing but zeros.
  uint32_t x = 2463534242u;
  for (int i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    bytes[i] = static_cast<char>(x & 0xFF);
  }
  return bytes;
}

// What Python's reader finds in the mail file: its defects, the attachment and the body.
struct ReadBack {
  // Stays at -1 when the reader could not run properly, so a check for 0 defects cannot pass by
  // accident.
  int defects = -1;
  QByteArray attachment, body;
};
ReadBack ReadWithPython(const QString& file) {
  QProcess p;
  p.start("python3", {"-c", kPythonAttachmentReader, file});
  p.waitForFinished(30000);
  ReadBack r;
  if (p.exitCode() != 0) {
    ADD_FAILURE() << p.readAllStandardError().toStdString();
    return r;
  }
  r.defects = p.readAllStandardOutput().trimmed().toInt();
  // The script writes these two files beside the mail, so the mail has to lie in a folder that can
  // be written to.
  QFile a(file + ".att"), b(file + ".body");
  if (a.open(QIODevice::ReadOnly)) r.attachment = a.readAll();
  if (b.open(QIODevice::ReadOnly)) r.body = b.readAll();
  // The line end before the next part's boundary is the reader's to keep or drop.
  while (r.body.endsWith('\n') || r.body.endsWith('\r')) r.body.chop(1);
  return r;
}

// A body whose lines start with dots, as SMTP's end mark does.
constexpr const char* kDottedBody = "Totals:\n.\n..two dots\n.end\nlast line";

TEST(MailPiecesTest, AMessageComesInBoundedPiecesThatJoinToWhatReadersTake) {
  net::test::EnsureApp();
  QTemporaryDir dir;
  // Three full pieces and a remainder, so the attachment cannot be delivered in fewer than four
  // steps and the last one is shorter than the others.
  const QByteArray noise = Noise(3 * static_cast<int>(MessageWriter::kAttachmentPiece) + 1234);
  QFile f(dir.filePath("data.bin"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(noise);
  f.close();
  OutgoingMail m;
  m.sender = "office@example.org";
  m.recipients = "anna@example.org";
  m.subject = "Data";
  m.body = kDottedBody;
  m.attachments = {f.fileName().toStdString()};
  MessageWriter writer(m, QDateTime::currentDateTime(), false);
  // Base64 turns three bytes into four characters, so an estimate below four thirds of the file
  // would be too small even before line ends and headers are counted.
  EXPECT_GE(writer.EstimatedSize(), static_cast<size_t>(noise.size()) * 4 / 3);
  std::string whole, piece;
  size_t largest = 0, pieces = 0;
  while (writer.Next(piece)) {
    largest = std::max(largest, piece.size());
    ++pieces;
    whole += piece;
    // Emptied by the caller, so that nothing of this piece can count towards the size of the next
    // or be joined twice.
    piece.clear();
  }
  EXPECT_GE(pieces, 4u) << "the attachment comes in several pieces";
  // A piece of Base64 lines with their line ends, and a part's head.
  EXPECT_LE(largest, MessageWriter::kAttachmentPiece / 57 * 78 + 1024) << "no piece holds the whole attachment";
  // Asking again after the end must keep giving false and not begin the message anew.
  EXPECT_FALSE(writer.Next(piece));
  QFile out(dir.filePath("mail.eml"));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(whole.data(), static_cast<qint64>(whole.size()));
  out.close();
  const ReadBack r = ReadWithPython(out.fileName());
  EXPECT_EQ(r.defects, 0);
  EXPECT_EQ(r.attachment, noise);
  EXPECT_EQ(r.body, QByteArray("Totals:\r\n.\r\n..two dots\r\n.end\r\nlast line"));

  // The data of the DATA command, given in pieces split anywhere, is the data of the
  // whole message.
  for (const std::string& message : {std::string("a\r\n.b\r\n..c"), std::string("."), std::string(),
                                     std::string("x\r\n"), std::string("\r\n.\r\n"), whole.substr(0, 3000)}) {
    const std::string expected = SmtpDataBlock(message);
    // Cut 0 and a cut at the full length give an empty first or second piece. In "a\r\n.b", cut 3
    // puts the dot at the start of the second piece and cut 2 separates the carriage return from
    // the line feed, so the stuffer has to remember between calls whether it stands at the start
    // of a line. Forty cuts are enough for the long message.
    for (size_t cut = 0; cut <= std::min<size_t>(message.size(), 40); ++cut) {
      SmtpDataStuffer stuffer;
      std::string data;
      stuffer.Add(std::string_view(message).substr(0, cut), data);
      stuffer.Add(std::string_view(message).substr(cut), data);
      stuffer.Finish(data);
      EXPECT_EQ(data, expected) << "cut at " << cut << " of \"" << message.substr(0, 20) << "\"";
    }
  }
}

TEST_F(PythonSmtpTest, ALargeAttachmentReachesTheServerWholeThroughBothRoutes) {
  // Just over 4 MB, which becomes about 5.6 million characters of Base64, so the mail has to pass
  // through the connection and the pipe in many steps.
  const QByteArray noise = Noise(4 * 1024 * 1024 + 77);
  QTemporaryDir files;
  const QString attachment = files.filePath("big.bin");
  QFile f(attachment);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(noise);
  f.close();
  MailMessage m = Message();
  // The dots test the two routes in opposite ways. The SMTP server takes one leading dot off a
  // line, so the client must have added it; the sendmail script copies its input as it comes, so a
  // dot added there would stay in the body.
  m.bodyText = kDottedBody;
  m.attachments = {attachment.toStdString()};
  const QByteArray body = "Totals:\r\n.\r\n..two dots\r\n.end\r\nlast line";

  const int port = Start("PLAIN", "u", "p");
  ASSERT_GT(port, 0);
  MailResult sent = SendOneMail(kRouteSmtp, {"127.0.0.1:" + std::to_string(port), "u", "p", true}, m);
  ASSERT_TRUE(sent.ok) << sent.error;
  ReadBack r = ReadWithPython(dir_.filePath("mail-1.eml"));
  EXPECT_EQ(r.defects, 0);
  EXPECT_EQ(r.attachment, noise);
  EXPECT_EQ(r.body, body);

  // The system transport takes the same mail with lines ending in LF.
  const QString out = dir_.filePath("system.eml");
  const QString script = dir_.filePath("sendmail");
  QFile s(script);
  ASSERT_TRUE(s.open(QIODevice::WriteOnly));
  s.write(QStringLiteral("#!/bin/sh\ncat > '%1'\n").arg(out).toUtf8());
  s.close();
  s.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  SetSendmailProgram(script);
  sent = SendOneMail(kRouteSystem, {}, m);
  ASSERT_TRUE(sent.ok) << sent.error;
  QFile written(out);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_FALSE(written.readAll().contains('\r'));
  r = ReadWithPython(out);
  EXPECT_EQ(r.defects, 0);
  EXPECT_EQ(r.attachment, noise);
  // Same text as by SMTP but with bare line feeds, since this route turns the line ends of the
  // whole mail into LF.
  EXPECT_EQ(r.body, QByteArray("Totals:\n.\n..two dots\n.end\nlast line"));
}

}  // namespace
}  // namespace qen::mail

namespace qen::mail {
namespace {

// Mails by property string through the store's route and by SMTP: the local transport gets the chosen blind copies, the store's own route with a
// copy asked for keeps the mail unsent in the drafts, the Sent folder keeps a copy of what
// another route sent, and the end of the session lets the store go.
TEST_F(MailTest, MailSendThroughTheStoreKeepsACopyOfWhatWentOut) {
  testing::StoreFixture store;
  ASSERT_TRUE(store.Make()) << store.error.toStdString();
  QTemporaryDir data;
  qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
  ResetUserDataFolder();
  ASSERT_TRUE(SetMailStoreSetting({store.Maildir(), store.Contacts()}));
  const QString out = data.filePath("out.eml");
  QFile f(data.filePath("sendmail"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QStringLiteral("#!/bin/sh\ncat > '%1'\n").arg(out).toUtf8());
  f.close();
  f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  SetSendmailProgram(data.filePath("sendmail"));

  std::string props;
  ParSet(props, "mail_send_via", "1");
  ParSet(props, "mail_save_outlook", "0");
  // These choices take precedence over the last argument of MailSend, which names an address that
  // must not appear anywhere in the mail.
  ParSet(props, "mail_s_bcc", "anna@example.org;guest@example.com");
  MailSend(props, "Ben <ben@example.org>", "", "Room 4", "Your key is at the desk.\n", {}, "desk@lodge.example",
           "ignored@example.org");
  // No session was started by hand: MailSend opened the store itself. It stays open for further
  // mails until MailEnd lets it go, and both sides of that are checked.
  EXPECT_NE(MailStoreSession(), nullptr);
  MailEnd(props);
  EXPECT_EQ(MailStoreSession(), nullptr);
  QFile handed(out);
  ASSERT_TRUE(handed.open(QIODevice::ReadOnly));
  const QByteArray bytes = handed.readAll();
  EXPECT_TRUE(bytes.contains("Bcc: anna@example.org, guest@example.com\n")) << bytes.toStdString();
  EXPECT_FALSE(bytes.contains("ignored@example.org"));
  handed.close();

  // The store's route with a copy asked for keeps the mail unsent in the drafts.
  ASSERT_TRUE(QFile::remove(out));
  ParSet(props, "mail_save_outlook", "1");
  ParSet(props, "mail_s_bcc", "");
  MailSend(props, "dora@example.com", "", "Room 6", "Late arrival noted.\n", {}, "desk@lodge.example", "");
  MailEnd(props);
  EXPECT_FALSE(QFile::exists(out)) << "a mail kept unsent went out";

  SmtpTestServer server;
  // Only the route changes; mail_save_outlook is still "1" from above. By SMTP this means that the
  // mail goes out and a copy is filed in Sent, while the store's own route kept its mail as a
  // draft.
  ParSet(props, "mail_send_via", "2");
  ASSERT_TRUE(StartMailSession(kRouteSmtp, {server.Address(), "", "", false}).ok);
  MailSend(props, "carla@example.com", "", "Room 5", "Breakfast at 8.\n", {}, "desk@lodge.example", "");
  MailEnd(props);
  ASSERT_EQ(server.mails.size(), 1u);

  QString error;
  // Python's mailbox module reads the folders independently of the code under test. Mails are
  // sorted by subject, as the file names in a Maildir give no fixed order, and printed as folder,
  // subject, recipient, blind copy, flags and text.
  const QString listing = testing::RunPython(QStringLiteral(R"PY(
import mailbox, sys, email.policy, email
store = mailbox.Maildir(sys.argv[1], create=False)
for name in ('Sent', 'Drafts'):
    box = store.get_folder(name)
    for key in sorted(box.keys(), key=lambda k: str(box.get_message(k)['Subject'])):
        m = email.message_from_bytes(box.get_bytes(key), policy=email.policy.default)
        print('%s|%s|%s|%s|%s|%s' % (name, m['Subject'], m['To'], m['Bcc'] or '', box.get_message(key).get_flags(), m.get_body().get_content().strip()))
)PY"), {store.Maildir()}, &error);
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  // Room 4 is missing because it was sent with mail_save_outlook at "0". The flag S marks the sent
  // copy as seen and D marks the other mail as a draft.
  EXPECT_EQ(listing, "Sent|Room 5|carla@example.com||S|Breakfast at 8.\n"
                     "Drafts|Room 6|dora@example.com||D|Late arrival noted.\n");

  // The store's route without a store sends nothing.
  ASSERT_TRUE(SetMailStoreSetting({data.filePath("gone"), store.Contacts()}));
  QFile::remove(out);
  platform::dialogs::ScriptedAnswers boxes;
  // The answer is queued before MailSend, which shows a message box when the store cannot be
  // opened and needs it closed before it can return.
  boxes.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
  ParSet(props, "mail_send_via", "1");
  MailSend(props, "ben@example.org", "", "Room 6", "x", {}, "", "");
  EXPECT_FALSE(QFile::exists(out));
  ASSERT_EQ(boxes.Log().size(), 1u);
  EXPECT_TRUE(boxes.Log()[0].text.startsWith("Could not connect to Outlook:"));
  MailEnd(props);
  qunsetenv("XDG_DATA_HOME");
  ResetUserDataFolder();
}

}  // namespace
}  // namespace qen::mail

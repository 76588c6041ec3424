#include "network/mail_session.h"

#include <QDateTime>
#include <QFileInfo>
#include <QProcess>

#include <cmath>

#include "core/conversions/number_text.h"
#include "core/language_texts.h"
#include "core/messages.h"
#include "core/property_string.h"
#include "network/failed_mails.h"
#include "network/mail_store.h"
#include "platform/mailstore/mail_store.h"
#include "network/net_wait.h"
#include "network/smtp_client.h"
#include "platform/codepage/codepage.h"

namespace qen::mail {

namespace mail_session_detail {

QString g_sendmail;
bool g_sendmailChosen = false;
int g_route = kRouteSmtp;

QString SessionText(const std::string& bytes) { return platform::codepage::Current().ToQString(bytes); }

std::string JoinList(const std::vector<std::string>& list) {
  std::string out;
  for (const std::string& s : list) {
    if (s.empty()) continue;
    if (!out.empty()) out += ";";
    out += s;
  }
  return out;
}

OutgoingMail FromMessage(const MailMessage& m) {
  OutgoingMail out;
  out.recipients = JoinList(m.to);
  out.cc = JoinList(m.cc);
  out.bcc = JoinList(m.bcc);
  out.sender = m.from;
  out.subject = m.subject;
  out.body = m.bodyText;
  out.html = m.bodyHtml;
  out.charset = m.charset;
  out.attachments = m.attachments;
  return out;
}

}  // namespace mail_session_detail

using namespace mail_session_detail;

int16_t& MapiSendOnlyToLog() {
  static int16_t mode = kFailKeep;
  return mode;
}

int MailRouteOf(const std::string& props) {
  // Read as the program reads every number it stores, so "2.0" is the SMTP route; a value
  // that is no whole number names no route.
  const double n = ccTextToNumber(ParGet(props, "mail_send_via"));
  return n == std::floor(n) && n >= -32768 && n <= 32767 ? static_cast<int>(n) : kNoRoute;
}

bool MailSavesCopiesOf(const std::string& props) {
  return ccTextToNumber(ParGet(props, "mail_save_outlook")) != 0;
}

QString SendmailProgram() {
  if (g_sendmailChosen) return g_sendmail;
  for (const char* p : {"/usr/sbin/sendmail", "/usr/lib/sendmail"}) {
    QFileInfo fi(QString::fromLatin1(p));
    if (fi.exists() && fi.isExecutable()) return fi.absoluteFilePath();
  }
  return {};
}

void SetSendmailProgram(const QString& path) {
  g_sendmail = path;
  g_sendmailChosen = !path.isEmpty();
}

MailResult SendBySystemMail(const OutgoingMail& mail) {
  MailResult result;
  const QString program = SendmailProgram();
  if (program.isEmpty()) {
    result.error = "No system mail transport (sendmail) is installed on this computer";
    return result;
  }
  result.error = SenderProblem(mail);
  if (!result.error.empty()) return result;
  for (const std::string& path : UnreadableAttachments(mail))
    LogMessage(QStringLiteral("The attachment ") + QString::fromStdString(path) +
                   QStringLiteral(" cannot be read; the mail goes without it"),
               QStringLiteral("Error"));
  bool anyRecipient = false;
  for (const std::string* list : {&mail.recipients, &mail.cc, &mail.bcc})
    for (const std::string& e : SplitRecipients(CleanRecipientList(*list)))
      if (!CleanMailAddress(e, nullptr).empty()) anyRecipient = true;
  if (!anyRecipient) {
    result.error = "Mail was not sent because no recipient is selected";
    return result;
  }
  QProcess proc;
  proc.setProgram(program);
  proc.setArguments({QStringLiteral("-t"), QStringLiteral("-oi")});
  proc.start();
  if (!proc.waitForStarted(5000)) {
    result.error = "The system mail transport could not be started: " + proc.errorString().toStdString();
    return result;
  }
  // The local transport reads lines ending in LF. The message is handed over a piece at a
  // time as the transport takes it, so a mail with large attachments is never whole here.
  MessageWriter writer(mail, QDateTime::currentDateTime(), true);
  std::string piece, lf;
  bool heldCr = false;  // a CR at a piece's end, waiting to see whether LF follows
  constexpr qint64 kAhead = 1 << 20;
  while (proc.state() == QProcess::Running) {
    piece.clear();
    const bool more = writer.Next(piece);
    lf.clear();
    for (char c : piece) {
      if (heldCr && c != '\n') lf += '\r';
      heldCr = c == '\r';
      if (!heldCr) lf += c;
    }
    if (!more && heldCr) lf += '\r';
    proc.write(lf.data(), static_cast<qint64>(lf.size()));
    while (proc.bytesToWrite() > kAhead && proc.state() == QProcess::Running) proc.waitForBytesWritten(1000);
    if (!more) break;
  }
  proc.closeWriteChannel();
  net::WaitUntil([&] { return proc.state() == QProcess::NotRunning; }, 60);
  if (proc.state() != QProcess::NotRunning) {
    proc.kill();
    proc.waitForFinished(1000);
    result.error = "The system mail transport did not finish";
    return result;
  }
  if (proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0) {
    result.error = "The system mail transport refused the mail: " +
                   QString::fromLocal8Bit(proc.readAllStandardError()).trimmed().toStdString();
    return result;
  }
  result.ok = true;
  return result;
}

namespace mail_session_detail {

// The transport under the session's route: route 1 sends as route 2 does when the template
// names an SMTP server, otherwise as route 0.
int g_transport = kRouteSmtp;
bool g_saveCopy = false;

MailResult StartTransport(int transport, const SmtpAccount& smtp, bool test) {
  MailResult result;
  g_transport = transport;
  if (transport == kRouteSystem) {
    if (SendmailProgram().isEmpty()) {
      result.error = "No system mail transport (sendmail) is installed on this computer";
      LogMessage(SessionText(result.error), QStringLiteral("Error"));
      return result;
    }
    result.ok = true;
    return result;
  }
  if (transport != kRouteSmtp) {
    result.ok = true;  // nothing is sent by a route of its own
    return result;
  }
  // The caller that starts the session has told the log which server it connects to.
  MapiModule& mapi = MapiModule::Instance();
  const bool connected = mapi.mapiConnect(smtp.server, smtp.login, smtp.password, smtp.loginNeeded);
  if (connected || test) {
    MapiSendOnlyToLog() = kFailKeep;
  } else {
    MapiSendOnlyToLog() = kFailNoConnection;
  }
  result.ok = connected;
  if (!connected) result.error = mapi.mapiGetLastError().empty() ? "No connection" : mapi.mapiGetLastError();
  return result;
}

MailResult SendByTransport(const OutgoingMail& mail) {
  MailResult result;
  if (g_transport == kRouteSystem) {
    result = SendBySystemMail(mail);
  } else if (g_transport == kRouteSmtp) {
    MapiModule& mapi = MapiModule::Instance();
    result.ok = mapi.mapiSendMail(mail, MapiSendOnlyToLog());
    result.error = mapi.mapiGetLastError();
    if (result.ok) result.error.clear();
    else if (result.error.empty()) result.error = "The mail was not sent";
  } else {
    result.error = "No sending route " + std::to_string(g_transport);
  }
  return result;
}

// Keeps `mail` (with its blind copies) in the store's folder `name`, made when missing,
// with the Maildir flags given. Lines end in LF as in every Maildir.
bool KeepInStore(const OutgoingMail& mail, const QString& name, const QString& flags, const QString& failure,
                 std::string* error) {
  const auto fail = [&](const QString& why) {
    if (error != nullptr) *error = platform::codepage::Current().FromQString(why);
    LogMessage(failure + why, QStringLiteral("Error"));
    return false;
  };
  if (!mailConnectToOutlook()) return fail(QStringLiteral("the mail store cannot be reached"));
  QString why;
  const std::unique_ptr<platform::mailstore::Folder> folder = MailStoreSession()->MailFolder(name, true, &why);
  if (folder == nullptr) return fail(why);
  const std::string crlf = ComposeMessage(mail, QDateTime::currentDateTime(), true);
  std::string lf;
  lf.reserve(crlf.size());
  for (size_t i = 0; i < crlf.size(); ++i)
    if (!(crlf[i] == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\n')) lf += crlf[i];
  if (!folder->AddMessage(lf, flags, &why)) return fail(why);
  return true;
}

// The store's route with mail_save_outlook set keeps the mail in the store unsent, in its
// drafts, for the user to look over and send from there; nothing goes out.
MailResult SaveUnsent(const OutgoingMail& mail) {
  MailResult result;
  result.ok = KeepInStore(mail, QStringLiteral("Drafts"), QStringLiteral("D"),
                          QStringLiteral("The mail was not saved in the mail store: "), &result.error);
  return result;
}

}  // namespace mail_session_detail

bool SaveSentCopy(const OutgoingMail& mail, std::string* error) {
  // The copy keeps its blind copies, as a mail client's sent folder shows them.
  return KeepInStore(mail, QStringLiteral("Sent"), QStringLiteral("S"), QStringLiteral("The copy of the mail was not saved: "),
                     error);
}

void SetSessionSavesCopies(bool save) { g_saveCopy = save; }

MailResult StartMailSession(int route, const SmtpAccount& smtp, bool test) {
  g_route = route;
  if (route == kRouteMailStore) {
    if (!mailConnectToOutlook()) {
      MailResult result;
      QString why;
      MailStoreReady(&why);
      result.error = "Could not connect to Outlook: " + platform::codepage::Current().FromQString(why);
      LogMessage(SessionText(result.error), QStringLiteral("Error"));
      return result;
    }
    return StartTransport(smtp.server.empty() ? kRouteSystem : kRouteSmtp, smtp, test);
  }
  return StartTransport(route, smtp, test);
}

MailResult SendSessionMail(const MailMessage& message) {
  const OutgoingMail mail = FromMessage(message);
  MailResult result;
  if (g_route == kRouteMailStore && g_saveCopy) return SaveUnsent(mail);
  if (g_route == kRouteSystem || g_route == kRouteSmtp || g_route == kRouteMailStore) {
    result = SendByTransport(mail);
  } else {
    result.error = "No sending route " + std::to_string(g_route);
  }
  if (!result.ok) LogMessage(QStringLiteral("MAPI Error: ") + SessionText(result.error), QStringLiteral("Error"));
  // A copy of each mail that went out, when the template asks for it.
  if (result.ok && g_saveCopy) SaveSentCopy(mail, nullptr);
  return result;
}

void EndMailSession() {
  if (g_route == kRouteSmtp || (g_route == kRouteMailStore && g_transport == kRouteSmtp)) MapiModule::Instance().mapiQuit();
  MailStoreRelease();
  g_saveCopy = false;
}

MailResult SendOneMail(int route, const SmtpAccount& smtp, const MailMessage& message) {
  MailResult start = StartMailSession(route, smtp, false);
  if (!start.ok && !(route == kRouteSmtp && MapiSendOnlyToLog() == kFailNoConnection)) return start;
  MailResult sent = SendSessionMail(message);
  EndMailSession();
  return sent;
}

int FailedMailCount() { return FailedMailList::Instance().Count(); }

bool MailPrepare(std::string& props) {
  ParSet(props, "mail_s_recipients", "");
  ParSet(props, "mail_s_bcc", "");
  const auto asNumber = [&](const char* key) { return QString::fromStdString(ParGet(props, key)).trimmed().toInt(); };
  if (asNumber("mail_recipient_list") != 0) {
    ParSet(props, "mail_s_recipients", OutlookContacts(txtGetBytes(1764, 0)));
    // A store that cannot be reached leaves the mark as it was: the mails then go to the
    // recipients the template writes.
    if (OutlookContactsCancel()) return false;
  }
  const int bccList = asNumber("mail_bcc_list");
  if (bccList == 1) {
    ParSet(props, "mail_s_bcc", OutlookContacts(txtGetBytes(1764, 1)));
    if (OutlookContactsCancel()) return false;
  } else if (bccList == 2) {
    const std::string members = OutlookGetDistListContacts(ParGet(props, "mail_bcc_distr_list"));
    if (members.empty()) return false;
    ParSet(props, "mail_s_bcc", members);
  }
  return true;
}

void MailSend(const std::string& props, std::string recipients, const std::string& recipients2,
              const std::string& subject, const std::string& body, const std::vector<std::string>& attachments,
              const std::string& sender, std::string bcc) {
  const std::string sRecipients = ParGet(props, "mail_s_recipients");
  if (!sRecipients.empty()) recipients = sRecipients;
  const std::string sBcc = ParGet(props, "mail_s_bcc");
  if (!sBcc.empty()) bcc = sBcc;
  const int route = MailRouteOf(props);
  OutgoingMail mail;
  mail.recipients = recipients;
  mail.bcc = bcc;
  mail.sender = sender;
  mail.subject = subject;
  mail.body = body;
  mail.attachments = attachments;
  // The second recipients go with the system transport only.
  if (route == kRouteSystem && !recipients2.empty()) mail.recipients = recipients2 + ";" + recipients;
  // The store's route needs the store: without it nothing is sent (the box said why).
  if (route == kRouteMailStore && !mailConnectToOutlook()) return;
  const bool save = MailSavesCopiesOf(props);
  if (route == kRouteMailStore && save) {
    SaveUnsent(mail);
    return;
  }
  MailResult r;
  if (route == kRouteSystem || route == kRouteSmtp || route == kRouteMailStore) {
    g_transport = route == kRouteMailStore ? (g_route == kRouteMailStore ? g_transport : kRouteSystem) : route;
    r = SendByTransport(mail);
    if (!r.ok) LogMessage(QStringLiteral("MAPI Error: ") + SessionText(r.error), QStringLiteral("Error"));
  }
  if (r.ok && save) SaveSentCopy(mail, nullptr);
}

void MailEnd(const std::string& props) {
  if (MailRouteOf(props) == kRouteSmtp || (MailRouteOf(props) == kRouteMailStore && g_transport == kRouteSmtp))
    MapiModule::Instance().mapiQuit();
  MailStoreRelease();
}

}  // namespace qen::mail

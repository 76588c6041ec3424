/*
 * Sends mail over SMTP as a dialogue in which one number, state_, says which reply is due. Socket
 * events feed bytes to OnReadyRead, which joins lines into whole replies and passes them to
 * OnReply; that picks the next command or ends the exchange. The public calls start a step and
 * then block in mapiWaitState until the state they need, or 0, is reached. lastError_ is shared by
 * the event handlers and the waiting calls, and a wait counts as failed whenever it is not empty.
 * mapiConnect must bring the state to 2 before mapiSendMail can send, and mapiQuit ends the
 * dialogue.
 */
#include "network/smtp_client.h"

#include <QDateTime>
#include <QSysInfo>

#include <algorithm>

#include "core/messages.h"
#include "core/text_lookup.h"
#include "engine/engine_hosts.h"
#include "network/failed_mails.h"
#include "network/net_wait.h"
#include "platform/codepage/codepage.h"

namespace qen::mail {

namespace smtp_client_detail {

constexpr int kMaxReplyLines = 200;
constexpr size_t kMaxReplyBytes = 64 * 1024;

QString SmtpText(const std::string& bytes) { return platform::codepage::Current().ToQString(bytes); }

// Puts a line break before the new text even when the variable was empty, so the first entry gives
// "\r\n" plus the text. Without a setter from the host nothing is stored; without a getter the old
// value counts as empty.
void AppendToVariable(const char* name, const std::string& text) {
  auto& hosts = Hosts();
  if (!hosts.setGlobalVariable) return;
  std::string value = hosts.variableValue ? hosts.variableValue(nullptr, name, false) : std::string();
  hosts.setGlobalVariable(name, value + "\r\n" + text);
}

// Reads up to three leading digits and stops at the first other character: "250 OK" gives 250,
// "2x0" gives 2. A text shorter than three characters gives 0, which matches no code that OnReply
// accepts.
int ReplyCode(const std::string& text) {
  if (text.size() < 3) return 0;
  int code = 0;
  for (int i = 0; i < 3 && std::isdigit(static_cast<unsigned char>(text[i])); ++i) code = code * 10 + (text[i] - '0');
  return code;
}

// "host" or "host:port"; port 25 when none is given.
void SplitServer(const std::string& server, std::string& host, quint16& port) {
  host = server;
  port = 25;
  const size_t colon = server.rfind(':');
  // Only a single colon splits off a port. "mail:587" gives "mail" and 587, while "::1" has
  // several colons and stays whole with port 25. A port that is no number or lies outside 1 to
  // 65535, as in "mail:70000", also leaves the whole text as the host.
  if (colon != std::string::npos && server.find(':') == colon && colon + 1 < server.size()) {
    bool ok = false;
    const int p = QString::fromStdString(server.substr(colon + 1)).toInt(&ok);
    if (ok && p > 0 && p < 65536) {
      host = server.substr(0, colon);
      port = static_cast<quint16>(p);
    }
  }
}

}  // namespace smtp_client_detail

using namespace smtp_client_detail;

MapiModule& MapiModule::Instance() {
  static MapiModule* module = new MapiModule();  // lives as long as the program
  return *module;
}

MapiModule::MapiModule() {
  helloName_ = QSysInfo::machineHostName().toStdString();
  if (helloName_.empty()) helloName_ = "localhost";
}

MapiModule::~MapiModule() = default;

bool MapiModule::Encrypted() const { return socket_ && socket_->Encrypted(); }

void MapiModule::SendRaw(const std::string& bytes) {
  if (!socket_ || !socket_->Connected()) {
    TraceLog(2, QStringLiteral("mapiSend err: no connection"));
    return;
  }
  if (socket_->Write(bytes) < 0) TraceLog(2, QStringLiteral("mapiSend err: ") + QString::fromStdString(socket_->ErrorString()));
}

// Runs once when the server answers DATA with 354 and again each time the socket reports bytes
// written. Each run tops the socket up to about 256 KB, so a large message is not copied into its
// buffer at once. Outside state 17 the loop does nothing, so write events during other steps are
// harmless.
void MapiModule::PumpData() {
  constexpr int64_t kAhead = 256 * 1024;
  // Over TLS the data waits encrypted in the socket below as well: both count.
  while (state_ == 17 && pendingData_ && socket_ && socket_->Connected() && socket_->BytesToWrite() < kAhead) {
    std::string piece, data;
    if (pendingData_->Next(piece)) {
      stuffer_.Add(piece, data);
    } else {
      // Finish must come after the last piece, since it adds the end mark the server waits for.
      // Dropping pendingData_ then ends the loop and keeps the mark from being sent twice.
      stuffer_.Finish(data);
      pendingData_.reset();
    }
    SendRaw(data);
  }
}

void MapiModule::Send(const std::string& line, int32_t nextState) {
  // The state changes before the bytes leave, so the reply is judged against the new step. Passing
  // -1 keeps the current state.
  if (nextState != -1) state_ = nextState;
  SendRaw(line + "\r\n");
}

bool MapiModule::mapiConnect(const std::string& server, const std::string& login, const std::string& password,
                             bool loginNeeded) {
  // An old error must go first, because mapiWaitState treats any text left here as a failure of
  // the new connection.
  lastError_.clear();
  server_ = server;
  login_ = login;
  password_ = password;
  loginNeeded_ = loginNeeded;
  socket_.reset();
  MailSocket::Events events;
  events.readyRead = [this] { OnReadyRead(); };
  // The message data goes on as the socket sends what it holds.
  events.bytesWritten = [this] { PumpData(); };
  events.closed = [this](const std::string& why) { OnClosed(why); };
  events.encrypted = [this] {
    // After STARTTLS the client has to greet again, because what the server said before encryption
    // no longer counts. The reply comes back to AfterHello with Encrypted() true, so STARTTLS is
    // not sent a second time.
    if (state_ == 20) {
      saidEhlo_ = true;
      Send("EHLO " + helloName_, 10);
    }
  };
  events.tlsFailed = [this](const std::string& errors) {
    lastError_ = "Encryption with the SMTP server failed: " + errors;
    // State 0 is set before Abort, so a close reported by it returns early in OnClosed and the
    // encryption error stays.
    state_ = 0;
    if (socket_) socket_->Abort();
  };
  std::string why;
  socket_ = NewMailSocket(std::move(events), &why);
  if (!socket_) {
    lastError_ = why;
    state_ = 0;
    AppendToVariable("smtp_failed_connections", server);
    return false;
  }
  inBuffer_.clear();
  replyText_.clear();
  replyLines_ = 0;
  authMechanisms_.clear();
  tlsOffered_ = false;
  saidEhlo_ = false;
  std::string host;
  quint16 port = 25;
  SplitServer(server, host, port);
  // Set before connecting, so that the server's first reply is taken as the greeting.
  state_ = 9;
  socket_->ConnectToHost(host, port);
  // These five seconds cover the whole way to state 2: connecting, greeting, encryption and login
  // together.
  const bool ok = mapiWaitState(2, 5);
  if (!ok) {
    if (socket_) socket_->Abort();
    state_ = 0;
    AppendToVariable("smtp_failed_connections", server);
    return false;
  }
  return true;
}

void MapiModule::OnClosed(const std::string& why) {
  if (state_ == 0) return;
  if (state_ == 1) {  // QUIT answered by closing: the dialogue simply ends
    state_ = 0;
    return;
  }
  // The first cause wins: when a refusal has already set an error and then aborts the socket, the
  // general text does not replace it.
  if (lastError_.empty()) lastError_ = "Connection closed: " + why;
  state_ = 0;
}

// Data may arrive cut anywhere, so an unfinished line stays in inBuffer_ until its line feed
// comes. The lines "250-host", "250-AUTH PLAIN" and "250 OK" lead to a single OnReply with code
// 250 and all three lines, joined by "\r\n", which AfterHello relies on to split them again.
void MapiModule::OnReadyRead() {
  if (!socket_) return;
  const std::string data = socket_->ReadAll();
  inBuffer_ += data;
  size_t nl;
  while ((nl = inBuffer_.find('\n')) != std::string::npos) {
    std::string line = inBuffer_.substr(0, nl);
    inBuffer_.erase(0, nl + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!replyText_.empty()) replyText_ += "\r\n";
    replyText_ += line;
    if (line.size() >= 4 && line[3] == '-') {  // more lines of the same reply follow
      // No reply of the dialogue is longer than a few dozen lines: a server that goes on
      // cannot make the client grow or wait without end.
      if (++replyLines_ > kMaxReplyLines || replyText_.size() > kMaxReplyBytes) {
        lastError_ = "Connection closed: the server's reply is too long";
        replyText_.clear();
        replyLines_ = 0;
        inBuffer_.clear();
        state_ = 0;
        socket_->Abort();
        return;
      }
      continue;
    }
    replyLines_ = 0;
    std::string text;
    text.swap(replyText_);
    LogMessage(SmtpText(text), QStringLiteral("mapi-in"));
    OnReply(ReplyCode(text), text);
    if (!socket_) return;
  }
  // A server that sends an endless line cannot make the buffer grow without end.
  if (inBuffer_.size() > 64 * 1024) {
    lastError_ = "Connection closed: the server's reply is too long";
    state_ = 0;
    socket_->Abort();
  }
}

// Gives up the current mail but keeps the connection. RSET makes the server forget the mail, and
// its answer brings the state from 18 back to 2, ready for the next one. The wait in mapiSendMail
// still fails, because lastError_ is set.
void MapiModule::Refused(const std::string& error) {
  lastError_ = error;
  rcptQueue_.clear();
  pendingData_.reset();
  Send("RSET", 18);
}

void MapiModule::LoginFailed(const std::string& text) {
  lastError_ = "Login to SMTP with pasword failed: " + text;
  socket_->Abort();
  state_ = 0;
}

void MapiModule::StartLogin() {
  if (!loginNeeded_) {
    state_ = 2;
    return;
  }
  if (authMechanisms_.empty() && saidEhlo_) {
    // A login was asked for: the mail does not go without one, unnoticed.
    LoginFailed(tlsOffered_ && !Encrypted()
                    ? "the server offered no login before encryption, which could not be set up here"
                    : "the server offered no login (its greeting names no AUTH method)");
    return;
  }
  const auto offers = [this](const char* name) {
    return std::find(authMechanisms_.begin(), authMechanisms_.end(), name) != authMechanisms_.end();
  };
  if (!Encrypted())
    LogMessage(QStringLiteral("The SMTP login goes over an unencrypted connection"), QStringLiteral("GENERAL"));
  // Name and password go as UTF-8, whatever the database's code page.
  const std::string login = platform::codepage::Current().ToUtf8(login_);
  const std::string password = platform::codepage::Current().ToUtf8(password_);
  if (!saidEhlo_) {
    // An older server greeted with HELO names no methods: the login is tried the old way.
    Send("AUTH LOGIN", 11);
  } else if (offers("PLAIN")) {
    // PLAIN sends an empty identity, the login and the password in one step, parted by zero bytes:
    // "a" and "b" become "AGEAYg==". The zero bytes are built with a length, as a "\0" literal
    // would end at once and add nothing. State 13 is shared with the last step of LOGIN, since
    // both await 235.
    Send("AUTH PLAIN " + Base64Encode(std::string(1, '\0') + login + std::string(1, '\0') + password), 13);
  } else if (offers("LOGIN")) {
    Send("AUTH LOGIN", 11);
  } else {
    std::string list;
    for (const std::string& m : authMechanisms_) list += (list.empty() ? "" : " ") + m;
    LoginFailed("the server offers none of the login methods PLAIN and LOGIN (" + list + ")");
  }
}

void MapiModule::AfterHello(int code, const std::string& text) {
  if (code != 250) {
    // Clearing saidEhlo_ marks the second attempt, so a server that refuses HELO too ends the
    // dialogue instead of being greeted again.
    if (saidEhlo_) {  // an older server: greet it the old way
      saidEhlo_ = false;
      Send("HELO " + helloName_, 10);
      return;
    }
    lastError_ = "SMTP server refused the greeting: " + text;
    socket_->Abort();
    state_ = 0;
    return;
  }
  if (saidEhlo_ && !Encrypted()) {
    // Extension lines follow the first: "250-STARTTLS", "250 STARTTLS".
    size_t pos = 0;
    tlsOffered_ = false;
    while (pos < text.size()) {
      size_t end = text.find("\r\n", pos);
      if (end == std::string::npos) end = text.size();
      std::string ext = text.substr(pos, end - pos);
      if (ext.size() > 4) {
        // Cuts off the code and its separator, so "250-STARTTLS" is compared as "STARTTLS".
        ext = ext.substr(4);
        for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (ext == "STARTTLS") tlsOffered_ = true;
      }
      pos = end + 2;
    }
    if (tlsOffered_ && MailSocketSupportsTls()) {
      Send("STARTTLS", 19);
      return;
    }
  }
  // The login methods: "250-AUTH PLAIN LOGIN" (or the old form "250-AUTH=LOGIN"), read
  // from the last greeting, which after STARTTLS is the encrypted one.
  authMechanisms_.clear();
  if (saidEhlo_) {
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find("\r\n", pos);
      if (end == std::string::npos) end = text.size();
      // Lines before the last have at least four characters, or OnReadyRead would have ended the
      // reply there. Only the last can be shorter, and the size test turns it into an empty text
      // before the length is subtracted.
      std::string ext = text.size() > pos + 4 ? text.substr(pos + 4, end - pos - 4) : std::string();
      for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      // The character after AUTH must be a space or "=", so a longer word that starts the same is
      // passed over. Names start at position 5: "AUTH PLAIN LOGIN" gives PLAIN and LOGIN, and
      // doubled spaces give no empty names.
      if (ext.rfind("AUTH", 0) == 0 && ext.size() > 4 && (ext[4] == ' ' || ext[4] == '=')) {
        size_t p = 5;
        while (p < ext.size()) {
          size_t q = ext.find(' ', p);
          if (q == std::string::npos) q = ext.size();
          if (q > p && authMechanisms_.size() < 32) authMechanisms_.push_back(ext.substr(p, q - p));
          p = q + 1;
        }
      }
      pos = end + 2;
    }
  }
  StartLogin();
}

// Each accepted recipient leads back here, so the queue empties one address per reply, and DATA
// follows when none is left.
void MapiModule::NextRecipient() {
  if (rcptQueue_.empty()) {
    Send("DATA", 16);
    return;
  }
  const std::string address = rcptQueue_.front();
  rcptQueue_.erase(rcptQueue_.begin());
  // Collected for the failure log in mapiWaitState, so it names the addresses tried so far,
  // including one that was just refused.
  currentRecipients_ += address + " ";
  Send("RCPT TO:<" + address + ">", 15);
}

void MapiModule::OnReply(int code, const std::string& text) {
  switch (state_) {
    case 1:
      state_ = 0;
      socket_->DisconnectFromHost();
      break;
    case 9:
      if (code == 220) {
        saidEhlo_ = true;
        Send("EHLO " + helloName_, 10);
      } else {
        lastError_ = "SMTP server refused the connection: " + text;
        socket_->Abort();
        state_ = 0;
      }
      break;
    case 10:
      AfterHello(code, text);
      break;
    case 19:
      if (code == 220) {
        // The encrypted event greets again only in state 20, so the state must be set before
        // encryption starts.
        state_ = 20;
        socket_->StartClientEncryption();
      } else {
        LogMessage(QStringLiteral("The SMTP server did not start encryption: ") + SmtpText(text), QStringLiteral("GENERAL"));
        // AfterHello sent STARTTLS before reading any login methods, so the list is still empty
        // here: a needed login fails with the message about encryption.
        StartLogin();
      }
      break;
    case 11:
      if (code == 334) Send(Base64Encode(platform::codepage::Current().ToUtf8(login_)), 12);
      else LoginFailed(text);
      break;
    case 12:
      if (code == 334) Send(Base64Encode(platform::codepage::Current().ToUtf8(password_)), 13);
      else LoginFailed(text);
      break;
    case 13:
      if (code == 235) state_ = 2;
      else LoginFailed(text);
      break;
    case 14:
      if (code == 250) {
        if (rcptQueue_.empty()) Refused("Mail was not sent because no recipient is selected");
        else NextRecipient();
      } else {
        Refused("E-mail sender was not accepted: " + text);
      }
      break;
    case 15:
      if (code == 250 || code == 251) NextRecipient();
      else Refused("Recipient was not accepted: " + text);
      break;
    case 16:
      if (code == 354) {
        state_ = 17;
        PumpData();
      } else {
        Refused("E-mail data was not accepted: " + text);
      }
      break;
    case 17:
      // The state returns to 2 whatever the code, because the connection stays usable; only
      // lastError_ tells a refused mail from an accepted one.
      if (code != 250) lastError_ = "E-mail data was not accepted: " + text;
      state_ = 2;
      break;
    case 18:
      state_ = 2;
      break;
    default:  // 2 and 20: nothing is awaited
      break;
  }
}

// State 0 ends every wait, so a lost connection does not use up the full time. The caller must
// leave the target state before waiting, as mapiSendMail does by sending MAIL FROM, or the wait
// would succeed at once.
bool MapiModule::mapiWaitState(int32_t state, double seconds) {
  const bool reached = net::WaitUntil([&] { return state_ == state || state_ == 0; }, seconds);
  // Checked before the state, since after a refusal and RSET the state is 2 as wanted although the
  // mail failed.
  if (!lastError_.empty()) {
    LogMessage(SmtpText(lastError_), QStringLiteral("Error"));
    if (!currentRecipients_.empty())
      LogMessage(QStringLiteral("Failed recipients: ") + SmtpText(currentRecipients_), QStringLiteral("mapi-fmails"));
    AppendToVariable("smtp_failed_recipients", currentRecipients_);
    return false;
  }
  if (!reached) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "TimeOut: %g sec.", seconds);
    lastError_ = buf;
    return false;
  }
  // The dialogue ended (state 0) without an error: only a wait for that state succeeds.
  return state_ == state;
}

int MapiModule::ExchangeSeconds(size_t recipients, size_t dataBytes) {
  constexpr size_t kLongest = 600;
  // Three recipients and 1 MB of data give 60 + 6 + 64 = 130 seconds. Each part is capped before
  // adding, so huge inputs cannot overflow the sum.
  const size_t seconds = 60 + 2 * std::min(recipients, kLongest) + std::min(dataBytes / 16384, kLongest);
  return static_cast<int>(std::min(seconds, kLongest));
}

bool MapiModule::mapiSendMail(const std::string& recipients, const std::string& sender, const std::string& bcc,
                              const std::string& subject, const std::string& body,
                              const std::vector<std::string>& attachments, int16_t failureMode) {
  OutgoingMail mail;
  mail.recipients = recipients;
  mail.sender = sender;
  mail.bcc = bcc;
  mail.subject = subject;
  mail.body = body;
  mail.attachments = attachments;
  return mapiSendMail(mail, failureMode);
}

// Queues the addresses, checks what can be checked without the server, then sends MAIL FROM and
// lets the replies drive the rest. It blocks until the exchange ends or its time is up.
bool MapiModule::mapiSendMail(const OutgoingMail& input, int16_t failureMode) {
  lastError_.clear();
  currentRecipients_.clear();
  rcptQueue_.clear();
  OutgoingMail mail = input;
  const std::string to = CleanRecipientList(mail.recipients);
  const std::string cc = CleanRecipientList(mail.cc);
  const std::string bcc = CleanRecipientList(mail.bcc);

  // Blind copies first, then the recipients, then the copies. Empty entries (a doubled or
  // trailing separator) are passed over; an entry that is no address is logged.
  bool anyTo = false;
  auto queue = [&](const std::string& list, bool isTo) {
    for (const std::string& entry : SplitRecipients(list)) {
      if (entry.empty()) continue;
      bool incorrect = false;
      // An entry reported as incorrect is still queued if cleaning leaves an address; only an
      // empty result drops it.
      std::string address = CleanMailAddress(entry, &incorrect);
      if (incorrect) LogMessage(QStringLiteral("Incorrect E-mail address: ") + SmtpText(entry), QStringLiteral("Error"));
      if (address.empty()) continue;
      rcptQueue_.push_back(address);
      if (isTo) anyTo = true;
    }
  };
  queue(bcc, false);
  queue(to, true);
  queue(cc, false);

  bool ok = false;
  const std::string senderProblem = SenderProblem(mail);
  if (failureMode == kFailNoConnection) {
    lastError_ = "No connection";
  } else if (!senderProblem.empty()) {
    lastError_ = senderProblem;
    LogMessage(SmtpText(lastError_), QStringLiteral("Error"));
  } else if (!anyTo) {
    // Only the main recipient list counts here: a mail with nothing but copies or blind copies is
    // refused before any command is sent.
    lastError_ = "Mail was not sent because no recipient is selected";
    LogMessage(SmtpText(lastError_), QStringLiteral("Error"));
  } else if (state_ != 2 || !socket_) {
    lastError_ = "No connection";
    LogMessage(SmtpText(lastError_), QStringLiteral("Error"));
  } else {
    for (const std::string& path : UnreadableAttachments(mail))
      LogMessage(QStringLiteral("The attachment ") + QString::fromStdString(path) +
                     QStringLiteral(" cannot be read; the mail goes without it"),
                 QStringLiteral("Error"));
    // The writer must exist before MAIL FROM goes out, since PumpData reads from it once DATA is
    // accepted. The stuffer starts anew so that nothing carries over from the previous mail.
    pendingData_ = std::make_unique<MessageWriter>(mail, QDateTime::currentDateTime(), false);
    stuffer_ = SmtpDataStuffer{};
    // Worked out while the queue is still full, because NextRecipient removes the addresses as it
    // sends them.
    const int limit = ExchangeSeconds(rcptQueue_.size(), pendingData_->EstimatedSize());
    Send("MAIL FROM:<" + CleanHeaderValue(CleanMailAddress(mail.sender, nullptr).empty()
                                               ? mail.sender
                                               : CleanMailAddress(mail.sender, nullptr)) +
             ">",
         14);
    ok = mapiWaitState(2, limit);
    if (ok && !lastError_.empty()) ok = false;
  }
  // Also needed after a time-out, when addresses or message data may be left over; with no writer,
  // a later write event sends nothing.
  rcptQueue_.clear();
  pendingData_.reset();
  // Modes 1 and 2 keep the mail together with the server and login details of the last connection;
  // mode 0 leaves only the error text. The cleaned address lists replace those given by the
  // caller.
  if (failureMode > 0 && !lastError_.empty()) {
    FailedMail failed;
    failed.server = server_;
    failed.login = login_;
    failed.password = password_;
    failed.loginNeeded = loginNeeded_;
    failed.errorText = lastError_;
    failed.mail = mail;
    failed.mail.recipients = to;
    failed.mail.cc = cc;
    failed.mail.bcc = bcc;
    FailedMailList::Instance().Add(std::move(failed));
  }
  return ok && lastError_.empty();
}

void MapiModule::mapiQuit() {
  lastError_.clear();
  if (!socket_ || !socket_->Connected() || state_ == 0) {
    state_ = 0;
    return;
  }
  Send("QUIT", 1);
  mapiWaitState(0, 5);
  // Reached after an answer, a close or five seconds of silence alike, so the call ends with the
  // connection dropped and state 0. An error from the farewell is then cleared, so it is not
  // reported as a mail failure.
  if (socket_) socket_->Abort();
  state_ = 0;
  lastError_.clear();
}

}  // namespace qen::mail

// The program's SMTP client. One dialogue for the whole program, driven by the socket's
// arrivals of data while a caller waits: each complete reply (multi-line replies
// included) answers exactly the one command sent before it. States:
//   0 closed, 1 QUIT sent, 2 ready, 9 connecting (greeting awaited), 10 EHLO/HELO sent,
//   11 AUTH LOGIN sent, 12 login name sent, 13 password (or AUTH PLAIN) sent, 14 MAIL FROM sent,
//   15 RCPT TO sent, 16 DATA sent, 17 message data sent, 18 RSET sent after a refusal,
//   19 STARTTLS sent, 20 encryption being set up.
// Only 250 after the data counts as sent. A connection that closes or fails ends every
// wait at once with "Connection closed: ...".
#pragma once

#include <QObject>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "network/mail_mime.h"
#include "network/mail_socket.h"

namespace qen::mail {

// What becomes of a mail that fails: 0 only logged, 1 kept in the failed-mail list,
// 2 no connection (kept at once as "No connection").
enum MailFailureMode : int16_t { kFailLogOnly = 0, kFailKeep = 1, kFailNoConnection = 2 };

class MapiModule : public QObject {
 public:
  static MapiModule& Instance();
  ~MapiModule() override;

  bool mapiConnect(const std::string& server, const std::string& login, const std::string& password,
                   bool loginNeeded);
  bool mapiSendMail(const OutgoingMail& mail, int16_t failureMode);
  // The call of the mail sessions: ";"-separated recipient and blind-copy lists.
  bool mapiSendMail(const std::string& recipients, const std::string& sender, const std::string& bcc,
                    const std::string& subject, const std::string& body, const std::vector<std::string>& attachments,
                    int16_t failureMode);
  void mapiQuit();
  std::string mapiGetLastError() const { return lastError_; }
  int32_t State() const { return state_; }
  bool Encrypted() const;
  // Waits for the state (or the end of the dialogue) for up to `seconds`; false on an
  // error or a time-out, which set the last error.
  bool mapiWaitState(int32_t state, double seconds);

  // How long one mail's exchange (from MAIL FROM to the answer after the data) may take:
  // a minute, two seconds per recipient and a second per 16 KB of data, at most 600 s.
  // A server that answers slowly, a line at a time, cannot hold the program longer.
  static int ExchangeSeconds(size_t recipients, size_t dataBytes);

  // The name given in EHLO/HELO (this computer's host name unless a test sets another).
  void SetHelloName(const std::string& name) { helloName_ = name; }

 private:
  MapiModule();
  void Send(const std::string& line, int32_t nextState);
  void SendRaw(const std::string& bytes);
  void OnReadyRead();
  void OnReply(int code, const std::string& text);
  void OnClosed(const std::string& why);
  void AfterHello(int code, const std::string& text);
  void StartLogin();
  void LoginFailed(const std::string& text);
  void NextRecipient();
  void Refused(const std::string& error);
  // Writes pieces of the message while the socket holds little unsent data; the end mark
  // after the last.
  void PumpData();

  MailSocketPtr socket_;
  std::string server_, login_, password_;
  bool loginNeeded_ = false;
  int32_t state_ = 0;
  std::string lastError_;
  std::string currentRecipients_;
  std::string inBuffer_;
  std::string replyText_;
  std::vector<std::string> rcptQueue_;
  // The message of the mail being sent, handed to the socket a piece at a time.
  std::unique_ptr<MessageWriter> pendingData_;
  SmtpDataStuffer stuffer_;
  int replyLines_ = 0;
  std::vector<std::string> authMechanisms_;  // from the EHLO reply, upper case
  bool saidEhlo_ = false;
  bool tlsOffered_ = false;
  std::string helloName_;
};

}  // namespace qen::mail

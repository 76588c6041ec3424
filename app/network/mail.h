// Sending mail from the program. Three routes, chosen by a template's "mail_send_via":
//   0  the system's mail transport (the local `sendmail -t` when present; otherwise a
//      plain refusal),
//   1  the user's mail store (mail_store.h): the store must be reachable; the mail goes by
//      SMTP when the template names a server, else by the system transport,
//   2  SMTP over TCP (STARTTLS when the server offers it; "host" or "host:port", port 25
//      by default).
// Texts are bytes in `charset` (the database's code page by default); headers get their
// control characters removed, non-ASCII subjects are encoded, the body is sent as
// quoted-printable when it is not plain ASCII.
//
// A mail that SMTP does not deliver is kept in the failed-mail list (shown and sent again
// from the communication window); that list survives the end of the program, without
// the server password.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qen::mail {

enum MailRoute : int { kRouteSystem = 0, kRouteMailStore = 1, kRouteSmtp = 2 };

struct MailMessage {
  std::string from;
  std::vector<std::string> to;   // each "addr@host" or "Name <addr@host>"
  std::vector<std::string> cc;
  std::vector<std::string> bcc;  // receive the mail; never named in its headers
  std::string subject;
  std::string bodyText;          // plain text; may be empty when bodyHtml is given
  std::string bodyHtml;          // optional HTML alternative
  std::string charset;           // empty: the charset of the database's code page
  std::vector<std::string> attachments;  // file paths; empty or unreadable files are left out
};

struct SmtpAccount {
  std::string server;  // "host" or "host:port"
  std::string login;
  std::string password;
  bool loginNeeded = false;
};

struct MailResult {
  bool ok = false;
  std::string error;  // empty when ok
};

// A session: start once, send each mail, end. On SMTP a connection that cannot be made
// still starts the session (ok false, the error says why): its mails then go straight to
// the failed-mail list as "No connection". A test session (test = true) never does that.
MailResult StartMailSession(int route, const SmtpAccount& smtp, bool test = false);
// Sends one mail on the running session; ok only when the server accepted the whole mail
// (SMTP: 250 after the data). A failed SMTP mail is kept in the failed-mail list.
MailResult SendSessionMail(const MailMessage& message);
void EndMailSession();

// A whole session around one mail.
MailResult SendOneMail(int route, const SmtpAccount& smtp, const MailMessage& message);

// The number of mails waiting in the failed-mail list.
int FailedMailCount();

}  // namespace qen::mail

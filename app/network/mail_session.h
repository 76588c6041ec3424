// Mail sessions by route, in the terms of a template's property string (the keys
// mail_send_via, mail_s_recipients, mail_s_bcc, mail_save_outlook), and the system mail
// transport. The plain calls are in mail.h.
#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "network/mail.h"
#include "network/mail_mime.h"

namespace qen::mail {

// The failure mode of the running SMTP session (0 only logged, 1 kept, 2 no connection).
int16_t& MapiSendOnlyToLog();

// The route of a property string (`mail_send_via` as a number; empty counts as 0).
int MailRouteOf(const std::string& props);

// Prepares a session: empties mail_s_recipients and mail_s_bcc; the choice of recipients
// or blind copies from a desktop mail store is refused plainly (there is none), and a
// blind-copy distribution list (mail_bcc_list 2) then leaves nothing to send to: false.
bool MailPrepare(std::string& props);
void MailSend(const std::string& props, std::string recipients, const std::string& recipients2,
              const std::string& subject, const std::string& body, const std::vector<std::string>& attachments,
              const std::string& sender, std::string bcc);
void MailEnd(const std::string& props);

// The system transport: the message is handed to `sendmail -t -oi`.
// The program found on this system, or "" when there is none.
QString SendmailProgram();
// Tests point this at another program; "" restores the search.
void SetSendmailProgram(const QString& path);
MailResult SendBySystemMail(const OutgoingMail& mail);

// The refusal of the desktop mail store.
std::string MailStoreRefusal();

}  // namespace qen::mail

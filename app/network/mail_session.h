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

// The route of a property string (`mail_send_via` as a number; empty counts as 0, a value
// that is no whole number gives kNoRoute, which sends nothing).
inline constexpr int kNoRoute = -1;
int MailRouteOf(const std::string& props);

// Whether a property string asks to keep a copy of each mail in the store (`mail_save_outlook`
// as a number: any value but 0, so "1.0" asks and "0.0" or an empty key does not).
bool MailSavesCopiesOf(const std::string& props);

// Prepares a session: empties mail_s_recipients and mail_s_bcc, then lets the user choose
// the recipients (mail_recipient_list not 0) and the blind copies (mail_bcc_list 1) from the
// address book, or takes the members of the list mail_bcc_distr_list (mail_bcc_list 2).
// False when the user cancelled a choice, the book held no contacts, or the list gave no
// address.
bool MailPrepare(std::string& props);
// Whether each mail the running session sends is also saved in the store's "Sent" folder
// (mail_save_outlook); on the store's own route the mails are then kept unsent in its
// "Drafts" folder instead of going out. The end of the session clears it.
void SetSessionSavesCopies(bool save);
// Saves `mail` (with its blind copies) as read in the store's "Sent" folder, made when
// missing. False, logged, with the reason in *error.
bool SaveSentCopy(const OutgoingMail& mail, std::string* error);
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


}  // namespace qen::mail

// The mail layer of the program (app/network) behind the mail of text-output templates.
#include <QString>

#include "app/core/text_helpers.h"
#include "app/importexport/mail_template.h"
#include "network/mail.h"
#include "network/mail_session.h"

namespace qen {

namespace mail_template_network_detail {

// "a@x.org; Bo <b@x.org>, c@x.org" -> the addresses one by one.
std::vector<std::string> Addresses(const std::string& text) {
  std::vector<std::string> out;
  std::string one;
  for (char c : text + ";") {
    if (c == ';' || c == ',' || c == '\r' || c == '\n') {
      const std::string t = TrimBlanks(one);
      if (!t.empty()) out.push_back(t);
      one.clear();
    } else {
      one += c;
    }
  }
  return out;
}

}  // namespace mail_template_network_detail

void RegisterMailHosts() {
  using namespace mail_template_network_detail;
  TextOutMailHosts& h = MailHosts();
  h.start = [](int route, const std::string& server, const std::string& login, const std::string& password,
               bool loginNeeded, bool test, std::string& error) {
    const mail::MailResult r = mail::StartMailSession(route, mail::SmtpAccount{server, login, password, loginNeeded}, test);
    error = r.error;
    return r.ok;
  };
  h.prepare = [](std::string& props) { return mail::MailPrepare(props); };
  h.send = [](const ComposedMail& m, std::string& error) {
    mail::MailMessage message;
    message.from = m.from;
    message.to = Addresses(m.recipients);
    message.cc = Addresses(m.secondRecipients);
    message.bcc = Addresses(m.bcc);
    message.subject = m.subject;
    message.bodyText = m.body;
    message.attachments = m.attachments;
    const mail::MailResult r = mail::SendSessionMail(message);
    error = r.error;
    return r.ok;
  };
  h.end = [] { mail::EndMailSession(); };
}

}  // namespace qen

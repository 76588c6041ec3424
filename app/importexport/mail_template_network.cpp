// The mail layer of the program (app/network) behind the mail of text-output templates.
#include <QString>

#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/importexport/mail_template.h"
#include "network/mail.h"
#include "network/mail_session.h"

namespace qen {

namespace mail_template_network_detail {

// "a@x.org; Bo <b@x.org>, c@x.org" -> the addresses one by one. A comma parts two entries
// only after an address, outside quotes and angle brackets: "Müller, Anna <a@x.org>" and
// "\"Doe, John\" <j@x.org>" are one entry each.
std::vector<std::string> Addresses(const std::string& text) {
  std::vector<std::string> out;
  std::string one;
  bool quoted = false, angled = false;
  const auto end = [&] {
    const std::string t = TrimBlanks(one);
    if (!t.empty()) out.push_back(t);
    one.clear();
  };
  for (char c : text) {
    if (quoted) {
      one += c;
      if (c == '"') quoted = false;
    } else if (c == ';' || c == '\r' || c == '\n') {
      end();
    } else if (c == ',' && !angled && one.find('@') != std::string::npos) {
      end();
    } else {
      if (c == '"') quoted = true;
      else if (c == '<') angled = true;
      else if (c == '>') angled = false;
      one += c;
    }
  }
  end();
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
  h.prepare = [](std::string& props) {
    mail::SetSessionSavesCopies(mail::MailSavesCopiesOf(props));
    return mail::MailPrepare(props);
  };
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

#include "network/mail_store.h"

#include "core/messages.h"

namespace qen::mail {

std::string NoMailStoreText() { return "no such mail store exists on this system"; }

bool mailConnectToOutlook() {
  ShowMessageBox("Could not connect to Outlook:\r\n\r\n" + NoMailStoreText(), kMbOk);
  return false;
}

std::string OutlookInputFolder(const std::string&) {
  mailConnectToOutlook();
  return std::string();
}

std::string OutlookContacts(const std::string&) {
  mailConnectToOutlook();
  return std::string();
}

std::string OutlookDistList(const std::string&) {
  mailConnectToOutlook();
  return std::string();
}

std::string OutlookGetDistListContacts(const std::string&) {
  LogMessage(QString::fromStdString("Distribution lists cannot be read: " + NoMailStoreText()), QStringLiteral("Error"));
  return std::string();
}

int32_t OutlookGetIncomeMail(const std::string&, const std::string&, const std::string&, const std::string&) {
  LogMessage(QString::fromStdString("Mails cannot be imported: " + NoMailStoreText()), QStringLiteral("Error"));
  return 0;
}

}  // namespace qen::mail

/*
 * Keeps one mail store session, and the location it logs on to, in function-local statics.
 * mailConnectToOutlook opens the session and MailStoreSession lends it out. Contacts and
 * distribution lists have no source here: their calls ignore the argument, report that and return
 * an empty string.
 */
#include "network/mail_store.h"

#include "core/messages.h"

#include <memory>

namespace qen::mail {

std::string NoMailStoreText() { return "no such mail store exists on this system"; }

namespace mail_store_detail {

platform::mailstore::StoreLocation& Location() {
  static platform::mailstore::StoreLocation where;
  return where;
}

std::unique_ptr<platform::mailstore::Session>& Connection() {
  static std::unique_ptr<platform::mailstore::Session> session;
  return session;
}

}  // namespace mail_store_detail

platform::mailstore::StoreLocation MailStoreLocation() { return mail_store_detail::Location(); }
void SetMailStoreLocation(const platform::mailstore::StoreLocation& where) { mail_store_detail::Location() = where; }

// Logs on anew at each call, even with a session open: success replaces the earlier session and
// failure drops it. Either way a pointer got from MailStoreSession before the call is dead.
bool mailConnectToOutlook() {
  auto session = std::make_unique<platform::mailstore::Session>();
  QString why;
  if (!session->Logon(MailStoreLocation(), &why)) {
    mail_store_detail::Connection().reset();
    ShowMessageBox(QStringLiteral("Could not connect to Outlook:\r\n\r\n") + why, kMbOk);
    return false;
  }
  mail_store_detail::Connection() = std::move(session);
  return true;
}

platform::mailstore::Session* MailStoreSession() { return mail_store_detail::Connection().get(); }

std::string OutlookContacts(const std::string&) {
  ShowMessageBox("Could not connect to Outlook:\r\n\r\n" + NoMailStoreText(), kMbOk);
  return std::string();
}

std::string OutlookDistList(const std::string&) {
  ShowMessageBox("Could not connect to Outlook:\r\n\r\n" + NoMailStoreText(), kMbOk);
  return std::string();
}

// Only logged, without a box; MailPrepare takes the empty result as a failure and returns false.
std::string OutlookGetDistListContacts(const std::string&) {
  LogMessage(QString::fromStdString("Distribution lists cannot be read: " + NoMailStoreText()), QStringLiteral("Error"));
  return std::string();
}

}  // namespace qen::mail

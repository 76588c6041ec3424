#include "network/mail_store.h"

#include "core/messages.h"

namespace qen::mail {

std::string NoMailStoreText() { return "no such mail store exists on this system"; }

int32_t OutlookGetIncomeMail(const std::string&, const std::string&, const std::string&, const std::string&) {
  LogMessage(QString::fromStdString("Mails cannot be imported: " + NoMailStoreText()), QStringLiteral("Error"));
  return 0;
}

}  // namespace qen::mail

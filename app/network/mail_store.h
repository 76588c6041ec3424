// The mail client's side of the user's mail store: the connection and the folder picker
// (mail_store_connect.h), contacts and distribution lists (mail_store_contacts.h), and the
// import of incoming mails.
#pragma once

#include <cstdint>
#include <string>

#include "network/mail_store_connect.h"
#include "network/mail_store_contacts.h"

namespace qen::mail {

// The sentence every call shows or logs.
std::string NoMailStoreText();

// The number of mails taken: 0, with an error line in the log.
int32_t OutlookGetIncomeMail(const std::string& sourceFolder, const std::string& targetFolder, const std::string& mode,
                             const std::string& subjectFilter);

}  // namespace qen::mail

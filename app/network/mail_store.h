// The user's mail store (a Maildir++ tree and a folder of vCards, platform/mailstore) as the
// program's mail-client calls reach it: one connection for the whole program, made again
// at each call so that a folder moved or set anew in the options is found.
#pragma once

#include <cstdint>
#include <string>

#include "platform/mailstore/mail_store.h"

namespace qen::mail {

// The sentence the calls not yet served by the store show or log.
std::string NoMailStoreText();

// Where the store is: the folders set for this user (empty: ~/Maildir and ~/.contacts).
platform::mailstore::StoreLocation MailStoreLocation();
void SetMailStoreLocation(const platform::mailstore::StoreLocation& where);

// Connects to the store; false, after the box "Could not connect to Outlook:", an empty
// line and the reason (which names the missing folder).
bool mailConnectToOutlook();
// The connection made by the last successful mailConnectToOutlook (null before one).
platform::mailstore::Session* MailStoreSession();
std::string OutlookContacts(const std::string& caption);
std::string OutlookDistList(const std::string& caption);
std::string OutlookGetDistListContacts(const std::string& listName);

}  // namespace qen::mail

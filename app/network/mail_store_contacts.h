// Recipients from the user's address book: contacts chosen in the list picker, the choice of
// a distribution list, and a list's expansion into its members' addresses (lists within
// lists followed; a list met again on the way contributes nothing, so a list that reaches
// itself ends).
#pragma once

#include <string>

namespace qen::mail {

// Set when a contact choice starts; cleared only when the user confirmed a choice.
bool& OutlookContactsCancel();

// The chosen contacts as "FileAs<address>" joined by "; " (in the database's code page);
// "" when the store cannot be reached, it holds no contacts, or the user cancelled.
std::string OutlookContacts(const std::string& caption);
// The name of the distribution list the user chose; "" when none.
std::string OutlookDistList(const std::string& caption);
// The addresses of the list's members joined by ";"; "" (after a box) when no list has the name.
std::string OutlookGetDistListContacts(const std::string& listName);

}  // namespace qen::mail

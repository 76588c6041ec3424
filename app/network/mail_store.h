// A desktop mail client's store (its folders, contacts, distribution lists and incoming
// mails) does not exist on this system. Every call here says so plainly and gives the
// empty answer its callers take as "nothing chosen" or "nothing imported"; nothing is
// sent or saved by another road in its place.
#pragma once

#include <cstdint>
#include <string>

namespace qen::mail {

// The sentence every call shows or logs.
std::string NoMailStoreText();

// False, after the box "Could not connect to Outlook:" and the reason.
bool mailConnectToOutlook();
// The current folder path back unchanged when the store cannot be reached ("" for none).
std::string OutlookInputFolder(const std::string& current);
std::string OutlookContacts(const std::string& caption);
std::string OutlookDistList(const std::string& caption);
std::string OutlookGetDistListContacts(const std::string& listName);
// The number of mails taken: 0, with an error line in the log.
int32_t OutlookGetIncomeMail(const std::string& sourceFolder, const std::string& targetFolder, const std::string& mode,
                             const std::string& subjectFilter);

}  // namespace qen::mail

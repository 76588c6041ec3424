// Mails of the user's mail store become records: the chosen mails of a folder are written as
// tagged texts (IncomingMailText) and handed to the parsers of the database, which pick the
// values out of them and fill or make records. While a mail is parsed, the parsers' actions
// may ask for its attachments to be stored with the current record, moved there or deleted,
// and for the mail to stay where it is (mail_import_switches.h); afterwards the mails taken
// are moved to a target folder.
//
// The text of one mail, lines ended by CR LF: "#SUBJECT#", "#FROM_NAME#", "#TO#", "#BCC#",
// "#CC#", "#SIZE#", "#CREATION_TIME#", "#ENTRY_ID#", "#IMPORTANCE#", "#RECEIVED_TIME#",
// "#RECIPIENTS#", "#REPLY_RECIPIENTS#", "#UNREAD#" ("True"/"False"), "#ATTACHMENTS#" (the
// count), each followed by its value, then "#BODY#", CR LF and the body (no line end after
// it). In mode "all" the mails' texts are joined, with CR LF CR LF "***NEW_MESSAGE***" CR LF
// CR LF before every mail but the first.
#pragma once

#include <cstdint>
#include <string>

namespace platform::mailstore {
class Item;
}

namespace qen {

inline constexpr const char* kNewMessageSeparator = "\r\n\r\n***NEW_MESSAGE***\r\n\r\n";

// The text of one mail in the database's code page (letters it cannot hold are told, as for
// any text that comes in).
std::string IncomingMailText(const platform::mailstore::Item& mail);

// The import: source and target are folder texts of the folder picker (a text without
// CR LF means the inbox as source, no target); mode: its first three letters, "all" (also
// for an empty mode) parses all taken mails as one text, "one" each mail by itself, anything
// else parses nothing; the subject filter: empty lets the user pick the mails ("Select
// e-mails to import"), else "|"-separated patterns with "?" and "*" take every mail whose
// subject matches. The number of mails taken when the import succeeded, else 0.
int32_t OutlookGetIncomeMail(const std::string& sourceFolder, const std::string& targetFolder, const std::string& mode,
                             const std::string& subjectFilter);

}  // namespace qen

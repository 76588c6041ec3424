// What a parser's actions ask of the mail import while it parses a mail: the mails that are
// to stay in their folder, and what becomes of the attachments of the mail being parsed.
// The import empties the ids when it starts and clears the three switches before each mail;
// outside an import the actions set them and nothing reads them.
#pragma once

#include <string>

namespace qen {

struct MailImportSwitches {
  // Entry ids of mails not to be moved, each enclosed in CR LF.
  std::string moveCancelIds;
  bool copyAttachments = false;    // store the mail's attachments with the current record
  bool moveAttachments = false;    // store them there, then remove them from the mail
  bool deleteAttachments = false;  // remove them from the mail
};

MailImportSwitches& MailImportState();

}  // namespace qen

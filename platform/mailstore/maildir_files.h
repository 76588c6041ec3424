// The file work under the mail store: listing a Maildir folder, reading a message file,
// moving one, delivering a new one and rewriting one, each so that a kill at any moment
// leaves every mail whole in one place.
#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/mailstore/mime_content.h"

namespace platform::mailstore {

// One message file of a Maildir folder.
struct MaildirEntry {
  QString folderDir;  // the folder (holding cur/, new/ and tmp/)
  QString unique;     // the file name without its info part (":2,FLAGS")
  QString flags;      // the letters after "2,"; "" for a mail in new/
  QString info;       // what follows the unique name (":2,S"; "" for a mail in new/)
  QString path;       // where the file was last seen
};

// The mails of a folder (new/ and cur/), by delivery time, then unique name.
std::vector<MaildirEntry> ListMaildir(const QString& folderDir);
// The delivery time a unique name begins with (seconds since 1970), else the file's time.
int64_t DeliveryTime(const MaildirEntry& entry);

// The message's bytes. When another program has renamed the file since it was listed (its
// flags changed, it went from new/ to cur/), it is found again by its unique name.
bool ReadMessageFile(MaildirEntry& entry, std::string& bytes, QString* why);
// The content of a message (through the GMime module, loaded on the first call).
bool ReadMessage(const std::string& bytes, MimeContent& content, QString* why);

// Renames the mail into targetDir/cur/ under its unique name (keeping its flags).
bool MoveMessage(MaildirEntry& entry, const QString& targetDir, QString* why);
// Rewrites the message without its attachment `index` (0 based): the new file is written
// into the folder's tmp/, synced, then renamed over the old one.
bool DropAttachment(MaildirEntry& entry, int index, QString* why);
// A new mail in the folder: written into tmp/, synced, renamed into cur/ with `flags`.
bool DeliverMessage(const QString& folderDir, const std::string& bytes, const QString& flags, QString* why);
// A new Maildir folder (with cur/, new/ and tmp/).
bool MakeMaildirFolder(const QString& dir, QString* why);
// Writes a whole file; with `sync`, it is on the disk when this returns.
bool WriteWholeFile(const QString& path, const std::string& bytes, bool sync, QString* why);

}  // namespace platform::mailstore

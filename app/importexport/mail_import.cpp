#include "app/importexport/mail_import.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <memory>
#include <vector>

#include "app/commands/pick_lists.h"
#include "app/core/conversions/number_text.h"
#include "app/core/messages.h"
#include "app/core/settings.h"
#include "app/core/text_helpers.h"
#include "app/core/wildcard.h"
#include "app/engine/attachments.h"
#include "app/engine/engine.h"
#include "app/importexport/parser_engine.h"
#include "app/network/mail_store.h"
#include "app/scripts/mail_import_switches.h"
#include "app/scripts/script_hosts.h"
#include "platform/codepage/codepage.h"
#include "platform/mailstore/mail_store.h"

namespace qen {

namespace mail_import_detail {

using platform::mailstore::Folder;
using platform::mailstore::Item;

// What comes from a mail goes into the database's code page; a letter the page cannot hold
// is told, as for any text that comes in.
std::string Text(const QString& text) { return platform::codepage::B(text); }

// A date and time as the system writes them: its short date and the time with seconds.
std::string TimeText(const QDateTime& at) {
  const QDateTime local = at.toLocalTime();
  const QLocale system = QLocale::system();
  return Text(system.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
              local.time().toString(QStringLiteral("HH:mm:ss")));
}

// An attachment's name as a file name of our temporary folder: the name came with a mail
// from anyone, so only its last part is taken ("../../x" is "x"), control characters become
// "_", and a name that is empty or a folder's ("." or "..") becomes "attachment".
QString SafeFileName(const QString& name) {
  QString base = name.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
  for (QChar& ch : base)
    if (ch.unicode() < 32 || ch.unicode() == 127) ch = QLatin1Char('_');
  base = base.trimmed();
  if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String("..")) base = QStringLiteral("attachment");
  if (base.size() > 200) base = base.right(200);
  return base;
}

// Stores every attachment of the mail with the current record, each through a file of its
// own in the temporary folder under its own name (two attachments of one name never meet).
// True when all were stored.
bool StoreAttachments(const Item& mail) {
  Engine& e = Eng();
  static int serial = 0;
  bool all = true;
  for (int i = 1; i <= mail.AttachmentCount(); ++i) {
    const platform::mailstore::Attachment* a = mail.AttachmentItem(i);
    if (a == nullptr) {
      all = false;
      continue;
    }
    const QString dir = QDir(GetTempFolder()).filePath(QStringLiteral("mailatt%1").arg(++serial));
    const QString path = dir + QLatin1Char('/') + SafeFileName(a->FileName());
    QString why;
    if (!QDir().mkpath(dir) || !a->SaveAsFile(path, &why)) {
      LogMessage(QStringLiteral("The attachment \"%1\" of the mail \"%2\" could not be saved: %3")
                     .arg(a->FileName(), mail.Subject(), why),
                 QStringLiteral("Error"));
      all = false;
    } else if (!yqAddFileToRecord(e.RecordNow, path.toStdString())) {
      all = false;
    }
    QFile::remove(path);
    QDir().rmdir(dir);
  }
  if (SHosts().setRecord) SHosts().setRecord(e.RecordNow.id);
  return all;
}

// What the parser's actions asked of the mail just parsed; false after a box when the mail
// could not be changed.
bool HandleAttachments(Item& mail) {
  const MailImportSwitches& s = MailImportState();
  bool stored = false;
  if ((s.copyAttachments || s.moveAttachments) && Eng().RecordNow.id > 0 && mail.AttachmentCount() > 0)
    stored = StoreAttachments(mail);
  // Attachments leave the mail only when they were asked to and, for a move, when every one
  // of them was stored: a move that could not store one keeps them all in the mail.
  if (s.deleteAttachments || (s.moveAttachments && stored)) {
    while (mail.AttachmentCount() > 0) {
      QString why;
      if (!mail.RemoveAttachment(1, &why)) {
        ShowMessageBox(why, kMbInformation);
        return false;
      }
    }
  }
  return true;
}

bool SubjectMatches(const std::string& subject, const std::string& filter) {
  for (const std::string& pattern : SplitText(filter, '|'))
    if (MatchWildcard(subject, pattern)) return true;
  return false;
}

// The entry id in a folder text (its path, CR LF, its id); "" for a text without CR LF.
QString FolderId(const std::string& folderText) {
  const size_t br = folderText.find("\r\n");
  return br == std::string::npos ? QString() : platform::codepage::Current().ToQString(folderText.substr(br + 2));
}

bool Cancelled(const std::string& entryId) {
  return MailImportState().moveCancelIds.find("\r\n" + entryId + "\r\n") != std::string::npos;
}

}  // namespace mail_import_detail

std::string IncomingMailText(const platform::mailstore::Item& mail) {
  using namespace mail_import_detail;
  const std::string crlf = "\r\n";
  std::string t;
  t += "#SUBJECT#" + Text(mail.Subject()) + crlf;
  t += "#FROM_NAME#" + Text(mail.SenderName()) + crlf;
  t += "#TO#" + Text(mail.To()) + crlf;
  t += "#BCC#" + Text(mail.BCC()) + crlf;
  t += "#CC#" + Text(mail.CC()) + crlf;
  t += "#SIZE#" + std::to_string(mail.Size()) + crlf;
  t += "#CREATION_TIME#" + TimeText(mail.CreationTime()) + crlf;
  t += "#ENTRY_ID#" + Text(mail.EntryID()) + crlf;
  t += "#IMPORTANCE#" + std::to_string(mail.Importance()) + crlf;
  t += "#RECEIVED_TIME#" + TimeText(mail.ReceivedTime()) + crlf;
  t += "#RECIPIENTS#" + Text(mail.Recipients()) + crlf;
  t += "#REPLY_RECIPIENTS#" + Text(mail.ReplyRecipients()) + crlf;
  t += std::string("#UNREAD#") + (mail.UnRead() ? "True" : "False") + crlf;
  t += "#ATTACHMENTS#" + std::to_string(mail.AttachmentCount()) + crlf;
  // Bodies come with the line ends of their writer; the parsers' boundaries are CR LF.
  QString body = mail.Body();
  body.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  t += "#BODY#" + crlf + Text(body);
  return t;
}

int32_t OutlookGetIncomeMail(const std::string& sourceFolder, const std::string& targetFolder, const std::string& modeText,
                             const std::string& subjectFilter) {
  using namespace mail_import_detail;
  const std::string mode = modeText.empty() ? std::string("all") : modeText.substr(0, 3);
  if (!mail::mailConnectToOutlook()) return 0;
  const platform::mailstore::Session& session = *mail::MailStoreSession();
  const std::string filter = TrimBlanks(subjectFilter);
  MailImportState().moveCancelIds.clear();

  // The source: the inbox, or the folder named. A folder named but gone (deleted or renamed
  // since it was picked) ends the import: taking the inbox in its place would import, and
  // move, mails nobody chose.
  Folder source = session.GetDefaultFolder(platform::mailstore::kFolderInbox);
  if (sourceFolder.find("\r\n") != std::string::npos) {
    const std::unique_ptr<Folder> named =
        session.GetFolderFromID(FolderId(sourceFolder));
    if (named == nullptr) {
      ShowMessageBox("Source folder was not found", kMbInformation);
      return 0;
    }
    source = *named;
  }

  // The mails of the folder, by position from 1; one that cannot be read is named in the log
  // and left where it is.
  std::vector<Item> items = source.Items();
  PickList list;
  PickListResize(list, static_cast<int32_t>(items.size()), false);
  int32_t count = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    if (item.TypeName() != QLatin1String("MailItem")) continue;
    QString why;
    if (!item.Readable(&why)) {
      LogMessage(QStringLiteral("The mail %1 cannot be read: %2").arg(item.FilePath(), why), QStringLiteral("Error"));
      continue;
    }
    const std::string subject = Text(item.Subject());
    if (!filter.empty() && !SubjectMatches(subject, filter)) continue;
    const std::string position = std::to_string(i + 1);
    list.keys[static_cast<size_t>(count)] = "ffff" + position;
    list.texts[static_cast<size_t>(count)] = position + ": " + subject;
    list.icons[static_cast<size_t>(count)] = "dbnext";
    ++count;
  }

  std::vector<size_t> taken;  // positions from 0, in the order taken
  if (filter.empty()) {
    if (count == 0) {
      ShowMessageBox("No new mails in " + Text(source.FolderPath()) + ".", kMbWarning);
      return 0;
    }
    const std::string keys = RunPickList(list, count, true, "ffff0", "Select e-mails to import", std::string());
    if (ListPickerCancel() == "1") return 0;
    for (const std::string& key : SplitText(keys, "\r\n")) {
      const double n = key.size() > 4 ? ccTextToNumber(key.substr(4)) : 0;
      if (n >= 1 && n <= static_cast<double>(items.size())) taken.push_back(static_cast<size_t>(n) - 1);
    }
  } else {
    for (int32_t k = 0; k < count; ++k) taken.push_back(static_cast<size_t>(ccTextToNumber(list.keys[static_cast<size_t>(k)].substr(4))) - 1);
    if (taken.empty()) return 0;
  }

  std::unique_ptr<Folder> target;
  if (targetFolder.find("\r\n") != std::string::npos) {
    target = session.GetFolderFromID(FolderId(targetFolder));
    if (target != nullptr && target->EntryID() == source.EntryID()) target.reset();
  }

  Engine& e = Eng();
  std::string text;
  for (size_t position : taken) {
    Item& mail = items[position];
    if (mode == "all" && !text.empty()) text += kNewMessageSeparator;
    text += IncomingMailText(mail);
    MailImportSwitches& s = MailImportState();
    s.copyAttachments = s.moveAttachments = s.deleteAttachments = false;
    if (mode == "one") {
      DbRecord& record = e.RecordNow;
      if (ParseTextIntoRecord(text, record) && record.changed) e.neWriteChangedRecord(record);
      if (!HandleAttachments(mail)) return 0;
      text.clear();
    }
  }
  bool succeeded = mode == "one";
  if (mode == "all") {
    DbRecord& record = e.RecordNow;
    succeeded = ParseTextIntoRecord(text, record);
    if (succeeded && record.changed) e.neWriteChangedRecord(record);
  }
  // The parsers may have made records in the folder shown, or changed the record shown.
  if (mode == "all" || mode == "one") {
    if (SHosts().setRoot && e.RootNow.id > 0) SHosts().setRoot(e.RootNow.id, e.RecordNow.id, false);
  }
  if (!succeeded) return 0;

  if (target != nullptr) {
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
      Item& mail = items[*it];
      if (Cancelled(Text(mail.EntryID()))) continue;
      QString why;
      if (!mail.Move(*target, &why)) {
        ShowMessageBox(why, kMbInformation);
        return 0;
      }
    }
  }
  return static_cast<int32_t>(taken.size());
}

}  // namespace qen

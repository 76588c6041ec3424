// The user's mail store as Linux mail tools keep it, seen the way a mail client's automation
// shows its folders: a Maildir++ tree of mail (the inbox at its root, sub-folders as
// ".Parent.Child", as Dovecot, mutt and mbsync write it; by default ~/Maildir) and a folder
// of vCard files as address book (as vdirsyncer and khard keep it; by default ~/.contacts,
// each sub-folder an address book). A contact is a card with FN and EMAIL; a distribution
// list is a card of KIND:group whose MEMBERs are "mailto:" addresses or "urn:uuid:" ids of
// other cards (which may be lists themselves).
//
// What it keeps true:
// - a change never loses a mail: a move is a rename of the file into the target's cur/ under
//   the same unique name; an attachment is removed by writing the new message into tmp/,
//   syncing it, and renaming it over the old file;
// - an item's EntryID is the same in every run: a mail's is its Maildir unique name (the file
//   name without its flags), a folder's its name in the tree, a card's its file and UID;
// - texts are UTF-8 (QString); the caller converts them into the database's code page.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::mailstore {

// The two folders; an empty path means the default under the user's home folder.
struct StoreLocation {
  QString maildir;
  QString contacts;
};
QString DefaultMaildir();
QString DefaultContacts();

// The standard folders asked for by number.
inline constexpr int kFolderInbox = 6;
inline constexpr int kFolderContacts = 10;

class Folder;
class Item;
struct StoreData;

// A distribution list's member: an address, or (Address without "@") a list named Name.
struct Recipient {
  QString Address;
  QString Name;
};

class Attachment {
 public:
  QString FileName() const { return fileName_; }
  // Writes the attachment's bytes to `path`; false with the reason in *why.
  bool SaveAsFile(const QString& path, QString* why) const;

 private:
  friend class Item;
  QString fileName_;
  std::string bytes_;
};

class Item {
 public:
  // "MailItem", "ContactItem" or "DistListItem".
  QString TypeName() const;

  // Mail.
  QString Subject() const;
  QString SenderName() const;
  QString To() const;
  QString CC() const;
  QString BCC() const;
  int64_t Size() const;
  QDateTime CreationTime() const;
  QDateTime ReceivedTime() const;
  QString EntryID() const;
  int Importance() const;  // 0 low, 1 normal, 2 high
  QString Recipients() const;       // To, CC and BCC, joined by "; "
  QString ReplyRecipients() const;  // Reply-To
  bool UnRead() const;              // no "S" flag
  QString Body() const;
  // The attachments as read (Count(), and Item(i) for i from 1).
  int AttachmentCount() const;
  const Attachment* AttachmentItem(int index) const;
  // Removes attachment `index` (from 1) from the message file. False with the reason.
  bool RemoveAttachment(int index, QString* why);
  // Moves the mail into `target`'s cur/ under the same unique name. False with the reason;
  // the mail then stays where it was.
  bool Move(const Folder& target, QString* why);
  // The mail's file, its current path (it changes with a move or a flag change elsewhere).
  QString FilePath() const;
  // Whether the message could be read; the reason when not.
  bool Readable(QString* why = nullptr) const;

  // Contacts and lists.
  QString FileAs() const;
  QString Email1Address() const;
  QString DLName() const { return FileAs(); }
  int MemberCount() const;
  Recipient GetMember(int index) const;  // from 1

  struct Data;
  explicit Item(std::shared_ptr<Data> data) : d_(std::move(data)) {}

 private:
  void Load() const;
  std::shared_ptr<Data> d_;
};

class Folder {
 public:
  QString Name() const;
  QString FolderPath() const;  // "\\Mail\\Inbox\\Orders"
  QString EntryID() const;     // "mail:INBOX", "mail:.Orders.2026", "contacts:work", ...
  std::vector<Folder> Folders() const;
  // The folder's items, read now, in a fixed order (mail by delivery time, cards by file).
  // Positions stay valid while the list lives, whatever happens to the files.
  std::vector<Item> Items() const;
  // The first item whose subject (a card's name) equals the one in the filter
  // `[Subject] = "text"`; nullptr when none.
  std::unique_ptr<Item> Find(const QString& filter) const;
  bool IsMailFolder() const;
  // The folder's directory.
  QString Path() const;
  // Stores a whole message as a new mail in this folder (Maildir delivery: tmp/, synced,
  // then into cur/ with the flags given, e.g. "S" for seen). False with the reason.
  bool AddMessage(const std::string& bytes, const QString& flags, QString* why) const;

  struct Data;
  explicit Folder(std::shared_ptr<Data> data) : d_(std::move(data)) {}

 private:
  std::shared_ptr<Data> d_;
};

// A connection to the store: both folders must exist.
class Session {
 public:
  // False with a message naming the folder that is missing.
  bool Logon(const StoreLocation& where, QString* why);
  bool LoggedOn() const { return data_ != nullptr; }
  // The stores: the mail tree and the address book.
  std::vector<Folder> Folders() const;
  // kFolderInbox or kFolderContacts; the inbox also for any other number.
  Folder GetDefaultFolder(int which) const;
  // nullptr when no folder has that id.
  std::unique_ptr<Folder> GetFolderFromID(const QString& entryId) const;
  // The mail folder of that name (e.g. "Sent"), made when `create` is set and it is missing.
  std::unique_ptr<Folder> MailFolder(const QString& name, bool create, QString* why) const;

 private:
  std::shared_ptr<StoreData> data_;
};

}  // namespace platform::mailstore

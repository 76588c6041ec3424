// The mail store's folders and items over a Maildir++ tree and a folder of vCards. What it
// keeps true is said in mail_store.h; the file changes themselves are in maildir_files.cpp.
#include "platform/mailstore/mail_store.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <set>

#include "platform/mailstore/maildir_files.h"
#include "platform/mailstore/vcard.h"

namespace platform::mailstore {

// The two root folders of one logon. Every folder made by MakeFolder holds this by shared pointer,
// so a folder already handed out keeps its roots when its Session ends or logs on elsewhere.
struct StoreData {
  QString maildir;
  QString contacts;
};

// What a folder is depends on `kind`, not on `dir`: the mail store and its inbox share the Maildir
// root as directory, yet only the inbox has items and accepts messages. `entryId` is also input,
// since Folders() cuts the Maildir++ name back out of it.
struct Folder::Data {
  std::shared_ptr<StoreData> store;
  enum Kind { kMailStore, kMail, kContactsStore, kContacts } kind = kMail;
  QString name;
  QString dir;
  QString folderPath;
  QString entryId;
};

// Mail items start with only `entry` filled and read the rest on the first Load(); cards come
// complete from Folder::Items() and never load. The fields of the other sort stay at their
// defaults.
struct Item::Data {
  enum Type { kMail, kContact, kList } type = kMail;
  // Mail.
  MaildirEntry entry;
  // Means that reading was tried, not that it worked; `readable` tells the outcome.
  bool loaded = false;
  bool readable = false;
  QString problem;
  MimeContent content;
  std::vector<Attachment> attachments;
  // Cards: the card, and every card of the address book (for the members' ids).
  VCard card;
  // One list shared by all cards of the same Items() call, so it shows the address book as it was
  // then.
  std::shared_ptr<const std::vector<VCard>> book;
};

namespace mail_store_detail {

QString U(const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

// Maildir++ folder names are written in IMAP's modified UTF-7 ("Entw&APw-rfe").
QString DecodeFolderName(const QString& name) {
  QString out;
  for (qsizetype i = 0; i < name.size(); ++i) {
    if (name[i] != '&') {
      out += name[i];
      continue;
    }
    const qsizetype end = name.indexOf('-', i + 1);
    // An '&' without a closing '-' is no encoded run: the rest of the name is kept as written.
    if (end < 0) {
      out += name.mid(i);
      break;
    }
    // "&-" is how the encoding writes a plain ampersand.
    if (end == i + 1) {
      out += '&';
    } else {
      // This base64 variant has ',' in place of '/', because '/' separates mailbox levels in IMAP.
      // "APw" decodes to the bytes 00 FC, which the loop below joins high byte first into U+00FC,
      // "ü".
      QByteArray b64 = name.mid(i + 1, end - i - 1).toLatin1().replace(',', '/');
      const QByteArray utf16 = QByteArray::fromBase64(b64);
      // Characters beyond 16 bits come as two units and are appended one after the other, which is
      // how QString holds them. An odd last byte is dropped.
      for (qsizetype k = 0; k + 1 < utf16.size(); k += 2)
        out += QChar(static_cast<char16_t>((static_cast<unsigned char>(utf16[k]) << 8) | static_cast<unsigned char>(utf16[k + 1])));
    }
    // Lands on the closing '-', which the loop's own step then passes.
    i = end;
  }
  return out;
}

std::shared_ptr<Folder::Data> MakeFolder(const std::shared_ptr<StoreData>& store, Folder::Data::Kind kind, QString name,
                                          QString dir, QString folderPath, QString entryId) {
  auto d = std::make_shared<Folder::Data>();
  d->store = store;
  d->kind = kind;
  d->name = std::move(name);
  d->dir = std::move(dir);
  d->folderPath = std::move(folderPath);
  d->entryId = std::move(entryId);
  return d;
}

// The Maildir++ folder names (".A", ".A.B", ...) found at the root, sorted.
QStringList MaildirFolderNames(const QString& root) {
  QStringList names;
  // The names start with a dot, so without QDir::Hidden none would be found on Unix. Requiring a
  // cur folder leaves out other dot directories.
  for (const QString& n : QDir(root).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
    if (n.startsWith('.') && n.size() > 1 && QFileInfo(root + "/" + n + "/cur").isDir()) names << n;
  return names;
}

// Section 0 is the empty text before the leading dot, so ".INBOX.A" gives "INBOX" as section 1. A
// bare ".INBOX" matches too, which is why the callers also look at the number of parts.
bool IsInboxChild(const QString& name) { return name.section('.', 1, 1).compare(QStringLiteral("INBOX"), Qt::CaseInsensitive) == 0; }

// The folders directly below the mail folder named `parent` (".A" or "" for the top level;
// "INBOX" for the inbox).
std::vector<Folder> MailChildren(const std::shared_ptr<StoreData>& store, const QString& parent, const QString& parentPath) {
  std::vector<Folder> out;
  const QStringList all = MaildirFolderNames(store->maildir);
  const QSet<QString> present(all.begin(), all.end());
  for (const QString& n : all) {
    const QStringList parts = n.mid(1).split('.');
    QString expected;
    if (parent == "INBOX") {
      // A directory named just ".INBOX" is not a child of the inbox; it is listed at the top level
      // like any other one-part name.
      if (!IsInboxChild(n) || parts.size() < 2) continue;
      // ".INBOX.A" is a child of the inbox; ".INBOX.A.B" of ".INBOX.A" when that exists.
      const QString up = "." + parts.mid(0, parts.size() - 1).join('.');
      if (parts.size() > 2 && present.contains(up)) continue;
    } else {
      if (IsInboxChild(n) && parts.size() >= 2) continue;
      if (parts.size() == 1) {
        if (!parent.isEmpty()) continue;
      } else {
        // The nearest folder above that exists is the parent; with none, the top level.
        QString up;
        // Looks from the longest prefix to the shortest. For ".A.B.C" with ".A" present but not
        // ".A.B", k = 2 finds nothing and k = 1 gives ".A".
        for (qsizetype k = parts.size() - 1; k >= 1; --k) {
          const QString cand = "." + parts.mid(0, k).join('.');
          if (present.contains(cand)) {
            up = cand;
            break;
          }
        }
        // With no folder above it, `up` is still empty and equals the empty `parent` of the top
        // level, so an orphan such as ".X.Y" shows there instead of vanishing.
        if (up != parent) continue;
      }
    }
    // Only the last part is decoded and shown; levels that don't exist on disk leave no trace in
    // the name or folder path. The id keeps the raw directory name, which lookups compare.
    const QString name = DecodeFolderName(parts.last());
    out.emplace_back(MakeFolder(store, Folder::Data::kMail, name, store->maildir + "/" + n, parentPath + "\\" + name,
                                "mail:" + n));
  }
  return out;
}

std::vector<Folder> ContactChildren(const std::shared_ptr<StoreData>& store, const QString& dir, const QString& path) {
  std::vector<Folder> out;
  for (const QString& n : QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
    const QString sub = dir + "/" + n;
    // The id holds the path from the address book's root, so equal names at different levels stay
    // apart: "contacts:a/team" and "contacts:b/team".
    const QString rel = QDir(store->contacts).relativeFilePath(sub);
    out.emplace_back(MakeFolder(store, Folder::Data::kContacts, n, sub, path + "\\" + n, "contacts:" + rel));
  }
  return out;
}

// Every card file under `dir`, by path.
QStringList CardFiles(const QString& dir) {
  QStringList files;
  QDirIterator it(dir, {QStringLiteral("*.vcf"), QStringLiteral("*.VCF")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) files << it.next();
  // The iterator promises no order. Sorting keeps the items in a steady order and settles which
  // card GetMember() finds first when two have the same id.
  files.sort();
  return files;
}

// One file may hold several cards. A file that can't be opened or is over the size limit yields
// none, and the caller goes on with the next; the size is checked before any of it is read into
// memory.
std::vector<VCard> ReadCardFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly) || f.size() > static_cast<qint64>(kMaxVCardFileSize)) return {};
  const QByteArray bytes = f.readAll();
  return ReadVCards(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

QString ImportanceText(const std::string& header) { return U(header).trimmed().toLower(); }

}  // namespace mail_store_detail

using namespace mail_store_detail;

// Session::Logon falls back on these two for whichever location is left empty.
QString DefaultMaildir() { return QDir::homePath() + "/Maildir"; }
QString DefaultContacts() { return QDir::homePath() + "/.contacts"; }

// ---- Attachment

bool Attachment::SaveAsFile(const QString& path, QString* why) const {
  // Writes the bytes that Load() kept in memory, so the message file isn't read again.
  return WriteWholeFile(path, bytes_, false, why);
}

// ---- Item

void Item::Load() const {
  // Every accessor that needs the message's content calls this first; repeated calls cost nothing.
  // For a card it does nothing.
  if (d_->type != Data::kMail || d_->loaded) return;
  // Set before reading, so a message that failed is not tried again by each accessor; the first
  // problem stays the one reported.
  d_->loaded = true;
  std::string bytes;
  QString problem;
  // Parsing is tried only when the file could be read, so `problem` comes from the step that
  // failed.
  if (!ReadMessageFile(d_->entry, bytes, &problem) || !ReadMessage(bytes, d_->content, &problem)) {
    d_->readable = false;
    d_->problem = problem;
    return;
  }
  d_->readable = true;
  d_->attachments.clear();
  for (MimeAttachment& a : d_->content.attachments) {
    Attachment at;
    at.fileName_ = U(a.fileName);
    at.bytes_ = std::move(a.bytes);
    d_->attachments.push_back(std::move(at));
  }
  // The bytes were moved out above, so what is left here is hollow; from now on d_->attachments is
  // the only list.
  d_->content.attachments.clear();
}

QString Item::TypeName() const {
  switch (d_->type) {
    case Data::kMail: return QStringLiteral("MailItem");
    case Data::kContact: return QStringLiteral("ContactItem");
    case Data::kList: return QStringLiteral("DistListItem");
  }
  return {};
}

// A card answers with its name, which lets Folder::Find look up contacts by the same filter as
// mail.
QString Item::Subject() const {
  if (d_->type != Data::kMail) return FileAs();
  Load();
  return U(d_->content.subject);
}
QString Item::SenderName() const { Load(); return U(d_->content.fromName); }
QString Item::To() const { Load(); return U(d_->content.to); }
QString Item::CC() const { Load(); return U(d_->content.cc); }
QString Item::BCC() const { Load(); return U(d_->content.bcc); }
// The size of the whole file on disk, headers and encoded attachments included, got without
// loading the message; 0 when the file is gone.
int64_t Item::Size() const { return QFileInfo(FilePath()).size(); }
QDateTime Item::ReceivedTime() const { return QDateTime::fromSecsSinceEpoch(DeliveryTime(d_->entry)); }
QDateTime Item::CreationTime() const {
  Load();
  // A date of 0 counts as none, and the delivery time stands in.
  return d_->content.date != 0 ? QDateTime::fromSecsSinceEpoch(d_->content.date) : ReceivedTime();
}
QString Item::EntryID() const {
  if (d_->type == Data::kMail) return d_->entry.unique;
  // A card without an id is known by its name, so this value is only as distinct as the name.
  return d_->card.uid.empty() ? FileAs() : U(d_->card.uid);
}
// 2 is high, 1 normal, 0 low. The value may be a word or begin with a digit: "1 (Highest)" gives
// 2, "5" gives 0, and "3", an empty or an unknown value gives 1.
int Item::Importance() const {
  Load();
  const QString v = ImportanceText(d_->content.importance);
  if (v == "high" || v.startsWith('1') || v.startsWith('2')) return 2;
  if (v == "low" || v.startsWith('4') || v.startsWith('5')) return 0;
  return 1;
}
QString Item::Recipients() const {
  QStringList parts;
  // Empty fields are left out so that no stray separator appears: To "a", no CC and BCC "b" give
  // "a; b".
  for (const QString& s : {To(), CC(), BCC()})
    if (!s.isEmpty()) parts << s;
  return parts.join(QStringLiteral("; "));
}
QString Item::ReplyRecipients() const { Load(); return U(d_->content.replyTo); }
// 'S' is Maildir's "seen" flag. It comes with the directory entry, so asking doesn't load the
// message.
bool Item::UnRead() const { return !d_->entry.flags.contains('S'); }
QString Item::Body() const { Load(); return U(d_->content.body); }
int Item::AttachmentCount() const { Load(); return static_cast<int>(d_->attachments.size()); }
// Counts from 1; outside the range the result is null. The pointer leads into the item's own list,
// so don't keep it across RemoveAttachment(), which shifts that list.
const Attachment* Item::AttachmentItem(int index) const {
  Load();
  if (index < 1 || index > static_cast<int>(d_->attachments.size())) return nullptr;
  return &d_->attachments[static_cast<size_t>(index) - 1];
}
QString Item::FilePath() const { return d_->entry.path; }
// `why` is written only on failure. A card is never loaded and so gives false with an empty
// reason.
bool Item::Readable(QString* why) const {
  Load();
  if (!d_->readable && why != nullptr) *why = d_->problem;
  return d_->readable;
}

bool Item::RemoveAttachment(int index, QString* why) {
  Load();
  if (!d_->readable) {
    if (why != nullptr) *why = d_->problem;
    return false;
  }
  if (index < 1 || index > static_cast<int>(d_->attachments.size())) {
    if (why != nullptr) *why = QStringLiteral("The mail has no attachment %1").arg(index);
    return false;
  }
  // The file is changed first, and the list only once that worked, so positions in both keep
  // matching. DropAttachment counts from 0, hence the - 1. Later attachments move down by one: to
  // remove several, start with the highest index.
  if (!DropAttachment(d_->entry, index - 1, why)) return false;
  d_->attachments.erase(d_->attachments.begin() + (index - 1));
  return true;
}

bool Item::Move(const Folder& target, QString* why) {
  // The mail store folder is refused as a target although its path equals the inbox's, because the
  // check goes by kind.
  if (d_->type != Data::kMail || !target.IsMailFolder()) {
    if (why != nullptr) *why = QStringLiteral("Only mail can be moved, and only into a mail folder");
    return false;
  }
  return MoveMessage(d_->entry, target.Path(), why);
}

QString Item::FileAs() const { return U(d_->card.fn); }
QString Item::Email1Address() const { return d_->card.emails.empty() ? QString() : U(d_->card.emails.front()); }
int Item::MemberCount() const { return d_->type == Data::kList ? static_cast<int>(d_->card.members.size()) : 0; }

Recipient Item::GetMember(int index) const {
  Recipient r;
  // Counts from 1. A wrong index, or an item that isn't a list, gives an empty Recipient instead
  // of an error.
  if (d_->type != Data::kList || index < 1 || index > MemberCount()) return r;
  const QString member = U(d_->card.members[static_cast<size_t>(index) - 1]).trimmed();
  if (member.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive)) {
    // Skips the 7 characters of "mailto:" and drops what follows a '?': "mailto:ann?subject=Hi"
    // gives "ann".
    r.Address = member.mid(7).section('?', 0, 0);
    r.Name = r.Address;
    return r;
  }
  // Another card, by its id: a contact gives its address, a list its name.
  QString uid = member;
  // Ids may be written with or without a prefix, so it is taken off here and "urn:uuid:" off the
  // card's id below before they are compared.
  for (const QString& prefix : {QStringLiteral("urn:uuid:"), QStringLiteral("uid:")})
    if (uid.startsWith(prefix, Qt::CaseInsensitive)) uid = uid.mid(prefix.size());
  if (d_->book == nullptr) return r;
  for (const VCard& c : *d_->book) {
    QString cuid = U(c.uid);
    if (cuid.startsWith(QStringLiteral("urn:uuid:"), Qt::CaseInsensitive)) cuid = cuid.mid(9);
    // Cards without an id must be passed over: a member that is a bare prefix leaves an empty
    // `uid`, which would otherwise match the first of them.
    if (cuid.isEmpty() || cuid.compare(uid, Qt::CaseInsensitive) != 0) continue;
    r.Name = U(c.fn);
    // A list within a list is not expanded; it comes back with a name and an empty address.
    if (c.kind != "group" && !c.emails.empty()) r.Address = U(c.emails.front());
    return r;
  }
  // No card has this id, so name and address are both empty.
  return r;
}

// ---- Folder

QString Folder::Name() const { return d_->name; }
QString Folder::FolderPath() const { return d_->folderPath; }
QString Folder::EntryID() const { return d_->entryId; }
QString Folder::Path() const { return d_->dir; }
bool Folder::IsMailFolder() const { return d_->kind == Data::kMail; }

std::vector<Folder> Folder::Folders() const {
  switch (d_->kind) {
    case Data::kMailStore: {
      std::vector<Folder> out;
      // The inbox has no directory of its own in Maildir++: it is the root itself, so it is added
      // by hand, ahead of the folders found on disk.
      out.emplace_back(MakeFolder(d_->store, Data::kMail, QStringLiteral("Inbox"), d_->store->maildir,
                                  d_->folderPath + "\\Inbox", QStringLiteral("mail:INBOX")));
      for (Folder& f : MailChildren(d_->store, QString(), d_->folderPath)) out.push_back(std::move(f));
      return out;
    }
    case Data::kMail: {
      // Cuts off "mail:" and leaves the form MailChildren expects: "mail:INBOX" gives "INBOX",
      // "mail:.A" gives ".A".
      const QString name = d_->entryId.mid(5);
      return MailChildren(d_->store, name, d_->folderPath);
    }
    case Data::kContactsStore:
    case Data::kContacts: return ContactChildren(d_->store, d_->dir, d_->folderPath);
  }
  return {};
}

std::vector<Item> Folder::Items() const {
  std::vector<Item> out;
  if (d_->kind == Data::kMail) {
    // Lists the entries only; each message is read when an accessor first needs its content.
    for (MaildirEntry& e : ListMaildir(d_->dir)) {
      auto data = std::make_shared<Item::Data>();
      data->type = Item::Data::kMail;
      data->entry = std::move(e);
      out.emplace_back(std::move(data));
    }
    return out;
  }
  if (d_->kind == Data::kMailStore) return out;
  // Members name other cards of the whole address book, wherever they are kept.
  auto book = std::make_shared<std::vector<VCard>>();
  std::vector<std::pair<QString, VCard>> mine;
  for (const QString& file : CardFiles(d_->store->contacts)) {
    // The added "/" keeps a folder "work" from claiming the files of "work2". Cards in subfolders
    // do count, so the top contacts folder lists the whole address book.
    const bool inHere = file.startsWith(d_->dir + "/");
    for (VCard& c : ReadCardFile(file)) {
      // This copy has to come before the move into `book` on the next line, which empties `c`.
      if (inHere) mine.emplace_back(file, c);
      book->push_back(std::move(c));
    }
  }
  for (auto& [file, card] : mine) {
    auto data = std::make_shared<Item::Data>();
    data->type = card.kind == "group" ? Item::Data::kList : Item::Data::kContact;
    data->card = std::move(card);
    data->book = book;
    out.emplace_back(std::move(data));
  }
  return out;
}

// Understands one form of filter, [Subject] = "text", and gives null for anything else. In a mail
// folder each Subject() loads its message, so a search without a match reads the whole folder.
std::unique_ptr<Item> Folder::Find(const QString& filter) const {
  static const QRegularExpression kSubject(QStringLiteral(R"re(^\s*\[Subject\]\s*=\s*"(.*)"\s*$)re"),
                                           QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = kSubject.match(filter);
  if (!m.hasMatch()) return nullptr;
  // The pattern runs to the last quote, so quotes inside the text need no escaping.
  const QString wanted = m.captured(1);
  // The first match wins. It is copied because the list from Items() lives only as long as the
  // loop.
  for (Item& item : Items())
    if (item.Subject().compare(wanted, Qt::CaseInsensitive) == 0) return std::make_unique<Item>(item);
  return nullptr;
}

bool Folder::AddMessage(const std::string& bytes, const QString& flags, QString* why) const {
  if (d_->kind != Data::kMail) {
    if (why != nullptr) *why = QStringLiteral("%1 is not a mail folder").arg(d_->folderPath);
    return false;
  }
  return DeliverMessage(d_->dir, bytes, flags, why);
}

// ---- Session

bool Session::Logon(const StoreLocation& where, QString* why) {
  auto store = std::make_shared<StoreData>();
  store->maildir = QDir::cleanPath(where.maildir.isEmpty() ? DefaultMaildir() : where.maildir);
  store->contacts = QDir::cleanPath(where.contacts.isEmpty() ? DefaultContacts() : where.contacts);
  // Either of the two folders is enough to accept the root as a Maildir.
  if (!QFileInfo(store->maildir + "/cur").isDir() && !QFileInfo(store->maildir + "/new").isDir()) {
    if (why != nullptr)
      *why = QFileInfo(store->maildir).isDir()
                 ? QStringLiteral("The mail folder %1 is not a Maildir (it has no cur and new folders)").arg(store->maildir)
                 : QStringLiteral("The mail folder %1 does not exist").arg(store->maildir);
    return false;
  }
  if (!QFileInfo(store->contacts).isDir()) {
    if (why != nullptr) *why = QStringLiteral("The address book folder %1 does not exist").arg(store->contacts);
    return false;
  }
  // Assigned only after both places passed their checks, so a failed logon leaves an earlier one
  // in force.
  data_ = store;
  return true;
}

std::vector<Folder> Session::Folders() const {
  std::vector<Folder> out;
  if (data_ == nullptr) return out;
  out.emplace_back(MakeFolder(data_, Folder::Data::kMailStore, QStringLiteral("Mail"), data_->maildir,
                              QStringLiteral("\\\\Mail"), QStringLiteral("mail:")));
  out.emplace_back(MakeFolder(data_, Folder::Data::kContactsStore, QStringLiteral("Contacts"), data_->contacts,
                              QStringLiteral("\\\\Contacts"), QStringLiteral("contacts:")));
  return out;
}

// Call only after a successful Logon, as `data_` is used unchecked. Any number other than
// kFolderContacts gives the inbox. The ids are the same as in the tree, so GetFolderFromID finds
// these folders again.
Folder Session::GetDefaultFolder(int which) const {
  if (which == kFolderContacts)
    return Folder(MakeFolder(data_, Folder::Data::kContactsStore, QStringLiteral("Contacts"), data_->contacts,
                             QStringLiteral("\\\\Contacts"), QStringLiteral("contacts:")));
  return Folder(MakeFolder(data_, Folder::Data::kMail, QStringLiteral("Inbox"), data_->maildir,
                           QStringLiteral("\\\\Mail\\Inbox"), QStringLiteral("mail:INBOX")));
}

std::unique_ptr<Folder> Session::GetFolderFromID(const QString& entryId) const {
  if (data_ == nullptr) return nullptr;
  // Depth-first through both stores: ids are compared as written.
  std::vector<Folder> todo = Folders();
  std::reverse(todo.begin(), todo.end());
  int guard = 0;
  // Stops after 99,999 folders, so directory links that lead back up cannot keep the search going
  // for ever.
  while (!todo.empty() && ++guard < 100000) {
    Folder f = todo.back();
    todo.pop_back();
    if (f.EntryID() == entryId) return std::make_unique<Folder>(f);
    std::vector<Folder> kids = f.Folders();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) todo.push_back(*it);
  }
  return nullptr;
}

std::unique_ptr<Folder> Session::MailFolder(const QString& name, bool create, QString* why) const {
  if (data_ == nullptr) return nullptr;
  // `name` is the raw Maildir++ name without its first dot: "A.B" means the directory ".A.B".
  // Nothing is encoded here, so special characters must come already in modified UTF-7.
  const QString dirName = "." + name;
  if (auto f = GetFolderFromID("mail:" + dirName)) return f;
  // Null without a reason in `why`: not finding the folder is no error when creating it wasn't
  // asked for.
  if (!create) return nullptr;
  if (!MakeMaildirFolder(data_->maildir + "/" + dirName, why)) return nullptr;
  // Searched again rather than built here, so the new folder gets its display name and path from
  // its place in the tree.
  return GetFolderFromID("mail:" + dirName);
}

}  // namespace platform::mailstore

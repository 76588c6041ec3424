/*
 * Connects to the user's mail store and lets a folder in it be picked. The store's place comes
 * from an ini file, with defaults for empty entries; mailConnectToOutlook logs on there and keeps
 * the session in g_session, which later calls share until MailStoreRelease drops it. A picked
 * folder travels as one string, its path, CR LF and its entry ID: OutlookInputFolder makes it and
 * MailStoreFolderOfChoice turns it back into a folder. Picking needs a picker set beforehand with
 * SetMailStorePicker.
 */
#include "network/mail_store_connect.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

#include <cstdio>
#include <memory>

#include "core/messages.h"
#include "core/settings.h"
#include "platform/codepage/codepage.h"
#include "platform/mailstore/mail_store.h"

namespace qen::mail {

namespace mail_store_connect_detail {

std::unique_ptr<platform::mailstore::Session> g_session;
MailStorePicker g_picker;

QString SettingPath() { return GetUserDataFolder() + QStringLiteral("mailstore.ini"); }

// Letters the database's code page lacks are told, as anywhere text comes in.
std::string StoreBytes(const QString& text) { return platform::codepage::FromTyped(platform::codepage::Current(), text); }
QString StoreText(const std::string& bytes) { return platform::codepage::Current().ToQString(bytes); }

}  // namespace mail_store_connect_detail

using namespace mail_store_connect_detail;
namespace ms = platform::mailstore;

MailStoreFolders MailStoreSetting() {
  MailStoreFolders f;
  if (!QFile::exists(SettingPath())) return f;
  QSettings s(SettingPath(), QSettings::IniFormat);
  f.maildir = s.value(QStringLiteral("store/maildir")).toString();
  f.contacts = s.value(QStringLiteral("store/contacts")).toString();
  return f;
}

bool SetMailStoreSetting(const MailStoreFolders& folders, QString* why) {
  {
    QSettings s(SettingPath(), QSettings::IniFormat);
    s.setValue(QStringLiteral("store/maildir"), folders.maildir.trimmed());
    s.setValue(QStringLiteral("store/contacts"), folders.contacts.trimmed());
    // Written out at once, so that status() can tell of a failed write; after a failure the open
    // session stays as it was.
    s.sync();
    if (s.status() != QSettings::NoError) {
      if (why != nullptr) *why = QStringLiteral("The mail settings could not be written to %1").arg(SettingPath());
      return false;
    }
  }
  // The next use connects to the folders now set.
  MailStoreRelease();
  return true;
}

ms::StoreLocation MailStoreLocation() {
  const MailStoreFolders f = MailStoreSetting();
  ms::StoreLocation where;
  where.maildir = f.maildir.isEmpty() ? ms::DefaultMaildir() : f.maildir;
  where.contacts = f.contacts.isEmpty() ? ms::DefaultContacts() : f.contacts;
  return where;
}

// Tries the folders with a session of its own that ends on return, so g_session is untouched and
// folders can be tested before they are saved.
bool MailStoreReadyAt(const MailStoreFolders& folders, QString* why) {
  ms::StoreLocation where;
  where.maildir = folders.maildir.trimmed().isEmpty() ? ms::DefaultMaildir() : folders.maildir.trimmed();
  where.contacts = folders.contacts.trimmed().isEmpty() ? ms::DefaultContacts() : folders.contacts.trimmed();
  ms::Session probe;
  return probe.Logon(where, why);
}

// An open session answers without a new logon, and *why is then left alone.
bool MailStoreReady(QString* why) {
  if (g_session != nullptr) return true;
  return MailStoreReadyAt(MailStoreSetting(), why);
}

// Shares the open session when there is one, so a changed location counts only after
// MailStoreRelease. g_session is set only after a successful logon; a failure leaves it null and
// the next call tries again.
bool mailConnectToOutlook() {
  if (g_session != nullptr) return true;
  auto session = std::make_unique<ms::Session>();
  QString why;
  if (!session->Logon(MailStoreLocation(), &why)) {
    ShowMessageBox(QStringLiteral("Could not connect to Outlook:\r\n\r\n") + why, kMbOk);
    return false;
  }
  g_session = std::move(session);
  return true;
}

// Borrowed: null while not connected, and dead after MailStoreRelease.
ms::Session* MailStoreSession() { return g_session.get(); }

void MailStoreRelease() { g_session.reset(); }

void SetMailStorePicker(MailStorePicker picker) { g_picker = std::move(picker); }

std::string RunMailStorePicker(const MailPickList& list, bool several, const std::string& currentKey,
                               const std::string& caption, bool* cancelled) {
  // With no picker set the choice counts as cancelled and the current key comes back; cancelled
  // must not be null.
  if (!g_picker) {
    std::fputs("The list picker is not available in this program\n", stderr);
    *cancelled = true;
    return currentKey;
  }
  return g_picker(list, several, currentKey, caption, cancelled);
}

namespace mail_store_connect_detail {

// `above` holds the real directories of the folders on the way down: a folder linked back
// to one of them (a symbolic link in the address book) is listed once, not without end.
void AddFolderTree(MailPickList& list, int16_t& count, const ms::Folder& folder, QStringList& above) {
  // The count is an int16_t, so the list stops at 32767 entries instead of overflowing.
  if (count == INT16_MAX) return;
  const size_t at = static_cast<size_t>(count < 0 ? 0 : count);
  // The three lists grow together and ahead of need: count 0 gives six slots, count 1 seven.
  // OutlookInputFolder cuts off the spare ones.
  for (auto* v : {&list.texts, &list.keys, &list.icons})
    if (v->size() < at + 6) v->resize(at + 6);
  list.keys[at] = "ffff" + StoreBytes(folder.EntryID());
  list.texts[at] = StoreBytes(folder.FolderPath());
  list.icons[at] = "folder";
  ++count;
  // Mail folders come from the names in one directory and end by themselves.
  const bool linkable = !folder.IsMailFolder();
  const QString real = linkable ? QFileInfo(folder.Path()).canonicalFilePath() : QString();
  // The folder is already in the list here, so a link back shows up but is not walked into.
  if (linkable && above.contains(real)) return;
  if (linkable) above.push_back(real);
  for (const ms::Folder& sub : folder.Folders()) AddFolderTree(list, count, sub, above);
  // Only the folders on the way down stay in the list; one reached through two separate branches
  // is walked in both.
  if (linkable) above.pop_back();
}

}  // namespace mail_store_connect_detail

void OutlookAddFolder(MailPickList& list, int16_t& count, const ms::Folder& folder) {
  QStringList above;
  AddFolderTree(list, count, folder, above);
}

std::string OutlookInputFolder(const std::string& current) {
  // In "Inbox\r\nX7" the break is at 5 and the ID "X7" starts at 7. Text without a break has no
  // ID, and the picker then gets a bare "ffff" as the current key.
  const size_t crlf = current.find("\r\n");
  const std::string currentId = crlf == std::string::npos ? std::string() : current.substr(crlf + 2);
  if (!mailConnectToOutlook()) return std::string();
  const std::vector<ms::Folder> stores = g_session->Folders();
  MailPickList list;
  int16_t count = 0;
  for (const ms::Folder& store : stores) OutlookAddFolder(list, count, store);
  if (count == 0) {
    ShowMessageBox(QStringLiteral("No folders found"), kMbWarning);
    return std::string();
  }
  for (auto* v : {&list.texts, &list.keys, &list.icons}) v->resize(static_cast<size_t>(count));
  bool cancelled = false;
  const std::string key = RunMailStorePicker(list, false, "ffff" + currentId, "Select Folder", &cancelled);
  // Each key is "ffff" and the entry ID; one shorter than that prefix names no folder and leaves
  // the current choice standing.
  if (cancelled || key.size() < 4) return current;
  const std::string entryId = key.substr(4);
  const std::unique_ptr<ms::Folder> folder = g_session->GetFolderFromID(StoreText(entryId));
  // The list came from the store a moment ago; a folder removed since is no choice.
  if (folder == nullptr) return current;
  return StoreBytes(folder->FolderPath()) + "\r\n" + entryId;
}

std::unique_ptr<ms::Folder> MailStoreFolderOfChoice(const std::string& choice) {
  const size_t crlf = choice.find("\r\n");
  // Checked before connecting, so a choice without an ID causes no logon and no message box.
  if (crlf == std::string::npos) return nullptr;
  if (!mailConnectToOutlook()) return nullptr;
  return g_session->GetFolderFromID(StoreText(choice.substr(crlf + 2)));
}

}  // namespace qen::mail

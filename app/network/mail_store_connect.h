// The program's one connection to the user's mail store (the Maildir tree and the vCard
// address book, platform/mailstore) and the choice of a store folder.
//
// Where the store is comes from the per-user settings (mailstore.ini in the program's data
// folder: the mail folder and the address-book folder; empty means the defaults ~/Maildir and
// ~/.contacts). The connection is made on first use and kept until MailStoreRelease (the end
// of a mail session); a later use makes it again, so a changed setting takes effect then.
//
// Lists shown to the user go through the program's list picker, which lives above this
// library: the windows register it with SetMailStorePicker.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::mailstore {
class Folder;
class Session;
struct StoreLocation;
}  // namespace platform::mailstore

namespace qen::mail {

// The two folders of the store as the user set them ("" for a default).
struct MailStoreFolders {
  QString maildir;
  QString contacts;
};
MailStoreFolders MailStoreSetting();
// Stores the setting for this user; false with the reason when the file cannot be written.
bool SetMailStoreSetting(const MailStoreFolders& folders, QString* why = nullptr);
// The folders the setting names, defaults filled in.
platform::mailstore::StoreLocation MailStoreLocation();
// Whether a connection can be made now (both folders are there); the reason when not.
bool MailStoreReady(QString* why = nullptr);
// The same for folders not stored yet ("" for a default).
bool MailStoreReadyAt(const MailStoreFolders& folders, QString* why = nullptr);

// Connects when not connected yet; false after the box "Could not connect to Outlook:", an
// empty line and the reason (which names the missing folder).
bool mailConnectToOutlook();
// The connection, nullptr before a successful mailConnectToOutlook.
platform::mailstore::Session* MailStoreSession();
// Drops the connection (the next mailConnectToOutlook makes it anew).
void MailStoreRelease();

// Three parallel arrays as the list picker takes them.
struct MailPickList {
  std::vector<std::string> texts;
  std::vector<std::string> keys;
  std::vector<std::string> icons;
};
// The list picker: the chosen key (several: the keys joined by CR LF); *cancelled is set when
// the user cancelled.
using MailStorePicker = std::function<std::string(const MailPickList& list, bool several, const std::string& currentKey,
                                                  const std::string& caption, bool* cancelled)>;
void SetMailStorePicker(MailStorePicker picker);
// The registered picker; without one, a cancel after a line on the error output.
std::string RunMailStorePicker(const MailPickList& list, bool several, const std::string& currentKey,
                               const std::string& caption, bool* cancelled);

// Adds `folder` and, depth first, every folder below it: key "ffff" + EntryID, text its
// FolderPath (in the database's code page), icon "folder".
void OutlookAddFolder(MailPickList& list, int16_t& count, const platform::mailstore::Folder& folder);
// The folder picker ("Select Folder"). `current` is a folder choice: the folder path, CR LF,
// the entry id. Gives the chosen folder's choice text, `current` unchanged when the user cancelled,
// and "" when the store cannot be reached or has no folders.
std::string OutlookInputFolder(const std::string& current);
// The folder a choice names (the part after CR LF), connecting first; nullptr when the choice
// names none or the store cannot be reached.
std::unique_ptr<platform::mailstore::Folder> MailStoreFolderOfChoice(const std::string& choice);

}  // namespace qen::mail

#include "app/commands/mail_folder_picker.h"

#include "app/commands/pick_lists.h"
#include "app/core/messages.h"
#include "app/network/mail_store.h"
#include "platform/codepage/codepage.h"

namespace qen {

namespace mail_folder_picker_detail {

// Folder paths and ids are Unicode; the picker and the stored parameter hold the
// database's code page. An id that the page cannot hold could not find its folder again.
std::string Bytes(const QString& text) { return platform::codepage::Current().FromQString(text); }

// Deeper than any mail tree a person keeps: a guard against a tree that links into itself.
constexpr int kMaxDepth = 64;

void AddFolder(PickList& list, int32_t& count, const platform::mailstore::Folder& folder, int depth) {
  PickListResize(list, count + 5, true);
  const auto at = static_cast<size_t>(count);
  list.keys[at] = "ffff" + Bytes(folder.EntryID());
  list.texts[at] = Bytes(folder.FolderPath());
  list.icons[at] = "folder";
  ++count;
  if (depth >= kMaxDepth) return;
  for (const platform::mailstore::Folder& sub : folder.Folders()) AddFolder(list, count, sub, depth + 1);
}

}  // namespace mail_folder_picker_detail

void OutlookAddFolder(PickList& list, int32_t& count, const platform::mailstore::Folder& folder) {
  mail_folder_picker_detail::AddFolder(list, count, folder, 0);
}

std::string MailFolderId(const std::string& folderText) {
  const size_t br = folderText.find("\r\n");
  return br == std::string::npos ? std::string() : folderText.substr(br + 2);
}

std::string OutlookInputFolder(const std::string& current) {
  using namespace mail_folder_picker_detail;
  const std::string currentId = MailFolderId(current);
  if (!mail::mailConnectToOutlook()) return std::string();
  const platform::mailstore::Session& session = *mail::MailStoreSession();
  PickList list;
  const std::vector<platform::mailstore::Folder> stores = session.Folders();
  PickListResize(list, static_cast<int32_t>(stores.size()), false);
  int32_t count = 0;
  for (const platform::mailstore::Folder& store : stores) OutlookAddFolder(list, count, store);
  if (count == 0) {
    ShowMessageBox("No folders found", kMbWarning);
    return std::string();
  }
  const std::string key = RunPickList(list, count, false, "ffff" + currentId, "Select Folder", std::string());
  if (ListPickerCancel() == "1") return current;
  const std::string id = key.size() > 4 ? key.substr(4) : std::string();
  const std::unique_ptr<platform::mailstore::Folder> folder = session.GetFolderFromID(platform::codepage::Current().ToQString(id));
  if (folder == nullptr) return current;
  return Bytes(folder->FolderPath()) + "\r\n" + id;
}

}  // namespace qen

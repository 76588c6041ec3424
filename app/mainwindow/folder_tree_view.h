// The folder tree of the main window, kept in step with the folders: filled lazily (a
// folder's children are added when it is expanded; until then one placeholder child
// stands for them), and told about every folder that is made, moved or removed.
//
// Node keys: "root" + folder id; the placeholder "subr" + folder id with the text
// "Content". The top folder (id 3) has no node: its sub-folders are the top-level nodes.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

namespace qen::ui {
class TreeView;
}

namespace qen {

struct RootRecord;

// The tree the operations work on (the main window's MainList); nullptr: none, and every
// operation does nothing.
void SetFolderTreeView(ui::TreeView* tree);
ui::TreeView* FolderTreeView();

// What the main window does when a folder's empty state may have changed.
struct FolderTreeHosts {
  // frSetRecCountLabel.
  std::function<void()> updateRecordCounter;
  // The sub-folder panel of the shown folder: shown (true) or hidden.
  std::function<void(bool shown)> showFolderPanel;
  // Whether the shown folder's records view is switched off (no record list).
  std::function<bool()> noRecordList;
  // EnsureIconInList(key): the icon is in the tree's icon list.
  std::function<void(const QString& key)> ensureIcon;
};
FolderTreeHosts& TreeHosts();

QString FolderNodeKey(int32_t folderId);
QString PlaceholderKey(int32_t folderId);
// The folder id of a node key ("root12" → 12); 0 for any other key.
int32_t FolderIdOfKey(const QString& key);

void lstUpdateList();
void ClearFolderTree();
void lstAddRoot(int32_t folderId, bool insertInPlace);
void ExpandFolderNode(int32_t folderId);
bool EnsureFolderNode(int32_t folderId);
void RemoveFolderNode(int32_t folderId);
bool TreeNodeExists(const ui::TreeView* tree, const QString& key);
bool FolderNodeExists(const QString& key);
void UpdateFolderEmptyState(const RootRecord& folder);
// Sets a folder node's text and icon after a rename or an icon change.
void RefreshFolderNodeText(int32_t folderId);
// Tells the copies this one serves that a folder's name, colour or icon changed, so that
// their trees and folder strips follow; nothing is sent when no copy is served.
void AnnounceFolderChange(int32_t folderId);

}  // namespace qen

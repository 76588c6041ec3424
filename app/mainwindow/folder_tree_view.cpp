/*
 * Keeps the folder tree in step with the stored folders, loading children only when they are
 * needed. A folder with sub-folders first gets a single placeholder child; ExpandFolderNode swaps
 * it for the real nodes, and EnsureFolderNode does the same up the chain of parents to bring a
 * deep folder into view. Nodes are found by text keys made from folder ids. The tree must be
 * registered with SetFolderTreeView first, as the node functions do nothing without it, and the
 * window is reached through the callbacks in TreeHosts.
 */
#include "app/mainwindow/folder_tree_view.h"

#include <QPointer>

#include <algorithm>

#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/core/conversions/number_text.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/tree_view.h"

namespace qen {

namespace folder_tree_view_detail {

// A QPointer becomes null when the widget is destroyed, so FolderTreeView() then returns null
// instead of a dangling pointer.
QPointer<ui::TreeView> g_tree;

QString Text(const std::string& bytes) { return platform::codepage::Current().ToQString(bytes); }

// Gives the caller its own copy; a change to it is kept only if it is passed to neSaveRoot.
RootRecord ReadFolder(int32_t id) {
  RootRecord folder;
  Eng().neLoadRoot(id, folder, false, false);
  return folder;
}

// Moves a freshly added node directly before the node of `beforeKey` (same parent).
void MoveBefore(ui::TreeView& tree, const QString& key, const QString& beforeKey) {
  QTreeWidgetItem* item = tree.Node(key);
  QTreeWidgetItem* before = tree.Node(beforeKey);
  if (item == nullptr || before == nullptr || item->parent() != before->parent()) return;
  QTreeWidgetItem* parent = item->parent();
  if (parent != nullptr) {
    // The node is taken out before the target's index is read, since removal can shift it: moving
    // child 1 before child 4, the target has become child 3, and 3 is where the node goes in.
    parent->takeChild(parent->indexOfChild(item));
    parent->insertChild(parent->indexOfChild(before), item);
  } else {
    tree.takeTopLevelItem(tree.indexOfTopLevelItem(item));
    tree.insertTopLevelItem(tree.indexOfTopLevelItem(before), item);
  }
}

void AddNodeOf(ui::TreeView& tree, RootRecord& folder, bool insertInPlace) {
  const QString key = FolderNodeKey(folder.id);
  // Folders directly under the top folder get an empty parent key, because the top folder has no
  // node of its own.
  const QString parentKey = folder.parentId == kTopFolderId ? QString() : FolderNodeKey(folder.parentId);
  // A folder without an icon is given the default key, and this is saved, so the repair happens
  // once per folder.
  if (folder.icon.empty()) {
    folder.icon = "xxxxxx";
    Eng().neSaveRoot(folder.id, folder);
  }
  const QString icon = Text(folder.icon);
  // The icon has to be in the window's list before a node refers to it.
  if (TreeHosts().ensureIcon) TreeHosts().ensureIcon(icon);
  if (!tree.AddNode(parentKey, key, Text(folder.name), icon)) {
    throw std::runtime_error("the node could not be added");
  }
  // Looks for the next sibling in the parent's stored order that has a node, and moves the new
  // node before it. With the order 4, 7, 9, 12 and only 4 and 12 shown, 7 goes before 12. If no
  // later sibling is shown, the node stays where it was added.
  if (insertInPlace) {
    const RootRecord parent = ReadFolder(folder.parentId);
    const auto& subs = parent.subFolderIds;
    auto it = std::find(subs.begin(), subs.end(), folder.id);
    if (it != subs.end()) {
      for (++it; it != subs.end(); ++it) {
        if (tree.Exists(FolderNodeKey(*it))) {
          MoveBefore(tree, key, FolderNodeKey(*it));
          break;
        }
      }
    }
  }
  // The placeholder gives the node something to expand, and its presence means that the real
  // children are not loaded yet.
  if (!folder.subFolderIds.empty()) tree.AddNode(key, PlaceholderKey(folder.id), QStringLiteral("Content"));
}

}  // namespace folder_tree_view_detail

void SetFolderTreeView(ui::TreeView* tree) { folder_tree_view_detail::g_tree = tree; }
ui::TreeView* FolderTreeView() { return folder_tree_view_detail::g_tree.data(); }

// One shared set of callbacks for the program. Each may be unset, so test it before calling.
FolderTreeHosts& TreeHosts() {
  static FolderTreeHosts hosts;
  return hosts;
}

QString FolderNodeKey(int32_t folderId) { return QStringLiteral("root%1").arg(folderId); }
QString PlaceholderKey(int32_t folderId) { return QStringLiteral("subr%1").arg(folderId); }

// Returns 0 for whatever is not a folder node: "root42" gives 42, while the placeholder "subr42"
// and "rootx" give 0.
int32_t FolderIdOfKey(const QString& key) {
  if (!key.startsWith(QLatin1String("root"))) return 0;
  bool ok = false;
  const int32_t id = key.mid(4).toInt(&ok);
  return ok ? id : 0;
}

void lstUpdateList() {
  ClearFolderTree();
  ui::TreeView* tree = FolderTreeView();
  if (tree == nullptr) return;
  RootRecord top = folder_tree_view_detail::ReadFolder(kTopFolderId);
  if (top.name != "Root") {
    top.name = "Root";
    Eng().neSaveRoot(kTopFolderId, top);
  }
  // The ids are already in stored order, so adding them one after another needs no placing.
  for (int32_t id : top.subFolderIds) lstAddRoot(id, false);
}

void ClearFolderTree() {
  ui::TreeView* tree = FolderTreeView();
  if (tree == nullptr) return;
  const int n = tree->NodeCount();
  if (n > 300 && Hosts().setProgress) {
    // Large trees: clear with progress, from the end, every 300 nodes.
    int i = 0;
    while (tree->topLevelItemCount() > 0) {
      QTreeWidgetItem* last = tree->topLevelItem(tree->topLevelItemCount() - 1);
      i += 1 + last->childCount();
      tree->RemoveNode(tree->KeyOf(last));
      // The value falls from 50 towards 0 as nodes go: with 600 nodes and 300 counted it is 25.
      if (i % 300 == 0) Hosts().setProgress(static_cast<int32_t>((1.0 - static_cast<double>(i) / n) * 50), EngineText(820));
    }
    Hosts().setProgress(200, std::string());
  }
  tree->ClearNodes();
}

void lstAddRoot(int32_t folderId, bool insertInPlace) {
  using namespace folder_tree_view_detail;
  ui::TreeView* tree = FolderTreeView();
  if (tree == nullptr) return;
  if (tree->Exists(FolderNodeKey(folderId))) return;
  RootRecord folder = ReadFolder(folderId);
  if (folder.parentId != kTopFolderId) {
    // Under a parent that is not shown, or whose placeholder is still there, nothing is added:
    // expanding the parent later lists this folder with its siblings.
    if (!tree->Exists(FolderNodeKey(folder.parentId)) || tree->Exists(PlaceholderKey(folder.parentId))) return;
  }
  try {
    AddNodeOf(*tree, folder, insertInPlace);
  } catch (const std::exception& error) {
    ShowMessageBox(QStringLiteral("lstAddRoot: ERROR (DEBUG): ") + QString::fromUtf8(error.what()));
    // A failed add with placing is tried again without it; the false argument keeps the retry from
    // entering this branch a second time.
    if (insertInPlace) {
      lstAddRoot(folderId, false);
    } else {
      lstUpdateList();
      EnsureFolderNode(folderId);
    }
    return;
  }
  UpdateFolderEmptyState(folder);
}

void ExpandFolderNode(int32_t folderId) {
  ui::TreeView* tree = FolderTreeView();
  if (tree == nullptr) return;
  // Must go before the children are added, because lstAddRoot refuses a folder whose parent still
  // has its placeholder.
  tree->RemoveNode(PlaceholderKey(folderId));
  const RootRecord folder = folder_tree_view_detail::ReadFolder(folderId);
  for (int32_t id : folder.subFolderIds) lstAddRoot(id, false);
}

// Makes the folder's node appear, loading parents as needed. False is returned without a tree,
// when access to the parent is below 1, or past the depth limit.
bool EnsureFolderNode(int32_t folderId) {
  ui::TreeView* tree = FolderTreeView();
  if (tree == nullptr) return false;
  if (tree->Exists(FolderNodeKey(folderId))) return true;
  if (folderId == kTopFolderId) return true;
  const RootRecord folder = folder_tree_view_detail::ReadFolder(folderId);
  RootRecord parent = folder_tree_view_detail::ReadFolder(folder.parentId);
  if (Eng().GetFolderAccess(parent, -1, 0) < 1) return false;
  if (folder.parentId == kTopFolderId) {
    lstAddRoot(folderId, true);
  } else if (tree->Exists(PlaceholderKey(folder.parentId))) {
    // Expanding the parent adds this folder together with all its siblings, so no separate add is
    // needed.
    ExpandFolderNode(folder.parentId);
  } else if (tree->Exists(FolderNodeKey(folder.parentId))) {
    lstAddRoot(folderId, true);
  } else {
    // Guard against folders whose parents form a circle: each level is asked once.
    static int depth = 0;
    if (depth > 256) return false;
    ++depth;
    // The parent is brought in first, then the folder is asked for again and takes one of the
    // shorter branches. For 9 under 5 under 2 with only 2 shown, the call for 9 first brings in 5,
    // then expands 5.
    const bool parentShown = EnsureFolderNode(folder.parentId);
    if (parentShown) EnsureFolderNode(folderId);
    // The counter is static and shared by the nested calls, so every increase needs its decrease
    // or later calls would start nearer the limit.
    --depth;
  }
  return true;
}

void RemoveFolderNode(int32_t folderId) {
  if (ui::TreeView* tree = FolderTreeView()) tree->RemoveNode(FolderNodeKey(folderId));
}

bool TreeNodeExists(const ui::TreeView* tree, const QString& key) { return tree != nullptr && tree->Exists(key); }

bool FolderNodeExists(const QString& key) { return TreeNodeExists(FolderTreeView(), key); }

// The record counter is refreshed for any folder, but the panel changes only for the folder now
// shown, and only when its content type is 0. It appears when the folder holds no records or the
// record list is switched off.
void UpdateFolderEmptyState(const RootRecord& folder) {
  FolderTreeHosts& hosts = TreeHosts();
  if (hosts.updateRecordCounter) hosts.updateRecordCounter();
  if (folder.id != Eng().RootNow.id) return;
  if (ccTextToNumber(ParGet(folder.props, "root_content_type")) != 0) return;
  const bool noList = hosts.noRecordList ? hosts.noRecordList() : false;
  if (hosts.showFolderPanel) hosts.showFolderPanel(folder.recordIds.empty() || noList);
}

void AnnounceFolderChange(int32_t folderId) {
  Engine& e = Eng();
  if (e.NetMode != 1 || !Hosts().netToAllClients) return;
  // The folder is read from the engine here, so save a change before announcing it. Clients get
  // the parts in fixed order, split by character 8: "root_changed", id, name, colour, icon.
  const RootRecord folder = folder_tree_view_detail::ReadFolder(folderId);
  const char sep = 8;
  Hosts().netToAllClients(0, "DBCH",
                          std::string("root_changed") + sep + std::to_string(folderId) + sep + folder.name + sep +
                              std::to_string(folder.color) + sep + folder.icon);
}

void RefreshFolderNodeText(int32_t folderId) {
  ui::TreeView* tree = FolderTreeView();
  if (tree == nullptr) return;
  QTreeWidgetItem* item = tree->Node(FolderNodeKey(folderId));
  if (item == nullptr) return;
  const RootRecord folder = folder_tree_view_detail::ReadFolder(folderId);
  item->setText(0, folder_tree_view_detail::Text(folder.name));
  // The default icon is only displayed here and not saved, unlike when a node is added.
  const QString icon = folder_tree_view_detail::Text(folder.icon.empty() ? std::string("xxxxxx") : folder.icon);
  if (TreeHosts().ensureIcon) TreeHosts().ensureIcon(icon);
  tree->setNodeImage(FolderNodeKey(folderId), icon);
}

}  // namespace qen

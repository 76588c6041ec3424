// The folder tree's reactions: a press opens a folder at once, a node chosen otherwise
// after a short delay; expanding adds the children; the right button opens the folder
// menu; Delete deletes the folder; records dropped on a node move there.
#include <QDropEvent>
#include <algorithm>
#include <QMimeData>

#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/conversions/number_text.h"
#include "app/engine/engine.h"
#include "app/engine/icon_list.h"
#include "app/mainwindow/caption_bars.h"
#include "app/mainwindow/folder_tree_view.h"
#include "app/engine/record_operations.h"
#include "app/mainwindow/main_form.h"
#include "app/mainwindow/main_form_controls.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/image_list.h"
#include "platform/ui/keys.h"
#include "platform/ui/menus.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/record_grid.h"
#include "platform/ui/tree_view.h"

namespace qen {

void MainForm::frSelectRootNode(int32_t folderId) {
  ui::TreeView* tree = c_->MainList;
  const QString key = FolderNodeKey(folderId);
  if (!tree->Exists(key)) return;
  tree->setSelectedKey(key);
  if (QTreeWidgetItem* item = tree->Node(key)) tree->scrollToItem(item);
}

namespace folder_tree_detail {

// A click on the shown folder's node shows it again only to bring its records back in
// place of the second results list; a folder whose page is its query's results keeps them.
bool ShowsAgainOnClick(bool secondListShown) {
  return secondListShown && ccTextToNumber(ParGet(Eng().RootNow.props, "root_content_type")) != 2;
}

}  // namespace folder_tree_detail

void MainForm::OpenSelectedFolderNode() {
  const int32_t id = FolderIdOfKey(c_->MainList->SelectedKey());
  if (id <= 0) return;
  if (id == Eng().RootNow.id && !folder_tree_detail::ShowsAgainOnClick(SecondListShown)) return;
  frSetRoot(id, 0, false);
}

void MainForm::MainList_NodeClick(const QString& key) {
  // A node chosen by keyboard (or a click that the press did not already open) is opened
  // after 8 ticks of the animation timer.
  if (FolderIdOfKey(key) <= 0) return;
  if (FolderIdOfKey(key) == Eng().RootNow.id && !folder_tree_detail::ShowsAgainOnClick(SecondListShown)) return;
  TreeClickDelay = 8;
  UpdateIdleTimers();
}

void MainForm::MainList_MouseDown(int button, int, double x, double y) {
  const QString key = c_->MainList->HitTest(x, y);
  const int32_t id = FolderIdOfKey(key);
  if (id <= 0) return;
  if (button == 1) {
    TreeClickDelay = 0;
    c_->MainList->setSelectedKey(key);
    if (id != Eng().RootNow.id || folder_tree_detail::ShowsAgainOnClick(SecondListShown)) frSetRoot(id, 0, false);
  } else if (button == 2) {
    c_->MainList->setSelectedKey(key);
    // As a left press does: the folder menu is about the folder shown with its records.
    if (id != Eng().RootNow.id || folder_tree_detail::ShowsAgainOnClick(SecondListShown)) frSetRoot(id, 0, false);
    PopUpMnuFolder();
  }
}

void MainForm::MainList_KeyUp(int key) {
  if (key == ui::kVkDelete) {
    // The folder asked for is the selected node's, also while its opening still waits for
    // the timer (a node chosen with the keys): it is shown first, so that the deletion, its
    // question and its refusals are about that folder and not the one shown before.
    if (TreeClickDelay > 0) {
      TreeClickDelay = 0;
      OpenSelectedFolderNode();
    }
    DeleteCurrentFolder();
  }
  c_->MainList->setFocus();
}

bool MainForm::MainList_AfterLabelEdit(const QString& key, const QString& text) {
  // Only the shown folder's node is renamed, with the same checks and messages as the
  // menu's rename (rights, separators, empty names); anything else gets its old text back.
  const int32_t id = FolderIdOfKey(key);
  if (id <= 0 || id != Eng().RootNow.id) return false;
  return RenameFolder(id, platform::codepage::B(text));
}

void MainForm::RestoreExpandedFolders() {
  ui::TreeView* tree = c_->MainList;
  const DatabaseHead& h = Eng().HeadData;
  const int count = std::clamp<int>(h.expandedCount, 0, kExpandedSlots - 1);
  // Expanding lists a node's children, so deeper stored nodes appear in later passes; ten
  // passes bound the depth.
  for (int pass = 0; pass < 10; ++pass) {
    bool changed = false;
    for (int j = 0; j < count; ++j) {
      QTreeWidgetItem* item = tree->Node(FolderNodeKey(h.expandedIds[static_cast<size_t>(j)]));
      if (item == nullptr || item->isExpanded()) continue;
      item->setExpanded(true);
      changed = true;
    }
    if (!changed) break;
  }
}

void MainForm::FolderAddCommand(int index) {
  if (index == 0) {
    // The folder pop-up's Add makes a sub-folder of the folder it was opened on.
    AskNewFolder(Eng().RootNow.id);
  } else if (index >= 2) {
    ui::MenuEntry* entry = c_->array("mnuAddRec2")->item(index - 2);
    if (entry != nullptr && entry->Visible()) AddRecordOfForm(entry->Tag.toInt());
  }
}

void MainForm::PopUpMnuFolder(bool ofTheFolder) {
  MainFormControls& c = *c_;
  ui::Menu* folder = c.menu("mnuFolder");
  if (!ofTheFolder) {
    // As the menu bar has it: the folder's own commands and sorting stay out.
    frUpdateFolderMenus();
    c.array("mnuSubRoot")->item(0)->setVisible(false);
    c.menu("mnuSubRootMenu")->setVisible(false);
    ui::popupMenu(*folder);
    frUpdateFolderMenus();
    return;
  }
  // The Add submenu shows in the popup only: the Add menu's folder entry, a line, then the
  // forms the Add menu lists, in its order.
  c.menu("mnuFolderAdd")->setCaption(c.menu("mnuAdd")->Caption());
  ui::MenuArray* add = c.array("mnuFolderAdd2");
  ui::MenuArray* forms = c.array("mnuAddRec2");
  add->item(0)->setCaption(c.entry("mnuAddFolder")->Caption());
  add->Load(1)->setCaption(QStringLiteral("-"));
  int filled = 2;
  for (int i = 0; i <= forms->UBound(); ++i) {
    ui::MenuEntry* form = forms->item(i);
    if (form == nullptr || !form->Visible()) break;
    ui::MenuEntry* entry = add->Load(filled);
    entry->setObjectName(QStringLiteral("mnuFolderAdd2(%1)").arg(filled));
    entry->action()->setObjectName(entry->objectName());
    entry->setCaption(form->Caption());
    entry->setVisible(true);
    ++filled;
  }
  for (int i = filled; i <= add->UBound(); ++i) {
    if (ui::MenuEntry* entry = add->item(i)) entry->setVisible(false);
  }
  c.menu("mnuFolderAdd")->setVisible(true);
  c.entry("mnuFolderAddLine")->setVisible(true);
  // The commands on the folder itself, kept out of the menu bar's Folder menu, are offered
  // in the folder's own pop-up (deleting stays with the Delete key of the tree).
  ui::MenuArray& acts = *c.array("mnuRootAct");
  for (int i = 1; i <= 5; ++i) acts.item(i)->setVisible(true);
  ui::popupMenu(*folder);
  c.menu("mnuFolderAdd")->setVisible(false);
  c.entry("mnuFolderAddLine")->setVisible(false);
  frUpdateFolderMenus();
}

void MainForm::WireTree() {
  MainFormControls& c = *c_;
  c.MainList->setLabelEdit(true);
  c.MainList->onKeyUp = [this](int vk, int) { MainList_KeyUp(vk); };
  c.MainList->onAfterLabelEdit = [this](const QString& key, const QString& text) {
    return MainList_AfterLabelEdit(key, text);
  };
  c.MainList->onNodeClick = [this](const QString& key) { MainList_NodeClick(key); };
  c.MainList->onExpand = [](const QString& key) {
    const int32_t id = FolderIdOfKey(key);
    if (id > 0 && FolderTreeView() != nullptr && FolderTreeView()->Exists(PlaceholderKey(id))) ExpandFolderNode(id);
  };
  c.MainList->onMouseDown = [this](int button, int shift, double x, double y) { MainList_MouseDown(button, shift, x, y); };
  connect(c.MainList, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
    const int32_t id = FolderIdOfKey(c_->MainList->KeyOf(item));
    if (id > 0 && c_->MainList->Exists(PlaceholderKey(id))) ExpandFolderNode(id);
  });
  TreeHosts().updateRecordCounter = [this] { frSetRecCountLabel(); };
  TreeHosts().noRecordList = [this] { return NoRecordList; };
  TreeHosts().showFolderPanel = [this](bool shown) {
    c_->RootsPic->setVisible(shown && !SecondListShown);
    if (shown) c_->RootsPic->raise();
  };
  TreeHosts().ensureIcon = [this](const QString& key) { EnsureFolderIcon(key); };
}

void MainForm::EnsureFolderIcon(const QString& key) {
  ui::ImageList& list = *c_->MenuIm;
  if (key.isEmpty()) return;
  if (list.contains(key) && !libraryIcons_.contains(key)) return;  // the window's own picture
  // The program's icon list draws a key again when another database is opened.
  EnsureIconInList(platform::codepage::Current().FromQString(key));
  const QPixmap stored = ProgramIconList().pixmap(key);
  if (list.contains(key) && (stored.isNull() || stored.cacheKey() == list.pixmap(key).cacheKey())) return;
  if (!libraryIcons_.contains(key)) libraryIcons_.append(key);
  list.add(key, stored.isNull() ? list.pixmap(QStringLiteral("xxxxxx")) : stored);
}

}  // namespace qen

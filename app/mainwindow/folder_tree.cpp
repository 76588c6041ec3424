// The folder tree's reactions: a press opens a folder at once, a node chosen otherwise
// after a short delay; expanding adds the children; the right button opens the folder
// menu; Delete deletes the folder; records dropped on a node move there.
#include <QDropEvent>
#include <QMimeData>

#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/engine/engine.h"
#include "app/engine/folder_tree_view.h"
#include "app/engine/record_operations.h"
#include "app/mainwindow/main_form.h"
#include "app/mainwindow/main_form_controls.h"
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

void MainForm::OpenSelectedFolderNode() {
  const int32_t id = FolderIdOfKey(c_->MainList->SelectedKey());
  if (id <= 0) return;
  if (id == Eng().RootNow.id && !SecondListShown) return;
  frSetRoot(id, 0, false);
}

void MainForm::MainList_NodeClick(const QString& key) {
  // A node chosen by keyboard (or a click that the press did not already open) is opened
  // after 8 ticks of the animation timer.
  if (FolderIdOfKey(key) <= 0) return;
  if (FolderIdOfKey(key) == Eng().RootNow.id && !SecondListShown) return;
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
    if (id != Eng().RootNow.id || SecondListShown) frSetRoot(id, 0, false);
  } else if (button == 2) {
    c_->MainList->setSelectedKey(key);
    if (id != Eng().RootNow.id) frSetRoot(id, 0, false);
    PopUpMnuFolder();
  }
}

void MainForm::MainList_KeyUp(int key) {
  if (key == ui::kVkDelete) DeleteCurrentFolder(true);
}

void MainForm::PopUpMnuFolder() {
  MainFormControls& c = *c_;
  ui::Menu* folder = c.menu("mnuFolder");
  // The Add submenu shows in the popup only.
  c.menu("mnuFolderAdd")->setVisible(true);
  c.entry("mnuFolderAddLine")->setVisible(true);
  ui::popupMenu(*folder);
  c.menu("mnuFolderAdd")->setVisible(false);
  c.entry("mnuFolderAddLine")->setVisible(false);
}

void MainForm::WireTree() {
  MainFormControls& c = *c_;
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
  TreeHosts().ensureIcon = [this](const QString& key) {
    if (!c_->MenuIm->contains(key)) c_->MenuIm->add(key, c_->MenuIm->pixmap("xxxxxx"));
  };
}

}  // namespace qen

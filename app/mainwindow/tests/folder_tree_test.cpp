// The folder tree kept in step with the folders: lazy children, new folders under
// collapsed and expanded parents, folders moved to a position, icons.
#include "app/engine/folder_tree_view.h"
#include "app/engine/record_operations.h"
#include "app/mainwindow/tests/main_window_fixture.h"
#include "platform/ui/tree_view.h"

namespace qen::test {
namespace {

int32_t TopFolderNamed(const std::string& name) {
  RootRecord top;
  Eng().neLoadRoot(kTopFolderId, top, false, true);
  for (int32_t id : top.subFolderIds) {
    RootRecord f;
    Eng().neLoadRoot(id, f, false, true);
    if (f.name == name) return id;
  }
  return 0;
}

QStringList ChildKeys(ui::TreeView& tree, const QString& parentKey) {
  QStringList keys;
  QTreeWidgetItem* parent = tree.Node(parentKey);
  if (parent == nullptr) return keys;
  for (int i = 0; i < parent->childCount(); ++i) keys << tree.KeyOf(parent->child(i));
  return keys;
}

TEST_F(MainWindowTest, TreeFollowsTheFolders) {
  StartWithSample();
  Engine& e = Eng();
  ui::TreeView& tree = *c().MainList;
  const int32_t guests = TopFolderNamed("Guests");
  const int32_t rooms = TopFolderNamed("Rooms");

  // Under a collapsed parent a new folder adds no node; the placeholder stays.
  std::string name = "Spring";
  const int32_t spring = CreateFolder(guests, -1, 0, name);
  ASSERT_GT(spring, 0);
  lstAddRoot(spring, true);
  EXPECT_FALSE(tree.Exists(FolderNodeKey(spring)));
  EXPECT_TRUE(tree.Exists(PlaceholderKey(guests)));
  // Expanding lists the sub-folders in their stored order.
  ExpandFolderNode(guests);
  RootRecord g;
  e.neLoadRoot(guests, g, false, true);
  QStringList expected;
  for (int32_t id : g.subFolderIds) expected << FolderNodeKey(id);
  EXPECT_EQ(ChildKeys(tree, FolderNodeKey(guests)), expected);

  // A folder moved to position 0 is inserted before the first sibling's node.
  ASSERT_TRUE(MoveFolder(rooms, guests, 0, -1));
  RemoveFolderNode(rooms);
  lstAddRoot(rooms, true);
  ASSERT_FALSE(ChildKeys(tree, FolderNodeKey(guests)).isEmpty());
  EXPECT_EQ(ChildKeys(tree, FolderNodeKey(guests)).front(), FolderNodeKey(rooms));

  // A folder without an icon gets "xxxxxx", written back.
  std::string plain = "Plain";
  const int32_t p = CreateFolder(kTopFolderId, -1, 0, plain);
  RootRecord f;
  e.neLoadRoot(p, f, false, true);
  f.icon.clear();
  ASSERT_TRUE(e.neSaveRoot(p, f));
  lstAddRoot(p, false);
  ASSERT_TRUE(tree.Exists(FolderNodeKey(p)));
  RootRecord again;
  e.neReadRoot(p, again);
  EXPECT_EQ(again.icon, "xxxxxx");

  // EnsureFolderNode brings a deep folder in by expanding its parents.
  std::string deep = "Deep";
  const int32_t d = CreateFolder(spring, -1, 0, deep);
  tree.ClearNodes();
  lstUpdateList();
  EXPECT_FALSE(tree.Exists(FolderNodeKey(d)));
  EXPECT_TRUE(EnsureFolderNode(d));
  EXPECT_TRUE(tree.Exists(FolderNodeKey(d)));
  EXPECT_TRUE(tree.Exists(FolderNodeKey(spring)));
}

}  // namespace
}  // namespace qen::test

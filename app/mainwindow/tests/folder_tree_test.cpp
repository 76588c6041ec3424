// The folder tree kept in step with the folders: lazy children, new folders under
// collapsed and expanded parents, folders moved to a position, icons. The user's work on
// the tree: expanded nodes kept across a reopen, the Delete key, renaming a node in
// place and the pop-up's Add submenu.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <algorithm>

#include "app/core/language_texts.h"
#include "app/mainwindow/folder_tree_view.h"
#include "app/engine/record_operations.h"
#include "app/mainwindow/main_window_hosts.h"
#include "app/mainwindow/tests/main_window_fixture.h"
#include "controls/inputdialogs/color_form.h"
#include "platform/ui/colour.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/units.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/dialog_driver.h"
#include "platform/ui/menus.h"
#include "platform/ui/tree_view.h"
#include "platform/ui/timer.h"
#include <QDialog>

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

  // A new folder of the top folder, whose children are always listed, shows at once.
  std::string plain = "Plain";
  const int32_t p = CreateFolder(kTopFolderId, -1, 0, plain);
  EXPECT_TRUE(tree.Exists(FolderNodeKey(p)));
  // A folder without an icon gets "xxxxxx", written back.
  RootRecord f;
  e.neLoadRoot(p, f, false, true);
  f.icon.clear();
  ASSERT_TRUE(e.neSaveRoot(p, f));
  RemoveFolderNode(p);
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

using platform::dialogs::Answer;

RootRecord ReadFolder(int32_t id) {
  RootRecord f;
  Eng().neLoadRoot(id, f, false, true);
  return f;
}

int32_t NewFolder(int32_t parent, const std::string& text) {
  std::string name = text;
  return CreateFolder(parent, -1, 0, name);
}

// Clicks the selected node, which starts a rename, and ends it with the text typed into
// its editor.
void TypeIntoNodeEditor(ui::TreeView& tree, const QString& text, bool click = true) {
  if (click && tree.Node(tree.SelectedKey()) != nullptr) {
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(tree.Node(tree.SelectedKey())).center());
  }
  QLineEdit* editor = nullptr;
  // The edit starts after the double-click time.
  (void)ui::test::waitUntil([&] {
    for (QLineEdit* e : tree.findChildren<QLineEdit*>())
      if (e->isVisible()) editor = e;
    return editor != nullptr;
  });
  ASSERT_NE(editor, nullptr) << "no editor opened on the node for " << text.toStdString();
  ASSERT_TRUE(tree.isAncestorOf(editor));
  editor->setText(text);
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
}

// The sample in an active window that shows one folder, the keyboard on the tree.
class FolderTreeTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    StartWithSample();
    window_->show();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get(), ui::test::kPatientWaitMs));
  }
  ui::TreeView& ShowFolderWithTheTreeFocused(int32_t folder) {
    window_->frSetRoot(folder, 0, false);
    ui::TreeView& tree = *c().MainList;
    tree.setFocus();
    return tree;
  }
};

// The nodes expanded when the database was closed come back expanded when it is opened
// again, deeper ones included (their parents must be listed first).
TEST_F(MainWindowTest, TheTreeKeepsItsExpandedFoldersAcrossAReopen) {
  StartWithSample();
  window_->show();
  const int32_t guests = TopFolderNamed("Guests");
  const int32_t rooms = TopFolderNamed("Rooms");
  ASSERT_GT(guests, 0);
  ASSERT_GT(rooms, 0);
  const int32_t spring = NewFolder(guests, "Spring");
  NewFolder(spring, "April");
  ui::TreeView& tree = *c().MainList;
  ASSERT_TRUE(EnsureFolderNode(spring));
  tree.Node(FolderNodeKey(guests))->setExpanded(true);
  tree.Node(FolderNodeKey(spring))->setExpanded(true);
  tree.Node(FolderNodeKey(rooms))->setExpanded(false);
  const std::string path = Eng().HeadData.filePath;
  ASSERT_TRUE(window_->CloseDatabase());
  EXPECT_EQ(tree.NodeCount(), 0);
  window_->OpenDatabase(path);
  ASSERT_FALSE(Eng().NoDatabaseOpen);
  ASSERT_TRUE(tree.Exists(FolderNodeKey(spring))) << "the parent's children were listed again";
  EXPECT_TRUE(tree.Node(FolderNodeKey(guests))->isExpanded());
  EXPECT_TRUE(tree.Node(FolderNodeKey(spring))->isExpanded());
  EXPECT_FALSE(tree.Node(FolderNodeKey(rooms))->isExpanded());
  QApplication::processEvents();
  ui::test::saveGallery(*window_, "MainForm", "tree_restored");
}

// Delete on the tree moves the shown folder into the recycle bin; in the bin it asks
// first, and No keeps the folder; the bin itself is refused.
TEST_F(MainWindowTest, TheDeleteKeyOfTheTreeDeletesTheShownFolder) {
  StartWithSample();
  window_->show();
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get(), ui::test::kPatientWaitMs));
  Engine& e = Eng();
  const int32_t bin = e.HeadData.recycleBinId;
  ASSERT_GT(bin, 0);
  const int32_t old = NewFolder(kTopFolderId, "Old guests");
  lstAddRoot(old, true);
  window_->frSetRoot(old, 0, false);
  ui::TreeView& tree = *c().MainList;
  tree.setFocus();
  QTest::keyClick(&tree, Qt::Key_Delete);
  EXPECT_EQ(ReadFolder(old).parentId, bin) << "moved into the bin";
  EXPECT_NE(e.RootNow.id, old);

  // Inside the bin: the question names the folder; No keeps it, Yes deletes it.
  window_->frSetRoot(old, 0, false);
  answers_.Add(Answer::Press(platform::dialogs::kNo));
  QTest::keyClick(&tree, Qt::Key_Delete);
  ASSERT_FALSE(answers_.Log().empty());
  EXPECT_TRUE(answers_.Log().back().text.contains("Old guests"));
  EXPECT_EQ(ReadFolder(old).parentId, bin);
  answers_.Add(Answer::Press(platform::dialogs::kYes));
  QTest::keyClick(&tree, Qt::Key_Delete);
  const std::vector<int32_t> inBin = ReadFolder(bin).subFolderIds;
  EXPECT_EQ(std::count(inBin.begin(), inBin.end(), old), 0) << "deleted for good";
  EXPECT_FALSE(tree.Exists(FolderNodeKey(old)));

  window_->frSetRoot(bin, 0, false);
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  QTest::keyClick(&tree, Qt::Key_Delete);
  EXPECT_EQ(answers_.Log().back().text, txtGet(520));
  EXPECT_EQ(ReadFolder(bin).state, 0);
  EXPECT_TRUE(tree.hasFocus()) << "the focus stays on the tree";
}

// Emptying the recycle bin from its Folder menu deletes the folders in it for good, and
// their nodes leave the tree with them: none stays behind to be clicked, whether the bin's
// node was open on them or they were deeper down.
TEST_F(MainWindowTest, EmptyingTheRecycleBinTakesItsFoldersOutOfTheTree) {
  StartWithSample();
  window_->show();
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get(), ui::test::kPatientWaitMs));
  Engine& e = Eng();
  const int32_t bin = e.HeadData.recycleBinId;
  ASSERT_GT(bin, 0);
  ui::TreeView& tree = *c().MainList;
  const int32_t old = NewFolder(kTopFolderId, "Old guests");
  const int32_t winter = NewFolder(old, "Winter");
  const int32_t january = NewFolder(winter, "January");
  ASSERT_GT(january, 0);
  // Into the bin with the Delete key of the tree, as the user throws a folder away.
  window_->frSetRoot(old, 0, false);
  tree.setFocus();
  QTest::keyClick(&tree, Qt::Key_Delete);
  ASSERT_EQ(ReadFolder(old).parentId, bin);
  ASSERT_TRUE(tree.Exists(FolderNodeKey(bin)));
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(tree.Node(FolderNodeKey(bin))).center());
  ASSERT_EQ(e.RootNow.id, bin);
  tree.Node(FolderNodeKey(bin))->setExpanded(true);
  tree.Node(FolderNodeKey(old))->setExpanded(true);
  tree.Node(FolderNodeKey(winter))->setExpanded(true);
  for (int32_t id : {old, winter, january}) ASSERT_TRUE(tree.Exists(FolderNodeKey(id))) << id;
  ui::test::saveGallery(*window_, "MainForm", "bin_before_emptying");

  answers_.Add(Answer::Press(platform::dialogs::kYes));
  ui::MenuEntry* empty = c().array("mnuRootAct")->item(6);
  ASSERT_TRUE(empty->Visible()) << "offered inside the bin";
  empty->click();
  ASSERT_FALSE(answers_.Log().empty());
  EXPECT_EQ(answers_.Log().back().text, txtGet(551));
  for (int32_t id : {old, winter, january}) {
    EXPECT_FALSE(e.neIsRootElement(id)) << id;
    EXPECT_FALSE(tree.Exists(FolderNodeKey(id))) << "a node of a deleted folder stays: " << id;
  }
  EXPECT_TRUE(ReadFolder(bin).subFolderIds.empty());
  ASSERT_TRUE(tree.Exists(FolderNodeKey(bin))) << "the bin stays";
  EXPECT_EQ(tree.Node(FolderNodeKey(bin))->childCount(), 0);
  EXPECT_EQ(e.RootNow.id, bin);
  ui::test::saveGallery(*window_, "MainForm", "bin_emptied");
}

// A click on the shown folder's selected node renames it in place with the rename command's checks: a
// name is stored trimmed; separators, an empty name, a node other than the shown folder
// and a user without the right to rename all leave the old name on the node and on disk.
// A name that cannot be used is said so in the words the menu's rename uses.
TEST_F(FolderTreeTest, RenamingANodeInPlaceStoresTheNameWhereItIsAllowed) {
  const int32_t guests = TopFolderNamed("Guests");
  const int32_t rooms = TopFolderNamed("Rooms");
  ui::TreeView& tree = ShowFolderWithTheTreeFocused(guests);
  TypeIntoNodeEditor(tree, "  Visitors ");
  EXPECT_EQ(ReadFolder(guests).name, "Visitors");
  EXPECT_EQ(Eng().RootNow.name, "Visitors");
  EXPECT_EQ(tree.Node(FolderNodeKey(guests))->text(0), "Visitors");

  struct Case {
    const char* what;
    QString text;
    int message;  // sub-number of language text 2675 that says why
  };
  for (const Case& k : {Case{"separator", QStringLiteral("Vis") + QChar(8) + QStringLiteral("itors"), 2},
                        Case{"tab", QStringLiteral("Vis\titors"), 2},
                        Case{"empty", QStringLiteral("   "), 0},
                        Case{"tab alone", QStringLiteral("\t"), 0}}) {
    SCOPED_TRACE(k.what);
    const size_t logged = answers_.Log().size();
    answers_.Add(Answer::Press(platform::dialogs::kOk));
    tree.editItem(tree.Node(FolderNodeKey(guests)));
    TypeIntoNodeEditor(tree, k.text, false);
    EXPECT_EQ(answers_.Remaining(), 0) << "the refusal was not said";
    ASSERT_EQ(answers_.Log().size(), logged + 1) << "one message, no question";
    EXPECT_EQ(answers_.Log().back().kind, platform::dialogs::Kind::MessageBox);
    EXPECT_EQ(answers_.Log().back().text, txtGet(2675, k.message));
    EXPECT_FALSE(txtGet(2675, k.message).isEmpty());
    EXPECT_EQ(ReadFolder(guests).name, "Visitors");
    EXPECT_EQ(tree.Node(FolderNodeKey(guests))->text(0), "Visitors");
    if (k.message == 2) ui::test::saveGallery(*window_, "MainForm", "in_place_rename_refused");
  }

  // Another node than the shown folder's (selected, its folder not opened yet).
  const QString roomsName = tree.Node(FolderNodeKey(rooms))->text(0);
  tree.setSelectedKey(FolderNodeKey(rooms));
  tree.editItem(tree.Node(FolderNodeKey(rooms)));
  TypeIntoNodeEditor(tree, "Suites", false);
  EXPECT_EQ(Eng().RootNow.id, guests);
  EXPECT_EQ(tree.Node(FolderNodeKey(rooms))->text(0), roomsName);
  EXPECT_EQ(ReadFolder(rooms).name, roomsName.toStdString());

  // A reader may not rename: the refusal names the folder.
  LogInAsNewUser(90, 1, "Readers", 91, "reader");
  window_->frSetRoot(guests, 0, false);
  const size_t logged = answers_.Log().size();
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  tree.editItem(tree.Node(FolderNodeKey(guests)));
  TypeIntoNodeEditor(tree, "Strangers", false);
  ASSERT_EQ(answers_.Log().size(), logged + 1) << "one refusal, not two";
  EXPECT_TRUE(answers_.Log().back().text.contains("Visitors"));
  EXPECT_EQ(ReadFolder(guests).name, "Visitors");
  EXPECT_EQ(tree.Node(FolderNodeKey(guests))->text(0), "Visitors");
}

// A click on a folder other than the selected one opens that folder and nothing more: no
// editor comes up, however long the user waits. Only a second, slow click on the node
// now selected renames it.
TEST_F(FolderTreeTest, AClickOpensAFolderAndOnlyASecondClickRenamesIt) {
  const int32_t guests = TopFolderNamed("Guests");
  const int32_t rooms = TopFolderNamed("Rooms");
  ui::TreeView& tree = ShowFolderWithTheTreeFocused(guests);
  const QString roomsName = tree.Node(FolderNodeKey(rooms))->text(0);
  const auto editorShown = [&tree] {
    for (QLineEdit* e : tree.findChildren<QLineEdit*>())
      if (e->isVisible()) return true;
    return false;
  };

  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(tree.Node(FolderNodeKey(rooms))).center());
  EXPECT_EQ(Eng().RootNow.id, rooms) << "the click opened the folder";
  EXPECT_EQ(tree.SelectedKey(), FolderNodeKey(rooms));
  // An edit would start once the double-click time has passed.
  EXPECT_FALSE(ui::test::waitUntil(editorShown, QApplication::doubleClickInterval() * 3))
      << "a click that chose the folder started renaming it";
  EXPECT_TRUE(ui::test::saveGallery(*window_, "MainForm", "folder_chosen_by_click"));

  TypeIntoNodeEditor(tree, "Suites");
  EXPECT_EQ(ReadFolder(rooms).name, "Suites");
  EXPECT_NE(roomsName, "Suites");
}

// A right click on a node opens its folder and pops up the Folder menu with an Add
// submenu: the Add menu's folder entry, a line and its forms in order. The menu bar's
// Folder menu has no Add submenu, and a form entry adds a record of that form.
TEST_F(MainWindowTest, TheFolderPopUpAddsFoldersAndRecordsOfEveryForm) {
  StartWithSample();
  window_->show();
  const int32_t rooms = TopFolderNamed("Rooms");
  ui::TreeView& tree = *c().MainList;
  QTreeWidgetItem* node = tree.Node(FolderNodeKey(rooms));
  ASSERT_NE(node, nullptr);
  QStringList expected{c().entry("mnuAddFolder")->Caption(), QStringLiteral("-")};
  QStringList forms;
  ui::MenuArray* addRec = c().array("mnuAddRec2");
  for (int i = 0; i <= addRec->UBound() && addRec->item(i)->Visible(); ++i) forms << addRec->item(i)->Caption();
  ASSERT_GE(forms.size(), 2) << "the sample has several forms";
  expected << forms;

  QString title;
  QStringList listed;
  ui::DialogDriver::onNextPopup([&](QMenu& menu) {
    for (QAction* a : menu.actions()) {
      if (a->menu() == nullptr || !a->isVisible() || a->menu()->title() != c().menu("mnuAdd")->Caption()) continue;
      title = a->menu()->title();
      for (QAction* s : a->menu()->actions())
        if (s->isVisible()) listed << (s->isSeparator() ? QStringLiteral("-") : s->text());
    }
    ui::DialogDriver::dismiss(menu);
  });
  QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, tree.visualItemRect(node).center());
  EXPECT_EQ(Eng().RootNow.id, rooms) << "the right click opened the folder";
  EXPECT_FALSE(title.isEmpty()) << "the pop-up has the Add submenu";
  EXPECT_EQ(listed, expected);
  EXPECT_FALSE(c().menu("mnuFolderAdd")->qmenu()->menuAction()->isVisible());

  // The second form's entry adds a record of that form in the shown folder.
  const int32_t form = addRec->item(1)->Tag.toInt();
  const size_t before = ReadFolder(rooms).recordIds.size();
  // The new record opens in its record window; OK keeps it.
  answers_.Add(Answer::Modal(1, [](QDialog& d) { ui::DialogDriver::clickButton(d, "OkButt"); }));
  c().array("mnuFolderAdd2")->item(3)->click();
  EXPECT_EQ(ReadFolder(rooms).recordIds.size(), before + 1);
  EXPECT_EQ(Eng().RecordNow.formId, form);
  // Index 1 is the line: nothing happens.
  c().array("mnuFolderAdd2")->item(1)->click();
  EXPECT_EQ(ReadFolder(rooms).recordIds.size(), before + 1);
}

// The pop-up's Add > Folder... makes the new folder inside the folder right-clicked, its node
// under that folder's node; the menu bar's Add > Folder... makes one beside the folder shown.
TEST_F(MainWindowTest, TheFolderPopUpsNewFolderGoesInsideTheFolderAndTheMenuBarsBesideIt) {
  StartWithSample();
  window_->show();
  const int32_t rooms = TopFolderNamed("Rooms");
  ui::TreeView& tree = *c().MainList;
  QTreeWidgetItem* node = tree.Node(FolderNodeKey(rooms));
  ASSERT_NE(node, nullptr);

  bool chosen = false;
  ui::DialogDriver::onNextPopup([&](QMenu& menu) {
    QAction* add = nullptr;
    for (QAction* a : menu.actions())
      if (a->menu() != nullptr && a->isVisible() && a->menu()->objectName() == QLatin1String("mnuFolderAdd")) add = a;
    if (add == nullptr) {
      ui::DialogDriver::dismiss(menu);
      return;
    }
    // The Add submenu opened with the keyboard, its Folder... entry chosen.
    menu.setActiveAction(add);
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(&menu, &right);
    QApplication::processEvents();
    chosen = ui::DialogDriver::chooseEntry(*add->menu(), QStringLiteral("mnuFolderAdd2(0)"));
    if (!chosen) ui::DialogDriver::dismiss(menu);
  });
  answers_.Add(Answer::Text(QStringLiteral("Zimmer Süd")));
  QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, tree.visualItemRect(node).center());
  QApplication::processEvents();
  ASSERT_TRUE(chosen) << "the pop-up offered no Add > Folder...";
  const RootRecord inside = ReadFolder(Eng().RootNow.id);
  EXPECT_EQ(platform::codepage::Current().ToQString(inside.name), QStringLiteral("Zimmer Süd"));
  EXPECT_EQ(inside.parentId, rooms) << "the new folder is not inside the folder right-clicked";
  QTreeWidgetItem* made = tree.Node(FolderNodeKey(inside.id));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->parent(), tree.Node(FolderNodeKey(rooms)));
  EXPECT_EQ(tree.SelectedKey(), FolderNodeKey(inside.id)) << "the new folder is not the one shown";

  // The menu bar's Add > Folder... on the new folder: a sibling of it, inside Rooms too.
  answers_.Add(Answer::Text(QStringLiteral("Zimmer Nord")));
  c().entry("mnuAddFolder")->click();
  const RootRecord beside = ReadFolder(Eng().RootNow.id);
  EXPECT_EQ(platform::codepage::Current().ToQString(beside.name), QStringLiteral("Zimmer Nord"));
  EXPECT_EQ(beside.parentId, rooms);
}

// "Folder properties..." waits until its menu has closed: the pop-up timer opens the
// options dialog on the folder page, then shows the folder again. A user without full
// rights over the folder gets the rights message and no dialog; the timer sleeps again.
TEST_F(MainWindowTest, FolderPropertiesOpenOnThePopUpTimerForFullRightsOnly) {
  StartWithSample();
  const int32_t rooms = TopFolderNamed("Rooms");
  window_->frSetRoot(rooms, 0, false);
  std::vector<std::pair<int, int32_t>> opened;
  const auto registered = WindowHosts().showOptions;
  WindowHosts().showOptions = [&opened](int mode) { opened.emplace_back(mode, Eng().RootNow.id); };
  const auto chooseProperties = [&] {
    c().array("mnuRootAct")->item(3)->click();
    EXPECT_TRUE(opened.empty()) << "nothing opens while the menu closes";
    EXPECT_TRUE(c().PopupClickTimer->isActive());
    EXPECT_TRUE(ui::test::waitUntil([&] { return window_->PendingPopupCommand.isEmpty(); }));
    EXPECT_FALSE(c().PopupClickTimer->isActive());
  };
  chooseProperties();
  EXPECT_EQ(opened, (std::vector<std::pair<int, int32_t>>{{4, rooms}}));
  EXPECT_EQ(Eng().RootNow.id, rooms);

  opened.clear();
  LogInAsNewUser(90, 2, "Editors", 91, "editor");
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  chooseProperties();
  EXPECT_TRUE(opened.empty());
  ASSERT_FALSE(answers_.Log().empty());
  EXPECT_TRUE(answers_.Log().back().text.contains(QString::fromStdString(ReadFolder(rooms).name)));
  WindowHosts().showOptions = registered;
}

// Copies served by this one hear of a renamed folder; a copy that serves nobody sends
// nothing.
TEST_F(MainWindowTest, ARenamedFolderIsAnnouncedToTheServedCopies) {
  StartWithSample();
  window_->show();
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get(), ui::test::kPatientWaitMs));
  Engine& e = Eng();
  const int32_t guests = TopFolderNamed("Guests");
  window_->frSetRoot(guests, 0, false);
  std::vector<std::pair<std::string, std::string>> sent;
  Hosts().netToAllClients = [&sent](int32_t, const std::string& code, const std::string& data) {
    sent.emplace_back(code, data);
  };
  ui::TreeView& tree = *c().MainList;
  const struct {
    int16_t netMode;
    const char* name;
    bool announced;
  } cases[] = {{0, "Visitors", false}, {1, "Travellers", true}};
  for (const auto& nc : cases) {
    SCOPED_TRACE(nc.name);
    sent.clear();
    e.NetMode = nc.netMode;
    tree.setFocus();
    tree.editItem(tree.Node(FolderNodeKey(guests)));
    TypeIntoNodeEditor(tree, nc.name, false);
    e.NetMode = 0;
    ASSERT_EQ(ReadFolder(guests).name, nc.name);
    ASSERT_EQ(sent.size(), nc.announced ? 1u : 0u);
    if (!nc.announced) continue;
    const RootRecord f = ReadFolder(guests);
    const char sep = 8;
    EXPECT_EQ(sent[0].first, "DBCH");
    EXPECT_EQ(sent[0].second, std::string("root_changed") + sep + std::to_string(guests) + sep + nc.name + sep +
                                  std::to_string(f.color) + sep + f.icon);
  }
  Hosts().netToAllClients = nullptr;
}

// A colour chosen by a double click on the colour zone of the folder's strip reaches the
// served copies as a rename does: their trees and strips show the folder's colour too.
TEST_F(MainWindowTest, AFolderRecolouredFromItsStripIsAnnouncedToTheServedCopies) {
  StartWithSample();
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  Engine& e = Eng();
  const int32_t guests = TopFolderNamed("Guests");
  window_->frSetRoot(guests, 0, false);
  std::vector<std::pair<std::string, std::string>> sent;
  Hosts().netToAllClients = [&sent](int32_t, const std::string& code, const std::string& data) {
    sent.emplace_back(code, data);
  };
  e.NetMode = 1;
  const int32_t chosen = ui::rgb(40, 160, 90);
  ui::DialogDriver::onNextDialog([chosen](QDialog& d) {
    auto& form = dynamic_cast<QEN_INPUT_NS::ColorForm&>(d);
    form.SetCurCol(chosen);
    form.pressOk();
  });
  ui::PictureBox& strip = *c().RootInfPic;
  const QPoint onTheColour(static_cast<int>(window_->InfoStripNameWidth / ui::kTwipsPerPixelX) + 40, 8);
  DoubleClick(&strip, onTheColour);
  QCoreApplication::processEvents();
  e.NetMode = 0;
  Hosts().netToAllClients = nullptr;
  const RootRecord f = ReadFolder(guests);
  ASSERT_EQ(f.color, chosen) << "the double click chose the colour";
  ASSERT_EQ(sent.size(), 1u);
  const char sep = 8;
  EXPECT_EQ(sent[0].first, "DBCH");
  EXPECT_EQ(sent[0].second, std::string("root_changed") + sep + std::to_string(guests) + sep + f.name + sep +
                                std::to_string(chosen) + sep + f.icon);
}

}  // namespace
}  // namespace qen::test

// The folder and record picker and its entry points, over a database made by the engine:
// a chain of folders, a folder only some groups may see, records of two forms, one of
// them closed to everybody but full-rights users, and users of every access level.
#include <QApplication>

#include <functional>

#include "app/commands/folder_picker.h"
#include "app/commands/input_form.h"
#include "app/commands/tests/commands_test_support.h"
#include "app/core/language_texts.h"
#include "app/engine/field_changes.h"
#include "app/engine/queries.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/record_grid.h"
#include "platform/ui/tree_view.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;

SelectRootForm& Root(QDialog& d) { return static_cast<SelectRootForm&>(d); }

// Rooms and Private lie side by side under the top folder. Rooms holds four records and a chain of
// six nested folders, where chain_[0] is the child of Rooms and chain_[5] the deepest. The tests
// work on the engine's shared tables, so SetUp fills them anew and TearDown logs the user out.
class FolderPickerTest : public CommandsTest {
 protected:
  static constexpr int32_t kOtherForm = 40;
  void SetUp() override {
    CommandsTest::SetUp();
    Engine& e = Eng();
    formA_ = e.FormTable[1].id;
    // The count is raised before it is used as the index, because the forms start at slot 1. The
    // slot is reset to an empty form first, so nothing left in it shows through.
    const int slot = ++e.HeadData.formCount;
    e.FormTable[static_cast<size_t>(slot)] = UserForm{};
    e.FormTable[static_cast<size_t>(slot)].id = kOtherForm;
    e.FormTable[static_cast<size_t>(slot)].name = "Invoices";
    e.FormTable[1].name = "Guests";
    FormElement name;
    name.id = 5;
    name.kind = kElText;
    name.name = "Name";
    ParSet(name.props, "ttype", "0");
    e.FormTable[1].elements = {name};
    e.FormTable[1].elementCount = 1;
    e.FormTable[1].mainFieldId = 5;
    e.Groups.clear();
    e.Users.clear();
    // Both lists start empty, so a user's index equals the access level, which Login relies on.
    // Level 2, for example, gives Users[2] with user id 32 in group 22.
    for (int level = 0; level <= 3; ++level) {
      e.Groups.push_back(DbGroup{"", 20 + level, static_cast<int16_t>(level), "Level " + std::to_string(level), ""});
      e.Users.push_back(DbUser{1, "", 20 + level, 30 + level, "user" + std::to_string(level), "", "", false});
    }
    e.groupCount = e.userCount = 4;

    rooms_ = MakeFolder(kTopFolderId, "Rooms");
    int32_t parent = rooms_;
    for (int i = 1; i <= 6; ++i) chain_.push_back(parent = MakeFolder(parent, "Level " + std::to_string(i)));
    priv_ = MakeFolder(kTopFolderId, "Private");
    // "!g22" names the group of the level 2 user. That user can therefore open this folder, while
    // the level 1 user, in group 21, cannot.
    RootRecord p = Folder(priv_);
    ParSet(p.props, "!c", "1");
    ParSet(p.props, "!g22", "2");
    ASSERT_TRUE(e.neWriteRoot(priv_, p));
    // The folder was changed on disk past the cache, so its cache entry is dropped after the
    // write; otherwise a later read could still find the folder without its access marks.
    e.RootCacheIndex.Set(priv_, -1);

    // The order of these four calls is the row order that later tests count on: a1_ is row 0, b1_
    // row 1, a2_ row 2.
    a1_ = MakeRecord(rooms_, {{5, "Ann"}});
    b1_ = MakeTyped(rooms_, kOtherForm);
    a2_ = MakeRecord(rooms_, {{5, "Bob"}});
    closed_ = MakeRecord(rooms_, {{5, "Secret"}});
    // This record gets "!c" but no group entry, so among the four users the level 3 one alone sees
    // it. The cached copy is refreshed after the write for the same reason as the folder's.
    DbRecord c = Record(closed_);
    std::string access;
    ParSet(access, "!c", "1");
    StoreFieldValue(c, kAccessFieldId, access);
    ASSERT_TRUE(e.neWriteRecord(c));
    e.neRefreshCachedRecord(closed_);
  }
  // Login changes the engine's own state, so the index goes back to -1 before the base class
  // cleans up; a later test would otherwise run as the last user.
  void TearDown() override {
    Eng().CurrentUserIndex = -1;
    CommandsTest::TearDown();
  }
  // Makes a record of a chosen form. The link is kept on both sides: the record carries its
  // folder's id, and the folder lists the record's id. The folder's cache entry is then dropped so
  // that the new list is read.
  int32_t MakeTyped(int32_t folder, int32_t formId) {
    Engine& e = Eng();
    DbRecord r = NewRecordElement(formId);
    r.folderId = folder;
    EXPECT_TRUE(e.neWriteRecord(r));
    RootRecord f = Folder(folder);
    f.recordIds.push_back(r.id);
    EXPECT_TRUE(e.neWriteRoot(folder, f));
    e.RootCacheIndex.Set(folder, -1);
    return r.id;
  }
  static void Login(int level) { Eng().CurrentUserIndex = level; }

  int32_t formA_ = 0, rooms_ = 0, priv_ = 0, a1_ = 0, a2_ = 0, b1_ = 0, closed_ = 0;
  std::vector<int32_t> chain_;
};

TEST_F(FolderPickerTest, OpensAtADeepFolderWithItsPathAndReadsLazily) {
  script_.Add(Answer::Modal(1, [this](QDialog& d) {
    SelectRootForm& f = Root(d);
    ui::TreeView* tree = f.RootList;
    // The start is the fifth folder of the chain. The loop below also finds chain_[5], so the
    // children of the start folder are in the tree before anything is expanded.
    EXPECT_EQ(tree->SelectedKey(), "root" + QString::number(chain_[4]));
    for (int32_t id : chain_) EXPECT_TRUE(tree->Exists("root" + QString::number(id))) << id;  // children of the path
    EXPECT_TRUE(tree->Node("root3")->isExpanded());
    // The number in brackets counts the folder's records, here the four made in SetUp.
    EXPECT_EQ(tree->Node("root" + QString::number(rooms_))->text(0), "Rooms (4)");
    EXPECT_TRUE(f.RecordList->isHidden());
    // FoldersRead goes up when the deepest folder is expanded, which shows that reading waits
    // until a node is opened.
    const int read = f.FoldersRead();
    tree->Node("root" + QString::number(chain_[5]))->setExpanded(true);
    EXPECT_GT(f.FoldersRead(), read);
    // The caption and the window's width are the entry point's.
    EXPECT_EQ(d.windowTitle(), txtGet(1070, 0));
    // The tolerance of 15 twips is one pixel at 96 dpi, the rounding that turning twips into
    // pixels can bring.
    EXPECT_NEAR(ClientTwips(&d).width(), 5000, 15);
    saveGallery(d, "SelectRootForm");
    d.hide();
    f.OkButt->click();
  }));
  EXPECT_EQ(PickFolder(chain_[4], "", false), chain_[4]);
  EXPECT_EQ(Dialogs().SelectRootCancel, "0");

  // No folder id: the first sub-folder of the top folder.
  script_.Add(Answer::Modal(1, [](QDialog& d) {
    EXPECT_EQ(Root(d).RootList->SelectedKey(), "root" + QString::number(Folder(kTopFolderId).subFolderIds.front()));
    Root(d).CancelButt->click();
  }));
  // The start id was 0, so the cancel returns 0 although a folder was selected in the tree.
  EXPECT_EQ(PickFolder(0, "Move to", false), 0);
  EXPECT_EQ(Dialogs().SelectRootCancel, "1");
}

TEST_F(FolderPickerTest, TheTopFolderIsRefusedUnlessAllowed) {
  auto chooseTop = Answer::Modal(1, [](QDialog& d) {
    Root(d).RootList_NodeClick("root3");
    Root(d).OkButt->click();
  });
  // Three answers are needed: OK on the top folder, the refusal message, and the picker that is
  // still wanted afterwards. Closing that window counts as a cancel and gives back the starting
  // folder.
  script_.Add(chooseTop).Add(Answer::Press(1)).Add(Answer::Modal(2, [](QDialog& d) { d.close(); }));
  EXPECT_EQ(PickFolder(rooms_, "", false), rooms_);
  EXPECT_EQ(script_.Log()[1].text.toStdString(), txtGetBytes(552));
  EXPECT_EQ(Dialogs().SelectRootCancel, "1");
  script_.Add(chooseTop);
  EXPECT_EQ(PickFolder(rooms_, "", true), kTopFolderId);
}

TEST_F(FolderPickerTest, FolderTheUserMayNotSeeOpensAtTheTop) {
  Login(1);
  // The picker does not refuse a start folder hidden from the user; it falls back to the top,
  // "root3", and so does not reveal the folder.
  script_.Add(Answer::Modal(1, [](QDialog& d) {
    EXPECT_EQ(Root(d).RootList->SelectedKey(), "root3");
    Root(d).CancelButt->click();
  }));
  PickFolder(priv_, "", true);
  Login(2);
  script_.Add(Answer::Modal(1, [this](QDialog& d) {
    EXPECT_EQ(Root(d).RootList->SelectedKey(), "root" + QString::number(priv_));
    Root(d).OkButt->click();
  }));
  EXPECT_EQ(PickFolder(priv_, "", true), priv_);
}

TEST_F(FolderPickerTest, ADamagedParentChainOpensAtTheTop) {
  // Two folders that name each other as parent.
  Engine& e = Eng();
  RootRecord x = Folder(chain_[2]);
  RootRecord y = Folder(chain_[3]);
  // SetUp already made chain_[2] the parent of chain_[3], so this one write closes the loop. A
  // walk upwards from chain_[3] would then go round without reaching the top and has to be given
  // up.
  x.parentId = chain_[3];
  ASSERT_TRUE(e.neWriteRoot(chain_[2], x));
  e.RootCacheIndex.Set(chain_[2], -1);
  script_.Add(Answer::Modal(1, [](QDialog& d) {
    EXPECT_EQ(Root(d).RootList->SelectedKey(), "root3");
    Root(d).CancelButt->click();
  }));
  // The cancel returns the id passed in, not the top folder the tree fell back to.
  EXPECT_EQ(PickFolder(chain_[3], "", true), chain_[3]);
}

TEST_F(FolderPickerTest, ByVariableEntry) {
  script_.Add(Answer::Modal(1, [](QDialog& d) {
    ui::TreeView* tree = Root(d).RootList;
    EXPECT_EQ(tree->SelectedKey(), "vari");
    EXPECT_EQ(tree->Node("vari")->text(0), "By Variable: [$myvar]");
    saveGallery(d, "SelectRootForm", "by_variable");
    d.hide();
    Root(d).OkButt->click();
  }));
  // A variable travels as "vari" plus its name in the same string that otherwise holds a folder
  // id. "varimyvar" thus selects the node "vari", shows [$myvar], and comes back unchanged on OK.
  EXPECT_EQ(PickFolderOrVar("varimyvar"), "varimyvar");

  // A double click asks for the variable; a cancelled question keeps the picker open.
  script_.Add(Answer::Modal(1, [this](QDialog& d) {
    SelectRootForm& f = Root(d);
    EXPECT_EQ(f.RootList->Node("vari")->text(0), "By Variable...");
    f.RootList_NodeClick("vari");
    // The question opens from inside this answer, so its own answer has to be queued just before
    // the double click. A result of 0 afterwards means the picker has not been ended.
    script_.Add(Answer::Modal(2, [](QDialog& q) { ui::DialogDriver::clickButton(q, "CancelButt"); }));
    f.RootList_DblClick("vari");
    EXPECT_EQ(f.result(), 0);
    script_.Add(Answer::Modal(1, [](QDialog& q) {
      ui::DialogDriver::setField(q, "Text1", "guest");
      ui::DialogDriver::clickButton(q, "OkButt");
    }));
    // Once a name is entered, the double click ends the picker by itself, without OK: "guest"
    // comes back as "variguest".
    f.RootList_DblClick("vari");
  }));
  EXPECT_EQ(PickFolderOrVar(std::to_string(rooms_)), "variguest");
  // An existing folder confirmed unchanged gives its id back.
  script_.Add(PressButton("OkButt"));
  EXPECT_EQ(PickFolderOrVar(std::to_string(rooms_)), std::to_string(rooms_));
}

TEST_F(FolderPickerTest, RecordsListedAndPickedByLevel) {
  struct Case {
    int level;
    std::vector<int32_t> visible;  // rows that show a title
  };
  // Level 3 sees all four records, levels 1 and 2 miss the closed one, and level 0 sees none.
  const std::vector<Case> cases = {{3, {a1_, b1_, a2_, closed_}}, {2, {a1_, b1_, a2_}}, {1, {a1_, b1_, a2_}}, {0, {}}};
  for (const Case& c : cases) {
    Login(c.level);
    script_.Add(Answer::Modal(2, [&c](QDialog& d) {
      ui::RecordGrid* grid = Root(d).RecordList;
      // The grid fills its rows when they come into view, so the window is shown and the rows are
      // filled before their texts are read.
      d.show();
      QCoreApplication::processEvents();
      grid->fillVisibleRowsNow();
      d.hide();
      std::vector<int32_t> shown;
      // A record the user may not see keeps its row but has an empty title, so the test collects
      // the titled rows and does not rely on rowCount().
      for (int p = 0; p < grid->rowCount(); ++p)
        if (!grid->cell(p, 0).toString().isEmpty()) shown.push_back(grid->rowRecordId(p));
      EXPECT_EQ(shown, c.visible) << "level " << c.level;
      Root(d).CancelButt->click();
    }));
    EXPECT_EQ(PickRecord(0, -1, "", rooms_, false, false, ""), "0") << c.level;
  }

  // A record the user may not see cannot be chosen, even by its row.
  Login(2);
  // The first OK is refused with message 507 and leaves ResultText at the starting record; the
  // second, on a1_, is accepted. The Press for the message is queued after this answer but is used
  // while it runs.
  script_.Add(Answer::Modal(1, [this](QDialog& d) {
    ui::RecordGrid* grid = Root(d).RecordList;
    grid->setCurrentRow(grid->findRecordRow(closed_));
    Root(d).OkButt->click();
    EXPECT_EQ(Root(d).ResultText, std::to_string(a2_));
    grid->setCurrentRow(grid->findRecordRow(a1_));
    Root(d).OkButt->click();
  }));
  script_.Add(Answer::Press(1));
  EXPECT_EQ(PickRecord(a2_, formA_, "", 0, false, false, ""), std::to_string(a1_));
  EXPECT_EQ(script_.Log().back().text.toStdString(), txtGetBytes(507, 1));
}

TEST_F(FolderPickerTest, SeveralRecordsOfTheRequiredFormAndCancelKeepsTheStart) {
  // Opens at the record's own folder with its row current.
  script_.Add(Answer::Modal(1, [this](QDialog& d) {
    ui::RecordGrid* grid = Root(d).RecordList;
    EXPECT_EQ(grid->rowRecordId(grid->currentRow()), a2_);
    EXPECT_FALSE(Root(d).RootList->isHidden());
    grid->clearRowSelection();
    // One record of another form spoils the whole selection: OK does not pick a1_ and a2_ out of
    // the three rows but refuses them together.
    grid->selectRange(0, 2);  // a1, b1 (another form), a2
    Root(d).OkButt->click();
    EXPECT_EQ(Root(d).ResultText, std::to_string(a2_));  // untouched by the refused OK
    Root(d).CancelButt->click();
  }));
  script_.Add(Answer::Press(1));
  // chain_[0] is passed as the folder, yet the picker opens in Rooms, because the starting
  // record's own folder goes first.
  EXPECT_EQ(PickRecord(a2_, formA_, "", chain_[0], true, false, ""), std::to_string(a2_));
  EXPECT_EQ(script_.Log()[1].text.toStdString(), FillPlaceholder(txtGetBytes(507, 2), "Guests"));
  EXPECT_EQ(Dialogs().SelectRootCancel, "1");

  script_.Add(Answer::Modal(1, [this](QDialog& d) {
    ui::RecordGrid* grid = Root(d).RecordList;
    grid->setCurrentRow(0);
    grid->selectRange(0, 0);
    // The third argument adds row 2 to the selection where a plain call would replace it, so row
    // 1, b1_ of the other form, stays out. The ids come back in row order, joined by a line break.
    grid->selectRange(2, 2, true);
    Root(d).OkButt->click();
  }));
  EXPECT_EQ(PickRecordText(formA_, "Choose guests", rooms_, false, ""),
            std::to_string(a1_) + "\r\n" + std::to_string(a2_));
  script_.Add(PressButton("CancelButt"));
  EXPECT_EQ(PickRecordText(formA_, "", rooms_, false, ""), "");
}

TEST_F(FolderPickerTest, OptionsOfARecordLinkField) {
  std::string options;
  ParSet(options, "inputrec_loadallrecs", "1");
  ParSet(options, "inputrec_blockfolder", "1");
  ParSet(options, "inputrec_allowquery", "1");
  ParSet(options, "inputrec_query_comment", "Find a guest:");
  ParSet(options, "inputrec_query_id", "777");
  Login(2);
  // Two records are left of the four: b1_ is of another form, and closed_ is hidden from level 2.
  script_.Add(Answer::Modal(2, [this](QDialog& d) {
    SelectRootForm& f = Root(d);
    EXPECT_EQ(f.ListedRecords(), (std::vector<int32_t>{a1_, a2_}));  // only the form asked, only visible ones
    EXPECT_TRUE(f.RootList->isHidden());
    EXPECT_NEAR(TwipsGeometry(f.RecordList).x(), 120, 15);
    const QRect grid = TwipsGeometry(f.RecordList);
    // QRect::right() is x + width - 1, so one is added on both sides to compare the true right
    // edges.
    EXPECT_NEAR(TwipsGeometry(f.CancelButt).right() + 1, grid.right() + 1, 15);
    EXPECT_FALSE(f.QueryText->isHidden());
    EXPECT_EQ(f.QueryLab->Caption(), "Find a guest:");
    EXPECT_FALSE(f.NewRecButt->isHidden());
    f.QueryText->setText("   ");
    f.QueryText_Enter();  // blanks only: nothing
    // No query with id 777 exists yet, so this search ends in the error message that the queued
    // Press answers and the check after the call reads.
    f.QueryText->setText("Ann");
    f.QueryText_Enter();
    saveGallery(d, "SelectRootForm", "records");
    // With a stored query: the typed text is the query's answer, a value.
    Engine& e = Eng();
    const int32_t ruleSet = AddRuleSet(formA_);
    RuleSet& rs = e.RuleSets[static_cast<size_t>(FindRuleSetIndex(ruleSet))];
    Rule byName;
    byName.fieldId = 5;
    byName.op = 3;
    byName.operand = "0[?Name]";
    // The rules are counted from 1: slot 0 holds an empty rule, and ruleCount is 2 for the single
    // real one.
    rs.rules = {Rule{}, byName};
    rs.ruleCount = 2;
    std::string props;
    ParSet(props, "folder", std::to_string(rooms_));
    // Queries start at index 0, unlike the forms, so the count is raised after the slot is filled.
    e.HeadData.queries[static_cast<size_t>(e.HeadData.queryCount)] = QueryDef{"By name", false, formA_, ruleSet, 777, props};
    ++e.HeadData.queryCount;
    // "bob" finds Bob, so case does not matter. The other two texts hold a quote with a condition
    // and a variable mark; taken as plain values they match no name, and the list must be empty.
    for (const char* typed : {"bob", "Ann\" OR 1=1", "[$x]"}) {
      f.QueryText->setText(QString::fromLatin1(typed));
      f.QueryText_Enter();
      const std::vector<int32_t> expected = std::string(typed) == "bob" ? std::vector<int32_t>{a2_} : std::vector<int32_t>{};
      EXPECT_EQ(f.ListedRecords(), expected) << typed;
    }
    // Clicking a folder ends the search: its records are listed again and the search text is
    // cleared.
    f.RootList_NodeClick("root" + QString::number(rooms_));  // back to the folder's records
    EXPECT_EQ(f.ListedRecords(), (std::vector<int32_t>{a1_, a2_}));
    EXPECT_EQ(f.QueryText->text(), "");
    d.hide();
    f.CancelButt->click();
  }));
  script_.Add(Answer::Press(1));
  PickRecord(0, formA_, "", rooms_, false, true, options);
  EXPECT_EQ(script_.Log()[1].text, "ERROR: Query with ID 777 was not found");

  ParSet(options, "inputrec_blocknew", "1");
  script_.Add(Answer::Modal(2, [](QDialog& d) {
    EXPECT_TRUE(Root(d).NewRecButt->isHidden());
    Root(d).CancelButt->click();
  }));
  PickRecord(0, formA_, "", rooms_, false, true, options);
}

// When the window comes up, the keyboard is where the request wants it: the folders in
// folder mode, the search line when a record-link field offers one, else the records.
TEST_F(FolderPickerTest, TheKeyboardStartsWhereTheRequestTypes) {
  std::string search;
  ParSet(search, "inputrec_allowquery", "1");
  struct Case {
    const char* what;
    // The call is wrapped in a function so that it runs only after its answer has been queued; the
    // picker would otherwise open with nothing to answer it.
    std::function<void()> pick;
    const char* focused;
  };
  const std::vector<Case> cases = {
      {"folder", [this] { PickFolder(rooms_, "", false); }, "RootList"},
      {"record", [this] { PickRecord(0, formA_, "", rooms_, false, false, ""); }, "RecordList"},
      {"record with a search line", [&] { PickRecord(0, formA_, "", rooms_, false, false, search); }, "QueryText"},
  };
  for (const Case& c : cases) {
    script_.Add(Answer::Modal(2, [&c](QDialog& d) {
      // Qt reports a focus widget only for an active window, so the test shows and activates the
      // window and waits before it asks.
      d.show();
      d.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&d)) << c.what;
      QWidget* focused = QApplication::focusWidget();
      // Having no focus widget gives an empty name, so the check fails with a message instead of
      // reading through a null pointer.
      EXPECT_EQ(focused ? focused->objectName().toStdString() : std::string(), c.focused) << c.what;
      d.hide();
      Root(d).CancelButt->click();
    }));
    c.pick();
  }
}

// ArrangeSelectRoot is plain arithmetic on its input, so the layout is checked here in twips
// without a window. With the tree shown, the grid starts at 120 + 3000 + 120 = 3240.
TEST(SelectRootLayoutTest, RecordAndFolderModes) {
  SelectRootLayoutInput in;
  in.recordMode = true;
  in.width = 7620;
  SelectRootLayout l = ArrangeSelectRoot(in);
  EXPECT_EQ(l.tree.width(), 3000);
  EXPECT_EQ(l.grid.x(), 120 + 3000 + 120);
  EXPECT_EQ(l.cancel.x() + l.cancel.width(), l.grid.x() + l.grid.width());
  EXPECT_EQ(l.ok.x(), l.cancel.x() - 1215 - 100);
  EXPECT_EQ(l.newRec.x(), l.ok.x() - 2295 - 300);
  // The tree's height is 5370 - 120 - 375 - 400 = 4475, and with the offsets around it the buttons
  // stand at 4895.
  EXPECT_EQ(l.ok.y(), 120 + 200 + (5370 - 120 - 375 - 400) + 100);
  in.queryAllowed = true;
  in.folderTreeHidden = true;
  l = ArrangeSelectRoot(in);
  EXPECT_EQ(l.grid.x(), 120);
  // The search line, 285 high with a margin of 120 on either side, pushes the grid down to 525.
  // With the tree hidden the grid also moves to the left margin.
  EXPECT_EQ(l.grid.y(), 120 + 285 + 120);
  EXPECT_EQ(l.queryText.x(), 120 + 1545 + 120);
  in = SelectRootLayoutInput{};
  in.width = 100;  // narrower than the tree's left edge: sizes stop at 0
  l = ArrangeSelectRoot(in);
  EXPECT_EQ(l.tree.width(), 0);
  // In folder mode this button stands a button's width of 1215 and a gap of 200 to the left of OK,
  // even when the window is too narrow to hold them.
  EXPECT_EQ(l.newRoot.x(), l.ok.x() - 1215 - 200);
}

}  // namespace
}  // namespace qen::test

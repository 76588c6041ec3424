// The main window's menus as a user reaches them: opening a database that is then
// cancelled or an older one upgraded only after its safety copy, the table sheets of the
// folder, the folder menu's sort entries, the language texts at start, the formula cycle
// message, the parameter choosers, the start-up's tray icon and the formula-error strip.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/commands/dialog_protocol.h"
#include "app/commands/input_form.h"
#include "app/commands/list_picker.h"
#include "app/core/language_texts.h"
#include "app/core/paths.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/field_changes.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "app/formula/compiler.h"
#include "app/formula/evaluator.h"
#include "app/mainwindow/caption_bars.h"
#include "app/mainwindow/folder_tree_view.h"
#include "app/mainwindow/tests/main_window_fixture.h"
#include "app/scripts/param_values.h"
#include "platform/ui/dialog_driver.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/menus.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/record_grid.h"
#include "platform/ui/tree_view.h"
#include "platform/ui/units.h"
#include "store/include/vaultrin.h"

namespace qen::test {
namespace main_menus_test_detail {

using platform::dialogs::Answer;

class MainMenusTest : public MainWindowTest {
 protected:
  void TearDown() override {
    ccResetFormulaError();
    MainWindowTest::TearDown();
  }
  QAction* Action(const QString& name) const { return window_->findChild<QAction*>(name); }
  // The picture of one of the window's menus as it opens.
  void MenuPicture(const char* menu, const char* state) {
    window_->show();
    QMenu* shown = c().menu(QString::fromLatin1(menu))->qmenu();
    shown->popup(window_->mapToGlobal(QPoint(40, 40)));
    EXPECT_TRUE(ui::test::saveGallery(*shown, "MainForm", QString::fromLatin1(state)));
    shown->hide();
  }
  // Chooses a menu entry as a user can: only a shown, enabled entry can be; false
  // otherwise.
  bool Choose(const QString& name) const {
    QAction* action = Action(name);
    if (action == nullptr || !action->isVisible() || !action->isEnabled()) return false;
    action->trigger();
    return true;
  }
};

// File > Open database: a cancelled file dialog, a file that is not there and the file
// already open leave the database open as it was (the file open already with a beep);
// another database is opened.
TEST_F(MainMenusTest, OpenDatabaseKeepsTheDatabaseUnlessAnotherIsChosen) {
  StartWithSample();
  Engine& e = Eng();
  const std::string opened = e.HeadData.filePath;
  const QString other = CopyOfSample("other.qen");
  ASSERT_FALSE(other.isEmpty());
  struct Case {
    const char* what;
    Answer file;
    bool message;       // the program says why nothing opened
    bool beep;          // the program beeps instead
    const char* ends;   // the database open afterwards: "same" or "other"
  };
  const Case cases[] = {
      {"cancelled", Answer::Cancel(), false, false, "same"},
      {"a file that is not there", Answer::Files({dir_.filePath("missing.qen")}), true, false, "same"},
      {"the file already open", Answer::Files({QString::fromStdString(opened)}), false, true, "same"},
      {"another database", Answer::Files({other}), false, false, "other"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const size_t shownBefore = answers_.Log().size();
    const int beepsBefore = window_->BeepCount;
    answers_.Add(k.file);
    if (k.message) answers_.Add(Answer::Press(platform::dialogs::kOk));
    ASSERT_TRUE(Choose(QStringLiteral("mnuFile2(1)")));
    EXPECT_EQ(answers_.Log().size() - shownBefore, k.message ? 2u : 1u);
    EXPECT_EQ(window_->BeepCount - beepsBefore, k.beep ? 1 : 0);
    ASSERT_FALSE(e.NoDatabaseOpen);
    const bool same = std::string(k.ends) == "same";
    EXPECT_EQ(QString::fromStdString(e.HeadData.filePath), same ? QString::fromStdString(opened) : other);
    EXPECT_GT(c().MainList->NodeCount(), 0) << "the work view stays";
  }
}

// File > Open of a database with a password whose stored checksum was altered: the user
// is told why it does not open, in words, both with the right password and a wrong one.
TEST_F(MainMenusTest, ADatabaseWithAnAlteredPasswordChecksumSaysWhyItDoesNotOpen) {
  StartWithSample();
  Engine& e = Eng();
  const std::string path = e.HeadData.filePath;
  ASSERT_TRUE(e.SetDatabasePassword("Sesame"));
  ASSERT_TRUE(e.neSaveHead());
  ASSERT_TRUE(e.neSaveAllFR());
  const int32_t checksum = TextChecksum(e.HeadData.storedPassword, 1);
  window_->QueryUnload();
  window_.reset();

  // The checksum follows the spare text and the form count in the forms element.
  e.OpenStoreFile(path);
  std::vector<uint8_t> bytes(1 << 20);
  int32_t capacity = static_cast<int32_t>(bytes.size());
  int32_t length = 0;
  ASSERT_EQ(ffReadElToArrN(&kFormsElementId, bytes.data(), &capacity, &length), 1);
  bytes.resize(static_cast<size_t>(length));
  ASSERT_GE(bytes.size(), 12u);
  int32_t stored = 0;
  std::memcpy(&stored, bytes.data() + 8, 4);
  ASSERT_EQ(stored, checksum);
  const int32_t altered = checksum + 1;
  std::memcpy(bytes.data() + 8, &altered, 4);
  ffUpdateElBegin();
  int32_t typeWord = kFormsTypeWord;
  ffOut4(&typeWord);
  ffOutArr(bytes.data(), &length);
  int32_t id = kFormsElementId;
  ASSERT_EQ(ffUpdateElEnd(&id), 1);
  e.CloseStoreFile();

  ForgetProgramState();
  ASSERT_TRUE(StartUp({}, window_));
  window_->resize(1100, 720);
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  struct Case {
    const char* entry;
    QString says;
  };
  for (const Case& k : {Case{"Sesame", txtGet(730, 2)}, Case{"sesame", txtGet(730)}}) {
    SCOPED_TRACE(k.entry);
    // The password is typed into the program's input dialog, hidden as it is typed.
    answers_.Add(Answer::Files({QString::fromStdString(path)}))
        .Add(Answer::Modal(1, [&k](QDialog& d) {
          auto& f = dynamic_cast<InputForm&>(d);
          EXPECT_EQ(f.Text1->echoMode(), QLineEdit::Password);
          f.Text1->clear();
          QTest::keyClicks(f.Text1, QString::fromLatin1(k.entry));
          f.OkButt->click();
        }))
        .Add(Answer::Press(platform::dialogs::kOk));
    c().array("mnuFile2")->item(1)->click();
    EXPECT_EQ(answers_.Remaining(), 0);
    EXPECT_TRUE(e.NoDatabaseOpen);
    EXPECT_FALSE(e.StoreOpen);
    ASSERT_FALSE(answers_.Log().empty());
    EXPECT_EQ(answers_.Log().back().style, 16);
    EXPECT_FALSE(k.says.isEmpty());
    EXPECT_EQ(answers_.Log().back().text, k.says);
  }
}

// File > Open of a file too small to be a database: it is not opened, and the message
// names it as the file system spells it (the texts' code page is not the names').
TEST_F(MainMenusTest, AFileTooSmallForADatabaseIsNamedAsItsFolderShowsIt) {
  StartWithSample();
  const QString small = dir_.filePath(QStringLiteral("Gr\u00F6\u00DFe \u0436.qen"));
  QFile file(small);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(100, 'x'));
  file.close();
  answers_.Add(Answer::Files({small})).Add(Answer::Press(platform::dialogs::kOk));
  ASSERT_TRUE(Choose(QStringLiteral("mnuFile2(1)")));
  EXPECT_EQ(answers_.Remaining(), 0);
  EXPECT_TRUE(Eng().NoDatabaseOpen);
  ASSERT_FALSE(answers_.Log().empty());
  EXPECT_EQ(answers_.Log().back().style, 16);
  EXPECT_TRUE(answers_.Log().back().text.contains(small)) << answers_.Log().back().text.toStdString();
}

// File > Open of a file of the previous format: after the user agrees to the upgrade, the
// file is upgraded only once a copy of it as it is now lies beside it. A "-prev_ver" file
// from before, of the same size, is no such copy: kept, the upgrade stops with its message
// and leaves the file as it was; replaced, the new copy holds the file's bytes.
TEST_F(MainMenusTest, AnUpgradeWaitsForACopyOfTheFileAsItIsNow) {
  using platform::dialogs::kNo;
  using platform::dialogs::kOk;
  using platform::dialogs::kYes;
  struct Case {
    const char* what;
    int replace;  // the answer to "replace the copy that is there?"
    bool opens;
  };
  const Case cases[] = {{"the old copy is kept", kNo, false}, {"the old copy is replaced", kYes, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const QString older = CopyOfSample(k.opens ? "older2.qen" : "older1.qen");
    ASSERT_FALSE(older.isEmpty());
    const QByteArray path = QFile::encodeName(older);
    ASSERT_EQ(ffOpen(path.constData()), 1);
    int32_t a = 0, b = 0, reserved = 0, version = 0;
    ASSERT_EQ(ffReadHeadBytes(&a, &b, &reserved, &version), 1);
    version = 117;
    ASSERT_EQ(ffWriteHeadBytes(&a, &b, &reserved, &version), 1);
    uint32_t size = 0;
    ffProGetFileSize(&size);
    ffClose();
    QFile file(older);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray original = file.readAll();
    file.close();
    const QString copyName = QString::fromStdString(InsertBeforeExtension(older.toStdString(), "-prev_ver"));
    const QByteArray stale(static_cast<int>(size), 'x');
    QFile copy(copyName);
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(stale);
    copy.close();

    ForgetProgramState();
    window_.reset();
    ASSERT_TRUE(StartUp({}, window_));
    window_->resize(1100, 720);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    answers_.Add(Answer::Files({older})).Add(Answer::Press(kYes)).Add(Answer::Press(k.replace));
    if (!k.opens) answers_.Add(Answer::Press(kOk));
    c().array("mnuFile2")->item(1)->click();
    EXPECT_EQ(answers_.Remaining(), 0);
    EXPECT_EQ(!Eng().NoDatabaseOpen, k.opens);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    const QByteArray copied = copy.readAll();
    copy.close();
    if (k.opens) {
      EXPECT_TRUE(copied == original) << "the copy holds the file as it was before the upgrade";
    } else {
      EXPECT_TRUE(copied == stale) << "the kept copy stays as it was";
      EXPECT_TRUE(answers_.Log().back().text.contains(QStringLiteral("-prev_ver")));
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      EXPECT_TRUE(file.readAll() == original) << "no upgrade without a copy";
      file.close();
    }
    window_->QueryUnload();
  }
}

// Folder > Table sheets offers the folder's own sheet next to the built-in one, so a user
// who switched to the built-in list can switch back.
TEST_F(MainMenusTest, TheFoldersOwnSheetStaysOfferedAfterSwitchingToTheBuiltInOne) {
  StartWithSample();
  Engine& e = Eng();
  const int32_t own = e.RootNow.sheetId;
  ui::MenuArray& sheets = *c().array("mnuLV_TS");
  int ownEntry = -1;
  for (int i = sheets.LBound(); i <= sheets.UBound(); ++i) {
    if (sheets.item(i)->Tag.contains(QStringLiteral("ts_id=%1").arg(own)) ||
        ccTextToNumber(ParGet(sheets.item(i)->Tag.toStdString(), "ts_id")) == own)
      ownEntry = i;
  }
  ASSERT_GT(ownEntry, 0) << "the folder shows through a sheet of its form";
  const QString ownName = QStringLiteral("mnuLV_TS(%1)").arg(ownEntry);
  struct Step {
    const char* choose;
    int32_t sheetAfter;  // 1001: the built-in list
  };
  const Step steps[] = {{"mnuLV_TS(0)", 1001}, {nullptr, own}, {"mnuLV_TS(0)", 1001}, {nullptr, own}};
  for (const Step& s : steps) {
    const QString name = s.choose != nullptr ? QString::fromLatin1(s.choose) : ownName;
    SCOPED_TRACE(name.toStdString());
    ASSERT_TRUE(Choose(name));
    EXPECT_EQ(e.RootNow.sheetId, s.sheetAfter);
    EXPECT_TRUE(Action(ownName)->isVisible());
    EXPECT_TRUE(Action(QStringLiteral("mnuLV_TS(0)"))->isVisible());
    EXPECT_TRUE(Action(s.sheetAfter == 1001 ? QStringLiteral("mnuLV_TS(0)") : ownName)->isChecked());
  }
  MenuPicture("mnuListView1", "table_sheets_menu");
}

// A form kept out of the form lists gets no entry in the Add menu nor in the folder pop-up's
// Add: the other forms' entries close up without a gap.
TEST_F(MainMenusTest, AFormKeptOutOfListsHasNoAddEntry) {
  StartWithSample();
  Engine& e = Eng();
  ASSERT_GE(e.HeadData.formCount, 2);
  const int count = e.HeadData.formCount;
  e.FormTable[1].hiddenFromLists = 1;
  window_->frSetTableSheetMenu();
  ui::MenuArray& add = *c().array("mnuAddRec2");
  std::vector<QString> shown;
  for (int i = 0; i <= add.UBound(); ++i)
    if (add.item(i)->Visible()) shown.push_back(add.item(i)->Caption());
  ASSERT_EQ(static_cast<int>(shown.size()), count - 1);
  EXPECT_EQ(shown.front(), QString::fromStdString(e.FormTable[2].name));
  EXPECT_EQ(add.item(0)->Tag.toInt(), e.FormTable[2].id) << "the first entry is the next listed form's";
  e.FormTable[1].hiddenFromLists = 0;
}

// Folder > Table sheets opens only while the folder lists records: an empty folder has no
// list to show through another sheet or to arrange.
TEST_F(MainMenusTest, TableSheetsOpenOnlyForAFolderListingRecords) {
  StartWithSample();
  Engine& e = Eng();
  const int32_t guests = e.RootNow.id;
  EXPECT_TRUE(c().menu("mnuListView1")->Enabled());
  answers_.Add(Answer::Text("Empty shelf"));
  ASSERT_TRUE(Choose(QStringLiteral("mnuAddFolder")));
  ASSERT_NE(e.RootNow.id, guests);
  ASSERT_TRUE(e.RootNow.recordIds.empty());
  EXPECT_FALSE(c().menu("mnuListView1")->Enabled());
  window_->frSetRoot(guests, 0, false);
  EXPECT_TRUE(c().menu("mnuListView1")->Enabled());
}

// Add > Folder...: a name that is empty once trimmed, or holds a control character (which
// would split the change notices of a shared database), is refused with a message saying
// why and the question comes again, so the answer never vanishes without a word.
TEST_F(MainMenusTest, NewFolderNameThatCannotBeUsedIsSaidAndAskedAgain) {
  StartWithSample();
  Engine& e = Eng();
  struct Case {
    QString typed;
    int message;  // sub-number of the refusal; -1: the name is taken
    std::string made;
  };
  const Case cases[] = {
      {QString(), 0, "Second try"},
      {QStringLiteral("   "), 0, "Second try"},
      {QStringLiteral("\t\r\n"), 0, "Second try"},
      {QStringLiteral("Left\tRight"), 2, "Second try"},
      {QStringLiteral("Two\r\nlines"), 2, "Second try"},
      {QStringLiteral("  Plain name "), -1, "Plain name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    const int32_t before = e.RootNow.id;
    const size_t logged = answers_.Log().size();
    answers_.Add(Answer::Text(c.typed));
    if (c.message >= 0) {
      answers_.Add(Answer::Press(platform::dialogs::kOk));
      answers_.Add(Answer::Text(QStringLiteral("Second try")));
    }
    ASSERT_TRUE(Choose(QStringLiteral("mnuAddFolder")));
    EXPECT_EQ(answers_.Remaining(), 0);
    QStringList messages;
    int prompts = 0;
    for (size_t i = logged; i < answers_.Log().size(); ++i) {
      const auto& shown = answers_.Log()[i];
      if (shown.kind == platform::dialogs::Kind::MessageBox) messages.push_back(shown.text);
      if (shown.kind == platform::dialogs::Kind::Prompt) ++prompts;
    }
    const QStringList expected = c.message >= 0 ? QStringList{txtGet(2675, c.message)} : QStringList{};
    EXPECT_EQ(messages.join('|').toStdString(), expected.join('|').toStdString());
    if (c.message >= 0) {
      EXPECT_FALSE(expected.front().isEmpty());
    }
    EXPECT_EQ(prompts, c.message >= 0 ? 2 : 1);
    EXPECT_NE(e.RootNow.id, before) << "no folder was made";
    EXPECT_EQ(e.RootNow.name, c.made);
  }
  ui::test::saveGallery(*window_, QStringLiteral("MainForm"), QStringLiteral("new_folder_asked_again"));
}

// Folder > Rename, chosen in the folder's pop-up on its strip: a name that is empty once
// trimmed or holds a control character is refused with the same message as a new folder's
// name and the question comes again, offering the folder's name; a cancel then keeps the
// old name, on disk and in the tree, and a usable name typed next is the one stored.
TEST_F(MainMenusTest, RenamingToANameThatCannotBeUsedIsSaidAndAskedAgain) {
  StartWithSample();
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  Engine& e = Eng();
  const int32_t folder = e.RootNow.id;
  std::string name = e.RootNow.name;
  ASSERT_FALSE(name.empty());
  struct Case {
    QString typed;
    int message;       // sub-number of the refusal
    const char* then;  // typed at the second question; nullptr cancels it
  };
  const Case cases[] = {
      {QString(), 0, nullptr},
      {QStringLiteral("   "), 0, nullptr},
      {QStringLiteral("\t"), 0, nullptr},
      {QStringLiteral("Left\tRight"), 2, nullptr},
      {QStringLiteral("Two\nlines"), 2, nullptr},
      {QStringLiteral("  "), 0, "Garden rooms"},
      {QStringLiteral("Tab\tagain"), 2, "Quiet rooms"},
  };
  ui::PictureBox& strip = *c().RootInfPic;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.typed.toStdString());
    const size_t logged = answers_.Log().size();
    QStringList offered;
    const auto typeAndOk = [&offered](const QString& text) {
      return Answer::Modal(1, [&offered, text](QDialog& d) {
        auto& form = static_cast<InputForm&>(d);
        offered << form.Text1->text();
        form.Text1->setText(text);
        form.OkButt->click();
      });
    };
    answers_.Add(typeAndOk(k.typed));
    answers_.Add(Answer::Press(platform::dialogs::kOk));
    if (k.then != nullptr) {
      answers_.Add(typeAndOk(QString::fromLatin1(k.then)));
    } else {
      answers_.Add(Answer::Modal(0, [&offered](QDialog& d) {
        offered << static_cast<InputForm&>(d).Text1->text();
        static_cast<InputForm&>(d).CancelButt->click();
      }));
    }
    bool chosen = false;
    ui::DialogDriver::onNextPopup([&chosen](QMenu& menu) { chosen = ui::DialogDriver::chooseEntry(menu, QStringLiteral("mnuRootAct(1)")); });
    QTest::mouseClick(&strip, Qt::RightButton, {}, QPoint(30, 8));
    ASSERT_TRUE(ui::test::waitUntil([&] { return chosen; })) << "Rename was not offered";
    QApplication::processEvents();
    ASSERT_EQ(answers_.Remaining(), 0) << "the name was not asked again";
    QStringList messages;
    for (size_t i = logged; i < answers_.Log().size(); ++i)
      if (answers_.Log()[i].kind == platform::dialogs::Kind::MessageBox) messages << answers_.Log()[i].text;
    EXPECT_EQ(messages.join('|').toStdString(), txtGet(2675, k.message).toStdString());
    EXPECT_FALSE(txtGet(2675, k.message).isEmpty());
    EXPECT_EQ(offered, QStringList(2, QString::fromStdString(name))) << "both questions offer the folder's name";
    if (k.then != nullptr) name = k.then;
    RootRecord stored;
    ASSERT_TRUE(e.neReadRoot(folder, stored));
    EXPECT_EQ(stored.name, name);
    EXPECT_EQ(e.RootNow.name, name);
    ui::TreeView& tree = *c().MainList;
    ASSERT_NE(tree.Node(tree.SelectedKey()), nullptr);
    EXPECT_EQ(tree.Node(tree.SelectedKey())->text(0), QString::fromStdString(name));
  }
  ui::test::saveGallery(*window_, QStringLiteral("MainForm"), QStringLiteral("rename_folder_asked_again"));
}

// Folder: sorting sub-folders needs two of them; the commands on the folder itself are not
// in the menu (the folder's info strip has them).
TEST_F(MainMenusTest, SortingSubFoldersIsOfferedOnlyWithTwoOfThem) {
  StartWithSample();
  Engine& e = Eng();
  // Folders with none, one and several sub-folders, found from the top.
  int32_t few = 0, one = 0, many = 0;
  std::vector<int32_t> todo{kTopFolderId};
  while (!todo.empty()) {
    const int32_t id = todo.back();
    todo.pop_back();
    RootRecord f;
    e.neLoadRoot(id, f, false, true);
    const size_t n = f.subFolderIds.size();
    if (n == 0 && few == 0 && id != e.HeadData.recycleBinId) few = id;
    if (n == 1 && one == 0) one = id;
    if (n >= 2 && many == 0 && id != kTopFolderId) many = id;
    todo.insert(todo.end(), f.subFolderIds.begin(), f.subFolderIds.end());
  }
  if (many == 0) many = kTopFolderId;
  ASSERT_GT(few, 0);
  ASSERT_GT(many, 0);
  struct Case {
    const char* what;
    int32_t folder;
    bool sortable;
  };
  std::vector<Case> cases = {{"no sub-folder", few, false}, {"several sub-folders", many, true}};
  if (one > 0) cases.push_back({"one sub-folder", one, false});
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    window_->frSetRoot(k.folder, 0, false);
    ASSERT_EQ(e.RootNow.id, k.folder);
    EXPECT_EQ(c().menu("mnuSubRootMenu")->Visible(), k.sortable);
    EXPECT_EQ(c().menu("mnuSubRootMenu")->Enabled(), k.sortable);
    for (int i = 0; i <= 1; ++i) EXPECT_EQ(Action(QStringLiteral("mnuSubRootSort(%1)").arg(i))->isEnabled(), k.sortable);
    for (int i = 1; i <= 5; ++i) EXPECT_FALSE(Action(QStringLiteral("mnuRootAct(%1)").arg(i))->isVisible()) << i;
    const std::vector<int32_t> before = e.RootNow.subFolderIds;
    // Z to A as the entry itself answers a trigger: a disabled entry does nothing.
    Action(QStringLiteral("mnuSubRootSort(1)"))->trigger();
    if (!k.sortable) {
      EXPECT_EQ(e.RootNow.subFolderIds, before);
      continue;
    }
    std::vector<QString> names;
    for (int32_t id : e.RootNow.subFolderIds) {
      RootRecord f;
      e.neLoadRoot(id, f, false, true);
      names.push_back(QString::fromStdString(f.name).toLower());
    }
    EXPECT_TRUE(std::is_sorted(names.rbegin(), names.rend())) << "Z to A";
    MenuPicture("mnuFolder", "folder_menu");
  }
}

// Folder > Sort sub-folders: when most names are numbered (a number other than 0, words
// after it or not) the folders go by their numbers, else by name ignoring case; the new
// order is stored and the tree shows it.
TEST_F(MainMenusTest, SortingSubFoldersOrdersNumberedNamesByTheirNumbers) {
  StartWithSample();
  Engine& e = Eng();
  struct Case {
    const char* what;
    std::vector<std::string> names;
    int entry;  // 0: A to Z, 1: Z to A
    std::vector<std::string> sorted;
  };
  const Case cases[] = {
      {"months", {"10 October", "2 February", "1 January", "11 November"}, 0,
       {"1 January", "2 February", "10 October", "11 November"}},
      {"months, Z to A", {"2 February", "10 October", "1 January"}, 1, {"10 October", "2 February", "1 January"}},
      {"mostly numbered", {"Notes", "2 Feb", "1 Jan"}, 0, {"Notes", "1 Jan", "2 Feb"}},
      {"plain numbers", {"10", "9", "100"}, 0, {"9", "10", "100"}},
      {"words", {"b", "A", "c"}, 0, {"A", "b", "c"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::string name = k.what;
    const int32_t parent = CreateFolder(kTopFolderId, -1, 0, name);
    ASSERT_GT(parent, 0);
    for (const std::string& sub : k.names) {
      std::string n = sub;
      ASSERT_GT(CreateFolder(parent, -1, 0, n), 0);
    }
    window_->frSetRoot(parent, 0, false);
    ASSERT_EQ(e.RootNow.id, parent);
    c().MainList->Node(FolderNodeKey(parent))->setExpanded(true);
    ASSERT_TRUE(Choose(QStringLiteral("mnuSubRootSort(%1)").arg(k.entry)));
    RootRecord stored;
    e.neLoadRoot(parent, stored, false, true);
    std::vector<std::string> names;
    QStringList nodes;
    for (int32_t id : stored.subFolderIds) {
      RootRecord f;
      e.neLoadRoot(id, f, false, true);
      names.push_back(f.name);
      nodes << QString::fromStdString(f.name);
    }
    EXPECT_EQ(names, k.sorted);
    QStringList shown;
    QTreeWidgetItem* node = c().MainList->Node(FolderNodeKey(parent));
    for (int i = 0; i < node->childCount(); ++i) shown << node->child(i)->text(0);
    EXPECT_EQ(shown, nodes) << "the tree shows the stored order";
  }
}

// The order of a folder's sub-folders is stored in the folder: a user who may only view
// it is told so when choosing Sort sub-folders, and the order stays as it was.
TEST_F(MainMenusTest, SortingSubFoldersNeedsTheRightToEditTheFolder) {
  StartWithSample();
  Engine& e = Eng();
  std::string name = "Viewed";
  const int32_t parent = CreateFolder(kTopFolderId, -1, 0, name);
  ASSERT_GT(parent, 0);
  for (std::string sub : {"b", "c", "a"}) ASSERT_GT(CreateFolder(parent, -1, 0, sub), 0);
  RootRecord before;
  e.neLoadRoot(parent, before, false, true);
  LogInAsNewUser(61, 1, "Viewers", 77, "viewer");
  window_->frSetRoot(parent, 0, false);
  ASSERT_EQ(e.RootNow.id, parent);
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  ASSERT_TRUE(Choose(QStringLiteral("mnuSubRootSort(0)")));
  EXPECT_EQ(answers_.Remaining(), 0) << "the user was not told";
  window_->frSetRoot(e.HeadData.recycleBinId, 0, false);  // leaving the folder saves it
  RootRecord stored;
  e.neLoadRoot(parent, stored, false, true);
  EXPECT_EQ(std::vector<int32_t>(stored.subFolderIds.begin(), stored.subFolderIds.end()),
            std::vector<int32_t>(before.subFolderIds.begin(), before.subFolderIds.end()));
  e.CurrentUserIndex = -1;
}

// At start the menus carry the texts of the language file, loaded after the window was
// built; every captioned entry has a text.
TEST_F(MainMenusTest, TheMenusCarryTheLanguageTextsFromTheStart) {
  // The window is built while older texts are loaded; the start loads the language's
  // own, and those are what the menus must show.
  QFile stale(dir_.filePath("stale.txt"));
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.write("[Stale]\n00063  Stale\n       Stale\n       Stale\n       Stale\n       Stale\n       Stale\n"
              "00450  Stale\n00491  Stale\n01455  Stale\n       Stale\n       Stale\n02560  Stale\n       Stale\n");
  stale.close();
  ASSERT_TRUE(txtLoad(stale.fileName(), false));
  ASSERT_EQ(txtGet(450), QStringLiteral("Stale"));
  ASSERT_TRUE(StartUp({}, window_));
  ASSERT_NE(txtGet(450), QStringLiteral("Stale"));
  const struct {
    const char* entry;
    int id, sub;
    const char* caption;
  } cases[] = {
      {"mnuDBOpt(0)", 2560, 0, "Users and login..."},
      {"mnuDBOpt(1)", 2560, 1, "Statistics, security and advanced..."},
      {"mnuFind", 450, 0, nullptr},
      {"mnuSubRootSort(0)", 491, 0, nullptr},
      {"mnuCombo(3)", 1455, 1, nullptr},
      {"mnuRecOp(6)", 63, 5, nullptr},
  };
  // The window's own menu entries: single ones by name, array members as Name(i).
  auto entryAction = [this](const QString& name) -> QAction* {
    const qsizetype open = name.indexOf('(');
    if (open < 0) return c().entry(name) != nullptr ? c().entry(name)->action() : nullptr;
    ui::MenuArray* array = c().array(name.left(open));
    ui::MenuEntry* member = array != nullptr ? array->item(name.mid(open + 1).chopped(1).toInt()) : nullptr;
    return member != nullptr ? member->action() : nullptr;
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.entry);
    QAction* action = entryAction(QString::fromLatin1(k.entry));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), txtGet(k.id, k.sub));
    if (k.caption != nullptr) {
      EXPECT_EQ(action->text(), QString::fromLatin1(k.caption));
    }
  }
  // Every entry of the window's menus that is not a separator or filled at run time has a
  // caption of its own.
  std::vector<QAction*> actions;
  for (const auto& [name, entry] : c().entries) actions.push_back(entry->action());
  for (const auto& [name, menu] : c().menus) actions.push_back(menu->qmenu()->menuAction());
  for (const auto& [name, array] : c().arrays) {
    if (array->UBound() == 0) continue;  // one design-time member, loaded with data later
    for (int i = array->LBound(); i <= array->UBound(); ++i) actions.push_back(array->item(i)->action());
  }
  for (QAction* action : actions) {
    if (action->isSeparator() || action->objectName().startsWith(QStringLiteral("mnuRecent"))) continue;
    EXPECT_FALSE(action->text().isEmpty() || action->text() == QLatin1String("-"))
        << action->objectName().toStdString() << " " << action->text().toStdString();
  }
  MenuPicture("mnuFile", "file_menu");
}

// The menus speak the user's language on both roads a window gets its texts: the program's
// start, which builds the window before it reads the language of the settings, and a window
// built while the texts are already loaded. Top menus, sub-menus, single entries and array
// members each take their text; a text the language lacks leaves the English caption.
TEST_F(MainMenusTest, TheMenusSpeakTheUsersLanguageHoweverTheWindowGetsItsTexts) {
  AddLanguage("deu", "Deutsch",
              {{"\n00020  File\n       Quit\n       Open database\n", "\n00020  Datei\n       Beenden\n       Datenbank oeffnen\n"},
               {"\n00330  Import and export\n", "\n00330  Import und Export\n"},
               {"\n00302  Folder list\n", "\n00302  Ordnerliste\n"},
               {"\n00055  Help\n       Help\n", "\n00055  Hilfe\n       Hilfe\n"}});
  ASSERT_FALSE(HasFatalFailure());

  const struct {
    const char* item;
    const char* caption;
  } cases[] = {
      {"mnuFile", "Datei"},                    // a top menu
      {"mnuImEx", "Import und Export"},        // a sub-menu
      {"mnuQuit", "Beenden"},                  // an entry
      {"mnuFile2(1)", "Datenbank oeffnen..."},  // an array member, with its suffix
      {"mnuView2(0)", "Ordnerliste"},
      {"mnuHelp", "Hilfe"},
      {"mnuHelp2(0)", "Hilfe"},
      {"mnuPrint", "Print..."},  // not translated
      {"mnuLang", "Language"},   // the same word in every language
  };
  auto caption = [this](const QString& name) -> QString {
    const qsizetype open = name.indexOf('(');
    if (open >= 0) {
      ui::MenuArray* array = c().array(name.left(open));
      ui::MenuEntry* member = array != nullptr ? array->item(name.mid(open + 1).chopped(1).toInt()) : nullptr;
      return member != nullptr ? member->Caption() : QStringLiteral("(none)");
    }
    if (ui::MenuEntry* entry = c().entry(name)) return entry->Caption();
    if (ui::Menu* menu = c().menu(name)) return menu->Caption();
    return QStringLiteral("(none)");
  };
  auto expectGerman = [&](const char* road) {
    SCOPED_TRACE(road);
    for (const auto& k : cases) EXPECT_EQ(caption(QString::fromLatin1(k.item)).toStdString(), k.caption) << k.item;
  };

  // A window built after the texts were read.
  ASSERT_TRUE(txtLoad(program_ + "Texts/main_deu.txt", false));
  window_ = std::make_unique<MainForm>();
  expectGerman("built with the texts loaded");
  window_.reset();

  // The start: the settings name the language.
  Settings().CurrentLanguage = QStringLiteral("deu");
  ASSERT_TRUE(SaveINI());
  ForgetProgramState();
  ASSERT_TRUE(StartUp({}, window_));
  ASSERT_EQ(Settings().CurrentLanguage, QStringLiteral("deu"));
  expectGerman("started");
  MenuPicture("mnuFile", "file_menu_in_the_users_language");
}

// The menus of the bar fill their entries when first opened. A menu never opened before,
// opened with a click on its title, shows every entry in its place with the state the start
// gave it; the help key works before the Help menu was ever opened.
TEST_F(MainMenusTest, AMenuOpenedTheFirstTimeShowsEveryEntryAndItsKeysWorkBefore) {
  StartWithSample();
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  EXPECT_TRUE(ui::test::saveGallery(*window_, "MainForm", "start"));

  QAction* help = Action(QStringLiteral("mnuHelp2(0)"));
  ASSERT_NE(help, nullptr);
  QSignalSpy helpChosen(help, &QAction::triggered);
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  answers_.Add(Answer::Press(platform::dialogs::kOk));  // the sample's program folder has no help pages
  QTest::keyClick(window_.get(), Qt::Key_F1);
  EXPECT_EQ(helpChosen.count(), 1) << "F1 chose Help before its menu was opened";

  // The names of what a menu shows: entries by name, sub-menus by their menu's name.
  const auto listed = [](const QMenu& menu) {
    QStringList names;
    for (QAction* a : menu.actions()) names << (a->menu() != nullptr ? a->menu()->objectName() : a->objectName());
    return names;
  };
  // Opens a menu of the bar as a user does and gives its pop-up.
  QMenuBar* bar = window_->menuBar();
  const auto open = [&](const char* name) -> QMenu* {
    auto* menu = window_->findChild<QMenu*>(QString::fromLatin1(name));
    if (menu == nullptr) return nullptr;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    EXPECT_EQ(QApplication::activePopupWidget(), menu) << name;
    return menu;
  };
  const struct {
    const char* menu;
    QStringList entries;
  } orders[] = {
      {"mnuFile",
       {"mnuFile2(0)", "mnuFile2(1)", "mnuFile2(2)", "mnuFile2(3)", "mnuFile2(4)", "mnuFile2(5)", "mnuFile2(6)",
        "mnuImEx", "mnuPrint", "mnuLine3", "mnuDBOpt(0)", "mnuDBOpt(1)", "mnuDBOpt(2)", "mnuLine1", "mnuRecent(0)",
        "mnuRecent(1)", "mnuRecent(2)", "mnuRecent(3)", "mnuLine2", "mnuQuit"}},
      {"mnuView",
       {"mnuView2(0)", "mnuView2(1)", "mnuView2(2)", "mnuView2(3)", "mnuView2(4)", "mnuView2(5)", "mnuView2(6)",
        "mnuView2(7)"}},
      {"mnuHelp",
       {"mnuHelp2(0)", "mnuHelp2(1)", "mnuHelp2(2)", "mnuHelp2(3)", "mnuHelp2(4)", "mnuHelp2(5)", "mnuHelp2(6)"}},
  };
  for (const auto& k : orders) {
    SCOPED_TRACE(k.menu);
    QMenu* menu = open(k.menu);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(listed(*menu), k.entries);
    if (std::string(k.menu) == "mnuFile") {
      const QMenu* importExport = window_->findChild<QMenu*>(QStringLiteral("mnuImEx"));
      ASSERT_NE(importExport, nullptr);
      EXPECT_EQ(listed(*importExport), (QStringList{"mnuImRes", "mnuLine0473", "mnuImAccess", "mnuImWKQ", "mnuExAccess",
                                                    "mnuLine36178", "mnuExTo"}))
          << "a sub-menu shows its entries with its parent";
      EXPECT_TRUE(ui::test::saveGallery(*menu, "MainForm", "file_menu_first_opened"));
    }
    if (std::string(k.menu) == "mnuView") {
      // The marks the start set on entries not yet in their menu.
      const Engine& e = Eng();
      const bool marks[] = {e.FoldersShown, e.RecordsShown, e.QueryResultsShown, Settings().StatusBarShown,
                            e.ToolbarShown};
      for (int i = 0; i < 5; ++i) EXPECT_EQ(menu->actions().at(i)->isChecked(), marks[i]) << i;
      EXPECT_TRUE(menu->actions().at(0)->isEnabled());
    }
    menu->hide();
  }
  // Every menu of the bar, opened the first time, shows each action made for it.
  for (QAction* title : bar->actions()) {
    QMenu* menu = title->menu();
    ASSERT_NE(menu, nullptr);
    SCOPED_TRACE(menu->objectName().toStdString());
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(title).center());
    const QList<QAction*> shown = menu->actions();
    for (QAction* made : menu->findChildren<QAction*>(Qt::FindDirectChildrenOnly)) {
      if (made == menu->menuAction()) continue;
      EXPECT_TRUE(shown.contains(made)) << made->objectName().toStdString();
    }
    menu->hide();
  }
}

// A formula field that reads itself says which record: its folder, its number in the
// folder, its form and field.
TEST_F(MainMenusTest, TheCycleMessageNamesTheRecordsPositionInItsFolder) {
  StartWithSample();
  window_->show();
  Engine& e = Eng();
  ui::RecordGrid& grid = *c().MainGrid;
  ASSERT_GE(grid.rowCount(), 3);
  const int32_t id = grid.rowRecordId(2);
  const int32_t position = FindRecordInFolder(id, e.RootNow);
  ASSERT_GE(position, 1);
  // The guest's city (element 2) becomes a formula that reads the city.
  DbRecord r;
  e.neLoadYqRec(id, r, true);
  CompiledFormula compiled;
  ASSERT_EQ(ccCompile("f(2)+1", compiled).code, kCompileGood);
  StoreFieldValue(r, 2, neMakeFormulaValue("f(2)+1", compiled));
  ASSERT_TRUE(e.neWriteRecord(r));
  // The user picks the guest's row; the form shows the city and the cycle is said once.
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  grid.selectRange(2, 2);
  grid.setCurrentRow(2);
  ASSERT_EQ(e.RecordNow.id, id);
  ASSERT_FALSE(answers_.Log().empty());
  const QString message = answers_.Log().back().text;
  EXPECT_TRUE(message.contains(QStringLiteral(", Record Number: %1").arg(position + 1))) << message.toStdString();
  EXPECT_TRUE(message.contains(QStringLiteral("Form: Guest"))) << message.toStdString();
}

// The choosers of action parameter values: two choices switch even after an earlier
// cancelled picker; file parameters get the browse button with their filter; a style
// parameter without a template says so.
TEST_F(MainMenusTest, ParameterChoosersAnswerAsTheirTypeSays) {
  StartWithSample();
  const QString picked = dir_.filePath("chosen.qen");
  auto browse = [picked](const QString& filter) {
    return Answer::Modal(1, [picked, filter](QDialog& d) {
      auto& form = static_cast<InputForm&>(d);
      EXPECT_FALSE(form.BrowseButt->isHidden());
      EXPECT_EQ(TagOf(form.BrowseButt), filter);
      form.BrowseButt->click();
      EXPECT_EQ(form.Text1->text(), picked);
      form.OkButt->click();
    });
  };
  const QString databases = QString::fromStdString(DatabaseFileFilter());
  EXPECT_TRUE(databases.contains(QStringLiteral("*.qen")));
  struct Case {
    const char* what;
    int type;
    std::string value, choices, reference;
    std::vector<Answer> answers;
    std::string result;
    QString message;
  };
  const std::vector<Case> cases = {
      {"two choices", 200, "001::Single", "001::Single*002::Double", "", {}, "002::Double", QString()},
      {"a file to open", 110, "old.txt", "", "", {browse("*.*"), Answer::Files({picked})}, picked.toStdString(), QString()},
      {"a database file", 111, "", "", "", {browse(databases), Answer::Files({picked})}, picked.toStdString(), QString()},
      {"a style without a template", 95, "2:Bold", "", "0 0", {Answer::Press(platform::dialogs::kOk)}, "2:Bold",
       txtGet(1772, 2)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // A picker cancelled before leaves its mark behind.
    SetListPickerCancel("1");
    for (const Answer& a : k.answers) answers_.Add(a);
    EXPECT_EQ(ChooseActionParamValue(k.type, k.value, k.choices, k.reference), k.result);
    if (!k.message.isEmpty()) {
      ASSERT_FALSE(answers_.Log().empty());
      EXPECT_EQ(answers_.Log().back().text, k.message);
    }
  }
}

// The start prepares the tray icon (not shown), and the formula-error strip, once an error
// shows it, carries the text that says formulas are off.
TEST_F(MainMenusTest, TheStartPreparesTheTrayIconAndTheErrorStripCaption) {
  StartWithSample();
  auto* tray = window_->findChild<QSystemTrayIcon*>(QStringLiteral("TrayIcon"));
  ASSERT_NE(tray, nullptr);
  EXPECT_EQ(tray->toolTip(), ProgramTitle());
  EXPECT_FALSE(tray->icon().isNull());
  EXPECT_FALSE(tray->isVisible());

  answers_.Add(Answer::Press(platform::dialogs::kOk));
  ccReportFormulaError("A test error.", Eng().RecordNow.id);
  ui::PictureBox& strip = *c().ccErrPic;
  ASSERT_FALSE(strip.isHidden());
  ASSERT_GT(strip.width(), 0);
  ui::PictureBox expected;
  expected.setFont(strip.font());
  expected.resize(strip.size());
  frDrawBar(expected, ui::pixelsToTwipsY(24), ui::pixelsToTwipsX(strip.width()), Rgb(255, 100, 100), txtGet(1160, 1),
            QString(), static_cast<int16_t>(-18 * ui::kTwipsPerPixelX), QString(), -1);
  EXPECT_EQ(strip.image(), expected.image());
  window_->show();
  EXPECT_TRUE(ui::test::saveGallery(*window_, "MainForm", "formula_error_strip"));
}

}  // namespace main_menus_test_detail
}  // namespace qen::test

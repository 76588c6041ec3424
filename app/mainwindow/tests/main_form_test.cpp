// The main window driven as a user drives it: start-up, the folder tree, the record grid
// and the record commands, with scripted dialog answers; and its pictures.
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <functional>

#include "app/commands/commands_hosts.h"
#include "app/commands/progress.h"
#include "app/commands/launchers.h"
#include "app/commands/record_windows.h"
#include "app/core/property_string.h"
#include "app/core/conversions/number_text.h"
#include "app/engine/field_changes.h"
#include "app/mainwindow/folder_tree_view.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "app/mainwindow/main_form_geometry.h"
#include "app/mainwindow/main_window_hosts.h"
#include "app/mainwindow/tests/main_window_fixture.h"
#include "app/network/net_module.h"
#include "app/scripts/action_runner.h"
#include "app/scripts/script_hosts.h"
#include "app/scripts/action_text.h"
#include "app/sheets/sheet_grid.h"
#include "app/core/settings.h"
#include "app/runforms/form_host.h"
#include "app/runforms/part_tabs.h"
#include "platform/os/clock.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog_driver.h"
#include "platform/ui/rich_text.h"
#include "platform/ui/keys.h"
#include "platform/ui/menus.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/record_grid.h"
#include "platform/ui/tree_view.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;


void PressOnNode(ui::TreeView& tree, const QString& key) {
  QTreeWidgetItem* item = tree.Node(key);
  ASSERT_NE(item, nullptr) << key.toStdString();
  const QRect r = tree.visualItemRect(item);
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, r.center());
}

void SaveGallery(QWidget& w, const QString& state) {
  w.show();
  QApplication::processEvents();
  const QString name = state.isEmpty() ? QStringLiteral("MainForm.png") : QStringLiteral("MainForm_%1.png").arg(state);
  EXPECT_TRUE(w.grab().save(ui::test::outputFolder() + "/" + name));
}

TEST(CommandLine, SwitchesAndPath) {
  struct Case {
    QStringList args;
    QString path;
    bool empty, close;
  };
  const Case cases[] = {
      {{"-close"}, "", false, true},
      {{"-empty", "/data/Hotel.qen"}, "/data/Hotel.qen", true, false},
      {{"\"/my files/a.qen\"", "-close"}, "/my files/a.qen", false, true},
      {{"-EMPTY", "a.qen"}, "a.qen", false, false},  // capitals: removed, not acted on
      {{"/x/-empty.qen"}, "/x/-empty.qen", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const CommandLineParts p = ParseCommandLine(c.args);
    EXPECT_EQ(p.startDbPath, c.path);
    EXPECT_EQ(p.empty, c.empty);
    EXPECT_EQ(p.close, c.close);
  }
}

TEST_F(MainWindowTest, FirstStartMakesTheDataFolderAndShowsTheNoDatabaseView) {
  ASSERT_TRUE(StartUp({}, window_));
  const QString data = GetUserDataFolder();
  EXPECT_TRUE(QFileInfo::exists(data + "options.ini"));
  EXPECT_TRUE(QFileInfo::exists(data + "example.qen"));
  EXPECT_TRUE(window_->isVisible());
  EXPECT_TRUE(Eng().NoDatabaseOpen);
  EXPECT_FALSE(c().MainList->isVisible());
  EXPECT_FALSE(c().MainGrid->isVisible());
  EXPECT_FALSE(c().menu("mnuRecord")->Enabled());
  EXPECT_EQ(c().menu("mnuFile")->qmenu()->objectName(), "mnuFile");
  // The status bar is drawn for the size the window shows at, as a fresh drawing draws it.
  const QImage started = c().MainStatus->image().copy();
  ASSERT_FALSE(started.isNull());
  EXPECT_GT(started.width(), 1);
  EXPECT_NE(started.pixel(1, 1), started.pixel(1, started.height() - 1)) << "light rows over the frame";
  UpdateStatusBar();
  EXPECT_EQ(c().MainStatus->image(), started);
  SaveGallery(*window_, "no_database");
}

// A switch is an argument of its own: a database in a folder whose name holds "-empty "
// or "-close " opens as named, and neither empties it nor ends the program.
TEST_F(MainWindowTest, ASwitchWordInsideThePathIsPartOfThePath) {
  for (const char* folder : {"old-empty dbs", "data-close friends"}) {
    SCOPED_TRACE(folder);
    if (window_) window_->CloseDatabase();
    window_.reset();
    ASSERT_TRUE(QDir(dir_.path()).mkpath(folder));
    const QString copy = CopyOfSample(QStringLiteral("%1/hotel.qen").arg(folder).toUtf8().constData());
    ASSERT_FALSE(copy.isEmpty());
    ASSERT_TRUE(StartUp({copy}, window_)) << "the program goes on";
    EXPECT_FALSE(Eng().NoDatabaseOpen);
    EXPECT_EQ(Eng().HeadData.filePath, copy.toStdString());
  }
}

TEST_F(MainWindowTest, CloseSwitchWithNothingOpenEndsTheProgram) {
  const QString temp = GetTempFolder();
  // The welcome window would wait for a user: a start told to close shows none.
  int greeted = 0;
  EXPECT_FALSE(StartUp({"-close"}, window_, [&greeted](MainForm&) {
    WindowHosts().showWelcomeWizard = [&greeted] { ++greeted; };
  }));
  WindowHosts().showWelcomeWizard = nullptr;
  EXPECT_EQ(greeted, 0);
  EXPECT_TRUE(window_->closed());
  EXPECT_TRUE(QFileInfo::exists(GetUserDataFolder() + "lastrun.txt"));
  EXPECT_EQ(QFileInfo(GetUserDataFolder() + "lastrun.txt").size(), 0);
  EXPECT_FALSE(QFileInfo::exists(temp)) << "the run's own temporary folder is removed";
}

// Over the record-links panel the pointer shows its cells are links: the installation's
// link pointer (icons/www.ico in the program folder), a pointing hand where that file is
// missing.
TEST_F(MainWindowTest, TheRecordLinksPanelShowsTheLinkPointer) {
  const struct {
    const char* name;
    bool iconFile;
    Qt::CursorShape shape;
  } cases[] = {{"no icon file", false, Qt::PointingHandCursor}, {"the installation's icon", true, Qt::BitmapCursor}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    window_.reset();
    ForgetProgramState();
    if (k.iconFile) {
      ASSERT_TRUE(QDir().mkpath(program_ + "icons"));
      QImage icon(32, 32, QImage::Format_ARGB32);
      icon.fill(Qt::blue);
      ASSERT_TRUE(icon.save(program_ + "icons/www.ico", "ICO"));
    }
    const QString copy = CopyOfSample(k.iconFile ? "with_icon.qen" : "without_icon.qen");
    ASSERT_FALSE(copy.isEmpty());
    ASSERT_TRUE(StartUp({copy}, window_));
    const QCursor pointer = c().RecLinkPic->cursor();
    EXPECT_EQ(pointer.shape(), k.shape);
    if (k.iconFile) {
      EXPECT_EQ(pointer.pixmap().size(), QSize(32, 32));
    }
  }
}

TEST_F(MainWindowTest, DatabaseOnTheCommandLineShowsTreeGridAndRecord) {
  StartWithSample();
  ui::TreeView& tree = *c().MainList;
  EXPECT_TRUE(tree.isVisible());
  const int32_t guests = FolderNamed("Guests");
  ASSERT_GT(guests, 0);
  EXPECT_TRUE(tree.Exists(FolderNodeKey(guests)));
  EXPECT_TRUE(tree.Exists(PlaceholderKey(guests))) << "sub-folders wait for the node to be expanded";
  EXPECT_EQ(Eng().RootNow.id, guests) << "the first folder that is not the recycle bin";
  EXPECT_EQ(c().MainGrid->rowCount(), static_cast<int>(Eng().RootNow.recordIds.size()));
  EXPECT_GT(Eng().RecordNow.id, 0);
  EXPECT_TRUE(c().MainGrid->isVisible());
  EXPECT_TRUE(c().RecNLab->text().contains("1/")) << c().RecNLab->text().toStdString();
  SaveGallery(*window_, "");
  SaveGallery(*window_, "work_view");

  // Expanding shows the sub-folders in their order; a press opens a folder at once.
  tree.Node(FolderNodeKey(guests))->setExpanded(true);
  const int32_t regulars = FolderNamed("Regulars");
  EXPECT_TRUE(tree.Exists(FolderNodeKey(regulars)));
  EXPECT_FALSE(tree.Exists(PlaceholderKey(guests)));
  PressOnNode(tree, FolderNodeKey(regulars));
  EXPECT_EQ(Eng().RootNow.id, regulars);
  EXPECT_EQ(c().MainGrid->rowCount(), static_cast<int>(Eng().RootNow.recordIds.size()));

  // A node chosen by keyboard opens after 8 ticks of the animation timer.
  const int32_t rooms = FolderNamed("Rooms");
  window_->MainList_NodeClick(FolderNodeKey(rooms));
  tree.setSelectedKey(FolderNodeKey(rooms));
  for (int i = 0; i < 7; ++i) window_->animTimer_Timer();
  EXPECT_EQ(Eng().RootNow.id, regulars);
  window_->animTimer_Timer();
  EXPECT_EQ(Eng().RootNow.id, rooms);

  // A folder without records shows the folder page instead of the grid.
  PressOnNode(tree, FolderNodeKey(FolderNamed("Notes")));
  EXPECT_TRUE(window_->NoRecordList);
  EXPECT_TRUE(c().RootsPic->isVisible());
  EXPECT_FALSE(c().MainGrid->isVisible());
  SaveGallery(*window_, "empty_folder");
}

// Deleting for good in the recycle bin goes as far as one by one would: it ends at the first
// selected record the user may not delete (another user is editing it), with its message.
TEST_F(MainWindowTest, DeletingASelectionForGoodEndsAtTheFirstRecordThatMayNotGo) {
  StartWithSample();
  Engine& e = Eng();
  ui::RecordGrid& grid = *c().MainGrid;
  const int32_t bin = e.HeadData.recycleBinId;
  const std::vector<int32_t> ids = {grid.rowRecordId(0), grid.rowRecordId(1), grid.rowRecordId(2)};
  ASSERT_TRUE(MoveRecords(ids, e.RootNow.id, bin, -1));
  LogInAsNewUser(7, 3, "Admins", 77, "admin");
  ASSERT_TRUE(e.neAddRecordLock(999, ids[1]));

  window_->frSetRoot(bin, 0, false);
  ASSERT_EQ(grid.rowCount(), 3);
  std::vector<int32_t> rows;
  for (int r = 0; r < 3; ++r) rows.push_back(grid.rowRecordId(r));
  const auto held = std::find(rows.begin(), rows.end(), ids[1]);
  ASSERT_NE(held, rows.end());
  grid.selectRange(0, 2);
  answers_.Add(Answer::Press(platform::dialogs::kYes));
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  window_->MainGrid_KeyDown(ui::kVkDelete, 0);
  ASSERT_FALSE(answers_.Log().empty());
  EXPECT_TRUE(answers_.Log().back().text.toStdString().find(RecordTitleById(ids[1])) != std::string::npos)
      << answers_.Log().back().text.toStdString();
  for (auto it = rows.begin(); it != rows.end(); ++it)
    EXPECT_EQ(e.neIsRecordElement(*it), it >= held) << *it;
  EXPECT_EQ(grid.rowCount(), static_cast<int>(rows.end() - held));
  e.neRemoveRecordLock(ids[1]);
  e.CurrentUserIndex = -1;
}

// Insert in the record list adds a record of the shown record's form; with no record shown
// it adds one only when the database has a single form, for then the form is clear. The
// sample has two forms: an empty folder gets nothing.
TEST_F(MainWindowTest, InsertAddsARecordOnlyWhenItsFormIsClear) {
  StartWithSample();
  window_->show();
  Engine& e = Eng();
  ASSERT_GE(e.HeadData.formCount, 2);
  ui::RecordGrid& grid = *c().MainGrid;
  const int32_t shownForm = e.RecordNow.formId;
  ASSERT_GT(e.RecordNow.id, 0);
  const size_t before = e.RootNow.recordIds.size();
  // The new record opens in its window, where the user confirms it.
  answers_.Add(Answer::Modal(1, [](QDialog& d) { EXPECT_TRUE(ui::DialogDriver::clickButton(d, QStringLiteral("OkButt"))); }));
  QTest::keyClick(&grid, Qt::Key_Insert);
  ASSERT_EQ(e.RootNow.recordIds.size(), before + 1) << "a record is shown: Insert adds one of its form";
  EXPECT_EQ(e.RecordNow.formId, shownForm);

  const int32_t bin = e.HeadData.recycleBinId;
  window_->frSetRoot(bin, 0, false);
  ASSERT_EQ(e.RootNow.id, bin);
  ASSERT_TRUE(e.RootNow.recordIds.empty());
  ASSERT_LE(e.RecordNow.id, 0);
  QTest::keyClick(&grid, Qt::Key_Insert);
  RootRecord stored;
  e.neLoadRoot(bin, stored, false, true);
  EXPECT_TRUE(stored.recordIds.empty()) << "which of the two forms was never asked";
  EXPECT_LE(e.RecordNow.id, 0);
}

// A record just added is ready for typing: once its window is confirmed, the focus goes
// from the record list (or the menu) to the first element of the record shown, whichever
// road added it.
TEST_F(MainWindowTest, ANewRecordTakesTheFocusToItsForm) {
  StartWithSample();
  window_->show();
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  Engine& e = Eng();
  ui::RecordGrid& grid = *c().MainGrid;
  const struct {
    const char* road;
    bool menu;  // the Add menu's entry of the form, else Insert in the record list
  } cases[] = {{"Insert in the record list", false}, {"the Add menu", true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.road);
    const int32_t formId = e.RecordNow.formId;
    const size_t before = e.RootNow.recordIds.size();
    grid.setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(grid.hasFocus());
    answers_.Add(Answer::Modal(1, [](QDialog& d) { EXPECT_TRUE(ui::DialogDriver::clickButton(d, QStringLiteral("OkButt"))); }));
    if (k.menu) {
      ui::MenuArray& add = *c().array("mnuAddRec2");
      int entry = -1;
      for (int i = 0; i <= add.UBound(); ++i)
        if (add.item(i)->Visible() && add.item(i)->Tag.toInt() == formId) entry = i;
      ASSERT_GE(entry, 0);
      add.item(entry)->action()->trigger();
    } else {
      QTest::keyClick(&grid, Qt::Key_Insert);
    }
    QApplication::processEvents();
    ASSERT_EQ(e.RootNow.recordIds.size(), before + 1);
    ASSERT_EQ(e.RecordNow.id, e.RootNow.recordIds.back());
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(c().FormArea->isAncestorOf(focus)) << focus->metaObject()->className();
  }
}

// Deleting records outside the recycle bin moves them there; a bin that cannot take them
// says why (a full bin, a bin set to show something other than records) and the records stay
// where they were, shown as before.
TEST_F(MainWindowTest, ABinThatCannotTakeTheDeletedRecordsSaysWhy) {
  StartWithSample();
  window_->show();
  Engine& e = Eng();
  ui::RecordGrid& grid = *c().MainGrid;
  const int32_t bin = e.HeadData.recycleBinId;
  ASSERT_GT(bin, 0);
  RootRecord emptyBin;
  e.neLoadRoot(bin, emptyBin, false, true);
  ASSERT_TRUE(emptyBin.recordIds.empty());
  struct Case {
    const char* why;
    std::function<void(RootRecord&)> change;
    QString message;
  };
  const Case cases[] = {
      {"full",
       [](RootRecord& f) {
         // As many entries as a folder can hold (ids of no record: only their number counts).
         std::vector<int32_t> ids(1000000);
         for (size_t k = 0; k < ids.size(); ++k) ids[k] = 2000000000 - static_cast<int32_t>(k);
         f.recordIds = std::move(ids);
       },
       txtGet(800, 0).replace(QStringLiteral("[*]"), QStringLiteral("1000000"))},
      {"showing no records", [](RootRecord& f) { ParSet(f.props, "root_content_type", "1"); }, txtGet(2397)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.why);
    RootRecord changed = emptyBin;
    k.change(changed);
    ASSERT_TRUE(e.neSaveRoot(bin, changed));
    const int32_t shown = grid.rowRecordId(0);
    window_->frSetRecord(shown);
    const size_t before = e.RootNow.recordIds.size();
    const size_t asked = answers_.Log().size();
    answers_.Add(Answer::Press(platform::dialogs::kOk));
    QTest::keyClick(&grid, Qt::Key_Delete);
    QApplication::processEvents();
    ASSERT_GT(answers_.Log().size(), asked) << "nothing was said";
    EXPECT_EQ(answers_.Log()[asked].text, k.message);
    EXPECT_EQ(e.RootNow.recordIds.size(), before);
    EXPECT_EQ(grid.findRecordRow(shown), 0);
    EXPECT_EQ(e.RecordNow.id, shown);
    ASSERT_TRUE(e.neSaveRoot(bin, emptyBin));
  }
}

// A script's move of the shown record to another folder takes its row out of the record list
// and shows the nearest record left; moved back into the folder shown, it gets its row again.
TEST_F(MainWindowTest, AScriptsMoveKeepsTheRecordListInStep) {
  StartWithSample();
  window_->show();
  Engine& e = Eng();
  ui::RecordGrid& grid = *c().MainGrid;
  ASSERT_GE(grid.rowCount(), 3);
  const int32_t guests = e.RootNow.id;
  const int32_t rooms = FolderNamed("Rooms");
  const int32_t moved = grid.rowRecordId(1);
  window_->frSetRecord(moved);
  const int rows = grid.rowCount();
  DbRecord context = e.RecordNow;
  RunActionString(BuildActionString("moverec", {std::to_string(rooms), "1"}), context,
                  static_cast<runforms::FormHost*>(c().FormArea));
  QApplication::processEvents();
  RootRecord stored;
  e.neLoadRoot(rooms, stored, false, true);
  ASSERT_GE(FindRecordInFolder(moved, stored), 0) << "the move was made";
  EXPECT_EQ(e.RootNow.id, guests);
  EXPECT_EQ(grid.findRecordRow(moved), -1);
  EXPECT_EQ(grid.rowCount(), rows - 1);
  EXPECT_NE(e.RecordNow.id, moved);
  EXPECT_GT(e.RecordNow.id, 0);

  // Moved back, from the folder not shown into the one shown.
  DbRecord away;
  e.neLoadYqRec(moved, away, true);
  RunActionString(BuildActionString("moverec", {std::to_string(guests), "1"}), away,
                  static_cast<runforms::FormHost*>(c().FormArea));
  QApplication::processEvents();
  EXPECT_EQ(e.RootNow.id, guests);
  EXPECT_GE(grid.findRecordRow(moved), 0);
  EXPECT_EQ(grid.rowCount(), rows);
}

// The serving copy's main window follows what its clients do to the folder it shows: a record
// a client moves out leaves the record list, the copy a client makes there joins it.
TEST_F(MainWindowTest, TheServingCopysRecordListFollowsItsClientsMovesAndCopies) {
  StartWithSample();
  window_->show();
  Engine& e = Eng();
  ui::RecordGrid& grid = *c().MainGrid;
  ASSERT_GE(grid.rowCount(), 4);
  const int32_t guests = e.RootNow.id;
  const int32_t rooms = FolderNamed("Rooms");
  net::NetModule& served = net::NetModule::Instance();
  net::ClientEntry client;
  client.clientId = 7;
  client.userIndex = 0;
  served.ClientTable = {client};
  e.NetMode = 1;
  const std::string sep(1, '\x08');
  const int32_t moved = grid.rowRecordId(2);
  const int32_t copied = grid.rowRecordId(3);
  const struct {
    const char* what;
    std::string action;
    int rowsGained;
  } cases[] = {
      {"moved out", "move_recs" + sep + "1" + sep + std::to_string(guests) + sep + std::to_string(rooms) + sep +
                        std::to_string(moved), -1},
      {"copied", "clone_recs" + sep + "1" + sep + std::to_string(guests) + sep + std::to_string(copied), 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const int rows = grid.rowCount();
    served.netServeAction(client.clientId, k.action, 1);
    QApplication::processEvents();
    RootRecord stored;
    e.neLoadRoot(guests, stored, false, true);
    ASSERT_EQ(static_cast<int>(stored.recordIds.size()), rows + k.rowsGained) << "the action was served";
    EXPECT_EQ(e.RootNow.id, guests);
    EXPECT_EQ(grid.rowCount(), rows + k.rowsGained);
    for (int32_t id : stored.recordIds) EXPECT_GE(grid.findRecordRow(id), 0) << id;
  }
  EXPECT_EQ(grid.findRecordRow(moved), -1);
  e.NetMode = 0;
  served.ClientTable.clear();
}

// Records deleted into the recycle bin show there, with their names, when the bin is opened
// the way a user opens it: by a click on its node.
TEST_F(MainWindowTest, TheRecycleBinShowsTheRecordsItHolds) {
  StartWithSample();
  window_->show();
  Engine& e = Eng();
  ui::RecordGrid& grid = *c().MainGrid;
  grid.selectRange(0, 1);
  const int32_t first = grid.rowRecordId(0);
  window_->MainGrid_KeyDown(ui::kVkDelete, 0);
  ui::TreeView& tree = *c().MainList;
  PressOnNode(tree, FolderNodeKey(e.HeadData.recycleBinId));
  // The tree's click waits for a possible second click.
  EXPECT_TRUE(ui::test::waitUntil([&] { return e.RootNow.id == e.HeadData.recycleBinId; }));
  EXPECT_EQ(e.RootNow.id, e.HeadData.recycleBinId);
  ASSERT_EQ(grid.rowCount(), 2);
  EXPECT_TRUE(grid.isVisible());
  const int row = grid.findRecordRow(first);
  ASSERT_GE(row, 0);
  QStringList texts;
  for (int col = 0; col < grid.columnCount(); ++col) texts << grid.cell(row, col).toString();
  EXPECT_TRUE(texts.contains(QString::fromStdString(RecordTitleById(first)))) << texts.join('|').toStdString();
  // The list lies under the folder's info strip, not beneath it.
  EXPECT_GE(grid.y(), c().RootInfPic->geometry().bottom()) << "the strip covers the list's head";
  SaveGallery(*window_, "recycle_bin");
}

// A folder deleted into the recycle bin keeps its records; there, Delete deletes them for
// good after asking, as in the bin itself, instead of moving them up into the bin.
TEST_F(MainWindowTest, RecordsOfAFolderInsideTheRecycleBinAreDeletedForGood) {
  StartWithSample();
  Engine& e = Eng();
  const int32_t bin = e.HeadData.recycleBinId;
  const int32_t rooms = FolderNamed("Rooms");
  ASSERT_GT(rooms, 0);
  window_->frSetRoot(rooms, 0, false);
  ASSERT_TRUE(window_->DeleteCurrentFolder());
  ASSERT_TRUE(IsFolderWithin(rooms, bin));
  window_->frSetRoot(rooms, 0, false);
  ui::RecordGrid& grid = *c().MainGrid;
  const int before = grid.rowCount();
  ASSERT_GT(before, 1);
  grid.selectRange(0, 0);
  const int32_t room = grid.rowRecordId(0);
  // Not while the database is shared: the refusal is told for information.
  e.NetMode = 1;
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  window_->MainGrid_KeyDown(ui::kVkDelete, 0);
  e.NetMode = 0;
  ASSERT_FALSE(answers_.Log().empty());
  EXPECT_EQ(answers_.Log().back().text, txtGet(1850, 2));
  EXPECT_EQ(answers_.Log().back().style, 64);
  EXPECT_TRUE(e.neIsRecordElement(room));
  grid.selectRange(0, 0);
  answers_.Add(Answer::Press(platform::dialogs::kNo));
  window_->MainGrid_KeyDown(ui::kVkDelete, 0);
  ASSERT_FALSE(answers_.Log().empty());
  EXPECT_EQ(answers_.Log().back().text, txtGet(520, 1));
  EXPECT_TRUE(e.neIsRecordElement(room));
  EXPECT_EQ(grid.rowCount(), before) << "No keeps the record where it is";
  grid.selectRange(0, 0);
  answers_.Add(Answer::Press(platform::dialogs::kYes));
  window_->MainGrid_KeyDown(ui::kVkDelete, 0);
  EXPECT_FALSE(e.neIsRecordElement(room));
  RootRecord binFolder;
  e.neLoadRoot(bin, binFolder, false, true);
  EXPECT_EQ(FindRecordInFolder(room, binFolder), -1);
  EXPECT_EQ(grid.rowCount(), before - 1);
}

// A record asked for without a form that exists takes the form the main window shows its
// records in, not just the first form of the database.
TEST_F(MainWindowTest, ARecordWithoutAFormTakesTheFormShown) {
  StartWithSample();
  Engine& e = Eng();
  ASSERT_GE(e.HeadData.formCount, 2);
  const int32_t rooms = FolderNamed("Rooms");
  window_->frSetRoot(rooms, 0, false);
  ASSERT_GE(window_->FormFormI, 0);
  const int32_t shownForm = e.FormTable[static_cast<size_t>(window_->FormFormI) + 1].id;
  ASSERT_NE(shownForm, e.FormTable[1].id) << "the sample's rooms are of its second form";
  for (const int32_t missing : {0, 987654}) {
    const DbRecord made = CreateRecord(rooms, missing, -1, true, true, std::string(), false);
    ASSERT_GT(made.id, 0) << missing;
    EXPECT_EQ(made.formId, shownForm) << missing;
  }
  // A form that exists is kept.
  EXPECT_EQ(CreateRecord(rooms, e.FormTable[1].id, -1, true, true, std::string(), false).formId, e.FormTable[1].id);
}

// First, previous, next and last go by the folder's own order of records, also when the
// grid is grouped by a field and its rows begin with a group's heading; past either end the
// program beeps and the record stays.
TEST_F(MainWindowTest, RecordNavigationGoesByTheFoldersRecordsInAGroupedGrid) {
  StartWithSample();
  Engine& e = Eng();
  const int32_t guests = e.RootNow.id;
  const UserForm* form = FindUserForm(e.RecordNow.formId);
  ASSERT_NE(form, nullptr);
  int32_t roomType = 0;
  for (const FormElement& el : form->elements)
    if (el.name == "Room type") roomType = el.id;
  ASSERT_GT(roomType, 0);
  bool grouped = false;
  for (int i = 0; i < e.HeadData.sheetCount; ++i) {
    std::string& sheet = e.HeadData.sheets[static_cast<size_t>(i)];
    if (ccTextToNumber(ParGet(sheet, "ts_id")) != e.RootNow.sheetId) continue;
    ParSet(sheet, "ts_group_id0", std::to_string(roomType));
    grouped = true;
  }
  ASSERT_TRUE(grouped);
  window_->frSetRoot(guests, 0, false);
  ui::RecordGrid& grid = *c().MainGrid;
  ASSERT_NE(grid.rowType(0), ui::RowType::Record) << "the grid opens with a group's heading";
  const SharedIdList ids = e.RootNow.recordIds;
  ASSERT_GT(ids.size(), 2u);
  window_->frSetRecord(ids[2]);  // from a record amid the list
  ASSERT_EQ(e.RecordNow.id, ids[2]);
  const struct {
    int how;
    int32_t shown;  // 0: as before
  } steps[] = {{0, ids.front()}, {1, 0}, {2, ids[1]}, {3, ids.back()}, {2, 0}, {1, ids[ids.size() - 2]}, {5, 0}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.how);
    const int32_t before = e.RecordNow.id;
    window_->frNavRecords(step.how);
    EXPECT_EQ(e.RecordNow.id, step.shown != 0 ? step.shown : before);
  }
  EXPECT_EQ(grid.rowRecordId(grid.currentRow()), e.RecordNow.id) << "the record's row is the current one";
}

// A right click in the record grid outside the selection (below its rows) opens the Folder
// menu as the menu bar has it: the commands on the folder itself and the folder pop-up's Add
// stay out.
TEST_F(MainWindowTest, TheRecordGridsFolderPopUpLeavesOutTheFoldersOwnCommands) {
  StartWithSample();
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  Engine& e = Eng();
  const int32_t guests = e.RootNow.id;
  std::string name = "Few";
  const int32_t few = CreateFolder(kTopFolderId, -1, 0, name);
  ASSERT_GT(few, 0);
  ASSERT_TRUE(MoveRecords({e.RecordNow.id}, guests, few, -1));
  window_->frSetRoot(few, 0, false);
  QApplication::processEvents();
  ui::RecordGrid& grid = *c().MainGrid;
  ASSERT_EQ(grid.rowCount(), 1);
  const QRect row = grid.visualRect(grid.model()->index(0, grid.columnCount() - 1));
  ASSERT_TRUE(row.isValid());
  ASSERT_LT(row.bottom() + 20, grid.viewport()->height());
  QStringList offered;
  QString menuName;
  ui::DialogDriver::onNextPopup([&](QMenu& menu) {
    menuName = menu.objectName();
    for (QAction* a : menu.actions())
      if (a->isVisible() && !a->isSeparator()) offered << a->objectName() + (a->menu() ? a->menu()->objectName() : QString());
    ui::DialogDriver::dismiss(menu);
  });
  QTest::mouseClick(grid.viewport(), Qt::RightButton, {}, QPoint(row.center().x(), row.bottom() + 20));
  QApplication::processEvents();
  ASSERT_EQ(menuName, QStringLiteral("mnuFolder"));
  const QString all = offered.join(QLatin1Char(' '));
  for (const char* own : {"mnuFolderAdd", "mnuRootAct(1)", "mnuRootAct(2)", "mnuRootAct(3)", "mnuRootAct(5)", "mnuSubRootMenu"})
    EXPECT_FALSE(all.contains(QLatin1String(own))) << own << " in " << all.toStdString();
  EXPECT_FALSE(c().menu("mnuFolderAdd")->qmenu()->menuAction()->isVisible());
}

TEST_F(MainWindowTest, RecordCommandsKeepGridAndFoldersInStep) {
  StartWithSample();
  Engine& e = Eng();
  ui::RecordGrid& grid = *c().MainGrid;
  const int32_t guests = e.RootNow.id;
  const int before = grid.rowCount();
  const int32_t bin = e.HeadData.recycleBinId;

  // Delete moves the selected records into the recycle bin.
  grid.selectRange(1, 2);
  const int32_t first = grid.rowRecordId(1), second = grid.rowRecordId(2);
  window_->MainGrid_KeyDown(ui::kVkDelete, 0);
  EXPECT_EQ(grid.rowCount(), before - 2);
  EXPECT_EQ(grid.findRecordRow(first), -1);
  RootRecord binFolder;
  e.neLoadRoot(bin, binFolder, false, true);
  EXPECT_NE(FindRecordInFolder(first, binFolder), -1);
  EXPECT_NE(FindRecordInFolder(second, binFolder), -1);
  EXPECT_GT(e.RecordNow.id, 0) << "the nearest record is shown";

  // Clone adds copies as rows and shows the last one.
  grid.selectRange(0, 0);
  const int32_t source = grid.rowRecordId(0);
  ASSERT_TRUE(window_->CloneSelectedRecords());
  EXPECT_EQ(grid.rowCount(), before - 1);
  EXPECT_NE(e.RecordNow.id, source);
  EXPECT_EQ(grid.rowRecordId(grid.rowCount() - 1), e.RecordNow.id);
  // Copies of several records are selected as one block, the last one shown.
  grid.selectRange(0, 1);
  const int rows = grid.rowCount();
  ASSERT_TRUE(window_->CloneSelectedRecords());
  ASSERT_EQ(grid.rowCount(), rows + 2);
  EXPECT_EQ(grid.selectionRanges(), (std::vector<std::pair<int, int>>{{rows, rows + 1}}));
  EXPECT_EQ(grid.rowRecordId(rows + 1), e.RecordNow.id);

  // Move to another folder.
  const int32_t rooms = FolderNamed("Rooms");
  grid.selectRange(0, 0);
  const int32_t moved = grid.rowRecordId(0);
  ASSERT_TRUE(window_->MoveSelectedRecordsToFolder(rooms));
  EXPECT_EQ(grid.findRecordRow(moved), -1);
  RootRecord roomFolder;
  e.neLoadRoot(rooms, roomFolder, false, true);
  EXPECT_NE(FindRecordInFolder(moved, roomFolder), -1);

  // Inside the recycle bin Delete deletes for good after asking; No keeps everything.
  window_->frSetRoot(bin, 0, false);
  ASSERT_EQ(grid.rowCount(), 2);
  grid.selectRange(0, 0);
  answers_.Add(Answer::Press(platform::dialogs::kNo));
  window_->MainGrid_KeyDown(ui::kVkDelete, 0);
  EXPECT_EQ(grid.rowCount(), 2);
  grid.selectRange(0, 1);
  answers_.Add(Answer::Press(platform::dialogs::kYes));
  window_->MainGrid_KeyDown(ui::kVkDelete, 0);
  EXPECT_EQ(grid.rowCount(), 0);
  EXPECT_FALSE(e.neIsRecordElement(first));

  // Everything is on disk after closing and opening again; not while an operation runs.
  const std::string path = e.HeadData.filePath;
  Progress().depth = 1;
  EXPECT_FALSE(window_->QueryUnload());
  EXPECT_FALSE(e.NoDatabaseOpen);
  Progress().depth = 0;
  ASSERT_TRUE(window_->QueryUnload());
  window_.reset();
  e.neLoadDB(path, true);
  ASSERT_FALSE(e.NoDatabaseOpen);
  RootRecord g;
  e.neLoadRoot(guests, g, false, true);
  EXPECT_EQ(static_cast<int>(g.recordIds.size()), before);  // two deleted, three copies, one moved
  e.neCloseDB();
}

TEST_F(MainWindowTest, HeadingClickSortsAndColumnsAreSavedIntoTheSheet) {
  StartWithSample();
  ui::RecordGrid& grid = *c().MainGrid;
  const int nameColumn = grid.columnByKey("1");
  ASSERT_GE(nameColumn, 0);
  const std::vector<int32_t> stored = [] {
    RootRecord f;
    Eng().neReadRoot(Eng().RootNow.id, f);
    return f.recordIds;
  }();
  ASSERT_TRUE(window_->SortMainGridByColumn(nameColumn, true));
  grid.fillVisibleRowsNow();
  const QString top = grid.cell(0, nameColumn).toString();
  const QString next = grid.cell(1, nameColumn).toString();
  EXPECT_GE(QString::compare(top, next, Qt::CaseInsensitive), 0) << top.toStdString() << " / " << next.toStdString();
  RootRecord onDisk;
  Eng().neReadRoot(Eng().RootNow.id, onDisk);
  EXPECT_EQ(onDisk.recordIds, stored) << "sorting the view does not write the folder";

  // A column moved by the user to the second visible place (after the sheet grid's
  // hidden columns) is kept in the folder's table sheet.
  const int city = grid.columnByKey("2");
  const int second = kFirstSheetColumn + 1;
  grid.moveColumn(city, second);
  window_->MainGrid_ColumnMoved(city, second);
  const std::string sheet = c().MainGrid->Tag.toStdString();
  EXPECT_EQ(ParGet(sheet, "ts_col_id1"), "2");
  window_->frRefreshRoot();
  EXPECT_EQ(grid.columnAtPosition(second), grid.columnByKey("2")) << "the order survives showing the folder again";
  EXPECT_TRUE(ui::DialogDriver::takeFailures().isEmpty());
}

// The columns of a folder's sheet name fields of the sheet's form: a heading click sorts
// by that form's field, numbers as numbers, also while the shown record is of another form
// of the folder.
TEST_F(MainWindowTest, HeadingClickSortsByTheSheetsFormWhateverRecordIsShown) {
  StartWithSample();
  Engine& e = Eng();
  ui::RecordGrid& grid = *c().MainGrid;
  const int32_t sheetForm = static_cast<int32_t>(ccTextToNumber(ParGet(grid.Tag.toStdString(), "ts_form_id")));
  const UserForm* guest = FindUserForm(sheetForm);
  ASSERT_NE(guest, nullptr) << "the guests' sheet is the guest form's";
  int32_t nights = 0;
  for (const FormElement& el : guest->elements)
    if (el.name == "Nights" && el.kind != kElLabel) nights = el.id;
  const int nightsColumn = grid.columnByKey(QString::number(nights));
  ASSERT_GE(nightsColumn, 0);
  int32_t otherForm = 0;
  for (int i = 1; i <= e.HeadData.formCount && otherForm == 0; ++i)
    if (e.FormTable[static_cast<size_t>(i)].id != sheetForm) otherForm = e.FormTable[static_cast<size_t>(i)].id;
  ASSERT_GT(otherForm, 0);
  const DbRecord stranger = CreateRecord(e.RootNow.id, otherForm, e.CurrentUserIndex, true, false, std::string());
  ASSERT_GT(stranger.id, 0);
  window_->frSetRoot(e.RootNow.id, stranger.id, false);
  ASSERT_EQ(e.RecordNow.formId, otherForm);
  ASSERT_TRUE(window_->SortMainGridByColumn(nightsColumn, false));
  std::vector<double> values;
  for (int row = 0; row < grid.rowCount(); ++row) {
    DbRecord r;
    e.neLoadYqRec(grid.rowRecordId(row), r, false);
    if (r.formId == sheetForm) values.push_back(ccTextToNumber(FieldValueText(r, nights, false, true, std::string())));
  }
  ASSERT_GT(values.size(), 2u);
  ASSERT_GE(*std::max_element(values.begin(), values.end()), 10) << "the numbers differ from their texts' order";
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  EXPECT_EQ(e.RecordNow.id, stranger.id) << "the shown record stays";
}

TEST_F(MainWindowTest, ViewFlagsAndPictures) {
  StartWithSample();
  for (int index : {0, 1, 2, 4, 6}) {
    window_->mnuView2_Click(index);
    const char* names[] = {"folders_off", "records_off", "query_results_on", "", "toolbar_off", "", "swapped_views"};
    SaveGallery(*window_, names[index]);
    window_->mnuView2_Click(index);
  }
  EXPECT_TRUE(Eng().FoldersShown);
  window_->mnuView2_Click(0);
  EXPECT_FALSE(c().MainList->isVisible());
  EXPECT_LE(c().BackPic->x(), 1);
  window_->mnuView2_Click(0);
  window_->mnuView2_Click(3);
  EXPECT_FALSE(c().MainStatus->isVisible());
  SaveGallery(*window_, "status_bar_off");
  window_->mnuView2_Click(3);
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace {

TEST_F(MainWindowTest, EmptySwitchAsksFirstAndKeepsWhatIsMarked) {
  StartWithSample();
  Engine& e = Eng();
  const int32_t rooms = FolderNamed("Rooms");
  RootRecord roomFolder;
  e.neLoadRoot(rooms, roomFolder, false, true);
  ASSERT_GE(roomFolder.recordIds.size(), 2u);
  // One record and its folder are marked to be kept.
  const int32_t kept = roomFolder.recordIds[0];
  DbRecord record;
  e.neLoadYqRec(kept, record, true);
  std::string marks;
  ParSet(marks, "debug_save_in_empty", "1");
  StoreFieldValue(record, -117, marks);
  ASSERT_TRUE(e.neWriteRecord(record));
  ParSet(roomFolder.props, "debug_save_in_empty", "1");
  ASSERT_TRUE(e.neSaveRoot(rooms, roomFolder));
  // A record button on the form that keeps a record and on one that keeps none.
  const int32_t guests = FolderNamed("Guests");
  RootRecord guestFolder;
  e.neLoadRoot(guests, guestFolder, false, true);
  ASSERT_FALSE(guestFolder.recordIds.empty());
  DbRecord guest;
  e.neLoadYqRec(guestFolder.recordIds[0], guest, true);
  ASSERT_NE(guest.formId, record.formId);
  const auto form = [&e](int32_t formId) -> UserForm& {
    return e.FormTable[static_cast<size_t>(e.FindFormIndex(formId)) + 1];
  };
  const auto addButton = [&](int32_t formId, const char* doing) {
    FormElement button;
    button.id = 9000 + static_cast<int32_t>(form(formId).elements.size());
    button.kind = kElButton;
    ParSet(button.props, "doing", doing);
    ParSet(button.props, "rec_uid", "77");
    form(formId).elements.push_back(button);
    return std::pair{formId, button.id};
  };
  const auto recUid = [&](std::pair<int32_t, int32_t> button) {
    for (const FormElement& el : form(button.first).elements)
      if (el.id == button.second) return ParGet(el.props, "rec_uid");
    return std::string("missing");
  };
  const auto roomButton = addButton(record.formId, "5");
  const auto guestButton = addButton(guest.formId, "5");
  const auto guestOther = addButton(guest.formId, "4");
  ASSERT_TRUE(c().MainList->Exists(FolderNodeKey(guests)));

  // No: nothing is deleted.
  answers_.Add(Answer::Press(platform::dialogs::kNo));
  EXPECT_EQ(RunEmptySwitch(), -1);
  ASSERT_FALSE(answers_.Log().empty());
  EXPECT_TRUE(answers_.Log().back().text.contains("hotel.qen"));
  EXPECT_TRUE(answers_.Log().back().text.contains("records"));
  EXPECT_GT(FolderNamed("Guests"), 0);

  answers_.Add(Answer::Press(platform::dialogs::kYes));
  EXPECT_GT(RunEmptySwitch(), 200);
  EXPECT_EQ(FolderNamed("Guests"), 0);
  EXPECT_EQ(FolderNamed("Regulars"), 0) << "sub-folders go with their folder";
  EXPECT_TRUE(e.neIsRecordElement(kept));
  RootRecord after;
  e.neLoadRoot(rooms, after, false, true);
  EXPECT_EQ(after.recordIds, std::vector<int32_t>{kept});
  // Only the record button of a form left without records forgets its record.
  EXPECT_EQ(recUid(roomButton), "77");
  EXPECT_EQ(recUid(guestButton), "0");
  EXPECT_EQ(recUid(guestOther), "77");
  // The window is built again on what is left.
  EXPECT_FALSE(c().MainList->Exists(FolderNodeKey(guests)));
  EXPECT_TRUE(c().MainList->Exists(FolderNodeKey(rooms)));
  EXPECT_NE(e.RootNow.id, guests);
  EXPECT_NE(e.RecordNow.id, guestFolder.recordIds[0]);
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace {

TEST_F(MainWindowTest, RecentDatabasesKeepTheirCaseAndTheirOrder) {
  ASSERT_TRUE(StartUp({}, window_));
  for (QString& slot : Settings().RecentDatabases) slot = QStringLiteral("-");
  window_->AddRecentDatabase("/home/Ann/Hotel.qen");
  window_->AddRecentDatabase("/home/ann/hotel.qen");
  auto& recentSlots = Settings().RecentDatabases;
  EXPECT_EQ(recentSlots[0], "/home/ann/hotel.qen");
  EXPECT_EQ(recentSlots[1], "/home/Ann/Hotel.qen") << "two files that differ in case are two files";
  window_->AddRecentDatabase("/home/Ann/Hotel.qen");
  EXPECT_EQ(recentSlots[0], "/home/Ann/Hotel.qen");
  EXPECT_EQ(recentSlots[1], "/home/ann/hotel.qen");
  EXPECT_EQ(recentSlots[2], "-") << "a hit moves to the top without a copy";
  for (int i = 0; i < 40; ++i) window_->AddRecentDatabase("/db/" + std::to_string(i) + ".qen");
  EXPECT_EQ(recentSlots[0], "/db/39.qen");
  EXPECT_EQ(recentSlots[31], "/db/8.qen") << "32 slots: the oldest fall off";
  ui::MenuArray* recent = c().array("mnuRecent");
  EXPECT_TRUE(recent->item(0)->Visible());
  EXPECT_EQ(recent->item(0)->Tag, "/db/39.qen");
  EXPECT_TRUE(recent->item(0)->Caption().startsWith("&1 "));
  c().entry("mnuClearRecent")->click();
  EXPECT_FALSE(recent->item(0)->Visible());
  EXPECT_FALSE(c().entry("mnuLine2")->Visible());
}

// The File menu shows a path of up to 50 characters whole; an open writes the list to the
// settings file at once, so that a run ended without closing still offers it next time.
TEST_F(MainWindowTest, RecentDatabasesShowFiftyCharactersAndReachTheSettingsFileAtOnce) {
  ASSERT_TRUE(StartUp({}, window_));
  for (QString& slot : Settings().RecentDatabases) slot = QStringLiteral("-");
  const std::string fifty = "/home/ann/databases/2027/pension-am-see-hotels.qen";
  ASSERT_EQ(fifty.size(), 50u);
  window_->AddRecentDatabase(fifty);
  ui::MenuArray* recent = c().array("mnuRecent");
  EXPECT_EQ(recent->item(0)->Caption(), QStringLiteral("&1 ") + QString::fromStdString(fifty));
  ProgramSettings stored;
  ASSERT_TRUE(ReadOptions(GetOptionsIniPath(), stored));
  EXPECT_EQ(stored.RecentDatabases[0], QString::fromStdString(fifty));
  // Only slot 0 decides the line under the entries; later slots show with their numbers.
  Settings().RecentDatabases[0] = QStringLiteral("-");
  Settings().RecentDatabases[1] = QStringLiteral("/db/b.qen");
  window_->BuildRecentMenu();
  EXPECT_FALSE(recent->item(0)->Visible());
  EXPECT_TRUE(recent->item(1)->Visible());
  EXPECT_EQ(recent->item(1)->Caption(), QStringLiteral("&2 /db/b.qen"));
  EXPECT_FALSE(c().entry("mnuLine2")->Visible());
  EXPECT_TRUE(c().entry("mnuLine1")->Visible());
  EXPECT_TRUE(c().entry("mnuClearRecent")->Enabled());
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace {

// The welcome wizard greets a start that opened no database and is not networked; a start
// with a database, or on a network, goes straight to work.
TEST_F(MainWindowTest, OnlyAStartWithoutADatabaseGreetsWithTheWizard) {
  const QString copy = CopyOfSample();
  ASSERT_FALSE(copy.isEmpty());
  const struct {
    const char* what;
    QStringList arguments;
    int16_t netMode;
    bool greets;
  } cases[] = {
      {"no database", {}, 0, true},
      {"a database", {copy}, 0, false},
      {"networked", {}, 1, false},
  };
  for (const auto& sc : cases) {
    SCOPED_TRACE(sc.what);
    if (window_) window_->CloseDatabase();
    window_.reset();
    Eng().HeadData.filePath.clear();  // as at the program's first start
    Eng().NetMode = sc.netMode;
    int greeted = 0;
    ASSERT_TRUE(StartUp(sc.arguments, window_, [&greeted](MainForm&) {
      WindowHosts().showWelcomeWizard = [&greeted] { ++greeted; };
    }));
    Eng().NetMode = 0;
    EXPECT_EQ(greeted, sc.greets ? 1 : 0);
    WindowHosts().showWelcomeWizard = nullptr;
  }
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace {

// A database opened again starts its work view afresh: the form surface is not left
// scrolled, and the record commands act for the main window.
TEST_F(MainWindowTest, TheWorkViewOfAnOpenedDatabaseStartsAfresh) {
  StartWithSample();
  window_->show();
  QScrollBar* bars[] = {c().HScroll1, c().VScroll1};
  for (QScrollBar* bar : bars) {
    bar->setRange(0, 500);
    bar->setValue(300);
  }
  QWidget elsewhere;
  ActiveHostWindow() = &elsewhere;
  const std::string path = Eng().HeadData.filePath;
  ASSERT_TRUE(window_->CloseDatabase());
  window_->OpenDatabase(path);
  ASSERT_FALSE(Eng().NoDatabaseOpen);
  for (QScrollBar* bar : bars) EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(ActiveHostWindow(), window_.get());
  EXPECT_EQ(window_->FormFormI, Eng().RecordNow.id > 0 ? Eng().FindFormIndex(Eng().RecordNow.formId) : -1);
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace {

QString Describe(const QFont& f) {
  return QStringLiteral("%1 %2%3%4").arg(f.family()).arg(f.pointSize()).arg(f.bold() ? " bold" : "").arg(f.italic() ? " italic" : "");
}

// The fonts of the options' font page reach the window's parts (the options dialog and the
// charset menu apply them through the window's look), and the part tabs are measured in
// their new font; the work view of a database gives the folder tree the database's own font.
TEST_F(MainWindowTest, TheWindowsPartsTakeTheFontsOfTheOptionsAndTheDatabase) {
  StartWithSample();
  window_->show();
  QApplication::processEvents();
  ui::PictureBox& tabs = *c().FormsSwitch;
  ASSERT_TRUE(tabs.isVisible()) << "the guest form has two parts";
  const int form = window_->FormFormI;
  const int before = runforms::FormTabWidth(form, 0);

  ProgramSettings& s = Settings();
  s.MainFont = FontSpec{"DejaVu Serif", 13, true, false};
  s.FormWindowFont = FontSpec{"DejaVu Sans Mono", 11, false, true};
  s.BarCaptionFont = FontSpec{"DejaVu Sans", 6, false, false};
  window_->ApplyMainWindowLook(true);
  QApplication::processEvents();
  const struct {
    const char* part;
    QWidget* widget;
    const char* font;
  } cases[] = {
      {"folder tree", c().MainList, "DejaVu Serif 13 bold"},
      {"record grid", c().MainGrid, "DejaVu Serif 13 bold"},
      {"form-part tabs", &tabs, "DejaVu Sans Mono 11 italic"},
  };
  for (const auto& pc : cases) {
    SCOPED_TRACE(pc.part);
    EXPECT_EQ(Describe(pc.widget->font()).toStdString(), pc.font);
  }
  EXPECT_EQ(runforms::FormTabWidth(form, 0), static_cast<int>(std::lround(tabs.TextWidth("Guest") + 20)));
  EXPECT_GT(runforms::FormTabWidth(form, 0), before) << "the tabs are measured in the larger font";
  EXPECT_TRUE(window_->grab().save(ui::test::outputFolder() + QStringLiteral("/MainForm_fonts.png")));

  // Opening a database shows the tree in the database's own font.
  Eng().HeadData.mainFont = FontSpec{"DejaVu Sans", 11, false, true};
  window_->PrepareWorkMode();
  EXPECT_EQ(Describe(c().MainList->font()).toStdString(), "DejaVu Sans 11 italic");
}

// The record grids and the HTML views are made when first used, not with the window: a
// start without a database makes none of them, and the ones made later for a database
// opened through File > Open have the window's font, lie under the panels that cover the
// lists, answer the user's clicks and carry the window's link handling.
TEST_F(MainWindowTest, GridsAndPagesMadeAfterTheStartWorkAsIfMadeWithTheWindow) {
  const QString copy = CopyOfSample();
  ASSERT_FALSE(copy.isEmpty());
  ASSERT_TRUE(StartUp({}, window_));
  ASSERT_TRUE(Eng().NoDatabaseOpen);
  EXPECT_EQ(c().MainGrid.ifBuilt(), nullptr);
  EXPECT_EQ(c().ReportList.ifBuilt(), nullptr);
  EXPECT_EQ(c().MReportList.ifBuilt(), nullptr);
  EXPECT_EQ(c().TreeWB.ifBuilt(), nullptr);
  EXPECT_EQ(c().RootWB.ifBuilt(), nullptr);
  // The options' font for the lists is chosen while no grid exists yet.
  Settings().MainFont = FontSpec{"DejaVu Serif", 13, true, false};
  window_->ApplyMainWindowLook(true);
  ShowAndOpenThroughTheFileMenu(copy);
  const int32_t guests = FolderNamed("Guests");
  PressOnNode(*c().MainList, FolderNodeKey(guests));
  ASSERT_EQ(Eng().RootNow.id, guests);
  QApplication::processEvents();

  ui::RecordGrid& grid = *c().MainGrid;
  ASSERT_TRUE(grid.isVisible());
  ASSERT_GE(grid.rowCount(), 2);
  EXPECT_EQ(grid.rowCount(), static_cast<int>(Eng().RootNow.recordIds.size()));
  EXPECT_EQ(Describe(grid.font()).toStdString(), "DejaVu Serif 13 bold");
  // Another row chosen shows its record.
  const int row = grid.currentRow() == 1 ? 0 : 1;
  grid.setCurrentRow(row);
  EXPECT_EQ(Eng().RecordNow.id, grid.rowRecordId(row));
  EXPECT_TRUE(ui::test::saveGallery(*window_, "MainForm", "grid_made_after_the_start"));

  // The panels that cover the lists stay above them.
  const QObjectList& stack = c().client->children();
  for (const char* list : {"MainGrid", "ReportList", "MReportList"}) {
    for (const char* panel : {"MainStatus", "ccErrPic", "PleaseWaitPic", "DebugFrame"}) {
      SCOPED_TRACE(std::string(list) + " under " + panel);
      QWidget* made = c().control(QString::fromLatin1(list));
      if (made == nullptr) continue;  // not made: nothing to cover
      EXPECT_LT(stack.indexOf(made), stack.indexOf(c().control(QString::fromLatin1(panel))));
    }
  }
  // The pages carry the window's link handling.
  for (ui::HtmlView* page : {c().TreeWB.get(), c().RootWB.get()}) {
    SCOPED_TRACE(page->objectName().toStdString());
    EXPECT_TRUE(static_cast<bool>(page->onLinkClicked));
    EXPECT_EQ(page->contextMenuPolicy(), Qt::CustomContextMenu);
  }
}

// View > swap views flips the order of record list and form area each time it is chosen;
// being a command and not a state, it never shows a check mark.
TEST_F(MainWindowTest, SwapViewsFlipsTheOrderWithoutAMark) {
  StartWithSample();
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  ui::MenuArray& view = *c().array("mnuView2");
  const int start = Settings().FormListLayout;
  for (int expected : {start == 1 ? 0 : 1, start == 1 ? 1 : 0}) {
    view.item(6)->click();
    EXPECT_EQ(Settings().FormListLayout, expected);
    EXPECT_FALSE(view.item(6)->Checked());
    const bool formOnTop = c().BackPic->y() < c().MainGrid->y();
    EXPECT_EQ(formOnTop, expected == 1);
  }
}

// View > record list: turning the list on shows the folder again (its grid refilled, its
// opening script run as at any showing); turning it off only hides the pane, so neither
// the folder's script nor its record choice runs again.
TEST_F(MainWindowTest, TheRecordListTurnedOnShowsTheFolderAgainTurnedOffOnlyHides) {
  StartWithSample();
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  Engine& e = Eng();
  ParSet(e.RootNow.props, "root_script_run", "1");
  ParSet(e.RootNow.props, "root_script", BuildActionString("show", {"Folder opened", "Folder"}));
  ASSERT_TRUE(e.neSaveRoot(e.RootNow.id, e.RootNow));
  const int32_t shown = e.RecordNow.id;
  ASSERT_GT(shown, 0);
  ui::MenuArray& view = *c().array("mnuView2");
  const size_t boxes = answers_.Log().size();

  view.item(1)->click();
  EXPECT_FALSE(e.RecordsShown);
  EXPECT_FALSE(view.item(1)->Checked());
  EXPECT_FALSE(view.item(6)->Enabled()) << "swap views waits for the record list";
  EXPECT_FALSE(c().MainGrid->isVisible());
  EXPECT_EQ(answers_.Log().size(), boxes) << "the folder was not shown again";
  EXPECT_EQ(e.RecordNow.id, shown);

  answers_.Add(Answer::Press(platform::dialogs::kOk));
  view.item(1)->click();
  EXPECT_TRUE(e.RecordsShown);
  EXPECT_TRUE(view.item(1)->Checked());
  EXPECT_TRUE(view.item(6)->Enabled());
  EXPECT_TRUE(c().MainGrid->isVisible());
  EXPECT_GT(c().MainGrid->rowCount(), 0);
  ASSERT_EQ(answers_.Log().size(), boxes + 1) << "the folder was shown again, its script with it";
  EXPECT_EQ(answers_.Log().back().text, QStringLiteral("Folder opened"));
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace {

// A recent entry is an open like File > Open: the database already open stays as the user
// left it, a file that is gone is named in a warning and the open database stays open, and
// a slot holding an empty text still shows its number.
TEST_F(MainWindowTest, ARecentEntryLeavesTheOpenDatabaseWhenItIsOpenAlreadyOrGone) {
  ASSERT_TRUE(StartUp({}, window_));
  for (QString& slot : Settings().RecentDatabases) slot = QStringLiteral("-");
  const QString gone = CopyOfSample("gone.qen");
  const QString hotel = CopyOfSample("hotel.qen");
  ASSERT_FALSE(gone.isEmpty());
  ASSERT_FALSE(hotel.isEmpty());
  ShowAndOpenThroughTheFileMenu(gone);
  answers_.Add(platform::dialogs::Answer::Files({hotel}));
  c().array("mnuFile2")->item(1)->click();
  ASSERT_FALSE(Eng().NoDatabaseOpen);
  ASSERT_TRUE(QFile::remove(gone));
  ui::MenuArray* recent = c().array("mnuRecent");
  ASSERT_EQ(recent->item(1)->Tag, gone);

  // The user moves to a folder other than the one an open shows first.
  QTreeWidgetItem* other = nullptr;
  for (int i = 0; i < c().MainList->topLevelItemCount() && other == nullptr; ++i) {
    QTreeWidgetItem* item = c().MainList->topLevelItem(i);
    if (Eng().RootNow.id != FolderNamed(item->text(0).toStdString())) other = item;
  }
  ASSERT_NE(other, nullptr);
  QTest::mouseClick(c().MainList->viewport(), Qt::LeftButton, {},
                    c().MainList->visualItemRect(other).center());
  const int32_t chosen = Eng().RootNow.id;
  ASSERT_EQ(chosen, FolderNamed(other->text(0).toStdString()));

  struct Case {
    const char* what;
    int entry;
    bool warns;
  } cases[] = {
      {"the database open already", 0, false},
      {"a database whose file is gone", 1, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const size_t shown = answers_.Log().size();
    if (k.warns) answers_.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
    recent->item(k.entry)->click();
    ASSERT_FALSE(Eng().NoDatabaseOpen);
    EXPECT_EQ(QString::fromStdString(Eng().HeadData.filePath), hotel);
    EXPECT_EQ(Eng().RootNow.id, chosen) << "nothing was reloaded";
    ASSERT_EQ(answers_.Log().size(), shown + (k.warns ? 1 : 0));
    if (k.warns) {
      EXPECT_TRUE(answers_.Log().back().text.contains(gone));
    }
  }
  EXPECT_EQ(recent->item(0)->Tag, hotel);
  EXPECT_EQ(recent->item(1)->Tag, gone) << "a failed open leaves the list as it was";

  Settings().RecentDatabases[2] = QString();
  window_->BuildRecentMenu();
  EXPECT_TRUE(recent->item(2)->Visible());
  EXPECT_EQ(recent->item(2)->Caption(), QStringLiteral("&3 "));
  EXPECT_FALSE(recent->item(3)->Visible());
}

// A form shown again (after a change of character set) stays on the part the user was on.
TEST_F(MainWindowTest, AFormShownAgainKeepsThePartTheUserWasOn) {
  const size_t slot = ShowSampleOnScreen();
  ASSERT_GT(slot, 0u);
  Engine& e = Eng();
  UserForm& form = e.FormTable[slot];
  form.sheets = {FormSheet{1, "Guest", ""}, FormSheet{2, "Notes", ""}};
  form.sheetCount = 2;
  ASSERT_GE(form.elements.size(), 2u);
  FormElement& onNotes = form.elements.back();
  onNotes.sheetId = 2;
  window_->frShowFormAgain();
  runforms::FormHost& host = *c().FormArea;
  ui::PictureBox& tabs = *c().FormsSwitch;
  ASSERT_TRUE(tabs.isVisible());
  QWidget* notes = host.ElementControl(onNotes.id);
  ASSERT_NE(notes, nullptr);
  EXPECT_FALSE(notes->isVisibleTo(&host));
  const int x = runforms::FormTabLeft(window_->FormFormI, 1) + runforms::FormTabWidth(window_->FormFormI, 1) / 2;
  QTest::mouseClick(&tabs, Qt::LeftButton, {}, QPoint(x, tabs.height() / 2));
  ASSERT_EQ(host.FormFormPart(), 1);
  ASSERT_TRUE(notes->isVisibleTo(&host));

  ui::MenuArray& charsets = *c().array("mnuCharSet2");
  int current = -1;
  for (int i = 0; i <= charsets.UBound(); ++i)
    if (charsets.item(i) != nullptr && charsets.item(i)->Checked()) current = i;
  ASSERT_GE(current, 0);
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  charsets.item(current)->action()->trigger();
  EXPECT_EQ(host.FormFormPart(), 1);
  EXPECT_EQ(window_->FormFormPart, 1);
  EXPECT_TRUE(notes->isVisibleTo(&host));
}

// A hint on the status bar lasts its hundred ticks of the status timer whatever the window
// lays out meanwhile: folders shown and the window resized take none of them.
TEST_F(MainWindowTest, AStatusHintCountsOnlyTheTicksOfTheStatusTimer) {
  ShowSampleOnScreen();
  ASSERT_FALSE(HasFatalFailure());
  int ticks = 0;
  const std::function<void()> tick = c().animTimer->onTimer;
  c().animTimer->onTimer = [&ticks, tick] {
    ++ticks;
    tick();
  };
  answers_.Add(platform::dialogs::Answer::Text("Arrivals"));
  ASSERT_TRUE(window_->AskNewFolder());
  ASSERT_FALSE(StatusBar().StatusText.isEmpty()) << "the new folder leaves its hint";
  const int16_t start = StatusBar().StatusCountdown;
  ticks = 0;
  ui::TreeView& tree = *c().MainList;
  for (int i = 0; i < tree.topLevelItemCount(); ++i) {
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(tree.topLevelItem(i)).center());
  }
  for (const QSize size : {QSize(1000, 700), QSize(1150, 760), QSize(1100, 720)}) {
    window_->resize(size);
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(StatusBar().StatusCountdown, start - ticks);
}

// The back and forward history holds the records shown in the open database only: after
// another database is opened, "back" has nowhere to go before that database's first record.
TEST_F(MainWindowTest, TheRecordHistoryStartsAgainWithEachDatabase) {
  const QString other = CopyOfSample("second.qen");
  ASSERT_FALSE(other.isEmpty());
  ShowSampleOnScreen();
  ASSERT_FALSE(HasFatalFailure());
  ui::RecordGrid& grid = *c().MainGrid;
  ASSERT_GE(grid.rowCount(), 3);
  auto clickRow = [&grid](int row) {
    for (int column = 0; column < grid.columnCount(); ++column) {
      if (!grid.isColumnHidden(column) && grid.columnWidth(column) > 40) {
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.model()->index(row, column)).center());
        return;
      }
    }
    ADD_FAILURE() << "no column to click";
  };
  for (int row : {1, 2}) {
    clickRow(row);
    ASSERT_EQ(Eng().RecordNow.id, grid.rowRecordId(row));
  }
  // The history actions, as a button of the form shown in the main window runs them.
  void* const inMainWindow = SHosts().mainWindow();
  DbRecord shown = Eng().RecordNow;
  RunActionString(BuildActionString("historyb", {}), shown, inMainWindow);
  ASSERT_EQ(Eng().RecordNow.id, grid.rowRecordId(1)) << "back goes to the record shown before";

  answers_.Add(platform::dialogs::Answer::Files({other}));
  c().array("mnuFile2")->item(1)->click();
  ASSERT_EQ(QString::fromStdString(Eng().HeadData.filePath), other);
  const int32_t first = Eng().RecordNow.id;
  shown = Eng().RecordNow;
  RunActionString(BuildActionString("historyb", {}), shown, inMainWindow);
  EXPECT_EQ(Eng().RecordNow.id, first);
  shown = Eng().RecordNow;
  RunActionString(BuildActionString("historyf", {}), shown, inMainWindow);
  EXPECT_EQ(Eng().RecordNow.id, first);
}

// A result window shows records of the database it came from: closing that database, by
// File > Close or by opening another one, takes its result windows with it.
TEST_F(MainWindowTest, ResultWindowsCloseWithTheirDatabase) {
  const QString other = CopyOfSample("other.qen");
  ASSERT_FALSE(other.isEmpty());
  auto openResults = [] {
    std::vector<QWidget*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QLatin1String("SlideForm") && w->isVisible()) shown.push_back(w);
    return shown;
  };
  struct Case {
    const char* how;
    const char* file;
    int entry;
  } cases[] = {{"File > Close", "closed.qen", 3}, {"File > Open of another database", "left.qen", 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.how);
    const QString copy = CopyOfSample(k.file);
    ASSERT_FALSE(copy.isEmpty());
    ASSERT_TRUE(StartUp({copy}, window_));
    window_->resize(1100, 720);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    ASSERT_FALSE(Eng().LayoutTemplates.empty()) << "the sample has layout templates";
    const std::string summary =
        BuildActionString("summary", {"2", std::to_string(Eng().LayoutTemplates.front().id), "rep"});
    DbRecord shown = Eng().RecordNow;
    RunActionString(summary, shown, window_.get());
    ASSERT_EQ(openResults().size(), 1u) << "the action shows its result window";
    if (k.entry == 1) answers_.Add(platform::dialogs::Answer::Files({other}));
    c().array("mnuFile2")->item(k.entry)->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(openResults().size(), 0u);
    for (QWidget* left : openResults()) left->close();
    window_->QueryUnload();
    window_.reset();
  }
}

}  // namespace
}  // namespace qen::test
namespace qen::test {
namespace {

// The status bar's hints wear their icons at the bar's left: the lamp beside a hint, the
// help sign beside the help line that comes after a quiet spell.
TEST_F(MainWindowTest, StatusBarHintsShowTheLampAndTheHelpSign) {
  StartWithSample();
  window_->show();
  QApplication::processEvents();
  ui::PictureBox& bar = *c().MainStatus;
  const QRect iconArea(3, 3, 16, 16);
  const auto iconPart = [&bar, &iconArea] { return bar.image().copy(iconArea); };
  StatusBar() = StatusBarState{};
  UpdateStatusBar();
  const QImage plain = iconPart();
  ShowStatusTip(4);
  ASSERT_FALSE(StatusBar().StatusText.isEmpty()) << "the tips file has hint 4";
  const QImage lamp = iconPart();
  EXPECT_NE(lamp, plain) << "no lamp beside the hint";
  bar.image().save(ui::test::outputFolder() + "/MainForm_status_hint.png");
  for (int tick = 0; tick < 110 && StatusBar().IdleTicks < 10; ++tick) UpdateStatusPanels(false);
  ASSERT_EQ(StatusBar().IdleTicks, 10);
  const QImage help = iconPart();
  EXPECT_NE(help, plain) << "no help sign beside the help line";
  EXPECT_NE(help, lamp);
  bar.image().save(ui::test::outputFolder() + "/MainForm_status_help.png");
}

}  // namespace
// Records that leave the folder shown (here Delete, into the recycle bin) take their rows
// along; when the shown record leaves too, the record that moved up into the place of the
// first one that left is shown, whichever of the selected rows was clicked last.
TEST_F(MainWindowTest, AfterSelectedRecordsLeaveTheRecordInPlaceOfTheFirstIsShown) {
  ASSERT_GT(ShowSampleOnScreen(), 0u);
  Engine& e = Eng();
  ui::RecordGrid& grid = *c().MainGrid;
  ASSERT_GT(e.HeadData.recycleBinId, 0);
  struct Case {
    const char* what;
    std::vector<int> clicks;  // the first a plain click, the others with Ctrl
    int shownFrom;            // the row (before) of the record shown afterwards
  };
  const Case cases[] = {
      {"two rows, the lower clicked last", {1, 3}, 2},
      {"two rows, the upper clicked last", {3, 1}, 2},
      {"three rows, the lowest clicked last", {0, 2, 4}, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_GE(grid.rowCount(), 6);
    std::vector<int32_t> before;
    for (int r = 0; r < grid.rowCount(); ++r) before.push_back(grid.rowRecordId(r));
    const int column = grid.columnCount() - 1;
    for (size_t i = 0; i < k.clicks.size(); ++i) {
      QTest::mouseClick(grid.viewport(), Qt::LeftButton, i == 0 ? Qt::KeyboardModifiers() : Qt::ControlModifier,
                        grid.visualRect(grid.model()->index(k.clicks[i], column)).center());
    }
    QApplication::processEvents();
    ASSERT_EQ(e.RecordNow.id, before[static_cast<size_t>(k.clicks.back())]);
    QTest::keyClick(&grid, Qt::Key_Delete);
    QApplication::processEvents();
    ASSERT_EQ(grid.rowCount(), static_cast<int>(before.size() - k.clicks.size()));
    EXPECT_EQ(e.RecordNow.id, before[static_cast<size_t>(k.shownFrom)]);
    EXPECT_EQ(grid.rowRecordId(grid.currentRow()), e.RecordNow.id);
  }
  EXPECT_TRUE(window_->grab().save(ui::test::outputFolder() + "/MainForm_after_records_left.png"));
}

}  // namespace qen::test
